// The sample-by-sample effects, the compressor, the delay and the reverb,
// each judged by a model of its signal path written out here: a quantiser
// with a sample-and-hold, an analytic oscillator, the compressor's static
// curve, the delay's taps, and the reverb's combs and all-passes as sparse
// impulse responses convolved in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "EffectTestSupport.h"
#include "audio/lib/Hooks.h"
#include "audio/lib/Reverb.h"
#include "audio/lib/Tremolo.h"

using namespace qxal;
using namespace effect_test;

namespace {


// A signed integer of `bits` bits has 2^(bits-1) − 1 steps above zero and
// 2^(bits-1) below; ties go away from zero.
double SignedSteps(double v, int bits)
{
    const double q = std::pow(2.0, bits - 1);
    const double steps = v > 0 ? q - 1 : q;
    return std::round(v * steps) / steps;
}

TEST(Bitcrusher, HoldsAndQuantisesASine)
{
    struct Case {
        int factor, bits;
        double gain, mix;
    } cases[] = {{1, 2, 1, 1}, {4, 3, 1, 1}, {7, 8, 1.5, 1}, {3, 16, 4, 1}, {5, 4, 1, 0.25}};
    const int rate = 48000, frames = 3000;
    const std::vector<float> in = FxSine(331, rate, frames, 0.8);
    for (const Case& c : cases) {
        auto e = FxMake(QXAL_EFFECT_BITCRUSHER, FxP({0, c.gain, double(c.factor), double(c.bits), c.mix}), rate, 1);
        std::vector<float> out = FxRun(*e, in, 1, 256);
        double held = 0;
        for (int n = 0; n < frames; ++n) {
            if (n % c.factor == 0) held = SignedSteps(std::clamp(c.gain * in[n], -1.0, 1.0), c.bits);
            const double expected = held * c.mix + (1 - c.mix) * in[n];
            ASSERT_NEAR(out[n], expected, 1e-6) << "factor " << c.factor << " bits " << c.bits << " frame " << n;
        }
    }
}

// The tremolo's shapes over one cycle, x in [0, 1).
double ShapeAt(int shape, double x)
{
    switch (shape) {
    case 0: return 1 - x;
    case 1: return x;
    case 2: return 0.5 - 0.5 * std::cos(2 * kFxPi * x);
    case 4: return x < 0.5 ? 2 * x : 2 - 2 * x;
    default: return x < 0.5 ? 0 : 1;
    }
}

TEST(Tremolo, ModulatesASineByItsShape)
{
    // Stereo: the right channel's oscillator leads by the offset. Frames in
    // the last 1/512 of a cycle are skipped: there the table interpolates
    // across the ramps' wrap, and the model's step is sharp.
    struct Case {
        double rate, intensity, offset;
        int shape;
    } cases[] = {{5, 1, 0, 2}, {3, 0.5, 0.25, 1}, {7, 0.8, 0.5, 0}, {2, 1, 0.5, 4}, {0, 1, 0.3, 1}};
    const int fs = 48000, frames = 24000;
    const std::vector<float> in = FxSine(440, fs, frames, 0.5, 2);
    for (const Case& c : cases) {
        auto e = FxMake(QXAL_EFFECT_TREMOLO, FxP({0, c.rate, c.intensity, c.offset, double(c.shape)}), fs, 2);
        std::vector<float> out = FxRun(*e, in, 2, 480);
        for (int n = 0; n < frames; ++n) {
            for (int ch = 0; ch < 2; ++ch) {
                double phase = std::fmod(n * c.rate / fs + (ch ? c.offset : 0), 1.0);
                if (phase > 511.0 / 512) continue;
                const double x = in[2 * n + ch];
                const double expected = x * (1 - c.intensity + c.intensity * ShapeAt(c.shape, phase));
                ASSERT_NEAR(out[2 * n + ch], expected, 1e-4) << "shape " << c.shape << " frame " << n << " ch " << ch;
            }
        }
    }
}

TEST(Tremolo, SquareWithHalfCycleOffsetAlternatesTheChannels)
{
    const int fs = 48000;
    auto e = FxMake(QXAL_EFFECT_TREMOLO, FxP({0, 4, 1, 0.5, 3}), fs, 2);
    std::vector<float> out = FxRun(*e, std::vector<float>(2 * fs, 0.5f), 2);
    int silentLeft = 0, silentRight = 0;
    for (int n = 0; n < fs; ++n) {
        bool left = std::fabs(out[2 * n]) < 1e-3, right = std::fabs(out[2 * n + 1]) < 1e-3;
        EXPECT_FALSE(left && right) << n;
        silentLeft += left;
        silentRight += right;
    }
    // Four cycles; each rise of the square is interpolated over one table
    // entry (a 512th of a cycle), which is not silent.
    const int rises = 4 * (fs / 4 / 512 + 2);
    EXPECT_LE(silentLeft, fs / 2);
    EXPECT_GE(silentLeft, fs / 2 - rises);
    EXPECT_LE(silentRight, fs / 2);
    EXPECT_GE(silentRight, fs / 2 - rises);
}

TEST(Tremolo, DeviceWithoutARateDoesNotHang)
{
    // No device yet (rate 0): the oscillators stand still instead of
    // stepping by an infinite amount they can never wrap.
    auto e = FxMake(QXAL_EFFECT_TREMOLO, FxP({0, 5, 1, 0, 2}), 0, 0);
    std::vector<float> out = FxRun(*e, std::vector<float>(512, 0.5f), 2);
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
}

// The five shape tables are the library's memory: taken through its
// allocation hook (a failed allocation is tried again by the next
// oscillator) and given back through it at exit. Each failed check ends
// the process with its own code.
int g_tableAllocs = 0, g_tableRefusals = 0, g_tableFrees = 0;
bool g_refuseThirdTable = true;

void* CountingAlloc(size_t size)
{
    if (size != 512 * sizeof(double)) return std::calloc(size, 1);
    if (g_refuseThirdTable && g_tableAllocs + g_tableRefusals == 2) {
        ++g_tableRefusals;
        return nullptr;
    }
    ++g_tableAllocs;
    return std::calloc(size, 1);
}
void* CountingRealloc(void*, size_t size) { return std::calloc(size, 1); }
void CountingFree(void* p)
{
    if (p) ++g_tableFrees;
    std::free(p);
}

[[noreturn]] void BuildShapeTablesAndExit()
{
    static const AllocatorFns kCounting = {CountingAlloc, CountingRealloc, CountingFree};
    // Registered first, so it runs after the library's clean-up.
    std::atexit([] {
        if (g_tableFrees != 5) std::_Exit(3);
    });
    QXAL_SetAllocatorFunctions(&kCounting);
    WavetableLFO first;
    if (g_tableAllocs != 2 || g_tableRefusals != 1) std::_Exit(1);
    first.SetShape(LFO::kSine);
    first.SetPhase(0.25, false);
    if (first.Read() != 0.0) std::_Exit(4);  // a missing table reads 0
    g_refuseThirdTable = false;
    WavetableLFO second;
    if (g_tableAllocs != 5) std::_Exit(2);
    // Each shape a quarter into its cycle, as the shapes are drawn.
    const double expected[] = {0.75, 0.25, 0.5, 0.0, 0.5};
    for (int shape = 0; shape < LFO::kShapeCount; ++shape) {
        second.SetShape(shape);
        second.SetPhase(0.25, false);
        if (std::fabs(second.Read() - expected[shape]) > 1e-12) std::_Exit(10 + shape);
    }
    WavetableLFO third;
    if (g_tableAllocs != 5) std::_Exit(5);
    std::exit(0);
}

// In a fresh process, where no oscillator has built the tables yet.
TEST(Tremolo, ShapeTablesUseTheLibrarysAllocator)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(BuildShapeTablesAndExit(), testing::ExitedWithCode(0), "");
}

