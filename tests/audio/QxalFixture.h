// The audio library through its flat interface, on a float stereo output
// device with no thread of its own: tests make groups and sounds as the
// game data's readers do, start the library, play, tick as the frame does,
// mix blocks into memory as the device's thread would, and read the
// library log and the end-of-playback events.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "VoiceFixture.h"
#include "audio/lib/Records.h"
#include "audio/qxal/AudioGroups.h"
#include "audio/qxal/AudioListener.h"
#include "audio/qxal/AudioMain.h"
#include "audio/qxal/AudioSounds.h"
#include "audio/qxal/AudioVoices.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoicePlayback.h"
#include "support/WavImage.h"

namespace qxaltest {

using testsupport::PcmWav;

class QxalFixture : public testing::Test {
protected:
    static qxal::ALCdevice* OpenBlockDevice()
    {
        auto* device = new qxal::ALCdevice_struct();
        device->format = qxal::AL_FORMAT_STEREO_FLOAT32;
        return device;
    }

    void SetUp() override { qxal::SetOutputDeviceFactory(OpenBlockDevice); }

    void TearDown() override
    {
        if (qxal::CurrentContext()) QXAL_EngineSetFalloffModel(0);
        QXAL_ListenerSetGlobalMask(1);
        QXAL_Quit();
        qxal::AudioGroups().loadQueue.clear();
        qxal::AudioGroups().unloadQueue.clear();
        qxal::SetTickTime(0);
        qxal::SetOutputDeviceFactory(nullptr);
    }

    void Init()
    {
        ASSERT_EQ(QXAL_Init(), QXAL_OK);
        qxal::SetTickTime(0);
    }

    qxal::CAudioGroup* Group(const char* name)
    {
        return qxal::AudioGroups().CreateGroup(name, (std::string(name) + ".dat").c_str());
    }

    // A sound record of the game data, its data block (u32 size, then the
    // bytes) kept alive by the fixture and attached when given.
    int32_t AddSound(const char* name, int32_t type, int32_t group = 0, int32_t index = 0,
                     const std::vector<uint8_t>& bytes = {}, float duration = 1.0f, const char* file = nullptr)
    {
        QXAL_Asset record{name, file, type, 1.0f, group, index, duration};
        int32_t id = -1;
        EXPECT_EQ(QXAL_AudioCreate(&record, &id), QXAL_OK);
        if (!bytes.empty()) {
            std::vector<uint8_t>& block = blocks.emplace_back(4 + bytes.size());
            const uint32_t size = static_cast<uint32_t>(bytes.size());
            std::memcpy(block.data(), &size, 4);
            std::memcpy(block.data() + 4, bytes.data(), bytes.size());
            EXPECT_EQ(QXAL_WADLoadAssetAudioData(group, index, block.data()), QXAL_OK);
        }
        return id;
    }

    // A mono WAV sound of group 0 holding one value for frames frames.
    int32_t ConstantSound(const char* name, int16_t value, size_t frames, int32_t index)
    {
        return AddSound(name, QXAL_ASSET_WAV, 0, index, PcmWav(std::vector<int16_t>(frames, value), 48000),
                        static_cast<float>(frames) / 48000.0f);
    }

    int32_t Play(int32_t sound, double priority = 0.0, double gain = 1.0, int32_t emitter = -1)
    {
        QXAL_PlaybackProperties props;
        props.kind = emitter >= 0 ? QXAL_PLAY_ON_EMITTER : QXAL_PLAY_PLAIN;
        props.sound = sound;
        props.priority = priority;
        props.gain = gain;
        props.emitter = emitter;
        int32_t handle = -2;
        EXPECT_EQ(QXAL_AudioPlay(&props, &handle), QXAL_OK);
        qxal::SetTickTime(0);
        return handle;
    }

    void Tick()
    {
        QXAL_Tick();
        qxal::SetTickTime(0);
    }

    std::vector<float> Render(uint32_t frames, uint32_t blockFrames = 1600)
    {
        qxal::ALCdevice* device = qxal::alcGetContextsDevice(qxal::CurrentContext());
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

    struct End {
        int32_t voice, asset;
        int stopped;
        bool operator==(const End&) const = default;
    };
    std::vector<End> PopEnds()
    {
        std::vector<End> out;
        QXAL_EndOfPlaybackEvent event{};
        while (QXAL_PopEndOfPlaybackEvent(&event) == QXAL_OK)
            out.push_back({event.voiceHandle, event.assetId, event.wasStopped});
        return out;
    }

    // The AL source record a live voice plays on.
    static qxal::ALsource* SourceOf(int32_t handle)
    {
        qxal::CNoise* voice = qxal::Audio_GetNoiseFromHandle(handle);
        if (!voice) return nullptr;
        return qxal::CurrentContext()->FindSource(qxal::VoiceSourceName(voice->sourceIndex));
    }

    voicetest::LibraryLog log;
    std::deque<std::vector<uint8_t>> blocks;
};

}  // namespace qxaltest
