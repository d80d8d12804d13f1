/*
 * Runs second-order filters over interleaved blocks, alone or chained as equaliser bands.
 * Parameter changes are clamped and stored, then Recompute publishes new coefficients, which
 * Process reads once at the start of a block. Each channel keeps its last two inputs and outputs
 * between blocks, so blocks must arrive in order. The equaliser does no filtering itself: it
 * copies the block, then passes it in place through each band that is still alive.
 */
#include "audio/lib/Biquads.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qxal {
namespace {

// A spin lock held for the guard's lifetime. It is not reentrant, and a waiting thread burns CPU,
// so the work done under it must stay short and must not take the same flag again.
class EqBandsGuard {
public:
    explicit EqBandsGuard(std::atomic_flag& busy) : m_busy(busy)
    {
        while (m_busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~EqBandsGuard() { m_busy.clear(std::memory_order_release); }
    EqBandsGuard(const EqBandsGuard&) = delete;
    EqBandsGuard& operator=(const EqBandsGuard&) = delete;

private:
    std::atomic_flag& m_busy;
};

} // namespace

BiquadCoefficients ComputeBiquad(BiquadKind kind, double freq, double q, double gain, int32_t sampleRate)
{
    if (sampleRate <= 0) return {1.0, 0.0, 0.0, 0.0, 0.0};
    // 2π as the single-precision constant it has always been.
    const double w0 = 6.2831854820251465 * freq / sampleRate;
    const double cs = std::cos(w0), sn = std::sin(w0);
    const double alpha = sn / (2.0 * q);
    // With gain 4, A is 2; a peak then reaches A² = 4 at its centre frequency, and a low shelf
    // reaches 4 at 0 Hz.
    const double A = std::sqrt(gain);
    const double beta = 2.0 * std::sqrt(A) * alpha;
    double a0, b0, b1, b2, a1, a2;
    switch (kind) {
    case BiquadKind::kLowPass:
        // At a quarter of the sample rate with q 1, cs is about 0 and alpha 0.5, so a0 is 1.5 and
        // the normalised result is about 0.333, 0.667, 0.333, 0, 0.333. Gain at 0 Hz is 1.333 /
        // 1.333 = 1.
        a0 = 1 + alpha, b0 = (1 - cs) * 0.5, b1 = 1 - cs, b2 = (1 - cs) * 0.5, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case BiquadKind::kHighPass:
        a0 = 1 + alpha, b0 = (1 + cs) * 0.5, b1 = -(1 + cs), b2 = (1 + cs) * 0.5, a1 = -2 * cs, a2 = 1 - alpha;
        break;
    case BiquadKind::kPeak:
        a0 = 1 + alpha / A, b0 = 1 + alpha * A, b1 = -2 * cs, b2 = 1 - alpha * A, a1 = -2 * cs, a2 = 1 - alpha / A;
        break;
    case BiquadKind::kLowShelf:
        a0 = (A + 1) + (A - 1) * cs + beta;
        b0 = A * ((A + 1) - (A - 1) * cs + beta);
        b1 = 2 * A * ((A - 1) - (A + 1) * cs);
        b2 = A * ((A + 1) - (A - 1) * cs - beta);
        a1 = -2 * ((A - 1) + (A + 1) * cs);
        a2 = (A + 1) + (A - 1) * cs - beta;
        break;
    case BiquadKind::kHighShelf:
    default:
        a0 = (A + 1) - (A - 1) * cs + beta;
        b0 = A * ((A + 1) + (A - 1) * cs + beta);
        b1 = -2 * A * ((A - 1) + (A + 1) * cs);
        b2 = A * ((A + 1) + (A - 1) * cs - beta);
        a1 = 2 * ((A - 1) - (A + 1) * cs);
        a2 = (A + 1) - (A - 1) * cs - beta;
        break;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

BiquadEffect::BiquadEffect(BiquadKind kind, const double* params, const QXAL_DeviceProps& props)
    : m_kind(kind), m_sampleRate(props.sampleRate)
{
    SetBypassState(ParamAt(params, 0));
    SetFrequency(ParamAt(params, 1));
    m_q = ClampParam(ParamAt(params, 2), 1.0, 100.0);
    // The two pass filters keep a gain of 1 and do not read a fourth parameter. For the others the
    // small floor keeps A above zero, which the peak formula divides by.
    if (kind != BiquadKind::kLowPass && kind != BiquadKind::kHighPass)
        m_gain = ClampParam(ParamAt(params, 3), 0.000001, kLargestDouble);
    Recompute();
}

void BiquadEffect::SetFrequency(double value)
{
    // At 48000 Hz the ceiling is 21600 Hz, short of the 24000 Hz half rate.
    m_freq = ClampParam(value, 10.0, 0.45 * m_sampleRate);
}

void BiquadEffect::Recompute()
{
    const BiquadCoefficients k = ComputeBiquad(m_kind, m_freq, m_q, m_gain, m_sampleRate);
    m_coefficients.Publish({k.b0, k.b1, k.b2, k.a1, k.a2});
}

// The stored frequency is kept as it is: it was valid for the rate it was
// set against, and a later change back restores it.
void BiquadEffect::DeviceUpdated(const QXAL_DeviceProps& props)
{
    m_sampleRate = props.sampleRate;
    Recompute();
}

void BiquadEffect::UpdateParam(int32_t index, double value)
{
    const bool hasGain = m_kind != BiquadKind::kLowPass && m_kind != BiquadKind::kHighPass;
    switch (index) {
    // Bypass does not enter the coefficients, so this case skips Recompute.
    case 0: SetBypassState(value); return;
    case 1: SetFrequency(value); break;
    case 2: m_q = ClampParam(value, 1.0, 100.0); break;
    case 3:
        if (!hasGain) return;
        m_gain = ClampParam(value, 0.000001, kLargestDouble);
        break;
    default: return;
    }
    Recompute();
}

void BiquadEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    if (frames <= 0 || channels <= 0) return;
    double k[5];
    m_coefficients.Read(k);
    // The feedback terms are negated here so that each step below adds a product: y = b0·x + b1·x1
    // + b2·x2 − a1·y1 − a2·y2.
    const double b0 = k[0], b1 = k[1], b2 = k[2], na1 = -k[3], na2 = -k[4];
    const int32_t n = std::min(channels, kEffectChannels);
    const bool bypassed = IsBypassed();
    for (int32_t f = 0; f < frames; ++f) {
        float* frame = samples + static_cast<size_t>(f) * n;
        for (int32_t c = 0; c < n; ++c) {
            const float x = FiniteOrZero(frame[c]);
            double t = b1 * m_x1[c];
            t = std::fma(b0, x, t);
            t = std::fma(b2, m_x2[c], t);
            t = std::fma(na1, m_y1[c], t);
            float y = static_cast<float>(std::fma(na2, m_y2[c], t));
            if (!std::isfinite(y)) {
                // Blown up (an overflow): start again from silence.
                m_x1[c] = m_x2[c] = m_y1[c] = m_y2[c] = 0.0f;
                y = 0.0f;
            }
            m_x2[c] = m_x1[c];
            m_x1[c] = x;
            m_y2[c] = m_y1[c];
            m_y1[c] = y;
            // The history above advances even when bypassed, so the filter resumes from current
            // state once bypass ends.
            if (!bypassed) frame[c] = y;
        }
    }
}

EQEffect::EQEffect(const double* params) { SetBypassState(ParamAt(params, 0)); }

void EQEffect::UpdateParam(int32_t index, double value)
{
    if (index == 0) SetBypassState(value);
}

void EQEffect::RegisterBand(int32_t slot, const std::shared_ptr<AudioEffect>& band)
{
    if (slot < 0 || slot >= kEffectChannels) return;
    std::weak_ptr<AudioEffect> replaced = band;
    // Declared after the old reference, so the flag is cleared first and the old reference is
    // dropped outside it.
    EqBandsGuard guard(m_bandsBusy);
    m_bands[slot].swap(replaced);
}

void EQEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    if (frames <= 0 || channels <= 0) return;
    const int32_t n = std::min(channels, kEffectChannels);
    m_dry.ExpandToFit(n, frames);
    const size_t count = static_cast<size_t>(n) * frames;
    if (m_dry.GetData()) std::memcpy(m_dry.GetData(), samples, count * sizeof(float));
    for (int i = 0; i < kEffectChannels; ++i) {
        std::weak_ptr<AudioEffect> slot;
        {
            EqBandsGuard guard(m_bandsBusy);
            slot = m_bands[i];
        }
        // The strong reference lasts for the call, so the band cannot be freed while it filters;
        // an empty or expired slot is skipped.
        if (std::shared_ptr<AudioEffect> band = slot.lock()) band->Process(samples, n, frames);
    }
    if (IsBypassed() && m_dry.GetData()) std::memcpy(samples, m_dry.GetData(), count * sizeof(float));
}

} // namespace qxal
