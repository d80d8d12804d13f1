// A context on a float stereo device with no thread of its own: tests mix
// blocks into memory with aluMixData and advance with aluAdvanceSource, as
// the null device's thread does.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/lib/AudioMixer.h"
#include "audio/lib/Records.h"

class MixFixture : public testing::Test {
protected:
    void SetUp() override { Open(qxal::AL_FORMAT_STEREO_FLOAT32); }
    void TearDown() override { Close(); }

    void Open(int32_t format)
    {
        device = new qxal::ALCdevice_struct();
        device->format = format;
        device->initPanning();
        qxal::SetBusMixer(&mixer);
        context = qxal::alcCreateContext(device, nullptr);
        qxal::alcMakeContextCurrent(context);
        qxal::alGetError();
    }

    void Close()
    {
        qxal::alcMakeContextCurrent(nullptr);
        qxal::alcDestroyContext(context);
        qxal::SetBusMixer(nullptr);
        delete device;
    }

    // A source playing one buffer of the given samples; data must outlive it.
    uint32_t Source(int32_t format, const void* data, int32_t bytes, int32_t rate)
    {
        uint32_t buffer, source;
        qxal::alGenBuffers(1, &buffer);
        qxal::alBufferData(buffer, format, data, bytes, rate);
        qxal::alGenSources(1, &source);
        qxal::alSourcei(source, qxal::AL_BUFFER, static_cast<int32_t>(buffer));
        return source;
    }

    // Mixes blocks of at most blockFrames, advancing after each.
    std::vector<float> Render(uint32_t frames, uint32_t blockFrames = 1600)
    {
        int channels = device->Channels();
        std::vector<float> out(static_cast<size_t>(frames) * channels);
        for (uint32_t done = 0; done < frames;) {
            uint32_t n = std::min(blockFrames, frames - done);
            qxal::aluMixData(device, out.data() + static_cast<size_t>(done) * channels, n, true);
            qxal::aluAdvanceSource(device, n);
            done += n;
        }
        return out;
    }

    int32_t SourceInt(uint32_t source, int32_t parameter)
    {
        int32_t value = -1;
        qxal::alGetSourcei(source, parameter, &value);
        return value;
    }

    qxal::AudioMixer mixer;
    qxal::ALCdevice_struct* device = nullptr;
    qxal::ALCcontext* context = nullptr;
};
