// The mix of one block: each playing source's gains from the listener,
// distance, cone, Doppler shift and panning table, its samples resampled to
// the device rate and added with a gain ramp to its bus, then the buses'
// final mix written in the device's format.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "audio/lib/BusMixer.h"
#include "audio/lib/DeviceListener.h"
#include "audio/lib/RampedParams.h"
#include "audio/lib/Records.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qxal {
namespace {

std::atomic<int64_t> g_lastMixTime{0};
// A source the mixer could not resample: channels × 16 + bytes, logged by
// the game thread (the mixer's thread never logs).
std::atomic<int32_t> g_unmixableFormat{0};

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Normalise(float* v)
{
    float length = std::sqrt(Dot(v, v));
    if (length != 0.0f)
        for (int i = 0; i < 3; ++i) v[i] /= length;
}

float Attenuation(int32_t model, float distance, float clamped, float ref, float max, float r)
{
    auto pw = [](float base, float exponent) {
        return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
    };
    switch (model) {
    case AL_INVERSE_DISTANCE: {
        float denominator = ref + r * (distance - ref);
        return ref > 0 && denominator > 0 ? ref / denominator : 1.0f;
    }
    case AL_INVERSE_DISTANCE_CLAMPED: {
        float denominator = ref + r * (clamped - ref);
        return ref <= 0 || ref > max || denominator <= 0 ? 1.0f : ref / denominator;
    }
    case AL_LINEAR_DISTANCE:
        return max == ref ? 1.0f : 1.0f - r * (std::min(max, distance) - ref) / (max - ref);
    case AL_LINEAR_DISTANCE_CLAMPED:
        return max <= ref ? 1.0f : 1.0f - r * (clamped - ref) / (max - ref);
    case AL_EXPONENT_DISTANCE: return distance > 0 && ref > 0 ? pw(distance / ref, -r) : 1.0f;
    case AL_EXPONENT_DISTANCE_CLAMPED:
        return max < ref ? 1.0f : clamped > 0 && ref > 0 ? pw(clamped / ref, -r) : 1.0f;
    case 0xD007: {
        float denominator = ref + r * (clamped - ref);
        if (ref >= max || ref <= 0 || denominator <= 0) return 1.0f;
        return ref / denominator * pw((max - clamped) / (max - ref), clamped / max);
    }
    case 0xD008:
        return ref > 0 && ref < max ? pw(clamped / ref, -r) * pw((max - clamped) / (max - ref), clamped / max) : 1.0f;
    default: return 1.0f;
    }
}

// Left and right channel factors of a stereo source into channel c of a
// device with n channels.
float StereoRouting(int n, int side, int32_t c)
{
    const int32_t front = side == 0 ? kFrontLeft : kFrontRight;
    const int32_t back = side == 0 ? kBackLeft : kBackRight;
    const int32_t sideChannel = side == 0 ? kSideLeft : kSideRight;
    switch (n) {
    case 1: return 0.707f;
    case 2: return c == front ? 1.0f : 0.0f;
    case 4: return c == front || c == back ? 1.0f : 0.0f;
    case 6: return c == front || c == back ? 1.0f : c == kFrontCentre ? 0.707f : 0.0f;
    case 7: return c == front || c == back ? 1.0f : c == kFrontCentre || c == kBackCentre ? 0.707f : 0.0f;
    case 8:
        return c == front || c == back ? 1.0f : c == kFrontCentre ? 0.707f : c == sideChannel ? 0.5f : 0.0f;
    default: return 0.0f;
    }
}

void WriteOutput(const ALCdevice* device, const float* mix, void* output, uint32_t frames)
{
    size_t samples = static_cast<size_t>(device->Channels()) * frames;
    if (device->BytesPerSample() == 4) {
        if (mix) memcpy(output, mix, samples * sizeof(float));
        else memset(output, 0, samples * sizeof(float));
    } else if (device->BytesPerSample() == 2) {
        auto* out = static_cast<int16_t*>(output);
        for (size_t i = 0; i < samples; ++i) {
            float v = mix ? std::clamp(mix[i] * 32768.0f, -32768.0f, 32767.0f) : 0.0f;
            out[i] = static_cast<int16_t>(v);
        }
    }
}

} // namespace

