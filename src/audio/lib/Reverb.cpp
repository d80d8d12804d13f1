/*
 * Runs each channel of an interleaved buffer through its own set of delay lines and mixes the
 * result with the dry signal. UpdateParam posts new settings, and TakePosted picks them up at the
 * start of Process or DeviceUpdated, so coefficients change between blocks and not inside one.
 * DeviceUpdated builds and frees the lines, while Process works only on lines that already exist.
 * m_channels tells how many channels have been built; those at or above it hold no lines.
 */
#include "audio/lib/Reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/lib/AudioBuffer.h"

namespace qxal {
namespace {

constexpr int32_t kReverbCombTunings[Reverb1Effect::kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int32_t kReverbAllPassTunings[Reverb1Effect::kAllPasses] = {556, 441, 341, 225};
constexpr int32_t kReverbStereoSpread = 23;

// Maps 0..1 onto a comb feedback of about 0.70 to 0.98, so 0.5 gives 0.84. Staying below 1 is what
// makes the tail die away.
float RoomSizeFromParam(double size)
{
    return static_cast<float>(ClampParam(size, 0.0, 1.0) * 0.2800000011920929 + 0.699999988079071);
}
float DampFromParam(double damp) { return static_cast<float>(ClampParam(damp, 0.0, 1.0) * 0.4000000059604645); }

// Zero and subnormal values become 0: a decaying tail stays out of the
// slow subnormal range.
inline float FlushTiny(float v)
{
    uint32_t bits;
    // Copying the bytes reads the float's bits without breaking the aliasing rules. An exponent
    // field of zero marks exactly the zero and subnormal values.
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7f800000u) ? v : 0.0f;
}

} // namespace

int32_t Reverb1Effect::LineLength(int32_t tuning, int32_t sampleRate)
{
    // At 48,000 Hz a tuning of 1116 becomes 1116 * 48000 / 44100 = 1214.7, rounded to 1215. The
    // floor of 1 keeps a very low rate from giving an empty line.
    return std::max(static_cast<int32_t>(std::round(tuning * (sampleRate / 44100.0))), 1);
}

Reverb1Effect::Reverb1Effect(const double* params, const QXAL_DeviceProps& props)
{
    SetBypassState(ParamAt(params, 0));
    m_roomSize = RoomSizeFromParam(ParamAt(params, 1));
    m_damp = DampFromParam(ParamAt(params, 2));
    m_mix = FrameRampedParam(static_cast<float>(ClampParam(ParamAt(params, 3), 0.0, 1.0)));
    // Comes last because it copies the room size and damping into the combs it builds.
    DeviceUpdated(props);
}

Reverb1Effect::~Reverb1Effect()
{
    for (int c = 0; c < kEffectChannels; ++c) FreeChannel(c);
}

void Reverb1Effect::FreeChannel(int channel)
{
    for (int i = 0; i < kCombs; ++i) {
        FreeSamples(m_combs[channel * kCombs + i].line);
        // The reset also clears the index, filter state and coefficients, so a rebuilt channel
        // needs ApplyCombSettings before it can sound.
        m_combs[channel * kCombs + i] = ReverbComb{};
    }
    for (int i = 0; i < kAllPasses; ++i) {
        FreeSamples(m_allPasses[channel * kAllPasses + i].line);
        m_allPasses[channel * kAllPasses + i] = ReverbAllPass{};
    }
}

void Reverb1Effect::BuildChannel(int channel, int32_t sampleRate)
{
    FreeChannel(channel);
    const int32_t spread = channel % 2 ? kReverbStereoSpread : 0;
    for (int i = 0; i < kCombs; ++i) {
        ReverbComb& comb = m_combs[channel * kCombs + i];
        comb.size = LineLength(kReverbCombTunings[i] + spread, sampleRate);
        comb.line = AllocateSamples(comb.size);
        // A line that could not be allocated stays null with size 0, and Process passes over it
        // while the others go on working.
        if (!comb.line) comb.size = 0;
    }
    for (int i = 0; i < kAllPasses; ++i) {
        ReverbAllPass& pass = m_allPasses[channel * kAllPasses + i];
        pass.size = LineLength(kReverbAllPassTunings[i] + spread, sampleRate);
        pass.line = AllocateSamples(pass.size);
        if (!pass.line) pass.size = 0;
    }
}

void Reverb1Effect::ApplyCombSettings(int channel)
{
    for (int i = 0; i < kCombs; ++i) {
        ReverbComb& comb = m_combs[channel * kCombs + i];
        comb.feedback = static_cast<float>(ClampParam(m_roomSize, 0.0, 1.0));
        comb.damp1 = static_cast<float>(ClampParam(m_damp, 0.0, 1.0));
        // The two weights add up to 1, so damping darkens the tail without raising its level.
        comb.damp2 = 1.0f - comb.damp1;
    }
    for (int i = 0; i < kAllPasses; ++i) m_allPasses[channel * kAllPasses + i].feedback = 0.5f;
}

void Reverb1Effect::DeviceUpdated(const QXAL_DeviceProps& props)
{
    // Taken before the loop so that channels keeping their tails get the posted settings too;
    // rebuilt ones receive them from ApplyCombSettings below.
    TakePosted();
    const int32_t rate = props.sampleRate;
    const int32_t count = std::clamp(props.channels, 0, kEffectChannels);
    for (int c = 0; c < count; ++c) {
        if (c < m_channels && rate == m_sampleRate) continue; // keeps its tail
        BuildChannel(c, rate);
        ApplyCombSettings(c);
    }
    for (int c = count; c < m_channels; ++c) FreeChannel(c);
    m_sampleRate = rate;
    m_channels = count;
}

// Indexes follow the order of the constructor's params. Bypass is set at once, the other three
// wait for TakePosted, and unknown indexes are ignored.
void Reverb1Effect::UpdateParam(int32_t index, double value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: m_postedRoomSize.Post(RoomSizeFromParam(value)); break;
    case 2: m_postedDamp.Post(DampFromParam(value)); break;
    case 3: m_postedMix.Post(static_cast<float>(ClampParam(value, 0.0, 1.0))); break;
    default: break;
    }
}

