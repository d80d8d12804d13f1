// Output and capture devices: the null device's mixing thread, the SDL
// device under SDL's disk driver against the same mix made in memory, and
// the capture conversion to 16,000 samples per second.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <list>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "MixFixture.h"
#include "audio/lib/Hooks.h"
#include "audio/sdl/SdlAudio.h"

using namespace qxal;

namespace {

std::vector<std::string>* g_deviceLog = nullptr;
int RecordDeviceLog(int level, const char* text)
{
    if (g_deviceLog) g_deviceLog->push_back(std::to_string(level) + ":" + text);
    return 0;
}

// Installs a library context on whatever device alcOpenDevice picks.
class DeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        static const LogFns kFns = {RecordDeviceLog};
        g_deviceLog = &log;
        QXAL_SetLogFunctions(&kFns);
        SetBusMixer(&mixer);
        context = alcCreateContext(nullptr, nullptr);
        alcMakeContextCurrent(context);
    }
    void TearDown() override
    {
        if (device) alcCloseDevice(device);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        SetBusMixer(nullptr);
        SetOutputDeviceFactory(nullptr);
        SetCaptureDeviceFactory(nullptr);
        SdlAudio_SetOutputFormat(48000, 2);
        QXAL_SetLogFunctions(nullptr);
        g_deviceLog = nullptr;
        if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    void OpenOutput()
    {
        // The context is made before its device, as the library's start-up
        // does not: the device's thread must find the context complete.
        ALCdevice* opened = alcOpenDevice(nullptr);
        alcSetContextsDevice(context, opened);
        device = opened;
    }
    // A mono source of the given samples, playing.
    // The device keeps the caller's bytes, and the null device mixes on its
    // own thread until the fixture closes it: the samples live as long.
    uint32_t Play(const std::vector<float>& given, int rate, float x)
    {
        const std::vector<float>& samples = played.emplace_back(given);
        uint32_t buffer, source;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, samples.data(), static_cast<int32_t>(samples.size() * 4), rate);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
        alSource3f(source, AL_POSITION, x, 0, -1);
        alSourcePlay(source);
        return source;
    }
    int32_t Offset(uint32_t source)
    {
        int32_t v = -1;
        alGetSourcei(source, AL_SAMPLE_OFFSET, &v);
        return v;
    }

    std::list<std::vector<float>> played;
    std::vector<std::string> log;
    AudioMixer mixer;
    ALCcontext* context = nullptr;
    ALCdevice* device = nullptr;
};

TEST_F(DeviceTest, NullDeviceMixesWholeBlocksOnItsThread)
{
    std::vector<float> samples(480000, 0.25f);
    uint32_t source = Play(samples, 48000, 0);
    OpenOutput();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "3:Warning: Could not initialize audio output device. Falling back to dummy device.\n");
    EXPECT_EQ(log[1], "3:Note: No audio will be heard.\n");
    EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(device->frequency, 48000u);

    auto start = std::chrono::steady_clock::now();
    int32_t position = 0;
    while (position < 4800 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        position = Offset(source);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(position, 4800);
    EXPECT_EQ(position % 1600, 0) << "the null device mixes 1,600-frame blocks";
    // Paced by the clock: 4,800 frames take at least two block durations.
    EXPECT_GE(seconds, 2 * 1600 / 48000.0);
}

TEST_F(DeviceTest, UnsupportedOutputFormatFallsBackToTheNullDevice)
{
    SetOutputDeviceFactory(SdlAudio_OpenOutput);
    SdlAudio_SetOutputFormat(48000, 3);
    OpenOutput();
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0], "2:Error: Audio output format is unsupported (48000 Hz, 3 channels)\n");
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
}

std::string TempPath(const char* name)
{
    return std::string(testing::TempDir()) + "/solvane_audio_" + std::to_string(getpid()) + "_" + name;
}

