// The audio library opened through its interface (QXAL_Init) on a float
// stereo output device with no thread of its own: tests call entry points,
// mix blocks into memory as the null device's thread does, tick as the
// frame does, and read the library log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "VoiceFixture.h"
#include "audio/lib/Records.h"
#include "audio/qxal/AudioMain.h"
#include "audio/voice/Voice.h"
#include "audio/voice/VoicePlayback.h"

namespace qxaltest {

inline qxal::ALCdevice* OpenManualOutput()
{
    auto* device = new qxal::ALCdevice_struct();
    device->format = qxal::AL_FORMAT_STEREO_FLOAT32;
    return device;
}

class QxalApiFixture : public testing::Test {
protected:
    void SetUp() override
    {
        qxal::SetOutputDeviceFactory(OpenManualOutput);
        ASSERT_EQ(QXAL_Init(), 0);
        device = qxal::alcGetContextsDevice(qxal::CurrentContext());
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->Channels(), 2);
    }
    void TearDown() override
    {
        QXAL_Quit();
        // The tick time outlives the library: a later play must not start
        // its source late against a mix of this test.
        qxal::SetTickTime(0);
        qxal::SetOutputDeviceFactory(nullptr);
    }

    // Blocks mixed on demand rather than in real time, so a play starts at
    // the first frame of the next block.
    std::vector<float> Render(uint32_t frames, uint32_t blockFrames = 1600)
    {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        for (uint32_t done = 0; done < frames;) {
            const uint32_t n = std::min(blockFrames, frames - done);
            qxal::aluMixData(device, out.data() + static_cast<size_t>(done) * 2, n, true);
            qxal::aluAdvanceSource(device, n);
            done += n;
        }
        return out;
    }
    void Tick()
    {
        QXAL_Tick();
        qxal::SetTickTime(0);
    }
    // A plain play of an asset id at priority 1; the voice handle or -1.
    int32_t PlayId(int32_t id, bool loop = false)
    {
        qxal::AudioPlaybackProperties props(qxal::Audio_GetSound(id), id, 1.0f, loop);
        const int32_t handle = qxal::Audio_SoundPlay(props);
        qxal::SetTickTime(0);
        return handle;
    }
    std::vector<voicetest::EndRecord> PopEnds()
    {
        std::vector<voicetest::EndRecord> out;
        QXAL_EndOfPlaybackEvent event{};
        while (QXAL_PopEndOfPlaybackEvent(&event) == 0)
            out.push_back({event.voiceHandle, event.assetId, event.wasStopped != 0});
        return out;
    }

    // Each call's result and last-error message; the message of a refusal
    // is checked against one set before the call.
    struct Refusal {
        const char* call;
        std::function<qxal_result_t()> run;
        qxal_result_t code;
        const char* message;
    };
    void ExpectRefusals(const std::vector<Refusal>& cases)
    {
        for (const Refusal& c : cases) {
            qxal::QxalFail(0, "untouched");
            EXPECT_EQ(c.run(), c.code) << c.call;
            EXPECT_STREQ(QXAL_GetErrorMsg(), c.message) << c.call;
        }
    }

    voicetest::LibraryLog log;
    qxal::ALCdevice* device = nullptr;
};

}  // namespace qxaltest
