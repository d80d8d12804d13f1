// The context: listener, lists of sources and buffers, the library-wide
// error, and the context and listener calls of the interface.
#include <algorithm>
#include <atomic>

#include "audio/lib/Records.h"

namespace qxal {
namespace {
// The pointer does not own the context: making another one current leaves the old one alive until
// alcDestroyContext gets it.
std::atomic<ALCcontext*> g_currentContext{nullptr};
std::atomic<int32_t> g_lastAlError{0};
std::atomic<int64_t> g_tickTime{0};
} // namespace

ALCcontext* CurrentContext() { return g_currentContext.load(); }

// Only the latest error is kept, so a second one replaces an unread first. The library-wide slot
// works without a context; the copy in the context is not cleared by alGetError. No lock is taken
// here, which lets the listener calls report an error while they hold the context's lock.
void SetError(int32_t code)
{
    g_lastAlError.store(code);
    if (ALCcontext* context = CurrentContext()) context->lastError = code;
}

void SetTickTime(int64_t ns) { g_tickTime.store(ns); }
int64_t TickTime() { return g_tickTime.load(); }

ALCcontext_struct::~ALCcontext_struct()
{
    for (ALsource* s : sources) delete s;
    for (ALsource* s : freeSources) delete s;
    for (auto& [id, buffer] : buffers) {
        // Sample memory is freed only when the buffer is marked to release it; otherwise the
        // record goes and the data stays with whoever supplied it.
        if (buffer->release) Allocator().free(const_cast<void*>(buffer->data));
        delete buffer;
    }
}

// Searches the sources in use only: a source parked in freeSources is not found, even by its old
// id.
ALsource* ALCcontext_struct::FindSource(uint32_t id)
{
    for (ALsource* s : sources)
        if (s->id == id) return s;
    return nullptr;
}

ALbuffer* ALCcontext_struct::FindBuffer(uint32_t id)
{
    // A lookup with find adds nothing to the map. Indexing would insert a null entry for an
    // unknown id, which the destructor would then dereference.
    auto it = buffers.find(id);
    return it == buffers.end() ? nullptr : it->second;
}

// Keeps each source in the list at most once, so the single erase in Deactivate is enough to take
// it out.
void ALCcontext_struct::Activate(ALsource* source)
{
    if (std::find(active.begin(), active.end(), source) == active.end()) active.push_back(source);
}

void ALCcontext_struct::Deactivate(ALsource* source)
{
    auto it = std::find(active.begin(), active.end(), source);
    if (it != active.end()) active.erase(it);
}

// The attribute list is ignored. The new context is not current until alcMakeContextCurrent is
// called with it.
ALCcontext* alcCreateContext(ALCdevice* device, const int32_t*)
{
    auto* context = new ALCcontext();
    context->device = device;
    return context;
}

// Null is accepted and leaves no context current; the listener calls then return without setting
// an error.
bool alcMakeContextCurrent(ALCcontext* context)
{
    g_currentContext.store(context);
    return true;
}

ALCcontext* alcGetCurrentContext() { return CurrentContext(); }

void alcDestroyContext(ALCcontext* context)
{
    if (!context) return;
    ALCcontext* expected = context;
    // Clears the current pointer only if it is this context, and does so before the delete so that
    // later calls do not pick up freed memory. A failed exchange overwrites expected, which is why
    // it is a copy.
    g_currentContext.compare_exchange_strong(expected, nullptr);
    delete context;
}

ALCdevice* alcGetContextsDevice(ALCcontext* context) { return context ? context->device : nullptr; }

void alcSetContextsDevice(ALCcontext* context, ALCdevice* device)
{
    if (!context) return;
    lock_guard guard(context->lock);
    context->device = device;
}

void alcPauseCurrentDevice()
{
    ALCcontext* context = CurrentContext();
    if (context && context->device) context->device->pausePlayback();
}

void alcResumeCurrentDevice()
{
    ALCcontext* context = CurrentContext();
    if (context && context->device) context->device->resumePlayback();
}

void qxalcSetListenerMask(uint32_t mask)
{
    if (ALCcontext* context = CurrentContext()) {
        lock_guard guard(context->lock);
        context->listenerMask = mask;
    }
}

// Reading and clearing are one atomic step, so an error stored by another thread meanwhile is not
// lost. A second call returns 0 unless something failed in between.
int32_t alGetError() { return g_lastAlError.exchange(0); }

const char* alGetString(int32_t code)
{
    switch (code) {
    case AL_NO_ERROR: return "No error";
    case AL_INVALID_NAME: return "Invalid name";
    case AL_INVALID_ENUM: return "Invalid enum";
    case AL_INVALID_VALUE: return "Invalid value";
    case AL_INVALID_OPERATION: return "Invalid operation";
    case AL_OUT_OF_MEMORY: return "Out of memory";
    default: return "Unknown error";
    }
}

void alListenerf(int32_t parameter, float value)
{
    ALCcontext* context = CurrentContext();
    if (!context) return;
    lock_guard guard(context->lock);
    if (parameter != AL_GAIN) return SetError(AL_INVALID_ENUM);
    // Written as a negated comparison so that NaN is refused along with negative values; a gain of
    // 0 is accepted.
    if (!(value >= 0.0f)) return SetError(AL_INVALID_VALUE);
    context->listenerGain = value;
}

void alListener3f(int32_t parameter, float x, float y, float z)
{
    ALCcontext* context = CurrentContext();
    if (!context) return;
    lock_guard guard(context->lock);
    float* target = parameter == AL_POSITION ? context->listenerPosition
                    : parameter == AL_VELOCITY ? context->listenerVelocity
                                               : nullptr;
    if (!target) return SetError(AL_INVALID_ENUM);
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

// The array must hold three values for position or velocity, one for gain and six for orientation;
// its length cannot be checked here.
void alListenerfv(int32_t parameter, const float* values)
{
    ALCcontext* context = CurrentContext();
    if (!context) return;
    lock_guard guard(context->lock);
    switch (parameter) {
    case AL_POSITION: std::copy(values, values + 3, context->listenerPosition); break;
    case AL_VELOCITY: std::copy(values, values + 3, context->listenerVelocity); break;
    case AL_GAIN:
        if (!(values[0] >= 0.0f)) return SetError(AL_INVALID_VALUE);
        context->listenerGain = values[0];
        break;
    case AL_ORIENTATION:
        std::copy(values, values + 3, context->listenerForward);
        std::copy(values + 3, values + 6, context->listenerUp);
        break;
    default: SetError(AL_INVALID_ENUM);
    }
}

void alDistanceModel(int32_t model)
{
    ALCcontext* context = CurrentContext();
    if (!context) return;
    lock_guard guard(context->lock);
    // Accepts 0 and 0xD001 to 0xD008 inclusive. A refused value such as 0xD009 leaves the previous
    // model in force.
    if (model != 0 && (model < 0xD001 || model > 0xD008)) return SetError(AL_INVALID_VALUE);
    context->distanceModel = model;
}

} // namespace qxal