TEST(Compressor, SettlesAtTheStaticCurve)
{
    // A steady level L over threshold T is reduced by (1 − 1/ratio) of its
    // overshoot in decibels; in and out gains scale before and after.
    struct Case {
        double level, threshold, ratio, ingain, outgain;
    } cases[] = {{0.5, 0.25, 2, 1, 1},   {0.8, 0.2, 4, 1, 1},  {0.1, 0.5, 8, 1, 1},
                 {0.9, 0.3, 1, 1, 1},    {0.3, 0.3, 3, 2, 0.5}, {0.7, 0.05, 10, 1, 2}};
    const int fs = 48000;
    for (const Case& c : cases) {
        auto e = FxMake(QXAL_EFFECT_COMPRESSOR, FxP({0, c.ingain, c.threshold, c.ratio, 0.001, 0.05, c.outgain}), fs, 2);
        std::vector<float> in(2 * fs);
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i % 4 < 2 ? c.level : -c.level);
        std::vector<float> out = FxRun(*e, in, 2);
        const double level = c.ingain * static_cast<float>(c.level);
        const double over = std::max(20 * std::log10(level / c.threshold), 0.0);
        const double expected = level * std::pow(10.0, -over * (1 - 1 / c.ratio) / 20) * c.outgain;
        for (size_t i = in.size() - 100; i < in.size(); ++i)
            ASSERT_NEAR(std::fabs(out[i]), expected, expected * 1e-5) << "level " << c.level << " ratio " << c.ratio;
    }
}

