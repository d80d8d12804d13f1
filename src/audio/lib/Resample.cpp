// Resampling a source's samples to the device rate by linear interpolation
// in 14-bit fixed point, and the advance of every playing source after a
// block.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio/lib/Records.h"

namespace qxal {
namespace {

constexpr uint32_t kFractionOne = 16384;

FinishedSourcesHandler g_finishedHandler = nullptr;

struct Mono8 {
    static constexpr int kChannels = 1;
    static float At(const void* d, uint32_t i) { return (static_cast<const uint8_t*>(d)[i] - 128) / 128.0f; }
};
struct Stereo8 : Mono8 {
    static constexpr int kChannels = 2;
};
struct Mono16 {
    static constexpr int kChannels = 1;
    static float At(const void* d, uint32_t i) { return static_cast<const int16_t*>(d)[i] / 32768.0f; }
};
struct Stereo16 : Mono16 {
    static constexpr int kChannels = 2;
};
struct MonoFloat {
    static constexpr int kChannels = 1;
    static float At(const void* d, uint32_t i) { return static_cast<const float*>(d)[i]; }
};
struct StereoFloat : MonoFloat {
    static constexpr int kChannels = 2;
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

template <typename Format>
uint32_t Resample(float* output, uint32_t n, ALbuffer* buffer, const ALsource* s, const ALCdevice* device)
{
    constexpr int C = Format::kChannels;
    const uint64_t step = static_cast<uint64_t>(s->Step(buffer, device->frequency));
    const ALbuffer* b = buffer;
    uint64_t p = s->playPosition;
    uint64_t f = s->playFraction;
    for (uint32_t i = 0; i < n; ++i) {
        // Below the limit (the loop end ahead, else the buffer's end) the
        // partner is simply the next frame: the common case, without the
        // tests of the loop and the queue.
        const uint64_t limit = s->looping && p < b->loopEnd ? b->loopEnd : b->length;
        const float t = static_cast<float>(f) * (1.0f / kFractionOne);
        if (p + 1 < limit) {
            for (int c = 0; c < C; ++c) {
                float here = Format::At(b->data, static_cast<uint32_t>(p * C + c));
                float there = Format::At(b->data, static_cast<uint32_t>((p + 1) * C + c));
                output[i * C + c] = std::fma(there, t, (1.0f - t) * here);
            }
        } else {
            FrameRef partner = Partner(s, b, static_cast<uint32_t>(p));
            for (int c = 0; c < C; ++c) {
                float here = Format::At(b->data, static_cast<uint32_t>(p * C + c));
                float there = Format::At(partner.buffer->data, partner.frame * C + c);
                output[i * C + c] = std::fma(there, t, (1.0f - t) * here);
            }
        }
        f += step;
        uint64_t next = p + f / kFractionOne;
        f %= kFractionOne;
        if (next < limit) {
            p = next;
            continue;
        }
        if (s->looping && p < b->loopEnd && b->loopEnd <= next) {
            uint64_t section = b->loopEnd - b->loopStart;
            next = b->loopStart + (section ? (next - b->loopEnd) % section : 0);
        } else {
            while (next >= b->length) {
                if (!b->queueNext) return i;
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
    if (channels == 1 && bytes == 1) return Resample<Mono8>;
    if (channels == 1 && bytes == 2) return Resample<Mono16>;
    if (channels == 1 && bytes == 4) return Resample<MonoFloat>;
    if (channels == 2 && bytes == 1) return Resample<Stereo8>;
    if (channels == 2 && bytes == 2) return Resample<Stereo16>;
    if (channels == 2 && bytes == 4) return Resample<StereoFloat>;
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
