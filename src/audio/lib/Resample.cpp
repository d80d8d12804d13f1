// Resampling a source's samples to the device rate by linear interpolation
// in 14-bit fixed point, and the advance of every playing source after a
// block.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "audio/lib/Records.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qxal {
namespace {

constexpr uint32_t kFractionOne = 16384;

FinishedSourcesHandler g_finishedHandler = nullptr;

// Sample readers, by channel count. Whole-number formats also load each
// sample as a 16-bit integer k whose value is exactly k / 32768 (8-bit
// samples shifted up by 8 bits), for the exact interpolation below.
template <int C>
struct Samples8 {
    static constexpr int kChannels = C;
    static constexpr bool kWhole = true;
    static constexpr bool kSixteen = false;
    static float At(const void* d, uint32_t i) { return (static_cast<const uint8_t*>(d)[i] - 128) / 128.0f; }
    static int16_t Whole(const void* d, size_t i)
    {
        return static_cast<int16_t>((static_cast<const uint8_t*>(d)[i] - 128) * 256);
    }
    // Frame frame and the frame after it.
    static void LoadTwo(const void* d, uint64_t frame, int16_t* out)
    {
        for (int c = 0; c < 2 * C; ++c) out[c] = Whole(d, frame * C + c);
    }
};
template <int C>
struct Samples16 {
    static constexpr int kChannels = C;
    static constexpr bool kWhole = true;
    static constexpr bool kSixteen = true;
    static float At(const void* d, uint32_t i) { return static_cast<const int16_t*>(d)[i] / 32768.0f; }
    static int16_t Whole(const void* d, size_t i) { return static_cast<const int16_t*>(d)[i]; }
    static void LoadTwo(const void* d, uint64_t frame, int16_t* out)
    {
        std::memcpy(out, static_cast<const int16_t*>(d) + frame * C, sizeof(int16_t) * 2 * C);
    }
};
template <int C>
struct SamplesFloat {
    static constexpr int kChannels = C;
    static constexpr bool kWhole = false;
    static float At(const void* d, uint32_t i) { return static_cast<const float*>(d)[i]; }
};

struct FrameRef {
    const ALbuffer* buffer;
    uint32_t frame;
};

// The frame that frame p interpolates towards.
FrameRef Partner(const ALsource* s, const ALbuffer* b, uint32_t p)
{
    if (s->looping && p < b->loopEnd && b->loopEnd <= p + 1) return {b, b->loopStart + (p + 1 - b->loopEnd)};
    if (p + 1 < b->length) return {b, p + 1};
    const ALbuffer* next = b->queueNext;
    if (next && p + 1 - b->length < next->length) return {next, p + 1 - b->length};
    return {b, p};
}

// there × t + (1 − t) × here, one fused multiply-add in single precision.
float Interpolate(float here, float there, float t) { return std::fma(there, t, (1.0f - t) * here); }

// The same for whole-number samples here = h / 32768, there = k / 32768 and
// t = m / 16384, without a fused multiply-add: scaled by 2^29 the product
// (1 − t) × here is the integer (16384 − m) × h, which the float product
// rounds exactly as the unscaled one; the sum of m × k and that rounded
// product is an exact integer below 2^31, so its conversion to float is
// the only other rounding, as in the fused operation.
float InterpolateWhole(int16_t h, int16_t k, int16_t m)
{
    const float partial = static_cast<float>(16384 - m) * static_cast<float>(h);
    return static_cast<float>(int32_t{m} * k + static_cast<int32_t>(partial)) * 0x1p-29f;
}

#if defined(__SSE2__)
// InterpolateWhole on four samples at once: lanes of 16-bit pairs (here,
// there) and of fractions m. Both products are exact in 32-bit lanes (a
// multiply-add of 16-bit pairs whose other half is 0) and the conversions
// round as the scalar ones do.
__m128 InterpolateWhole4(__m128i pairs, __m128i m)
{
    const __m128i rest = _mm_sub_epi32(_mm_set1_epi32(16384), m); // pairs (16384 − m, 0)
    const __m128i mk = _mm_madd_epi16(pairs, _mm_slli_epi32(m, 16)); // pairs (0, m)
    const __m128i partial = _mm_cvttps_epi32(_mm_cvtepi32_ps(_mm_madd_epi16(pairs, rest)));
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(mk, partial)), _mm_set1_ps(0x1p-29f));
}
#endif

// Frames at the device's rate (one source frame per output frame): the
// fraction m stays and the 16-bit samples are read in place.
template <int C>
void InterpolateInPlace(float* out, const int16_t* first, int16_t m, size_t n)
{
    size_t j = 0;
#if defined(__SSE2__)
    const __m128i mv = _mm_set1_epi32(m);
    for (; j + 8 <= n; j += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + j));
        const __m128i there = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + j + C));
        _mm_storeu_ps(out + j, InterpolateWhole4(_mm_unpacklo_epi16(here, there), mv));
        _mm_storeu_ps(out + j + 4, InterpolateWhole4(_mm_unpackhi_epi16(here, there), mv));
    }
#endif
    for (; j < n; ++j) out[j] = InterpolateWhole(first[j], first[j + C], m);
}

