// The second-order filters and the equaliser, judged by the magnitude
// responses the published cookbook formulas give (written out here, with
// the shelf and peak gain in decibels as the cookbook takes it).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "EffectTestSupport.h"
#include "audio/lib/Biquads.h"

using namespace qxal;
using namespace effect_test;

namespace {

enum Kind { kLow, kHigh, kPeak, kLowShelf, kHighShelf };
constexpr int32_t kTypeOf[] = {QXAL_EFFECT_LPF2, QXAL_EFFECT_HPF2, QXAL_EFFECT_PEAKEQ, QXAL_EFFECT_LOSHELF,
                               QXAL_EFFECT_HISHELF};

struct Band {
    Kind kind;
    double f0, q, dB;
};

// |H(e^jw)| at `hz` of the cookbook biquad for the band.
double CookbookMagnitude(const Band& band, int rate, double hz)
{
    const double w0 = 2 * kFxPi * band.f0 / rate, c = std::cos(w0), alpha = std::sin(w0) / (2 * band.q);
    const double A = std::pow(10.0, band.dB / 40), rootA = 2 * std::sqrt(A) * alpha;
    double b[3] = {}, a[3] = {};
    switch (band.kind) {
    case kLow: b[0] = (1 - c) / 2, b[1] = 1 - c, b[2] = (1 - c) / 2, a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha; break;
    case kHigh: b[0] = (1 + c) / 2, b[1] = -(1 + c), b[2] = (1 + c) / 2, a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha; break;
    case kPeak:
        b[0] = 1 + alpha * A, b[1] = -2 * c, b[2] = 1 - alpha * A;
        a[0] = 1 + alpha / A, a[1] = -2 * c, a[2] = 1 - alpha / A;
        break;
    case kLowShelf:
        b[0] = A * ((A + 1) - (A - 1) * c + rootA), b[1] = 2 * A * ((A - 1) - (A + 1) * c);
        b[2] = A * ((A + 1) - (A - 1) * c - rootA);
        a[0] = (A + 1) + (A - 1) * c + rootA, a[1] = -2 * ((A - 1) + (A + 1) * c), a[2] = (A + 1) + (A - 1) * c - rootA;
        break;
    case kHighShelf:
        b[0] = A * ((A + 1) + (A - 1) * c + rootA), b[1] = -2 * A * ((A - 1) + (A + 1) * c);
        b[2] = A * ((A + 1) + (A - 1) * c - rootA);
        a[0] = (A + 1) - (A - 1) * c + rootA, a[1] = 2 * ((A - 1) - (A + 1) * c), a[2] = (A + 1) - (A - 1) * c - rootA;
        break;
    }
    const std::complex<double> z1 = std::polar(1.0, -2 * kFxPi * hz / rate), z2 = z1 * z1;
    return std::abs(b[0] + b[1] * z1 + b[2] * z2) / std::abs(a[0] + a[1] * z1 + a[2] * z2);
}

FxParams ParamsOf(const Band& band)
{
    FxParams p;
    p.v[1] = band.f0;
    p.v[2] = band.q;
    p.v[3] = std::pow(10.0, band.dB / 20); // the effect takes a linear amplitude factor
    return p;
}

// A sine of amplitude 0.5 for two seconds; the second second is measured.
double MeasuredGain(AudioEffect& e, double hz, int rate)
{
    std::vector<float> y = FxRun(e, FxSine(hz, rate, 2 * rate), 1);
    return FxAmplitude(y, hz, rate, rate) / 0.5;
}

// Float samples and state: within 0.1 % of the model, or 2e-5 absolute for
// bands the filter all but removes.
void ExpectGain(double measured, double model, const std::string& what)
{
    EXPECT_NEAR(measured, model, model * 1e-3 + 2e-5) << what;
}

const double kProbes[] = {60, 250, 1000, 3000, 8000, 16000};

TEST(Biquads, MagnitudeFollowsTheCookbookFormulas)
{
    struct Case {
        Band band;
        int rate;
    } cases[] = {
        {{kLow, 1000, 1, 0}, 48000},      {{kLow, 5000, 4, 0}, 44100},       {{kHigh, 300, 1, 0}, 48000},
        {{kHigh, 2000, 10, 0}, 48000},    {{kPeak, 1000, 2, 12}, 48000},     {{kPeak, 3000, 1, -9}, 44100},
        {{kLowShelf, 200, 1, 6}, 48000},  {{kHighShelf, 4000, 1, -12}, 48000},
    };
    for (const Case& c : cases) {
        std::vector<double> probes(std::begin(kProbes), std::end(kProbes));
        probes.push_back(c.band.f0);
        for (double hz : probes) {
            auto e = FxMake(kTypeOf[c.band.kind], ParamsOf(c.band), c.rate, 1);
            ExpectGain(MeasuredGain(*e, hz, c.rate), CookbookMagnitude(c.band, c.rate, hz),
                       "kind " + std::to_string(c.band.kind) + " f0 " + std::to_string(c.band.f0) + " at " +
                           std::to_string(hz) + " Hz");
        }
    }
}

TEST(Biquads, PeakAndShelvesAtUnityGainPassTheSignal)
{
    std::vector<float> in = FxNoise(4000);
    for (Kind kind : {kPeak, kLowShelf, kHighShelf}) {
        auto e = FxMake(kTypeOf[kind], ParamsOf({kind, 1000, 3, 0}), 48000, 2);
        std::vector<float> out = FxRun(*e, in, 2);
        for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 1e-6) << "kind " << kind << " sample " << i;
    }
}