TEST_F(DeviceTest, SdlDiskDeviceWritesTheSameMixAsMemory)
{
    // Two sources: a sine left of centre at 22050 Hz and a ramp right at
    // 48000 Hz, both non-zero from the first frame so the file shows where
    // the mix begins (the driver writes silence while the device is paused).
    std::vector<float> sine(22050), ramp(48000);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = 0.3f + 0.2f * std::sin(2 * 3.14159265 * 440 * i / 22050);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.1f + 0.4f * i / ramp.size();

    // The reference: the same sources mixed in memory on a float device.
    std::vector<float> reference;
    {
        ALCdevice_struct memory;
        memory.format = AL_FORMAT_STEREO_FLOAT32;
        memory.initPanning();
        alcSetContextsDevice(context, &memory);
        uint32_t a = Play(sine, 22050, -0.7f), b = Play(ramp, 48000, 1.5f);
        reference.resize(2 * 9600);
        for (int block = 0; block < 6; ++block) {
            aluMixData(&memory, reference.data() + 2 * 1600 * block, 1600, true);
            aluAdvanceSource(&memory, 1600);
        }
        alSourceStop(a);
        alSourceStop(b);
        alcSetContextsDevice(context, nullptr);
    }

    std::string path = TempPath("disk.raw");
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    SDL_setenv("SDL_DISKAUDIODELAY", "1", 1);
    SetOutputDeviceFactory(SdlAudio_OpenOutput);
    Play(sine, 22050, -0.7f);
    Play(ramp, 48000, 1.5f);
    OpenOutput();
    ASSERT_EQ(dynamic_cast<ALCdevice_null*>(device), nullptr) << (log.empty() ? "" : log[0]);
    EXPECT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    alcCloseDevice(device);
    device = nullptr;
    SDL_setenv("SDL_AUDIODRIVER", "", 1);

    std::vector<char> raw;
    {
        std::ifstream again(path, std::ios::binary);
        raw.assign(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    std::vector<float> mix(raw.size() / 4);
    memcpy(mix.data(), raw.data(), mix.size() * 4);
    size_t first = 0;
    while (first < mix.size() && mix[first] == 0.0f) ++first;
    ASSERT_EQ(first % 2, 0u);
    ASSERT_GE(mix.size() - first, reference.size()) << "the device ran too briefly";
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR(mix[first + i], reference[i], 1e-6) << "sample " << i;
}

TEST_F(DeviceTest, SdlCaptureConvertsToSixteenKilohertz)
{
    // 48 kHz input: each output sample averages the input since the last.
    std::vector<int16_t> input(4800);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
    std::string path = TempPath("capture.raw");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * 2));
    }
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILEIN", path.c_str(), 1);
    SDL_setenv("SDL_DISKAUDIODELAY", "1", 1);
    SetCaptureDeviceFactory(SdlAudio_OpenCapture);
    ALCdevice* capture = alcCaptureOpenDevice(nullptr, 16000, AL_FORMAT_MONO16, 0);
    ASSERT_NE(capture, nullptr);
    alcCaptureStart(capture);
    int32_t available = 0;
    auto start = std::chrono::steady_clock::now();
    while (available < 1600 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        alcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &available);
    }
    std::vector<int16_t> got(available);
    alcCaptureSamples(capture, got.data(), available);
    alcCaptureCloseDevice(capture);
    delete capture;
    SDL_setenv("SDL_AUDIODRIVER", "", 1);
    std::remove(path.c_str());

    // Model: per callback of n frames (SDL's 1,024 here), output sample j
    // is taken at input frame 3j, averaged with those since the previous.
    std::vector<int16_t> expected;
    for (size_t base = 0; base + 1024 <= input.size(); base += 1024) {
        const int16_t* r = input.data() + base;
        int32_t v = r[0];
        size_t s = 0;
        for (size_t j = 0;; ++j) {
            expected.push_back(static_cast<int16_t>(v));
            size_t k = 3 * (j + 1);
            if (k >= 1024) break;
            v = r[s];
            for (; s < k; ++s) v = (r[s] + v) >> 1;
        }
    }
    ASSERT_GE(got.size(), 342u * 4);
    EXPECT_EQ(expected.size() / 4, 342u) << "1,024 frames make 342 samples";
    for (size_t i = 0; i < 342 * 4; ++i) ASSERT_EQ(got[i], expected[i]) << i;
}

TEST(SdlCaptureConversion, LongCallbacksStayWithinTheScratch)
{
    // 10,000 frames in one call would make 3,334 samples: more than the
    // 1,024 the scratch holds. They arrive in passes, none lost.
    ALCdevice_capture_sdl capture("none", 1000); // refused rate: no SDL device
    std::vector<int16_t> input(10000, 1234);
    // Passes of 3,069 frames: three of 1,023 samples and 793 frames making 265.
    EXPECT_EQ(capture.Convert(input.data(), 10000), 3 * 1023 + 265);
}

} // namespace