TEST(Compressor, BypassedLeavesSamplesButKeepsFollowing)
{
    // After a bypassed second of a loud signal, un-bypassing reduces at once.
    const int fs = 48000;
    auto e = FxMake(QXAL_EFFECT_COMPRESSOR, FxP({1, 1, 0.25, 2, 0.001, 0.05, 1}), fs, 1);
    std::vector<float> loud(fs, 0.5f);
    EXPECT_EQ(FxRun(*e, loud, 1), loud);
    e->UpdateParam(0, 0);
    std::vector<float> next(1, 0.5f);
    e->Process(next.data(), 1, 1);
    EXPECT_NEAR(next[0], 0.5 * std::pow(10.0, -3.0103 / 20), 1e-4);
}

TEST(Delay, ImpulseReturnsAfterTheTimeInFramesPlusOne)
{
    // The delay in frames is time × rate + 1; a fractional part f splits an
    // echo over two frames as 1 − f and f; each echo is feedback times the
    // one before; the dry path keeps 1 − mix.
    struct Case {
        int rate;
        double time, feedback, mix;
    } cases[] = {{48000, 0.5, 0, 1}, {1000, 0, 0, 1}, {1000, 0.01025, 0, 1}, {1000, 0.1, 0.5, 1},
                 {1000, 0.05, 1, 1}, {2000, 0.02, 0.25, 0.5}};
    for (const Case& c : cases) {
        const double t = static_cast<double>(static_cast<float>(c.time)) * c.rate;
        // A float time rarely gives whole frames exactly: within 1e-4 of a
        // whole number counts as one.
        const bool whole = std::fabs(t - std::round(t)) < 1e-4;
        const int u = whole ? static_cast<int>(std::round(t)) : static_cast<int>(t);
        const double f = whole ? 0.0 : t - u;
        ASSERT_TRUE(f == 0 || c.feedback == 0) << "a fractional delay's later echoes are not modelled";
        std::vector<double> expected(static_cast<size_t>(c.rate) + 64, 0.0);
        expected[0] = 1 - c.mix;
        if (f == 0) {
            for (int k = 1; k * (u + 1) < static_cast<int>(expected.size()); ++k)
                expected[static_cast<size_t>(k * (u + 1))] = c.mix * std::pow(c.feedback, k - 1);
        } else {
            expected[u + 1] = c.mix * (1 - f);
            expected[u + 2] = c.mix * f;
        }
        auto e = FxMake(QXAL_EFFECT_DELAY, FxP({0, c.time, c.feedback, c.mix}), c.rate, 1);
        std::vector<float> in(expected.size(), 0.0f);
        in[0] = 1;
        std::vector<float> out = FxRun(*e, in, 1, 333);
        for (size_t n = 0; n < out.size(); ++n)
            ASSERT_NEAR(out[n], expected[n], 1e-4) << "time " << c.time << " rate " << c.rate << " frame " << n;
    }
}