TEST(Biquads, BypassedFilterKeepsFollowingItsInput)
{
    // Un-bypassing halfway through gives what a filter that never was
    // bypassed gives; the bypassed half leaves the samples alone.
    std::vector<float> in = FxNoise(2048);
    FxParams p = ParamsOf({kLow, 800, 2, 0});
    auto plain = FxMake(QXAL_EFFECT_LPF2, p, 48000, 1);
    std::vector<float> expected = FxRun(*plain, in, 1);
    auto switched = FxMake(QXAL_EFFECT_LPF2, p, 48000, 1);
    switched->UpdateParam(0, 1);
    std::vector<float> out = in;
    switched->Process(out.data(), 1, 1024);
    switched->UpdateParam(0, 0);
    switched->Process(out.data() + 1024, 1, 1024);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(out[i], in[i]) << i;
    for (int i = 1024; i < 2048; ++i) ASSERT_EQ(out[i], expected[i]) << i;
}

TEST(Biquads, DeviceChangeRecomputesForTheNewRateAndKeepsTheCutoff)
{
    // 21000 Hz is under 0.45 × 48000; at 44100 it stays 21000 (not clamped
    // again) and the response is the one for 44100.
    auto e = FxMake(QXAL_EFFECT_LPF2, ParamsOf({kLow, 21000, 1, 0}), 48000, 1);
    e->DeviceUpdated({44100, 1});
    auto* filter = dynamic_cast<BiquadEffect*>(e.get());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->Frequency(), 21000);
    ExpectGain(MeasuredGain(*e, 3000, 44100), CookbookMagnitude({kLow, 21000, 1, 0}, 44100, 3000), "after change");
}

TEST(Biquads, EqualiserRunsItsBandsInSeriesAndSkipsFreedOnes)
{
    const int rate = 48000;
    const Band bands[8] = {{kHigh, 40, 1, 0},   {kLowShelf, 150, 1, 4}, {kPeak, 400, 2, -6}, {kPeak, 1000, 1, 3},
                           {kPeak, 2500, 3, 5}, {kPeak, 6000, 1, -3},   {kHighShelf, 9000, 1, -6}, {kLow, 14000, 1, 0}};
    auto eq = FxMake(QXAL_EFFECT_EQ, FxParams{}, rate, 1);
    auto* equaliser = dynamic_cast<EQEffect*>(eq.get());
    ASSERT_NE(equaliser, nullptr);
    std::shared_ptr<AudioEffect> live[8];
    auto registerAll = [&] {
        for (int i = 0; i < 8; ++i) {
            live[i] = FxMake(kTypeOf[bands[i].kind], ParamsOf(bands[i]), rate, 1);
            equaliser->RegisterBand(i, live[i]);
        }
    };
    for (double hz : kProbes) {
        registerAll();
        double model = 1;
        for (const Band& b : bands) model *= CookbookMagnitude(b, rate, hz);
        ExpectGain(MeasuredGain(*eq, hz, rate), model, "all bands at " + std::to_string(hz));

        // Freeing the 1 kHz peak's last owner takes it out of the chain.
        registerAll();
        live[3].reset();
        model /= CookbookMagnitude(bands[3], rate, hz);
        ExpectGain(MeasuredGain(*eq, hz, rate), model, "band 3 freed at " + std::to_string(hz));
    }
    // A slot outside 0..7 is refused rather than written past the slots.
    equaliser->RegisterBand(8, live[0]);
    equaliser->RegisterBand(-1, live[0]);
}

TEST(Biquads, EqualiserBypassedOrEmptyLeavesTheBlockAlone)
{
    std::vector<float> in = FxNoise(2000);
    auto empty = FxMake(QXAL_EFFECT_EQ, FxParams{}, 48000, 2);
    EXPECT_EQ(FxRun(*empty, in, 2), in);

    FxParams bypassed;
    bypassed.v[0] = 1;
    auto eq = FxMake(QXAL_EFFECT_EQ, bypassed, 48000, 2);
    auto band = FxMake(QXAL_EFFECT_LPF2, ParamsOf({kLow, 500, 1, 0}), 48000, 2);
    dynamic_cast<EQEffect&>(*eq).RegisterBand(0, band);
    EXPECT_EQ(FxRun(*eq, in, 2), in);
}

} // namespace
