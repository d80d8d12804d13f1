// How sources move between states: play, pause, stop and fade requests,
// waiting for data, queues of decoded buffers and groups under a master.
#include <algorithm>

#include "audio/lib/Records.h"

namespace qxal {
namespace {

// Runs body for each known id under a single lock, so a whole list changes state as one step.
// Unknown ids are skipped without an error, and body still gets the position in the caller's list.
template <typename Body>
void ForEachListedSource(int count, const uint32_t* ids, Body body)
{
    ALCcontext* context = CurrentContext();
    if (!context) return;
    lock_guard guard(context->lock);
    for (int i = 0; i < count; ++i)
        if (ALsource* s = context->FindSource(ids[i])) body(*context, *s, i);
}

// A new start does not sound at once: the source waits with AL_PLAYING pending until BufferNewData
// or CheckObservers finds a buffer. A paused source resumes directly. One that is already playing
// or fading is left alone.
void Play(ALCcontext& context, ALsource& s)
{
    auto stamp = [&] {
        s.listenerMask = context.listenerMask;
        s.playTime = TickTime();
        s.reset = true;
        s.delayedFrames = 0;
    };
    switch (s.state) {
    case AL_INITIAL:
    case AL_STOPPED:
        s.state = QXAL_WAITING;
        s.pendingState = AL_PLAYING;
        stamp();
        break;
    case AL_PAUSED:
        s.state = AL_PLAYING;
        stamp();
        context.Activate(&s);
        break;
    case QXAL_WAITING: s.pendingState = AL_PLAYING; break;
    default: break;
    }
}

void Pause(ALCcontext& context, ALsource& s)
{
    context.Deactivate(&s);
    if (s.state == AL_PLAYING) s.state = AL_PAUSED;
    else if (s.state == QXAL_WAITING) s.pendingState = AL_PAUSED;
}

void Stop(ALCcontext& context, ALsource& s)
{
    context.Deactivate(&s);
    // Initial and stopped sources are left out, so their ids are not reported as finished again.
    if (s.state == AL_PLAYING || s.state == AL_PAUSED || s.state == QXAL_WAITING || s.state == QXAL_FADING)
        context.HandleSourceDeinit(&s);
}

// An audible source gets a gain of 0 and the fading state, and *stopped says 0 because it is still
// running. A silent, paused or waiting one has nothing to fade and ends at once, with *stopped 1.
// In other states *stopped is not written.
void Fade(ALCcontext& context, ALsource& s, uint8_t* stopped)
{
    if (s.state == AL_PLAYING && s.appliedGain != 0.0f) {
        s.state = QXAL_FADING;
        s.gain = 0.0f;
        *stopped = 0;
    } else if (s.state == AL_PLAYING || s.state == AL_PAUSED || s.state == QXAL_WAITING) {
        context.HandleSourceDeinit(&s);
        *stopped = 1;
    }
}

bool QueueFinished(BufferQueueLink* queue)
{
    return (queue->GetFlags() & (kQueueStreamEnded | kQueueDecodingDone)) != 0;
}

} // namespace

void alSourcePlay(uint32_t id) { alSourcePlayv(1, &id); }
void alSourcePause(uint32_t id) { alSourcePausev(1, &id); }
void alSourceStop(uint32_t id) { alSourceStopv(1, &id); }
void qxalSourceFade(uint32_t id, uint8_t* stopped) { qxalSourceFadev(1, &id, stopped); }

void alSourcePlayv(int count, const uint32_t* ids)
{
    ForEachListedSource(count, ids, [](ALCcontext& c, ALsource& s, int) { Play(c, s); });
}
void alSourcePausev(int count, const uint32_t* ids)
{
    ForEachListedSource(count, ids, [](ALCcontext& c, ALsource& s, int) { Pause(c, s); });
}
void alSourceStopv(int count, const uint32_t* ids)
{
    ForEachListedSource(count, ids, [](ALCcontext& c, ALsource& s, int) { Stop(c, s); });
}
void qxalSourceFadev(int count, const uint32_t* ids, uint8_t* stopped)
{
    // The index pairs each answer with its id, even after unknown ids were skipped.
    ForEachListedSource(count, ids, [stopped](ALCcontext& c, ALsource& s, int i) { Fade(c, s, stopped + i); });
}

void ALsource::TakePendingState(ALCcontext_struct* context)
{
    state = pendingState;
    pendingState = 0;
    // Only a playing source joins the active list; one paused during its wait just becomes paused.
    if (state == AL_PLAYING) context->Activate(this);
}

// Remembers whether the source was playing or paused so that TakePendingState can restore it.
// Other states are kept, and a source already waiting does not lose its pending state.
void ALsource::TransitionToWaiting(ALCcontext_struct* context)
{
    if (state != AL_PLAYING && state != AL_PAUSED) return;
    if (state == AL_PLAYING) context->Deactivate(this);
    pendingState = state;
    state = QXAL_WAITING;
}

void ALsource::BufferNewData(ALCcontext_struct* context)
{
    if (bufferQueue) {
        DecodedBlock block;
        // Drains the decoded blocks first, because queueing them can set currentBuffer, which the
        // checks below rely on.
        while (bufferQueue->GetFilledBuffer(block)) {
            qxalBufferData(block);
            alSourceQueueBuffers(id, 1, &block.bufferId);
        }
    }
    // Members of a group are never started alone; the decision is made for the master and all its
    // observers together.
    if (master) return master->CheckObservers(context);
    if (!observers.empty()) return CheckObservers(context);
    if (state != QXAL_WAITING) return;
    if (!currentBuffer) {
        // No buffer is left and the queue will bring no more, so the wait ends by stopping the
        // source.
        if (bufferQueue && QueueFinished(bufferQueue)) context->HandleSourceDeinit(this);
        return;
    }
    TakePendingState(context);
}

// Keeps a group in step: either every member has a buffer and the waiting ones take up their
// pending states in one pass, or all playing and paused ones wait. If one of three runs dry, the
// other two stop with it and resume when its data arrives.
void ALsource::CheckObservers(ALCcontext_struct* context)
{
    bool ready = currentBuffer != nullptr;
    for (ALsource* o : observers) ready = ready && o->currentBuffer;
    if (ready) {
        if (state == QXAL_WAITING) TakePendingState(context);
        for (ALsource* o : observers)
            if (o->state == QXAL_WAITING) o->TakePendingState(context);
    } else {
        TransitionToWaiting(context);
        for (ALsource* o : observers) o->TransitionToWaiting(context);
    }
}

// Removes finished buffers from the head of the queue. Each has its links cleared so that it can
// be queued again, and its id goes back to the buffer queue for refilling and, if asked for, into
// the notifications.
void ALsource::FastUnqueue(ALCcontext_struct*)
{
    while (processedCount > 0 && queueHead) {
        ALbuffer* buffer = queueHead;
        queueHead = buffer->queueNext;
        if (queueHead) queueHead->queuePrev = nullptr;
        else queueTail = nullptr;
        buffer->queueNext = buffer->queuePrev = nullptr;
        if (currentBuffer == buffer) currentBuffer = nullptr;
        --queuedCount;
        --processedCount;
        if (bufferQueue) bufferQueue->ReturnFreeBuffer(buffer->id);
        if (bufferNotifications) notifications.Push(buffer->id);
    }
}

void ALsource::ReleaseBufferQueue()
{
    // The link is flagged and let go of here, not deleted.
    if (bufferQueue) bufferQueue->SetFlag(kQueuePlaybackDone);
    bufferQueue = nullptr;
}

void ALsource::RemoveObserver(ALsource* observer)
{
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void ALsource::InvalidateBuffers(ALCcontext_struct* context)
{
    if (bufferQueue) bufferQueue->ReclaimFilledBuffers();
    // Counting every buffer as processed makes FastUnqueue empty the whole queue.
    processedCount = queuedCount;
    FastUnqueue(context);
    playPosition = 0;
    playFraction = 0;
    // A source already waiting keeps its pending state; overwriting it with QXAL_WAITING would
    // leave it stuck.
    if (state != QXAL_WAITING) {
        context->Deactivate(this);
        pendingState = state;
        state = QXAL_WAITING;
    }
}

// Ends a source and returns it to an untyped, ungrouped state, reporting its id in finished. Its
// observers live on without a master.
void ALCcontext_struct::HandleSourceDeinit(ALsource* s)
{
    if (s->sourceType == AL_STREAMING) {
        s->processedCount = s->queuedCount;
        // Must come before ReleaseBufferQueue, as the buffers are handed back through the link
        // that call clears.
        s->FastUnqueue(this);
        s->ReleaseBufferQueue();
    } else {
        s->currentBuffer = nullptr;
    }
    s->state = AL_STOPPED;
    s->pendingState = 0;
    s->playPosition = 0;
    s->playFraction = 0;
    s->sourceType = AL_UNDETERMINED;
    s->bus = nullptr;
    if (s->master) s->master->RemoveObserver(s);
    s->master = nullptr;
    for (ALsource* o : s->observers) o->master = nullptr;
    s->observers.clear();
    Deactivate(s);
    finished.push_back(s->id);
}

} // namespace qxal