TEST(Delay, BypassedStillFillsTheLine)
{
    auto e = FxMake(QXAL_EFFECT_DELAY, FxP({1, 0.01, 0, 1}), 1000, 1);
    std::vector<float> in(40, 0.0f);
    in[0] = 1;
    std::vector<float> out = in;
    e->Process(out.data(), 1, 5);
    EXPECT_EQ(out, in);
    e->UpdateParam(0, 0);
    e->Process(out.data() + 5, 1, 35);
    EXPECT_NEAR(out[11], 1.0, 1e-4); // the impulse that passed while bypassed
}

// Impulse response of the reverb's path for one channel, from the tunings:
// eight combs (delay L, feedback g: 0.015 Σ g^(j−1) δ[n − jL], no damping)
// in parallel, then four all-passes (−δ + Σ 0.5^k δ[n − (k+1)P]) in series.
std::vector<double> ReverbModel(int rate, int channel, double feedback, size_t length)
{
    const int spread = channel % 2 ? 23 : 0;
    const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int passes[] = {556, 441, 341, 225};
    auto frames = [&](int tuning) {
        return std::max(static_cast<int>(std::floor((tuning + spread) * (rate / 44100.0) + 0.5)), 1);
    };
    std::vector<double> h(length, 0.0);
    for (int tuning : combs) {
        const int L = frames(tuning);
        double g = 1;
        for (size_t n = L; n < length; n += L, g *= feedback) h[n] += 0.015 * g;
    }
    for (int tuning : passes) {
        const int P = frames(tuning);
        std::vector<double> next(length, 0.0);
        for (size_t n = 0; n < length; ++n) {
            if (h[n] == 0) continue;
            next[n] -= h[n];
            double g = 1;
            for (size_t m = n + P; m < length; m += P, g *= 0.5) next[m] += h[n] * g;
        }
        h.swap(next);
    }
    return h;
}

TEST(Reverb, ImpulseResponseHasTheCombAndAllPassDelays)
{
    // Size 1 gives comb feedback 0.98; damp 0 leaves the combs undamped.
    const size_t length = 6000;
    for (int rate : {44100, 48000}) {
        auto e = FxMake(QXAL_EFFECT_REVERB1, FxP({0, 1, 0, 1}), rate, 2);
        std::vector<float> in(length * 2, 0.0f);
        in[0] = in[1] = 1;
        std::vector<float> out = FxRun(*e, in, 2);
        const double feedback = static_cast<float>(0.2800000011920929 + 0.699999988079071);
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<double> model = ReverbModel(rate, ch, feedback, length);
            size_t first = 0;
            while (first < length && model[first] == 0) ++first;
            for (size_t n = 0; n < first; ++n) ASSERT_EQ(out[2 * n + ch], 0.0f) << rate << " ch " << ch << " " << n;
            for (size_t n = 0; n < length; ++n)
                ASSERT_NEAR(out[2 * n + ch], model[n], 2e-6) << rate << " ch " << ch << " frame " << n;
        }
    }
}

TEST(Reverb, BypassPassesTheDryBlockAndTheTailGoesOn)
{
    auto plain = FxMake(QXAL_EFFECT_REVERB1, FxP({0, 0.5, 0.3, 1}), 48000, 1);
    auto switched = FxMake(QXAL_EFFECT_REVERB1, FxP({1, 0.5, 0.3, 1}), 48000, 1);
    std::vector<float> in = FxNoise(4000);
    std::vector<float> expected = FxRun(*plain, in, 1);
    std::vector<float> out = in;
    switched->Process(out.data(), 1, 2000);
    switched->UpdateParam(0, 0);
    switched->Process(out.data() + 2000, 1, 2000);
    for (int n = 0; n < 2000; ++n) ASSERT_EQ(out[n], in[n]);
    for (int n = 2000; n < 4000; ++n) ASSERT_EQ(out[n], expected[n]);
}

