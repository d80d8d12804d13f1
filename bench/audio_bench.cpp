// Mixing 128 playing sources (half mono, half stereo, at 22,050, 44,100 and
// 48,000 Hz, placed around the listener, looping) into one second of 48 kHz
// float stereo: the library's mixer against OpenAL Soft rendering the same
// through its loopback device, both with linear resampling. Then the same
// sources over four buses, each running a low-pass, a compressor and a
// reverb: the time for one second of output as a share of one core
// ("mix_buses_effects_core_share").
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "audio/lib/AudioMixer.h"
#include "audio/lib/Records.h"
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
    int status = solvane_bench::RunBenchmarksWithRatios(argc, argv);
    std::remove(conf.c_str());
    return status;
}