void Reverb1Effect::TakePosted()
{
    float v;
    bool changed = false;
    if (m_postedRoomSize.Take(&v)) m_roomSize = v, changed = true;
    if (m_postedDamp.Take(&v)) m_damp = v, changed = true;
    if (changed)
        for (int c = 0; c < m_channels; ++c) ApplyCombSettings(c);
    // The mix needs no comb update; it is set as the target of a ramp that Process steps once a
    // frame.
    if (m_postedMix.Take(&v)) m_mix.Set(v);
}

void Reverb1Effect::Process(float* samples, int32_t channels, int32_t frames)
{
    if (frames <= 0) return;
    TakePosted();
    // The buffer carries the device's channel count, which the lines were
    // built for; a narrower buffer is walked with its own stride.
    const int32_t stride = channels > 0 ? channels : m_channels;
    // With six channels built and a two-channel buffer, only the first two are processed. In a
    // wider buffer the extra channels stay as they were.
    const int32_t n = std::min(m_channels, stride);
    const bool bypassed = IsBypassed();
    for (int32_t f = 0; f < frames; ++f) {
        // Stepped even when bypassed or without channels, so the ramp keeps pace with the frames.
        m_mix.Step();
        if (n <= 0) continue;
        const float m = bypassed ? 0.0f : m_mix.current;
        float* frame = samples + static_cast<size_t>(f) * stride;
        for (int32_t c = 0; c < n; ++c) {
            const float x = frame[c];
            const float in = FiniteOrZero(x) * 0.015f;
            float s = 0.0f;
            for (int i = 0; i < kCombs; ++i) {
                ReverbComb& comb = m_combs[c * kCombs + i];
                if (!comb.line) continue;
                const float out = FlushTiny(comb.line[comb.index]);
                // A one-pole low-pass inside the loop. With damp1 0.2, an empty store and out 0.1,
                // the store becomes 0.08, and a feedback of 0.84 sends 0.067 back into the line.
                comb.filterStore = FlushTiny(comb.filterStore * comb.damp1 + out * comb.damp2);
                comb.line[comb.index] = in + comb.filterStore * comb.feedback;
                if (++comb.index >= comb.size) comb.index = 0;
                s += out;
            }
            for (int i = 0; i < kAllPasses; ++i) {
                ReverbAllPass& pass = m_allPasses[c * kAllPasses + i];
                if (!pass.line) continue;
                const float b = FlushTiny(pass.line[pass.index]);
                pass.line[pass.index] = s + b * pass.feedback;
                if (++pass.index >= pass.size) pass.index = 0;
                // Uses s as it was before this stage: for s 0.2 and b 0.1 the line takes 0.25 and
                // the output is -0.1.
                s = b - s;
            }
            // Under bypass the samples stay untouched, but the lines above were still fed, so the
            // tail is current when bypass ends.
            if (!bypassed) frame[c] = s * m + (1.0f - m) * x;
        }
    }
}

} // namespace qxal