TEST(EffectParams, GlidesAndRampsMoveWithoutClicks)
{
    // A steady input while a gliding or ramped parameter changes: the output
    // reaches the new level, and no step between frames exceeds what the
    // glide (one-pole, b = 0.02584 of the distance per frame) or the
    // 720-frame ramp allows.
    const double b = 0.02584021599565367;
    struct Case {
        const char* what;
        int32_t type;
        FxParams params;
        int index;
        double to, input, before, after, largestStep;
    } cases[] = {
        {"compressor outgain", QXAL_EFFECT_COMPRESSOR, FxP({0, 1, 1, 1, 0.01, 0.1, 1}), 6, 0.25, 0.5, 0.5, 0.125, 0.375 * b},
        {"compressor ingain", QXAL_EFFECT_COMPRESSOR, FxP({0, 1, 1, 1, 0.01, 0.1, 1}), 1, 0.5, 0.5, 0.5, 0.25, 0.25 * b},
        {"tremolo intensity", QXAL_EFFECT_TREMOLO, FxP({0, 0, 0, 0, 1}), 2, 1, 0.5, 0.5, 0.0, 0.5 * b},
        {"bitcrusher gain", QXAL_EFFECT_BITCRUSHER, FxP({0, 1, 1, 16, 1}), 1, 0.2, 0.5, 0.5, 0.1, 0.4 * b + 4e-5},
        {"bitcrusher mix", QXAL_EFFECT_BITCRUSHER, FxP({0, 1, 1, 2, 1}), 4, 0, 0.3, 0, 0.3, 0.3 / 720},
        {"delay mix", QXAL_EFFECT_DELAY, FxP({0, 0, 0, 1}), 3, 0, 0.3, 0.3, 0.3, 0},
    };
    const int fs = 48000;
    for (const Case& c : cases) {
        auto e = FxMake(c.type, c.params, fs, 1);
        std::vector<float> steady = FxRun(*e, std::vector<float>(4800, static_cast<float>(c.input)), 1);
        EXPECT_NEAR(steady.back(), c.before, 1e-4) << c.what;
        e->UpdateParam(c.index, c.to);
        std::vector<float> out = FxRun(*e, std::vector<float>(fs / 2, static_cast<float>(c.input)), 1);
        EXPECT_NEAR(out.back(), c.after, 1e-4) << c.what;
        double largest = std::fabs(out[0] - steady.back());
        for (size_t n = 1; n < out.size(); ++n) largest = std::max(largest, std::fabs(double(out[n]) - out[n - 1]));
        EXPECT_LE(largest, c.largestStep * 1.001 + 1e-7) << c.what;
    }
}