// Frames gathered as each frame's samples followed by its partner's, the
// first at position low (its low 32 bits suffice for the fraction), moved
// by step per frame.
template <int C>
void InterpolateGathered(float* out, const int16_t* two, uint32_t low, uint32_t step, size_t frames)
{
    constexpr uint32_t kMask = kFractionOne - 1;
    size_t k = 0;
#if defined(__SSE2__)
    // Four output samples a step: four mono frames or two stereo ones, the
    // stereo frames' halves reordered to (left here, left there, right
    // here, right there).
    constexpr uint32_t kFramesPerStep = 4 / C;
    const __m128i mask = _mm_set1_epi32(kMask), advance = _mm_set1_epi32(static_cast<int32_t>(step * kFramesPerStep));
    const auto at = [low, step](uint32_t frame) { return static_cast<int32_t>(low + frame * step); };
    __m128i position = C == 1 ? _mm_setr_epi32(at(0), at(1), at(2), at(3)) : _mm_setr_epi32(at(0), at(0), at(1), at(1));
    for (; k + kFramesPerStep <= frames; k += kFramesPerStep) {
        __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(two + k * 2 * C));
        if constexpr (C == 2) pairs = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pairs, 0xD8), 0xD8);
        _mm_storeu_ps(out + k * C, InterpolateWhole4(pairs, _mm_and_si128(position, mask)));
        position = _mm_add_epi32(position, advance);
    }
#endif
    for (; k < frames; ++k) {
        const int16_t m = static_cast<int16_t>((low + static_cast<uint32_t>(k) * step) & kMask);
        for (int c = 0; c < C; ++c) out[k * C + c] = InterpolateWhole(two[k * 2 * C + c], two[k * 2 * C + C + c], m);
    }
}

// Output frames whose frame and partner frame both lie inside one buffer:
// pos is the position in 1/16384 frame, moved by step per frame.
template <typename Format>
uint64_t ResampleRun(float* output, uint64_t frames, const void* data, uint64_t pos, uint64_t step)
{
    constexpr int C = Format::kChannels;
    if constexpr (Format::kWhole) {
        if (step == kFractionOne && Format::kSixteen) {
            const int16_t* first = static_cast<const int16_t*>(data) + static_cast<size_t>(pos >> 14) * C;
            InterpolateInPlace<C>(output, first, static_cast<int16_t>(pos & (kFractionOne - 1)),
                                  static_cast<size_t>(frames) * C);
            return pos + frames * step;
        }
        // Gathered in chunks, then interpolated together.
        constexpr uint64_t kChunk = 64;
        int16_t two[kChunk * 2 * C];
        while (frames > 0) {
            const uint64_t chunk = std::min(frames, kChunk);
            const uint32_t low = static_cast<uint32_t>(pos);
            for (uint64_t k = 0; k < chunk; ++k) {
                Format::LoadTwo(data, pos >> 14, two + k * 2 * C);
                pos += step;
            }
            InterpolateGathered<C>(output, two, low, static_cast<uint32_t>(step), static_cast<size_t>(chunk));
            output += chunk * C;
            frames -= chunk;
        }
    } else {
        for (uint64_t k = 0; k < frames; ++k) {
            const uint32_t frame = static_cast<uint32_t>(pos >> 14);
            const float t = static_cast<float>(pos & (kFractionOne - 1)) * (1.0f / kFractionOne);
            for (int c = 0; c < C; ++c)
                output[k * C + c] =
                    Interpolate(Format::At(data, frame * C + c), Format::At(data, (frame + 1) * C + c), t);
            pos += step;
        }
    }
    return pos;
}

