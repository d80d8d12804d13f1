// Mixing 128 playing sources (half mono, half stereo, at 22,050, 44,100 and
// 48,000 Hz, placed around the listener, looping) into one second of 48 kHz
// float stereo: the library's mixer against OpenAL Soft rendering the same
// through its loopback device, both with linear resampling. Then the same
// sources over four buses, each running a low-pass, a compressor and a
// reverb: the time for one second of output as a share of one core
// ("mix_buses_effects_core_share"). Last, a game's frame as the game thread
// sees it through the library's interface: 64 looping sounds playing (48
// of them on 16 emitters that move every frame), the emitters moved and the
// library's tick and sub-tick run, in microseconds of game-thread processor
// time per frame (the mixing runs on the device's own thread).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "audio/lib/AudioMixer.h"
#include "audio/lib/Records.h"
#include "audio/qxal/AudioGroupApi.h"
#include "audio/qxal/AudioListener.h"
#include "audio/qxal/AudioMain.h"
#include "audio/qxal/AudioSounds.h"
#include "audio/qxal/AudioVoices.h"
#include "ratio.h"

namespace {

constexpr int kSources = 128;
constexpr int kRate = 48000;
constexpr int kBlock = 1024;
constexpr int kRates[] = {22050, 44100, 48000};

struct Voice {
    std::vector<int16_t> samples;
    int channels, rate;
    float x, z;
};

const std::vector<Voice>& Voices()
{
    static const std::vector<Voice> voices = [] {
        std::vector<Voice> v;
        for (int i = 0; i < kSources; ++i) {
            Voice voice;
            voice.channels = i % 2 ? 2 : 1;
            voice.rate = kRates[i % 3];
            size_t frames = static_cast<size_t>(voice.rate) * 2;
            voice.samples.resize(frames * voice.channels);
            for (size_t f = 0; f < frames; ++f)
                for (int c = 0; c < voice.channels; ++c)
                    voice.samples[f * voice.channels + c] = static_cast<int16_t>(
                        2000 * std::sin(2 * 3.14159265 * (200 + 7 * i + 3 * c) * f / voice.rate));
            double angle = 2 * 3.14159265 * i / kSources;
            voice.x = static_cast<float>(3 * std::sin(angle));
            voice.z = static_cast<float>(-3 * std::cos(angle));
            v.push_back(std::move(voice));
        }
        return v;
    }();
    return voices;
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void MixSources(benchmark::State& state, bool buses)
{
    qxal::AudioMixer mixer;
    const qxal::QXAL_DeviceProps props{kRate, 2};
    std::vector<qxal::AudioBus*> busList;
    static const int kEmitters[4] = {};
    if (buses) {
        const double lowPass[7] = {0, 6000, 1};
        const double compressor[7] = {0, 1, 0.3, 4, 0.01, 0.1, 1};
        const double reverb[7] = {0, 0.5, 0.5, 0.3};
        for (int b = 0; b < 4; ++b) {
            qxal::AudioBus* bus = mixer.GetBusWithHandle(mixer.CreateBus());
            mixer.LinkEmitterToBus(&kEmitters[b], bus);
            bus->SetEffect(0, qxal::AudioEffect::Create(qxal::QXAL_EFFECT_LPF2, lowPass, props));
            bus->SetEffect(1, qxal::AudioEffect::Create(qxal::QXAL_EFFECT_COMPRESSOR, compressor, props));
            bus->SetEffect(2, qxal::AudioEffect::Create(qxal::QXAL_EFFECT_REVERB1, reverb, props));
            busList.push_back(bus);
        }
    }
    qxal::ALCdevice_struct device;
    device.format = qxal::AL_FORMAT_STEREO_FLOAT32;
    device.initPanning();
    qxal::SetBusMixer(&mixer);
    qxal::ALCcontext* context = qxal::alcCreateContext(&device, nullptr);
    qxal::alcMakeContextCurrent(context);
    std::vector<uint32_t> sources;
    for (const Voice& v : Voices()) {
        uint32_t buffer, source;
        qxal::alGenBuffers(1, &buffer);
        qxal::alBufferData(buffer, v.channels == 1 ? qxal::AL_FORMAT_MONO16 : qxal::AL_FORMAT_STEREO16,
                           v.samples.data(), static_cast<int32_t>(v.samples.size() * 2), v.rate);
        qxal::alGenSources(1, &source);
        qxal::alSourcei(source, qxal::AL_BUFFER, static_cast<int32_t>(buffer));
        qxal::alSourcei(source, qxal::AL_LOOPING, 1);
        qxal::alSource3f(source, qxal::AL_POSITION, v.x, 0, v.z);
        qxal::alSourcef(source, qxal::AL_GAIN, 0.1f);
        if (buses) qxal::qxalSourcePtr(source, qxal::QXAL_BUS, busList[sources.size() % busList.size()]);
        qxal::alSourcePlay(source);
        sources.push_back(source);
    }
    std::vector<float> out(2 * kBlock);
    double best = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (int done = 0; done < kRate; done += kBlock) {
            qxal::aluMixData(&device, out.data(), kBlock, true);
            qxal::aluAdvanceSource(&device, kBlock);
        }
        benchmark::DoNotOptimize(out.data());
        const double seconds = ThreadCpuSeconds() - start;
        if (best <= 0 || seconds < best) best = seconds;
    }
    // One second of output: the processor time it took is the share of one
    // core (processor time, so neighbours on a busy machine do not count).
    if (buses && best > 0) solvane_bench::ReportLimit("mix_buses_effects_core_share", best, 1.0);
    qxal::alcMakeContextCurrent(nullptr);
    qxal::alcDestroyContext(context);
    qxal::SetBusMixer(nullptr);
}

// A one-second 16-bit mono WAV image of a tone at 48 kHz, as a data block
// (u32 byte count, then the image).
std::vector<uint8_t> ToneBlock()
{
    std::vector<uint8_t> image;
    auto u32 = [&image](uint32_t v) { for (int i = 0; i < 4; ++i) image.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&image](uint16_t v) { image.push_back(uint8_t(v)); image.push_back(uint8_t(v >> 8)); };
    const uint32_t bytes = kRate * 2;
    for (char c : std::string("RIFF")) image.push_back(uint8_t(c));
    u32(36 + bytes);
    for (char c : std::string("WAVEfmt ")) image.push_back(uint8_t(c));
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    for (char c : std::string("data")) image.push_back(uint8_t(c));
    u32(bytes);
    for (int i = 0; i < kRate; ++i) u16(uint16_t(int16_t(3000 * std::sin(2 * 3.14159265 * 330 * i / kRate))));
    std::vector<uint8_t> block;
    const uint32_t n = static_cast<uint32_t>(image.size());
    for (int i = 0; i < 4; ++i) block.push_back(uint8_t(n >> (8 * i)));
    block.insert(block.end(), image.begin(), image.end());
    return block;
}

double g_frameMicros = 0;

void GameFrame(benchmark::State& state)
{
    constexpr int kEmitters = 16, kPlaying = 64, kFramesPerRun = 600;
    static const std::vector<uint8_t> block = ToneBlock();
    QXAL_Quit();
    int32_t id = -1;
    QXAL_GroupCreate("audiogroup_default", "audiogroup0.dat", &id);
    const QXAL_Asset asset = {"snd_tone", nullptr, 101, 1.0f, 0, 0, 1.0f};
    QXAL_AudioCreate(&asset, &id);
    QXAL_WADLoadAssetAudioData(0, 0, block.data());
    QXAL_Init();
    std::vector<int32_t> emitters(kEmitters);
    for (int32_t& e : emitters) QXAL_EmitterCreate(&e);
    int playing = 0;
    for (int i = 0; i < kPlaying; ++i) {
        QXAL_PlaybackProperties request;
        request.sound = 0;
        request.loop = true;
        request.gain = 0.05;
        request.priority = 1;
        if (i < 48) {
            request.kind = 2;
            request.emitter = emitters[i % kEmitters];
        }
        int32_t voice = -1;
        QXAL_AudioPlay(&request, &voice);
        if (voice >= 400000) ++playing;
    }
    if (playing != kPlaying) state.SkipWithError("not every sound plays");
    double best = 0;
    int frame = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (int f = 0; f < kFramesPerRun; ++f, ++frame) {
            for (int e = 0; e < kEmitters; ++e) {
                const double angle = 0.01 * frame + 6.2831853 * e / kEmitters;
                QXAL_EmitterSetPosition(emitters[e], 200 * std::cos(angle), 200 * std::sin(angle), 0);
            }
            QXAL_Tick();
            QXAL_SubTick();
        }
        const double seconds = (ThreadCpuSeconds() - start) / kFramesPerRun;
        if (best <= 0 || seconds < best) best = seconds;
    }
    g_frameMicros = best * 1e6;
    QXAL_Quit();
}