TEST(EffectParams, GameValuesAreClampedToEachParametersRange)
{
    // Setting the value outside its range gives, sample for sample, what
    // the range's end gives; a value just inside the range differs, so the
    // parameter is not simply ignored. NaN lands on the lower end.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int32_t type;
        FxParams base;
        int index;
        double outside, end, inside;
    } cases[] = {
        {QXAL_EFFECT_GAIN, FxP({0, 1}), 1, -1, 0, 0.1},
        {QXAL_EFFECT_BITCRUSHER, FxP({0, 1, 1, 8, 1}), 2, 150, 100, 90},
        {QXAL_EFFECT_BITCRUSHER, FxP({0, 1, 1, 8, 1}), 2, nan, 1, 2},
        {QXAL_EFFECT_BITCRUSHER, FxP({0, 1, 1, 8, 1}), 3, 1, 2, 3},
        {QXAL_EFFECT_BITCRUSHER, FxP({0, 1, 1, 8, 1}), 3, 40, 16, 15},
        {QXAL_EFFECT_BITCRUSHER, FxP({0, 1, 3, 8, 0.5}), 4, 2, 1, 0.9},
        {QXAL_EFFECT_TREMOLO, FxP({0, 5, 1, 0, 2}), 1, 50, 20, 19},
        {QXAL_EFFECT_TREMOLO, FxP({0, 5, 0.5, 0, 2}), 2, 3, 1, 0.9},
        {QXAL_EFFECT_TREMOLO, FxP({0, 5, 1, 0, 2}), 4, 9, 4, 3},
        {QXAL_EFFECT_TREMOLO, FxP({0, 5, 1, 0, 2}), 4, -3, 0, 1},
        {QXAL_EFFECT_LPF2, FxP({0, 1000, 2}), 1, 5, 10, 200},
        {QXAL_EFFECT_LPF2, FxP({0, 1000, 2}), 1, 9000, 0.45 * 8000, 3000},
        {QXAL_EFFECT_HPF2, FxP({0, 1000, 2}), 2, 0.5, 1, 1.5},
        {QXAL_EFFECT_HPF2, FxP({0, 1000, 2}), 2, 150, 100, 90},
        {QXAL_EFFECT_PEAKEQ, FxP({0, 1000, 2, 2}), 3, 0, 0.000001, 0.01},
        {QXAL_EFFECT_LOSHELF, FxP({0, 1000, 2, 2}), 1, nan, 10, 20},
        {QXAL_EFFECT_COMPRESSOR, FxP({0, 1, 0.5, 2, 0.01, 0.1, 1}), 2, 0.0001, 0.001, 0.01},
        {QXAL_EFFECT_COMPRESSOR, FxP({0, 2, 0.1, 2, 0.01, 0.1, 1}), 2, 5, 1, 0.9},
        {QXAL_EFFECT_COMPRESSOR, FxP({0, 1, 0.1, 4, 0.01, 0.1, 1}), 3, 0.5, 1, 1.5},
        {QXAL_EFFECT_COMPRESSOR, FxP({0, 1, 0.1, 4, 0.01, 0.1, 1}), 4, 1, 0.1, 0.09},
        {QXAL_EFFECT_COMPRESSOR, FxP({0, 1, 0.1, 4, 0.01, 0.1, 1}), 5, 0.001, 0.01, 0.02},
        {QXAL_EFFECT_COMPRESSOR, FxP({0, 1, 0.1, 4, 0.01, 0.1, 1}), 6, -2, 0, 0.1},
        {QXAL_EFFECT_DELAY, FxP({0, 1, 0.5, 1}), 1, 7, 5, 4.5},
        {QXAL_EFFECT_DELAY, FxP({0, 0.01, 0.5, 1}), 2, 1.5, 1, 0.9},
        {QXAL_EFFECT_DELAY, FxP({0, 0.01, 0.5, 0.5}), 3, -1, 0, 0.1},
        {QXAL_EFFECT_REVERB1, FxP({0, 0.5, 0.5, 1}), 1, 3, 1, 0.9},
        {QXAL_EFFECT_REVERB1, FxP({0, 0.5, 0.5, 1}), 2, nan, 0, 0.1},
        {QXAL_EFFECT_REVERB1, FxP({0, 0.5, 0.5, 0.5}), 3, 2, 1, 0.9},
    };
    const int rate = 8000;
    const std::vector<float> in = FxNoise(static_cast<size_t>(rate) * 6);
    auto render = [&](const Case& c, double value) {
        auto e = FxMake(c.type, c.base, rate, 1);
        e->UpdateParam(c.index, value);
        return FxRun(*e, in, 1);
    };
    for (const Case& c : cases) {
        std::vector<float> atEnd = render(c, c.end);
        EXPECT_EQ(render(c, c.outside), atEnd) << "type " << c.type << " index " << c.index << " value " << c.outside;
        EXPECT_NE(render(c, c.inside), atEnd) << "type " << c.type << " index " << c.index << " value " << c.inside;
    }
}

