/*
 * Opens, ticks and closes the voices' side of the library: it generates the AL sources, gives the
 * decoders their table of host functions, and finds out which playbacks have ended. All of it
 * shares State(), and the ticks do nothing until VoiceLibrary_Open has succeeded. The mixer's
 * thread notes finished sources in pendingFinished under the context lock; the game thread hands
 * them to the EndOfPlaybackManager, whose records VoiceLibrary_PopEndOfPlayback gives out.
 * Sources, voices, stream links and decoding tasks refer to one another, so closing and changing
 * the voice count take them down in a fixed order.
 */
#include "audio/voice/VoiceLibrary.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>

#include "audio/lib/BusMixer.h"
#include "audio/lib/FileManager.h"
#include "audio/lib/Hooks.h"
#include "audio/lib/Records.h"
#include "audio/stream/StreamHost.h"
#include "audio/voice/Engine.h"
#include "audio/voice/StreamQueueLink.h"
#include "audio/voice/VoiceLibraryState.h"

namespace qxal {
namespace voicelib {

// Built on first use, so an emitter or voice constructed during static start-up can already read
// the global listener mask.
VoiceLibraryState& State()
{
    static VoiceLibraryState state;
    return state;
}

// Makes room ahead of time so that the mixer's thread never has to allocate. With 128 sources and
// nothing pending it needs 129 places and reserves 258. The caller holds the context lock, because
// growing the list moves it.
void ReserveFinishedReports()
{
    std::vector<uint32_t>& pending = State().pendingFinished;
    const size_t need = pending.size() + State().sources.size() + 1;
    if (pending.capacity() < need) pending.reserve(need * 2);
}

// The caller holds the context lock. The ids are copied out and the list cleared, not swapped,
// since clearing keeps the capacity that ReserveFinishedReports set up for the mixer's thread.
void DrainFinishedReports()
{
    std::vector<uint32_t>& pending = State().pendingFinished;
    if (pending.empty() || !State().endOfPlayback) return;
    State().finishedScratch.assign(pending.begin(), pending.end());
    pending.clear();
    State().endOfPlayback->QueueFinishedSources(State().finishedScratch);
}

// Takes back an end noted for a source that the game thread has stopped itself; left in the list,
// it could later be taken for the end of the next playback on that source. It does not lock, so
// the caller must hold the context lock.
void ForgetGameThreadEnd(ALCcontext* context, uint32_t source)
{
    std::vector<uint32_t>& finished = context->finished;
    finished.erase(std::remove(finished.begin(), finished.end(), source), finished.end());
}

int32_t SourceState(const CNoise* voice)
{
    // Preset so that a failed query reads as a source that has not played; AL_STOPPED would make
    // VoiceLibrary_TickEnded end the voice.
    int32_t state = AL_INITIAL;
    alGetSourcei(VoiceSourceName(voice->sourceIndex), AL_SOURCE_STATE, &state);
    alGetError();
    return state;
}

// Gives 0 when the query fails, and drops the error so that a later __CheckAL does not report it.
int32_t SourceInt(const CNoise* voice, int32_t parameter)
{
    int32_t value = 0;
    alGetSourcei(VoiceSourceName(voice->sourceIndex), parameter, &value);
    alGetError();
    return value;
}

// Paused, waiting and fading sources count too, because their playback has not ended yet.
bool IsSounding(int32_t state)
{
    return state == AL_PLAYING || state == AL_PAUSED || state == QXAL_WAITING || state == QXAL_FADING;
}

bool IsQueueVoice(const CNoise* voice) { return voice->sound && voice->sound->audioQueue; }

// The source must be stopped before its end is forgotten, so that an end noted by the stop is
// removed as well. The stoppage is not registered here; a caller that wants it known to the
// EndOfPlaybackManager does so first, as VoiceLibrary_TickFailedTasks does.
void StopSourceAtOnce(ALCcontext* context, CNoise* voice, const char* function, int line)
{
    const uint32_t source = VoiceSourceName(voice->sourceIndex);
    alSourceStop(source);
    __CheckAL("Stopping source", kVoiceLibraryFile, function, line);
    ForgetGameThreadEnd(context, source);
    Audio_SetNoiseInactive(voice);
}

}  // namespace voicelib

using namespace voicelib;

namespace {

// Decoded sample memory comes from the library's allocator, so that an AL
// buffer marked to free its data gives it back the same way.
void* VoiceStreamAlloc(size_t size)
{
    void* memory = Allocator().alloc(size);
    // Decoders get zeroed memory, or null when the allocation failed.
    if (memory) std::memset(memory, 0, size);
    return memory;
}
void VoiceStreamFree(void* memory) { Allocator().free(memory); }

// The decoders' log goes to the library's.
void VoiceStreamLog(int level, const char* text) { log::_prelog(level, "%s", text); }

// The decoders' file layer is the library's, through the engine's file
// manager.
struct VoiceStreamOpenRequest {
    void* context;
    StreamFileLoaded onLoad;
    StreamFileFailed onError;
};
void VoiceStreamOpened(File* file, void* request)
{
    auto* r = static_cast<VoiceStreamOpenRequest*>(request);
    r->onLoad(file, r->context);
    delete r;
}
void VoiceStreamOpenFailed(void* request)
{
    auto* r = static_cast<VoiceStreamOpenRequest*>(request);
    r->onError(r->context);
    delete r;
}
void VoiceStreamOpen(const char* path, void* context, StreamFileLoaded onLoad, StreamFileFailed onError)
{
    // The file manager carries one pointer, so both callbacks and their context travel in a heap
    // record. Whichever callback runs frees it, after the decoder's function has returned.
    qxal::fopen(path, new VoiceStreamOpenRequest{context, onLoad, onError}, VoiceStreamOpened, VoiceStreamOpenFailed);
}
int VoiceStreamClose(StreamFile file) { return qxal::fclose(static_cast<File*>(file)); }
size_t VoiceStreamRead(void* buffer, size_t size, size_t count, StreamFile file)
{
    return qxal::fread(buffer, size, count, static_cast<File*>(file));
}
int VoiceStreamSeek(StreamFile file, int64_t offset, int whence)
{
    return qxal::fseek(static_cast<File*>(file), offset, whence);
}
int64_t VoiceStreamTell(StreamFile file) { return qxal::ftell(static_cast<File*>(file)); }

// A decoding task's queue feeds its voice's source (game thread, while the
// task is made).
void VoiceStreamAttachQueue(int sourceIndex, BufferQueue* queue)
{
    // One link per queue, reused when the queue is attached again. State() owns the link while the
    // source holds a bare pointer to it, so links are cleared only after the sources are deleted.
    std::unique_ptr<StreamQueueLink>& link = State().links[queue];
    if (!link) link = std::make_unique<StreamQueueLink>(*queue);
    qxalSourcePtr(VoiceSourceName(sourceIndex), QXAL_BUFFER_QUEUE, link.get());
}

// Checks the index against the current sources and leaves the name untouched when it is out of
// range. VoiceLibrary_SetVoiceCount replaces the names, so an index must be looked up again
// instead of keeping its name.
bool VoiceStreamSourceName(int sourceIndex, uint32_t* name)
{
    const auto& sources = State().sources;
    if (sourceIndex < 0 || static_cast<size_t>(sourceIndex) >= sources.size()) return false;
    *name = sources[static_cast<size_t>(sourceIndex)];
    return true;
}

// The mixer's thread, under the context lock.
void VoiceLibraryFinishedSources(const uint32_t* ids, size_t count)
{
    std::vector<uint32_t>& pending = State().pendingFinished;
    // Stops at the reserved capacity because a push beyond it would allocate on the mixer's
    // thread. The voice of an id that did not fit is still found by VoiceLibrary_TickEnded,
    // through its source's stopped state.
    for (size_t i = 0; i < count && pending.size() < pending.capacity(); ++i) pending.push_back(ids[i]);
}

// The mixer's thread: the debug copy of the mix, while asked for.
void VoiceLibraryObserveMix(const float* mix, int channels, int frames)
{
    if (Engine::GetDebugMode()) Engine::StoreDebugSignal(mix, channels, frames);
}

// Installed or removed between two blocks, so that no block still uses an
// engine that is gone.
void SetMixObserverBetweenBlocks(FinalMixObserver observer)
{
    BusMixer* mixer = GetBusMixer();
    if (mixer) mixer->Lock();
    SetFinalMixObserver(observer);
    if (mixer) mixer->Unlock();
}

}  // namespace

// Refuses a missing context or a negative count before touching anything, so a library that is
// already open stays open then; otherwise it is closed first and opened anew. The host table is
// installed before the engine is made, because the decoders work through it.
bool VoiceLibrary_Open(int sourceCount)
{
    ALCcontext* context = CurrentContext();
    if (!context || sourceCount < 0) return false;
    if (State().open) VoiceLibrary_Close();

    StreamHost host{};
    host.log = VoiceStreamLog;
    host.alloc = VoiceStreamAlloc;
    host.free = VoiceStreamFree;
    host.open = VoiceStreamOpen;
    host.close = VoiceStreamClose;
    host.read = VoiceStreamRead;
    host.seek = VoiceStreamSeek;
    host.tell = VoiceStreamTell;
    host.genBuffers = alGenBuffers;
    host.deleteBuffers = alDeleteBuffers;
    host.bufferDebugName = qxalBufferDebugName;
    host.attachQueue = VoiceStreamAttachQueue;
    host.sourceName = VoiceStreamSourceName;
    // The decoders' locks, waits and threads are the library's hooks, read
    // when each is made.
    host.mutexCreate = [] { return MutexHooks().create(); };
    host.mutexDestroy = [](void* mutex) { MutexHooks().destroy(mutex); };
    host.mutexLock = [](void* mutex) { MutexHooks().lock(mutex); };
    host.mutexUnlock = [](void* mutex) { MutexHooks().unlock(mutex); };
    host.mutexWait = [](void* mutex, int64_t nanoseconds) { MutexHooks().wait(mutex, nanoseconds); };
    host.mutexWake = [](void* mutex) { MutexHooks().wake(mutex); };
    host.threadCreate = [](void** out, void (*fn)(void*), void* arg) { return ThreadHooks().create(out, fn, arg); };
    host.threadJoin = [](void* handle) { return ThreadHooks().join(handle); };
    StreamHost_Install(&host);

    // The queues' AL buffers belong to this context.
    if (Engine::HasInst()) Engine::FreeInst();
    Engine::GetInst();
    State().sources.assign(static_cast<size_t>(sourceCount), 0);
    alGenSources(sourceCount, State().sources.data());
    __CheckAL("Generating sources", kVoiceLibraryFile, "VoiceLibrary_Open", __LINE__);
    State().endOfPlayback = std::make_unique<EndOfPlaybackManager>();
    {
        // The list is emptied and given its room before the handler is installed, all under one
        // lock, so the first report already finds space.
        lock_guard guard(context->lock);
        State().pendingFinished.clear();
        ReserveFinishedReports();
        SetFinishedSourcesHandler(VoiceLibraryFinishedSources);
    }
    SetMixObserverBetweenBlocks(VoiceLibraryObserveMix);
    State().open = true;
    return true;
}

void VoiceLibrary_Close()
{
    if (!State().open) return;
    // The voices are stopped while the engine and the sources still exist.
    for (CNoise* voice : State().voices)
        if (voice->active) Audio_StopSoundNoise(voice, true);
    // Has to come before the engine is freed, because the observer calls into it from the mixer's
    // thread.
    SetMixObserverBetweenBlocks(nullptr);
    // The workers stop and every task lets go of its queue before the
    // queues and their AL buffers go.
    Engine::FreeInst();
    if (ALCcontext* context = CurrentContext()) {
        lock_guard guard(context->lock);
        SetFinishedSourcesHandler(nullptr);
        State().pendingFinished.clear();
    }
    // The sources go before the links they point at.
    alDeleteSources(static_cast<int>(State().sources.size()), State().sources.data());
    for (CNoise* voice : State().voices) {
        // An emitter can outlive the voice, and its slot would otherwise keep a pointer to deleted
        // memory.
        if (voice->emitter) CEmitter::RemoveNoiseFromEmitter(voice->emitter, voice);
        delete voice;
    }
    State().voices.clear();
    State().links.clear();
    State().endOfPlayback.reset();
    State().sources.clear();
    StreamHost_Install(nullptr);
    State().open = false;
}

bool VoiceLibrary_IsOpen() { return State().open; }

// The order matters: ended voices are marked first, so the groups' tick sees them as ended in the
// same frame. The time is set before the ramps advance, and the gains go out last, so that a
// ramp's new value reaches the source without waiting a frame.
void VoiceLibrary_Tick()
{
    if (!State().open || Engine::IsSuspended() || !CurrentContext()) return;
    VoiceLibrary_TickEnded();
    Engine::TickSyncGroups();
    SetTickTime(NowNanoseconds());
    VoiceLibrary_TickFailedTasks();
    TimeRampedParamLinear::TickAll();
    VoiceLibrary_TickGains();
}

// Ends are found in two ways: from the mixer's reports, then by asking each active voice's source
// for its state. The lock covers only the handover, so the mixer is not held up while the reports
// are processed.
void VoiceLibrary_TickEnded()
{
    ALCcontext* context = CurrentContext();
    if (!State().open || !context) return;
    {
        lock_guard guard(context->lock);
        DrainFinishedReports();
    }
    State().endOfPlayback->ProcessQueue();
    for (CNoise* voice : State().voices)
        if (voice->active && SourceState(voice) == AL_STOPPED) Audio_SetNoiseInactive(voice);
}

void VoiceLibrary_TickFailedTasks()
{
    ALCcontext* context = CurrentContext();
    DecodingThreadPool* pool = Engine::GetDecodingThreadPool();
    if (!State().open || !context || !pool) return;
    TaskList completed = pool->GetCompletedTasks();
    for (const auto& task : completed) {
        if (task->GetState() != DecodingTask::Failed) continue;
        log::_prelog(2, "Error: %s", task->GetError().c_str());
        // A task's id is its voice's handle. When that playback is already gone there is no voice
        // to stop, and only the error is logged.
        CNoise* voice = Audio_GetNoiseFromHandle(task->GetId());
        if (!voice) continue;
        lock_guard guard(context->lock);
        // Ends that the mixer has already reported are handed over before this stoppage is
        // registered, so the manager receives them in the order they happened.
        DrainFinishedReports();
        State().endOfPlayback->RegisterStoppage(voice->sourceIndex);
        StopSourceAtOnce(context, voice, "VoiceLibrary_Tick", __LINE__);
    }
}

void VoiceLibrary_TickGains()
{
    if (!State().open) return;
    // Ramped gains of sounds, emitters, groups and voices reach the sources
    // once a frame.
    for (CNoise* voice : State().voices) {
        // A stopping voice is left out, so this pass no longer changes its gain.
        if (!voice->active || voice->stopping) continue;
        alSourcef(VoiceSourceName(voice->sourceIndex), AL_GAIN, AudioPropsCalc::CalcGain(*voice));
        alGetError();
    }
}

// Replaces all voices and sources, not just the difference, so every playback ends and old voice
// pointers become invalid. The voice list is empty afterwards. A closed library or a negative
// count changes nothing.
bool VoiceLibrary_SetVoiceCount(int count)
{
    if (!State().open || count < 0) return false;
    // The groups' tracks point at the voices about to go: the groups stop
    // first, as a game would see them end.
    for (const auto& group : Engine::GetSyncGroups())
        if (group && group->GetState() != SyncGroup::Stopped) group->ForceStop();
    for (CNoise* voice : State().voices)
        if (voice->active || voice->stopping) Audio_StopSoundNoise(voice, true);
    Engine::SetVoiceCount(static_cast<uint64_t>(count));
    alDeleteSources(static_cast<int>(State().sources.size()), State().sources.data());
    for (CNoise* voice : State().voices) {
        if (voice->emitter) CEmitter::RemoveNoiseFromEmitter(voice->emitter, voice);
        delete voice;
    }
    State().voices.clear();
    State().links.clear();
    // AL may give the new sources the same names as the old ones, so ends still noted for the old
    // sources must not survive.
    State().endOfPlayback->Reset();
    if (ALCcontext* context = CurrentContext()) {
        lock_guard guard(context->lock);
        State().pendingFinished.clear();
    }
    State().sources.assign(static_cast<size_t>(count), 0);
    alGenSources(count, State().sources.data());
    __CheckAL("Generating sources", kVoiceLibraryFile, "VoiceLibrary_SetVoiceCount", __LINE__);
    if (ALCcontext* context = CurrentContext()) {
        lock_guard guard(context->lock);
        // The room depends on the number of sources: going from 32 to 128 raises the need from 33
        // places to 129.
        ReserveFinishedReports();
    }
    return true;
}

// Advances only the decoding tasks; ends, ramps and gains wait for VoiceLibrary_Tick.
void VoiceLibrary_SubTick()
{
    if (!State().open || Engine::IsSuspended()) return;
    if (DecodingThreadPool* pool = Engine::GetDecodingThreadPool()) pool->TickAll();
}

// Gives 0 for an index out of range, such as the -1 of a voice without a source.
uint32_t VoiceSourceName(int32_t sourceIndex)
{
    uint32_t name = 0;
    return VoiceStreamSourceName(sourceIndex, &name) ? name : 0;
}

const std::vector<CNoise*>& VoiceList() { return State().voices; }
EndOfPlaybackManager* VoiceEndOfPlayback() { return State().endOfPlayback.get(); }

// Emitters and voices copy the mask when they are constructed, and emitters again on Reset, so a
// change does not reach the existing ones by itself.
void SetGlobalListenerMask(uint32_t mask) { State().globalListenerMask = mask; }
uint32_t GlobalListenerMask() { return State().globalListenerMask; }

void Audio_SetFallOffModel(int32_t index) { State().falloffModel = index; }

// Maps the stored index to AL's distance model values, which start at 0xD001: 3 gives 0xD003, and
// 0 means no model. Audio_SetFallOffModel stores its index unchecked, so a bad one is logged here,
// at each positioned play that reads it.
int32_t Audio_GetFallOffModel()
{
    const int32_t index = State().falloffModel;
    if (index == 0) return 0;
    if (index >= 1 && index <= 8) return 0xD000 + index;
    log::_prelog(2, "Audio falloff is an unknown model\n");
    return -1;
}

// Hands out one record per call, oldest first, and returns 0. It returns 3 for a null record and 8
// when nothing is waiting or the library is closed; the caller's record is untouched then. Calling
// until 8 comes back empties the queue.
int VoiceLibrary_PopEndOfPlayback(EndOfPlaybackData* record)
{
    if (!record) return 3;
    EndOfPlaybackManager* manager = State().endOfPlayback.get();
    if (!manager || manager->GetEventQueue().empty()) return 8;
    *record = manager->GetEventQueue().front();
    manager->GetEventQueue().pop_front();
    return 0;
}

}  // namespace qxal