void Ours(benchmark::State& state) { MixSources(state, false); }
void OursWithBuses(benchmark::State& state) { MixSources(state, true); }

} // namespace

// OpenAL's headers define the AL names as macros, which would rewrite the
// library's own constants above: they come after the library's side.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace {

void Reference(benchmark::State& state)
{
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !render) {
        state.SkipWithError("no loopback device");
        return;
    }
    ALCdevice* device = openLoopback(nullptr);
    // 128 sources need as many mono voices; stereo ones share the count.
    ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                           ALC_FREQUENCY, kRate, ALC_MONO_SOURCES, kSources, ALC_STEREO_SOURCES, kSources, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    std::vector<ALuint> buffers(kSources), sources(kSources);
    alGenBuffers(kSources, buffers.data());
    alGenSources(kSources, sources.data());
    for (int i = 0; i < kSources; ++i) {
        const Voice& v = Voices()[i];
        alBufferData(buffers[i], v.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, v.samples.data(),
                     static_cast<ALsizei>(v.samples.size() * 2), v.rate);
        alSourcei(sources[i], AL_BUFFER, static_cast<ALint>(buffers[i]));
        alSourcei(sources[i], AL_LOOPING, AL_TRUE);
        alSource3f(sources[i], AL_POSITION, v.x, 0, v.z);
        alSourcef(sources[i], AL_GAIN, 0.1f);
        alSourcePlay(sources[i]);
    }
    if (alGetError() != AL_NO_ERROR) state.SkipWithError("OpenAL set-up failed");
    std::vector<float> out(2 * kBlock);
    for (auto _ : state) {
        for (int done = 0; done < kRate; done += kBlock) render(device, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    alDeleteSources(kSources, sources.data());
    alDeleteBuffers(kSources, buffers.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

} // namespace

int main(int argc, char** argv)
{
    // OpenAL Soft's resampler, like ours, interpolates linearly.
    std::string conf = "/tmp/solvane_audio_bench_alsoft.conf";
    if (FILE* f = std::fopen(conf.c_str(), "w")) {
        std::fputs("[general]\nresampler = linear\n", f);
        std::fclose(f);
    }
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    Voices();
    benchmark::RegisterBenchmark("mix 128 sources 1 s:ours", Ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("mix 128 sources 1 s:reference", Reference)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("mix 128 sources 4 buses with effects 1 s", OursWithBuses)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("game frames, 64 sounds, 16 emitters moving", GameFrame)->Unit(benchmark::kMillisecond);
    int status = solvane_bench::RunBenchmarksWithRatios(argc, argv);
    if (g_frameMicros > 0)
        std::printf("game frame with 64 sounds and 16 emitters moving: %.1f us of game-thread time per frame\n",
                    g_frameMicros);
    std::remove(conf.c_str());
    return status;
}