TEST(EffectParams, BadSamplesNeverStayInAnEffectsMemory)
{
    // NaN and infinities on the way in: every later output is a number, and
    // the filters end up where they would have with silence in their place.
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<int32_t, FxParams> effects[] = {
        {QXAL_EFFECT_LPF2, FxP({0, 1000, 2})},          {QXAL_EFFECT_HPF2, FxP({0, 300, 4})},
        {QXAL_EFFECT_PEAKEQ, FxP({0, 1000, 2, 4})},     {QXAL_EFFECT_LOSHELF, FxP({0, 200, 1, 0.3})},
        {QXAL_EFFECT_HISHELF, FxP({0, 5000, 1, 3})},    {QXAL_EFFECT_COMPRESSOR, FxP({0, 1, 0.2, 4, 0.01, 0.1, 1})},
        {QXAL_EFFECT_DELAY, FxP({0, 0.01, 0.7, 0.5})},  {QXAL_EFFECT_REVERB1, FxP({0, 0.8, 0.2, 0.5})},
        {QXAL_EFFECT_BITCRUSHER, FxP({0, 1, 2, 8, 1})},
    };
    const std::vector<size_t> bad = {100, 200, 300};
    std::vector<float> clean = FxNoise(12000);
    std::vector<float> dirty = clean;
    dirty[bad[0]] = std::numeric_limits<float>::quiet_NaN();
    dirty[bad[1]] = inf;
    dirty[bad[2]] = -inf;
    for (size_t i : bad) clean[i] = 0;
    for (const auto& [type, params] : effects) {
        auto e = FxMake(type, params, 48000, 1);
        std::vector<float> out = FxRun(*e, dirty, 1);
        for (size_t n = bad[0] + 1; n < out.size(); ++n) {
            const bool wasBad = n == bad[1] || n == bad[2];
            ASSERT_TRUE(wasBad || std::isfinite(out[n])) << "type " << type << " frame " << n;
        }
        if (type == QXAL_EFFECT_COMPRESSOR || type == QXAL_EFFECT_DELAY || type == QXAL_EFFECT_REVERB1 ||
            type == QXAL_EFFECT_BITCRUSHER)
            continue;
        std::vector<float> reference = FxRun(*FxMake(type, params, 48000, 1), clean, 1);
        for (size_t n = out.size() - 1000; n < out.size(); ++n)
            ASSERT_NEAR(out[n], reference[n], 1e-5) << "type " << type << " frame " << n;
    }
}

TEST(Effects, BlockNarrowerThanTheDeviceStaysInBounds)
{
    // Lines made for the device's channels, a block with fewer: each
    // effect walks the block it was given and no further.
    auto delay = FxMake(QXAL_EFFECT_DELAY, FxP({0, 0.001, 0.5, 1}), 1000, 1);
    const std::vector<float> in = FxNoise(200);
    std::vector<float> stereo = FxRun(*delay, in, 2);
    for (size_t i = 1; i < in.size(); i += 2) ASSERT_EQ(stereo[i], in[i]) << "no line for channel 1: untouched";
    auto reverb = FxMake(QXAL_EFFECT_REVERB1, FxP({0, 0.5, 0.5, 0.5}), 8000, 2);
    std::vector<float> mono = FxNoise(300);
    EXPECT_NE(FxRun(*reverb, mono, 1), mono);
}

TEST(Effects, AnyPositiveBypassValueBypasses)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, bool> cases[] = {{0.3, true}, {1, true}, {5, true}, {0, false}, {-1, false}, {nan, false}};
    for (auto [value, bypassed] : cases) {
        auto e = FxMake(QXAL_EFFECT_GAIN, FxP({0, 2}), 48000, 1);
        e->UpdateParam(0, value);
        std::vector<float> out = FxRun(*e, {0.25f}, 1);
        EXPECT_EQ(out[0], bypassed ? 0.25f : 0.5f) << value;
    }
}

TEST(Effects, UnknownTypeAndIndexChangeNothing)
{
    EXPECT_EQ(AudioEffect::Create(12, FxParams{}.v, {48000, 2}), nullptr);
    EXPECT_EQ(AudioEffect::Create(-1, FxParams{}.v, {48000, 2}), nullptr);
    auto e = FxMake(QXAL_EFFECT_LPF2, FxP({0, 1000, 2}), 48000, 1);
    auto same = FxMake(QXAL_EFFECT_LPF2, FxP({0, 1000, 2}), 48000, 1);
    e->UpdateParam(3, 5);
    e->UpdateParam(99, 5);
    std::vector<float> in = FxNoise(1000);
    EXPECT_EQ(FxRun(*e, in, 1), FxRun(*same, in, 1));
}

} // namespace
