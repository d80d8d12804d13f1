// Buffers and sources: creating them, filling buffers, and the parameter
// calls of the interface.
#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/lib/Records.h"

namespace qxal {
namespace {

// Runs body with the current context locked; nothing without a context.
template <typename Body>
void WithContext(Body body)
{
    ALCcontext* context = CurrentContext();
    if (!context) return;
    lock_guard guard(context->lock);
    body(*context);
}

// Keeps the caller's pointer without copying, so the data must outlive its use by the buffer. The
// length counts frames: at 4 bytes a frame, 4,096 bytes make 1,024. New data also resets the loop
// to the whole buffer.
void StoreBufferData(ALbuffer& buffer, int32_t format, const void* data, int32_t size, int32_t frequency)
{
    buffer.data = data;
    buffer.size = size;
    buffer.format = format;
    buffer.frequency = frequency;
    buffer.length = static_cast<uint32_t>(size / (channelsFromFormat(format) * bytesFromFormat(format)));
    buffer.loopStart = 0;
    buffer.loopEnd = buffer.length;
}

// Checks everything before storing, so a refused call leaves the buffer as it was. The format
// comes first because the frame size is derived from it.
bool FillBuffer(ALCcontext& context, uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency)
{
    bool accepted = (format >= 0x1100 && format <= 0x1103) || (format >= 0x10010 && format <= 0x10013);
    if (!accepted) {
        SetError(AL_INVALID_ENUM);
        return false;
    }
    int frameSize = channelsFromFormat(format) * bytesFromFormat(format);
    ALbuffer* buffer = id ? context.FindBuffer(id) : nullptr;
    // Only whole frames are accepted: with 4-byte frames, 4,098 bytes leave a remainder of 2 and
    // are refused. Id 0 never names a buffer.
    if (size < 1 || size % frameSize != 0 || !buffer) {
        SetError(AL_INVALID_VALUE);
        return false;
    }
    StoreBufferData(*buffer, format, data, size, frequency);
    return true;
}

// Both bounds are included. NaN fails the comparisons and so counts as out of range.
bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

} // namespace

void BufferNotifications::Push(uint32_t id)
{
    // Full: the oldest id makes room (a reader that never reads loses the
    // oldest, never the newest).
    if (count == kCapacity) {
        head = (head + 1) % kCapacity;
        --count;
    }
    // The free slot lies count places after the head, wrapping at the end. When the ring was full,
    // this is the slot the oldest id has just left.
    ids[(head + count) % kCapacity] = id;
    ++count;
}

// Turns seconds into frames and keeps the start at least one frame before the end, where an end of
// 0 stands for the full length. At 48,000 Hz, 0.5 seconds is frame 24,000, but with a loop end of
// 1,000 it becomes 999.
void ALbuffer::SetLoopStart(double seconds)
{
    uint32_t end = loopEnd ? loopEnd : length;
    uint32_t last = end < 2 ? 0 : end - 1;
    double frames = frequency * seconds;
    // The limits are tested before the cast, since converting a double outside the range of
    // uint32_t is undefined.
    uint32_t start = frames <= 0 ? 0 : frames >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(frames);
    loopStart = std::min(last, start);
}

void ALbuffer::SetLoopEnd(double seconds)
{
    double frames = frequency * seconds;
    uint32_t e = frames <= 0 ? 0 : frames >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(frames);
    // An end of zero or less means the end of the buffer.
    if (e == 0) e = length;
    // Holds the end between one frame past the start and the buffer's length. With length 1,000
    // and start 600, a request for 500 gives 601.
    loopEnd = std::min(length, std::max(e, std::min(length, loopStart + 1)));
}

// Ids come from a running counter, so a deleted buffer's id is not taken up again by the next one.
// Without a context, ids is left unwritten.
void alGenBuffers(int count, uint32_t* ids)
{
    WithContext([&](ALCcontext& context) {
        for (int i = 0; i < count; ++i) {
            auto* buffer = new ALbuffer();
            buffer->id = context.nextBufferId++;
            context.buffers[buffer->id] = buffer;
            ids[i] = buffer->id;
        }
    });
}

// Frees the sample data only for buffers marked with qxalBufferMarkNeedsFreed; otherwise it stays
// with whoever supplied it. An id listed twice is harmless, as the second lookup finds nothing. A
// buffer must have left the source queues first, since they link buffers by raw pointer.
void alDeleteBuffers(int count, const uint32_t* ids)
{
    WithContext([&](ALCcontext& context) {
        for (int i = 0; i < count; ++i) {
            ALbuffer* buffer = context.FindBuffer(ids[i]);
            if (!buffer) continue;
            context.buffers.erase(ids[i]);
            if (buffer->release) Allocator().free(const_cast<void*>(buffer->data));
            delete buffer;
        }
    });
}

bool alIsBuffer(uint32_t id)
{
    bool found = false;
    // Without a context this body does not run and the answer stays false.
    WithContext([&](ALCcontext& context) { found = id != 0 && context.FindBuffer(id); });
    return found;
}

void alBufferData(uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency)
{
    WithContext([&](ALCcontext& context) { FillBuffer(context, id, format, data, size, frequency); });
}

// Fills a buffer from a decoded block and attaches the block's waypoints, which GetSecondsOffset
// uses to find the place in the stream. A refused block leaves the old waypoints in place.
void qxalBufferData(const DecodedBlock& block)
{
    WithContext([&](ALCcontext& context) {
        if (FillBuffer(context, block.bufferId, block.format, block.data, block.usedSize, block.sampleRate))
            context.FindBuffer(block.bufferId)->waypoints = block.waypoints;
    });
}

// Hands the sample data over to the buffer: alDeleteBuffers will free it with Allocator(), so it
// must have come from there.
void qxalBufferMarkNeedsFreed(uint32_t id)
{
    WithContext([&](ALCcontext& context) {
        if (ALbuffer* buffer = context.FindBuffer(id)) buffer->release = true;
    });
}

void qxalBufferDebugName(uint32_t id, const char* name)
{
    WithContext([&](ALCcontext& context) {
        if (ALbuffer* buffer = context.FindBuffer(id)) buffer->debugName = name ? name : "";
    });
}

void alGenSources(int count, uint32_t* ids)
{
    WithContext([&](ALCcontext& context) {
        for (int i = 0; i < count; ++i) {
            ALsource* source;
            // Deleted sources are used again before new ones are made, and a reused one keeps its
            // id. An old id can therefore come to name a new source.
            if (!context.freeSources.empty()) {
                source = context.freeSources.back();
                context.freeSources.pop_back();
            } else {
                source = new ALsource();
                source->id = context.nextSourceId++;
            }
            context.sources.push_back(source);
            ids[i] = source->id;
        }
        // The mixer's thread adds to these without allocating.
        size_t all = context.sources.size() + context.freeSources.size();
        // The sum covers every source object, so 10 in use and 6 free reserve room for 16.
        context.active.reserve(all);
        context.finished.reserve(all);
        for (ALsource* s : context.sources) s->observers.reserve(all);
    });
}

// Goes through the context's sources instead of the ids, so unknown ids do nothing, and stops once
// count sources are gone. The objects move to freeSources and are not destroyed.
void alDeleteSources(int count, const uint32_t* ids)
{
    WithContext([&](ALCcontext& context) {
        int removed = 0;
        for (auto it = context.sources.begin(); it != context.sources.end() && removed < count;) {
            if (std::find(ids, ids + count, (*it)->id) == ids + count) {
                ++it;
                continue;
            }
            context.freeSources.push_back(*it);
            it = context.sources.erase(it);
            ++removed;
        }
    });
}

// Appends buffers to the source's queue, skipping zero and unknown ids. The links are stored in
// the buffers themselves, so a buffer can be in only one queue at a time. Queueing 5 and 6 on an
// empty source makes 5 the head and current buffer, 6 the tail, and queuedCount 2.
void alSourceQueueBuffers(uint32_t id, int count, const uint32_t* bufferIds)
{
    WithContext([&](ALCcontext& context) {
        ALsource* source = context.FindSource(id);
        if (!source) return;
        for (int i = 0; i < count; ++i) {
            ALbuffer* buffer = bufferIds[i] ? context.FindBuffer(bufferIds[i]) : nullptr;
            if (!buffer) continue;
            buffer->queueNext = nullptr;
            buffer->queuePrev = source->queueTail;
            if (source->queueTail) source->queueTail->queueNext = buffer;
            else source->queueHead = buffer;
            source->queueTail = buffer;
            ++source->queuedCount;
        }
        // A source that ran dry picks up again at the head of its queue; one with a current buffer
        // is not disturbed.
        if (!source->currentBuffer) source->currentBuffer = source->queueHead;
        // As the standard has it, queueing on a source of no type makes it
        // a streaming one (a queue's source loses its type when it ends),
        // so that its buffers are handed back as they finish.
        if (source->sourceType == AL_UNDETERMINED) source->sourceType = AL_STREAMING;
    });
}

void qxalSourceInvalidateBuffers(uint32_t id)
{
    WithContext([&](ALCcontext& context) {
        ALsource* source = context.FindSource(id);
        if (!source) return SetError(AL_INVALID_NAME);
        source->InvalidateBuffers(&context);
    });
}

// Play copies the context's mask into a source when it starts or resumes, so a mask set before
// that is replaced.
void qxalSourceSetListenerMask(uint32_t id, uint32_t mask)
{
    WithContext([&](ALCcontext& context) {
        if (ALsource* source = context.FindSource(id)) source->listenerMask = mask;
    });
}

// Sets one float parameter. A value out of range raises AL_INVALID_VALUE and leaves the field as
// it was, while an unknown source is ignored without an error.
void alSourcef(uint32_t id, int32_t parameter, float value)
{
    WithContext([&](ALCcontext& context) {
        ALsource* s = context.FindSource(id);
        if (!s) return;
        constexpr float kBig = std::numeric_limits<float>::max();
        auto set = [&](float& field, float lo, float hi) {
            if (!InRange(value, lo, hi)) return SetError(AL_INVALID_VALUE);
            field = value;
        };
        // Moves the play position, cutting fractions off and stopping at the buffer's length: 1.5
        // seconds at 44,100 Hz is frame 66,150, which a buffer of 48,000 frames limits to 48,000.
        // The range check applies to the caller's value, and without a buffer nothing moves.
        auto offset = [&](double frames) {
            if (!InRange(value, 0, kBig)) return SetError(AL_INVALID_VALUE);
            if (!s->currentBuffer) return;
            double limit = s->currentBuffer->length;
            s->playPosition = static_cast<uint32_t>(std::min(std::trunc(frames), limit));
        };
        switch (parameter) {
        case AL_CONE_INNER_ANGLE: return set(s->coneInnerAngle, 0, 360);
        case AL_CONE_OUTER_ANGLE: return set(s->coneOuterAngle, 0, 360);
        case AL_PITCH: return set(s->pitch, 0, kBig);
        case AL_GAIN:
            if (!InRange(value, 0, kBig)) return SetError(AL_INVALID_VALUE);
            // Fade has set the gain to 0 and depends on it staying there, so a fading source
            // ignores new gains, though bad values still raise an error.
            if (s->state != QXAL_FADING) s->gain = value;
            return;
        case AL_MIN_GAIN: return set(s->minGain, 0, 1);
        case AL_MAX_GAIN: return set(s->maxGain, 0, 1);
        case AL_REFERENCE_DISTANCE: return set(s->referenceDistance, 0, kBig);
        case AL_ROLLOFF_FACTOR: return set(s->rolloffFactor, 0, kBig);
        case AL_CONE_OUTER_GAIN: return set(s->coneOuterGain, 0, 1);
        case AL_MAX_DISTANCE: return set(s->maxDistance, 0, kBig);
        case AL_SEC_OFFSET:
            // Multiplying in double keeps frame numbers above 16,777,216 exact, where a float
            // would start to skip some.
            return offset(s->currentBuffer ? static_cast<double>(s->currentBuffer->frequency) * value : 0);
        case AL_SAMPLE_OFFSET: return offset(value);
        case AL_BYTE_OFFSET:
            // A byte offset is checked but moves nothing, and the getters answer 0 for it.
            if (!InRange(value, 0, kBig)) SetError(AL_INVALID_VALUE);
            return;
        case QXAL_DOPPLER_FACTOR: return set(s->dopplerFactor, 0, 1);
        default: SetError(AL_INVALID_ENUM);
        }
    });
}

void alSourcei(uint32_t id, int32_t parameter, int32_t value)
{
    WithContext([&](ALCcontext& context) {
        ALsource* s = context.FindSource(id);
        if (!s) return;
        // Takes 0 and 1 only, unlike QXAL_DIRECT below, where any value other than 0 means true.
        auto flag = [&](bool& field) {
            if (value != 0 && value != 1) return SetError(AL_INVALID_VALUE);
            field = value == 1;
        };
        switch (parameter) {
        case AL_SOURCE_RELATIVE: return flag(s->relative);
        case AL_LOOPING: return flag(s->looping);
        case AL_BUFFER: {
            // The buffer can be changed only while the source is initial or stopped, so a playing,
            // paused, waiting or fading source keeps the one it has.
            if (s->state != AL_INITIAL && s->state != AL_STOPPED) return SetError(AL_INVALID_VALUE);
            ALbuffer* buffer = value ? context.FindBuffer(static_cast<uint32_t>(value)) : nullptr;
            s->currentBuffer = buffer;
            s->playPosition = 0;
            // Id 0 and unknown ids both detach the buffer and clear the progress counters as well.
            if (!buffer) {
                s->playFraction = 0;
                s->processedCount = 0;
            }
            return;
        }
        case AL_SOURCE_TYPE:
            if (value != AL_STATIC && value != AL_STREAMING && value != AL_UNDETERMINED)
                return SetError(AL_INVALID_VALUE);
            s->sourceType = value;
            return;
        // Joins the source to a master's group. Giving a source its own id takes it out of its
        // group: source 7 with value 7 ends up without a master. An unknown id is refused and the
        // old link stays.
        case QXAL_MASTER: {
            ALsource* master = context.FindSource(static_cast<uint32_t>(value));
            if (!master) return SetError(AL_INVALID_VALUE);
            // Leaving the old master first also keeps the source from being listed twice when the
            // same master is set again.
            if (s->master) s->master->RemoveObserver(s);
            s->master = nullptr;
            if (master != s) {
                s->master = master;
                master->observers.push_back(s);
            }
            return;
        }
        case QXAL_BUFFER_NOTIFICATIONS: return flag(s->bufferNotifications);
        case QXAL_DISTANCE_MODEL: s->distanceModel = value; return;
        case QXAL_DIRECT: s->direct = value != 0; return;
        default: SetError(AL_INVALID_ENUM);
        }
    });
}

// Writes the three components of a position, direction or velocity. They are stored as given,
// without a range check.
void alSource3f(uint32_t id, int32_t parameter, float x, float y, float z)
{
    WithContext([&](ALCcontext& context) {
        ALsource* s = context.FindSource(id);
        if (!s) return;
        float* target = parameter == AL_POSITION    ? s->position
                        : parameter == AL_DIRECTION ? s->direction
                        : parameter == AL_VELOCITY  ? s->velocity
                                                    : nullptr;
        if (!target) return SetError(AL_INVALID_ENUM);
        target[0] = x;
        target[1] = y;
        target[2] = z;
    });
}

// The pointer carries no type, so parameter alone decides how it is read, and a mismatched pair
// would be misused later. Ownership does not change here.
void qxalSourcePtr(uint32_t id, int32_t parameter, void* pointer)
{
    WithContext([&](ALCcontext& context) {
        ALsource* s = context.FindSource(id);
        if (!s) return SetError(AL_INVALID_NAME);
        if (parameter == QXAL_BUS) s->bus = static_cast<MixBus*>(pointer);
        else if (parameter == QXAL_BUFFER_QUEUE) s->bufferQueue = static_cast<BufferQueueLink*>(pointer);
        else SetError(AL_INVALID_ENUM);
    });
}

// Loop points belong to the current buffer and not to the source, so the buffer must be attached
// first; filling it again resets them. Each point is limited by the other: to move a loop to a
// later place, set the end before the start.
void qxalSourced(uint32_t id, int32_t parameter, double value)
{
    WithContext([&](ALCcontext& context) {
        ALsource* s = context.FindSource(id);
        if (parameter != QXAL_LOOP_START && parameter != QXAL_LOOP_END) return SetError(AL_INVALID_ENUM);
        if (!s || !s->currentBuffer) return;
        if (parameter == QXAL_LOOP_START) s->currentBuffer->SetLoopStart(value);
        else s->currentBuffer->SetLoopEnd(value);
    });
}

// Answers the play position in seconds, and 0 for initial, stopped and fading sources or a
// frequency that cannot be divided by. For sources that are not static, waypoints turn the
// position in the buffer into one in the stream, which matters when the stream loops inside a
// buffer.
float ALsource::GetSecondsOffset() const
{
    const ALbuffer* b = currentBuffer;
    if (!b || state == AL_INITIAL || state == AL_STOPPED || state == QXAL_FADING || b->frequency <= 0) return 0.0f;
    if (sourceType != AL_STATIC && b->waypoints && b->waypoints->count > 0) {
        const WaypointList& list = *b->waypoints;
        // Searches from the back for the last waypoint at or before the play position. With points
        // 0 to 48,000 and 500 to 0, position 400 is stream frame 48,400, while position 600 is
        // frame 100.
        for (uint32_t i = list.count; i-- > 0;) {
            if (list.points[i].bufferFrame <= static_cast<int64_t>(playPosition)) {
                double frame = static_cast<double>(list.points[i].streamFrame) + static_cast<double>(playPosition) -
                               static_cast<double>(list.points[i].bufferFrame);
                return static_cast<float>(frame) / static_cast<float>(b->frequency);
            }
        }
    }
    return static_cast<float>(playPosition) / static_cast<float>(b->frequency);
}

// Reads one float parameter. On any error *result is left unwritten, and unlike alSourcef, an
// unknown source raises AL_INVALID_NAME.
void alGetSourcef(uint32_t id, int32_t parameter, float* result)
{
    WithContext([&](ALCcontext& context) {
        if (!result) return SetError(AL_INVALID_VALUE);
        ALsource* s = context.FindSource(id);
        if (!s) return SetError(AL_INVALID_NAME);
        switch (parameter) {
        case AL_CONE_INNER_ANGLE: *result = s->coneInnerAngle; return;
        case AL_CONE_OUTER_ANGLE: *result = s->coneOuterAngle; return;
        case AL_PITCH: *result = s->pitch; return;
        // Answers appliedGain, the value Fade tests, and not the gain alSourcef stored, so the two
        // can differ.
        case AL_GAIN: *result = s->appliedGain; return;
        case AL_MIN_GAIN: *result = s->minGain; return;
        case AL_MAX_GAIN: *result = s->maxGain; return;
        case AL_REFERENCE_DISTANCE: *result = s->referenceDistance; return;
        case AL_ROLLOFF_FACTOR: *result = s->rolloffFactor; return;
        case AL_MAX_DISTANCE: *result = s->maxDistance; return;
        case AL_CONE_OUTER_GAIN: *result = s->coneOuterGain; return;
        case AL_SEC_OFFSET: *result = s->GetSecondsOffset(); return;
        // Counts from the start of the current buffer and takes no account of waypoints. A waiting
        // source answers 0 here, though its offset in seconds is still given.
        case AL_SAMPLE_OFFSET:
            *result = (s->state == AL_PLAYING || s->state == AL_PAUSED) ? static_cast<float>(s->playPosition) : 0.0f;
            return;
        case AL_BYTE_OFFSET: *result = 0.0f; return;
        case QXAL_DOPPLER_FACTOR: *result = s->dopplerFactor; return;
        default: SetError(AL_INVALID_ENUM);
        }
    });
}

// Whole-number form of the getter. Float parameters lose their fraction, so a rolloff factor of
// 0.9 reads as 0.
void alGetSourcei(uint32_t id, int32_t parameter, int32_t* result)
{
    WithContext([&](ALCcontext& context) {
        if (!result) return SetError(AL_INVALID_VALUE);
        ALsource* s = context.FindSource(id);
        if (!s) return SetError(AL_INVALID_NAME);
        switch (parameter) {
        case AL_SOURCE_RELATIVE: *result = s->relative; return;
        case AL_CONE_INNER_ANGLE: *result = static_cast<int32_t>(s->coneInnerAngle); return;
        case AL_CONE_OUTER_ANGLE: *result = static_cast<int32_t>(s->coneOuterAngle); return;
        case AL_LOOPING: *result = s->looping; return;
        // Tells only whether a buffer is attached, not which one.
        case AL_BUFFER: *result = s->currentBuffer ? 1 : 0; return;
        case AL_SOURCE_STATE: *result = s->state; return;
        case AL_BUFFERS_QUEUED: *result = s->queuedCount; return;
        case AL_BUFFERS_PROCESSED: *result = s->processedCount; return;
        case QXAL_PENDING_STATE: *result = s->pendingState; return;
        case AL_REFERENCE_DISTANCE: *result = static_cast<int32_t>(s->referenceDistance); return;
        case AL_ROLLOFF_FACTOR: *result = static_cast<int32_t>(s->rolloffFactor); return;
        // A float this large does not fit an int32_t and casting it would be undefined, so it is
        // answered as INT32_MAX.
        case AL_MAX_DISTANCE:
            *result = s->maxDistance >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(s->maxDistance);
            return;
        case AL_SEC_OFFSET: *result = static_cast<int32_t>(s->GetSecondsOffset()); return;
        case AL_SAMPLE_OFFSET:
            *result = (s->state == AL_PLAYING || s->state == AL_PAUSED) ? static_cast<int32_t>(s->playPosition) : 0;
            return;
        case AL_BYTE_OFFSET: *result = 0; return;
        case AL_SOURCE_TYPE: *result = s->sourceType; return;
        // Both can be set, so both are answered.
        case QXAL_MASTER: *result = s->master ? static_cast<int32_t>(s->master->id) : 0; return;
        case QXAL_BUFFER_NOTIFICATIONS: *result = s->bufferNotifications; return;
        case QXAL_DOPPLER_FACTOR: *result = static_cast<int32_t>(s->dopplerFactor); return;
        case QXAL_DISTANCE_MODEL: *result = s->distanceModel; return;
        default: SetError(AL_INVALID_ENUM);
        }
    });
}

// Moves up to max ids out of the source's notification ring, oldest first, and answers how many it
// wrote. With 5 waiting and max 3, one call gives 3 and the next gives 2. Without a context or a
// known source the answer is 0.
int qxalTakeBufferNotifications(uint32_t id, uint32_t* out, int max)
{
    int taken = 0;
    WithContext([&](ALCcontext& context) {
        ALsource* s = context.FindSource(id);
        if (!s) return;
        BufferNotifications& n = s->notifications;
        while (n.count > 0 && taken < max) {
            out[taken++] = n.ids[n.head];
            n.head = (n.head + 1) % BufferNotifications::kCapacity;
            --n.count;
        }
    });
    return taken;
}

} // namespace qxal