template <typename Format>
uint32_t Resample(float* output, uint32_t n, ALbuffer* buffer, const ALsource* s, const ALCdevice* device)
{
    constexpr int C = Format::kChannels;
    const uint64_t step = static_cast<uint64_t>(s->Step(buffer, device->frequency));
    const ALbuffer* b = buffer;
    uint64_t p = s->playPosition;
    uint64_t f = s->playFraction;
    // A position at the buffer's end (an offset may be set there) has no
    // frame to read: play on in the next queued buffer, or produce nothing.
    while (p >= b->length) {
        if (!b->queueNext) return 0;
        p -= b->length;
        b = b->queueNext;
    }
    uint32_t i = 0;
    while (i < n) {
        // Below the limit (the loop end ahead, else the buffer's end) the
        // partner is simply the next frame: frames whose partner and next
        // position both stay below it run without the tests of the loop
        // and the queue.
        const uint64_t limit = s->looping && p < b->loopEnd ? b->loopEnd : b->length;
        const uint64_t pos = p << 14 | f;
        const uint64_t partnerEnd = limit > 0 ? (limit - 1) << 14 : 0, nextEnd = limit << 14;
        if (pos < partnerEnd && pos + step < nextEnd) {
            uint64_t run = n - i;
            if (step > 0)
                run = std::min({run, (partnerEnd - pos + step - 1) / step, (nextEnd - pos - 1) / step});
            const uint64_t end = ResampleRun<Format>(output + static_cast<size_t>(i) * C, run, b->data, pos, step);
            p = end >> 14;
            f = end & (kFractionOne - 1);
            i += static_cast<uint32_t>(run);
            if (i == n) break;
        }
        // One frame at the limit: its partner may lie across the loop or
        // in the next queued buffer, and its next position may wrap.
        const uint64_t frameLimit = s->looping && p < b->loopEnd ? b->loopEnd : b->length;
        const float t = static_cast<float>(f) * (1.0f / kFractionOne);
        const FrameRef partner =
            p + 1 < frameLimit ? FrameRef{b, static_cast<uint32_t>(p + 1)} : Partner(s, b, static_cast<uint32_t>(p));
        for (int c = 0; c < C; ++c) {
            float here = Format::At(b->data, static_cast<uint32_t>(p * C + c));
            float there = Format::At(partner.buffer->data, partner.frame * C + c);
            output[i * C + c] = Interpolate(here, there, t);
        }
        f += step;
        uint64_t next = p + f / kFractionOne;
        f %= kFractionOne;
        ++i;
        if (next < frameLimit) {
            p = next;
            continue;
        }
        if (s->looping && p < b->loopEnd && b->loopEnd <= next) {
            uint64_t section = b->loopEnd - b->loopStart;
            next = b->loopStart + (section ? (next - b->loopEnd) % section : 0);
        } else {
            while (next >= b->length) {
                if (!b->queueNext) return i - 1;
                next -= b->length;
                b = b->queueNext;
            }
        }
        p = next;
    }
    return n;
}

bool QueueDone(BufferQueueLink* queue)
{
    return !queue || (queue->GetFlags() & (kQueueStreamEnded | kQueueDecodingDone)) != 0;
}

void Advance(ALCcontext& context, ALsource* s, uint32_t frames, uint32_t deviceFrequency)
{
    ALbuffer* b = s->currentBuffer;
    uint64_t m = s->delayedFrames > 0 ? static_cast<uint64_t>(s->delayedFrames) : frames;
    // 64 bits: a high pitch over a long block overflows 32.
    uint64_t total = s->playFraction + m * static_cast<uint64_t>(s->Step(b, deviceFrequency));
    uint64_t adv = total / kFractionOne;
    uint64_t position = s->playPosition + adv;
    s->playFraction = static_cast<uint32_t>(total % kFractionOne);
    for (;;) {
        b = s->currentBuffer;
        if (s->looping && position >= b->loopEnd && position - adv < b->loopEnd && b->loopEnd > b->loopStart) {
            position = b->loopStart + (position - b->loopEnd) % (b->loopEnd - b->loopStart);
        }
        if (position < b->length) break;
        if (s->sourceType != AL_STREAMING) {
            context.HandleSourceDeinit(s);
            return;
        }
        position -= b->length;
        adv = position;
        ++s->processedCount;
        if (b->queueNext) {
            s->currentBuffer = b->queueNext;
            s->FastUnqueue(&context);
            continue;
        }
        if (QueueDone(s->bufferQueue)) {
            context.HandleSourceDeinit(s);
            return;
        }
        s->FastUnqueue(&context);
        s->playPosition = 0;
        s->TransitionToWaiting(&context);
        return;
    }
    s->playPosition = static_cast<uint32_t>(position);
}

} // namespace

int64_t ALsource::Step(const ALbuffer* buffer, uint32_t deviceFrequency) const
{
    float step = dopplerPitch * pitch * static_cast<float>(buffer->frequency) / static_cast<float>(deviceFrequency) *
                 static_cast<float>(kFractionOne);
    // Negative or not a number: the source holds still; huge pitches cap.
    if (!(step > 0.0f)) return 0;
    return step >= 2147483647.0f ? 2147483647 : static_cast<int64_t>(step);
}

Resampler FindResampler(int channels, int bytes)
{
    if (channels == 1 && bytes == 1) return Resample<Samples8<1>>;
    if (channels == 1 && bytes == 2) return Resample<Samples16<1>>;
    if (channels == 1 && bytes == 4) return Resample<SamplesFloat<1>>;
    if (channels == 2 && bytes == 1) return Resample<Samples8<2>>;
    if (channels == 2 && bytes == 2) return Resample<Samples16<2>>;
    if (channels == 2 && bytes == 4) return Resample<SamplesFloat<2>>;
    return nullptr;
}

void SetFinishedSourcesHandler(FinishedSourcesHandler handler) { g_finishedHandler = handler; }

void aluAdvanceSource(ALCdevice* device, uint32_t frames)
{
    ALCcontext* context = CurrentContext();
    if (!context) return;
    lock_guard guard(context->lock);
    for (ALsource* s : context->sources) {
        if (s->state == QXAL_FADING && s->appliedGain == 0.0f) {
            context->HandleSourceDeinit(s);
            continue;
        }
        if (s->state == AL_PLAYING && s->currentBuffer) Advance(*context, s, frames, device->frequency);
    }
    if (!context->finished.empty()) {
        if (g_finishedHandler) g_finishedHandler(context->finished.data(), context->finished.size());
        context->finished.clear();
    }
}

} // namespace qxal
