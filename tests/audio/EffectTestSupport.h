// Running an effect over a signal, and measuring what came out. Named
// apart from other tests' helpers: test files share translation units.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "audio/lib/DeviceListener.h"

namespace effect_test {

constexpr double kFxPi = 3.14159265358979323846;

// Parameter arrays are as long as the longest type's (bypass and six).
struct FxParams {
    double v[7] = {0, 0, 0, 0, 0, 0, 0};
};

inline FxParams FxP(std::initializer_list<double> values)
{
    FxParams p;
    int i = 0;
    for (double v : values) p.v[i++] = v;
    return p;
}

inline std::shared_ptr<qxal::AudioEffect> FxMake(int32_t type, FxParams p, int32_t rate, int32_t channels)
{
    return qxal::AudioEffect::Create(type, p.v, qxal::QXAL_DeviceProps{rate, channels});
}

// Runs the interleaved signal through the effect in blocks of `block` frames.
inline std::vector<float> FxRun(qxal::AudioEffect& e, std::vector<float> signal, int channels, int block = 512)
{
    const int frames = static_cast<int>(signal.size()) / channels;
    for (int done = 0; done < frames; done += block) {
        int n = std::min(block, frames - done);
        e.Process(signal.data() + static_cast<size_t>(done) * channels, channels, n);
    }
    return signal;
}

inline std::vector<float> FxSine(double hz, int rate, int frames, double amplitude = 0.5, int channels = 1)
{
    std::vector<float> s(static_cast<size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s[static_cast<size_t>(f) * channels + c] = static_cast<float>(amplitude * std::sin(2 * kFxPi * hz * f / rate));
    return s;
}

// Deterministic noise in [-0.5, 0.5).
inline std::vector<float> FxNoise(size_t samples, uint32_t seed = 12345)
{
    std::vector<float> s(samples);
    for (float& x : s) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>((seed >> 8) / 16777216.0 - 0.5);
    }
    return s;
}

// FxAmplitude of the component at `hz` over [from, from + rate) frames of
// channel 0 (whole cycles for whole-hertz frequencies).
inline double FxAmplitude(const std::vector<float>& y, double hz, int rate, int from, int channels = 1)
{
    double a = 0, b = 0;
    for (int n = 0; n < rate; ++n) {
        double v = y[static_cast<size_t>(from + n) * channels];
        a += v * std::sin(2 * kFxPi * hz * (from + n) / rate);
        b += v * std::cos(2 * kFxPi * hz * (from + n) / rate);
    }
    return 2.0 * std::hypot(a, b) / rate;
}

} // namespace effect_test
