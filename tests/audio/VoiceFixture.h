// The voices' side of the library on a float stereo device with no thread
// of its own: tests play voices, mix blocks into memory as the null
// device's thread does, tick as the frame does, and read the library log
// and the end-of-playback records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/lib/BusMixer.h"
#include "audio/lib/Records.h"
#include "audio/voice/Engine.h"
#include "audio/voice/VoiceLibrary.h"

namespace voicetest {

struct EndRecord {
    int32_t voice;
    int32_t asset;
    bool stopped;
    bool operator==(const EndRecord&) const = default;
};

// The library log, "level text", for one test.
class LibraryLog {
public:
    LibraryLog()
    {
        s_self = this;
        static const qxal::LogFns kFns = {Record};
        ::QXAL_SetLogFunctions(&kFns);
    }
    ~LibraryLog()
    {
        ::QXAL_SetLogFunctions(nullptr);
        s_self = nullptr;
    }
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }

private:
    static int Record(int level, const char* text)
    {
        std::lock_guard lock(s_self->m_mutex);
        s_self->m_lines.push_back(std::to_string(level) + " " + text);
        return 0;
    }
    static inline LibraryLog* s_self = nullptr;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class VoiceFixture : public testing::Test {
protected:
    void SetUp() override
    {
        device = new qxal::ALCdevice_struct();
        device->format = qxal::AL_FORMAT_STEREO_FLOAT32;
        device->initPanning();
        qxal::SetBusMixer(&mixer);
        context = qxal::alcCreateContext(device, nullptr);
        qxal::alcMakeContextCurrent(context);
        qxal::alGetError();
        ASSERT_TRUE(qxal::VoiceLibrary_Open());
    }

    void TearDown() override
    {
        qxal::VoiceLibrary_Close();
        // The tick time outlives the context: a later play must not start
        // its source late against a mix of this test.
        qxal::SetTickTime(0);
        EXPECT_TRUE(context->buffers.size() == ownBuffers.size()) << "AL buffers left behind by the voices' side";
        qxal::alDeleteBuffers(static_cast<int>(ownBuffers.size()), ownBuffers.data());
        qxal::alcMakeContextCurrent(nullptr);
        qxal::alcDestroyContext(context);
        qxal::SetBusMixer(nullptr);
        delete device;
    }

    // An in-memory sound over float mono samples at rate (kept alive by
    // the fixture).
    qxal::cAudio_Sound& MonoSound(std::vector<float> samples, int32_t rate)
    {
        auto& sound = sounds.emplace_back(std::make_unique<qxal::cAudio_Sound>());
        auto& data = sampleStore.emplace_back(std::make_unique<std::vector<float>>(std::move(samples)));
        uint32_t buffer = 0;
        qxal::alGenBuffers(1, &buffer);
        qxal::alBufferData(buffer, qxal::AL_FORMAT_MONO_FLOAT32, data->data(), static_cast<int32_t>(data->size() * 4),
                           rate);
        ownBuffers.push_back(buffer);
        sound->name = "snd_mono";
        sound->bufferName = static_cast<int32_t>(buffer);
        sound->duration = static_cast<float>(data->size()) / static_cast<float>(rate);
        return *sound;
    }

    // The frame tick. Blocks here are mixed on demand rather than in real
    // time, so a play starts at the first frame of the next block.
    void Tick()
    {
        qxal::VoiceLibrary_Tick();
        qxal::SetTickTime(0);
    }

    int32_t Play(qxal::cAudio_Sound& sound, int32_t soundIndex, float gain = 1.0f, float pitch = 1.0f,
                 bool loop = false)
    {
        qxal::AudioPlaybackProperties props(&sound, soundIndex, 1.0f, loop);
        props.gain = gain;
        props.pitch = pitch;
        int32_t handle = qxal::Audio_SoundPlay(props);
        qxal::SetTickTime(0);
        return handle;
    }

    std::vector<float> Render(uint32_t frames, uint32_t blockFrames = 1600)
    {
        const int channels = device->Channels();
        std::vector<float> out(static_cast<size_t>(frames) * channels);
        for (uint32_t done = 0; done < frames;) {
            const uint32_t n = std::min(blockFrames, frames - done);
            qxal::aluMixData(device, out.data() + static_cast<size_t>(done) * channels, n, true);
            qxal::aluAdvanceSource(device, n);
            done += n;
        }
        return out;
    }

    std::vector<EndRecord> PopEnds()
    {
        std::vector<EndRecord> out;
        qxal::EndOfPlaybackData record(0, 0);
        while (qxal::VoiceLibrary_PopEndOfPlayback(&record) == 0)
            out.push_back({record.GetVoiceHandle(), record.GetAssetIndex(), record.WasStopped()});
        return out;
    }

    LibraryLog log;
    qxal::AudioMixer mixer;
    qxal::ALCdevice_struct* device = nullptr;
    qxal::ALCcontext* context = nullptr;
    std::vector<std::unique_ptr<qxal::cAudio_Sound>> sounds;
    std::vector<std::unique_ptr<std::vector<float>>> sampleStore;
    std::vector<uint32_t> ownBuffers;
};

}  // namespace voicetest