float ALsource::calcSourceParams(ALCcontext_struct* c, ALCdevice_struct* d, float g, SMixingParams* result,
                                 bool spatial)
{
    // Every vector is written on both paths below; starting them at zero
    // keeps that true whatever the paths become.
    float p[3] = {}, v[3] = {}, dir[3] = {}, w[3] = {};
    if (relative) {
        std::copy(position, position + 3, p);
        std::copy(velocity, velocity + 3, v);
        std::copy(direction, direction + 3, dir);
    } else {
        float at[3], up[3], right[3];
        std::copy(c->listenerForward, c->listenerForward + 3, at);
        std::copy(c->listenerUp, c->listenerUp + 3, up);
        Normalise(at);
        Normalise(up);
        right[0] = at[1] * up[2] - at[2] * up[1];
        right[1] = at[2] * up[0] - at[0] * up[2];
        right[2] = at[0] * up[1] - at[1] * up[0];
        Normalise(right);
        auto toListener = [&](const float* x, float* out) {
            float r = Dot(x, right), u = Dot(x, up), a = Dot(x, at);
            out[0] = r;
            out[1] = u;
            out[2] = -a;
        };
        float rel[3] = {position[0] - c->listenerPosition[0], position[1] - c->listenerPosition[1],
                        position[2] - c->listenerPosition[2]};
        toListener(rel, p);
        toListener(velocity, v);
        toListener(direction, dir);
        toListener(c->listenerVelocity, w);
    }
    float distance = std::sqrt(Dot(p, p));
    float t[3] = {-p[0], -p[1], -p[2]};
    if (distance != 0.0f)
        for (float& x : t) x /= distance;
    bool hasDirection = Dot(dir, dir) != 0.0f;
    Normalise(dir);

    float ref = referenceDistance, max = maxDistance, r = rolloffFactor;
    float clamped = std::min(max, std::max(distance, ref));
    float a = Attenuation(distanceModel, distance, clamped, ref, max, r);

    double angle = 90.0;
    if (hasDirection)
        angle = std::acos(std::clamp(static_cast<double>(Dot(t, dir)), -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
    float cone = 1.0f;
    float inner = coneInnerAngle, outer = coneOuterAngle;
    if (angle > outer) cone = coneOuterGain;
    else if (angle >= inner && outer > inner)
        cone = 1.0f + (coneOuterGain - 1.0f) * static_cast<float>(angle - inner) / (outer - inner);

    float G = c->listenerGain * std::max(a * g * cone, minGain);
    std::fill(result->gains, result->gains + kMaxOutputSlots, 0.0f);
    int speakers = std::min(d->speakerCount, kMaxOutputSlots);
    if (direct) {
        result->dopplerPitch = 1.0f;
        std::fill(result->gains, result->gains + speakers, G);
        return G;
    }

    float f = c->dopplerFactor * dopplerFactor;
    if (f == 0.0f) {
        result->dopplerPitch = 1.0f;
    } else {
        float sound = c->speedOfSound * c->dopplerVelocity;
        float L = c->dopplerVelocity * c->speedOfSound / f;
        auto limit = [L](float x) { return x >= L ? L - 1.0f : x <= -L ? 1.0f - L : x; };
        float vs = limit(Dot(v, t)), vl = limit(Dot(w, t));
        result->dopplerPitch = (sound - f * vl) / (sound - f * vs);
    }

    if (!spatial) {
        std::fill(result->gains, result->gains + speakers, G);
        return G;
    }
    float scale = std::max(distance, ref);
    if (scale > 0) {
        p[0] /= scale;
        p[2] /= scale;
    }
    float ax = std::fabs(p[0]), az = std::fabs(p[2]);
    float s = ax + az;
    int k = s > 0 ? static_cast<int>(ax * 128.0f / s + 0.5f) : 0;
    int q = p[2] > 0 ? 256 - k : k;
    int position512 = ((p[0] < 0 ? 512 - q : q) % 512 + 512) % 512;
    float dw = std::sqrt(p[0] * p[0] + p[2] * p[2]);
    float ambient = (1.0f - dw) / static_cast<float>(std::sqrt(static_cast<double>(d->speakerCount)));
    for (int n = 0; n < speakers; ++n) {
        int32_t channel = d->channelOrder[n];
        result->gains[n] = channel == kLfe ? G : G * (d->panning[position512][channel] * dw + ambient);
    }
    return G;
}

namespace {

// One source channel into one output slot: a gain that ramps from start
// by delta per frame, or stays at start.
struct SlotGain {
    float start, delta;
    bool ramps;
};

// A source channel at stride in into one slot of an output at stride out.
// The frame number as a 32-bit integer converts to float as the vector
// units can.
template <bool Ramps>
void MixSlot(const float* in, size_t inStride, float* out, size_t outStride, SlotGain g, uint32_t frames)
{
    for (int32_t k = 0; k < static_cast<int32_t>(frames); ++k)
        out[static_cast<size_t>(k) * outStride] +=
            in[static_cast<size_t>(k) * inStride] * (Ramps ? g.start + static_cast<float>(k) * g.delta : g.start);
}

// Both slots of a stereo output in one pass, each fed by one source
// channel: a mono source into both (InStride 1), or a stereo source left
// into left and right into right (InStride 2).
template <int InStride>
void MixPair(const float* in, float* out, SlotGain left, SlotGain right, uint32_t frames)
{
    constexpr int kRight = InStride == 1 ? 0 : 1;
    const int32_t n = static_cast<int32_t>(frames);
    int32_t k = 0;
#if defined(__SSE2__)
    // Two frames (four output samples) a step, each lane as the scalar
    // loop below computes it; lanes that do not ramp keep their start gain.
    const __m128 start = _mm_setr_ps(left.start, right.start, left.start, right.start);
    const __m128 delta = _mm_setr_ps(left.delta, right.delta, left.delta, right.delta);
    const __m128 ramps = _mm_castsi128_ps(_mm_setr_epi32(-int32_t{left.ramps}, -int32_t{right.ramps},
                                                         -int32_t{left.ramps}, -int32_t{right.ramps}));
    const bool anyRamps = left.ramps || right.ramps;
    const auto addTwoFrames = [&](__m128 samples, int32_t first) {
        __m128 gain = start;
        if (anyRamps) {
            const __m128 frame = _mm_cvtepi32_ps(_mm_setr_epi32(first, first, first + 1, first + 1));
            const __m128 ramped = _mm_add_ps(start, _mm_mul_ps(frame, delta));
            gain = _mm_or_ps(_mm_and_ps(ramps, ramped), _mm_andnot_ps(ramps, start));
        }
        float* to = out + 2 * static_cast<size_t>(first);
        _mm_storeu_ps(to, _mm_add_ps(_mm_loadu_ps(to), _mm_mul_ps(samples, gain)));
    };
    if constexpr (InStride == 1) {
        for (; k + 4 <= n; k += 4) {
            const __m128 four = _mm_loadu_ps(in + k);
            addTwoFrames(_mm_unpacklo_ps(four, four), k);
            addTwoFrames(_mm_unpackhi_ps(four, four), k + 2);
        }
    } else {
        for (; k + 2 <= n; k += 2) addTwoFrames(_mm_loadu_ps(in + 2 * static_cast<size_t>(k)), k);
    }
#endif
    for (; k < n; ++k) {
        const float kf = static_cast<float>(k);
        out[2 * k] += in[InStride * k] * (left.ramps ? left.start + kf * left.delta : left.start);
        out[2 * k + 1] += in[InStride * k + kRight] * (right.ramps ? right.start + kf * right.delta : right.start);
    }
}

// A source no listener hears advances at the pace it would be heard at
// (its Doppler shift included) and its fades complete, with nothing mixed.
void UnheardSource(ALCcontext* context, ALCdevice* device, ALsource* s, bool spatial)
{
    s->delayedFrames = 0;
    if (!s->currentBuffer) return;
    SMixingParams params;
    s->calcSourceParams(context, device, s->gain, &params, spatial);
    s->dopplerPitch = params.dopplerPitch;
    s->appliedGain = s->gain;
}

} // namespace

void Mix(const ALCdevice* device, int sourceChannels, const float* samples, int deviceChannels, float* output,
         const float* previousGains, const float* newGains, uint32_t rampFrames, uint32_t firstFrame,
         uint32_t frameCount)
{
    if (sourceChannels > 2) return;
    float step = rampFrames ? 1.0f / static_cast<float>(rampFrames) : 0.0f;
    int slots = std::min(deviceChannels, kMaxOutputSlots);
    // Every pair of source channel and slot that adds something, in the
    // order the additions are made.
    SlotGain gains[2][kMaxOutputSlots];
    bool adds[2][kMaxOutputSlots] = {};
    int pairs = 0;
    for (int i = 0; i < sourceChannels; ++i) {
        for (int j = 0; j < slots; ++j) {
            float e = sourceChannels == 1 ? 1.0f : StereoRouting(deviceChannels, i, device->channelOrder[j]);
            float start = previousGains[j] * e, end = newGains[j] * e;
            float delta = step * (end - start);
            if (start == 0.0f && end == 0.0f) continue; // adds nothing
            gains[i][j] = {start, delta, std::fabs(delta) > 1.1920929e-7f};
            adds[i][j] = true;
            ++pairs;
        }
    }
    float* out = output + static_cast<size_t>(firstFrame) * deviceChannels;
    // A stereo output whose two slots each take exactly one source channel
    // (the common case) is mixed in one pass over the frames; each output
    // sample still gets the one addition it gets below.
    if (deviceChannels == 2 && pairs == 2) {
        if (sourceChannels == 1) {
            MixPair<1>(samples, out, gains[0][0], gains[0][1], frameCount);
            return;
        }
        if (adds[0][0] && adds[1][1]) {
            MixPair<2>(samples, out, gains[0][0], gains[1][1], frameCount);
            return;
        }
    }
    for (int i = 0; i < sourceChannels; ++i) {
        for (int j = 0; j < slots; ++j) {
            if (!adds[i][j]) continue;
            const SlotGain& g = gains[i][j];
            if (g.ramps) MixSlot<true>(samples + i, sourceChannels, out + j, deviceChannels, g, frameCount);
            else MixSlot<false>(samples + i, sourceChannels, out + j, deviceChannels, g, frameCount);
        }
    }
}

void aluMixData(ALCdevice* device, void* output, uint32_t frames, bool spatial)
{
    ALCcontext* context = CurrentContext();
    BusMixer* mixer = GetBusMixer();
    // Nothing to mix from: the device plays silence rather than stale data.
    if (!context || !mixer || !mixer->GetMainBus()) {
        WriteOutput(device, nullptr, output, frames);
        return;
    }
    const int deviceChannels = device->Channels();
    mixer->Lock();
    {
        lock_guard guard(context->lock);
        for (ALsource* s : context->sources)
            if (s->state != AL_INITIAL && s->state != AL_STOPPED) s->BufferNewData(context);

        int sourceChannels = 0;
        for (ALsource* s : context->active)
            if ((s->listenerMask & device->listenerMask) && s->currentBuffer)
                sourceChannels = std::max(sourceChannels, channelsFromFormat(s->currentBuffer->format));
        mixer->ResizeAndClearBuffers(sourceChannels, deviceChannels, static_cast<int>(frames));

        const int64_t lastMix = g_lastMixTime.load(std::memory_order_relaxed);
        float* temp = mixer->GetTempMixBuffer();
        for (ALsource* s : context->active) {
            if (!(s->listenerMask & device->listenerMask)) {
                // No listener hears it, yet it plays on in silence and ends
                // as it would when heard, rather than holding its voice.
                UnheardSource(context, device, s, spatial);
                continue;
            }
            if (!s->bus) s->bus = mixer->GetMainBus();
            float* target = device->listenerMask == 1 ? s->bus->GetMixBuffer() : mixer->GetBypassBuffer();
            ALbuffer* buffer = s->currentBuffer;
            if (!buffer) continue;

            uint32_t offset = 0;
            s->delayedFrames = 0;
            if (s->playPosition == 0 && lastMix >= 1) {
                double delay = static_cast<double>(s->playTime - lastMix) / 1e9 * buffer->frequency;
                if (delay >= 1.0 && delay < frames) {
                    offset = static_cast<uint32_t>(delay);
                    s->delayedFrames = static_cast<int32_t>(frames - offset);
                }
            }
            uint32_t rendered = frames - offset;
            uint32_t ramp = rendered;
            if (s->reset) {
                s->appliedGain = s->gain;
                s->calcSourceParams(context, device, s->gain, &s->previous, spatial);
                s->reset = false;
                ramp = 0;
            }
            SMixingParams params;
            s->calcSourceParams(context, device, s->gain, &params, spatial);

            int channels = channelsFromFormat(buffer->format);
            int bytes = bytesFromFormat(buffer->format);
            Resampler resample = FindResampler(channels, bytes);
            if (!resample) {
                g_unmixableFormat.store(channels * 16 + bytes, std::memory_order_relaxed);
                continue;
            }
            s->dopplerPitch = params.dopplerPitch;
            uint32_t produced = resample(temp, rendered, buffer, s, device);
            Mix(device, channels, temp, deviceChannels, target + static_cast<size_t>(offset) * deviceChannels,
                spatial ? s->previous.gains : params.gains, params.gains, ramp, 0, std::min(rendered, produced));
            s->previous = params;
            s->appliedGain = s->gain;
        }
    }
    const float* finalMix;
    if (device->listenerMask == 1) {
        float* final = mixer->GetFinalBuffer(deviceChannels, static_cast<int>(frames));
        mixer->Process(final, deviceChannels, static_cast<int>(frames));
        ObserveFinalMix(final, deviceChannels, static_cast<int>(frames));
        finalMix = final;
    } else {
        finalMix = mixer->GetBypassBuffer();
    }
    WriteOutput(device, finalMix, output, frames);
    if (device->listenerMask == 1) {
        int64_t now = NowNanoseconds();
        g_lastMixTime.store(now, std::memory_order_relaxed);
        DeviceListener::FinishedMix(now, frames, device->frequency);
    }
    mixer->Unlock();
}

void FlushMixerNotes()
{
    int32_t format = g_unmixableFormat.exchange(0, std::memory_order_relaxed);
    if (format)
        log::_prelog(2, "no mixing function for %d source channels %d source bytes\n", format / 16, format % 16);
}

} // namespace qxal
