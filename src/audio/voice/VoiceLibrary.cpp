#include "audio/voice/VoiceLibrary.h"

#include <algorithm>
#include <cfloat>
#include <map>
#include <memory>

#include "audio/lib/BusMixer.h"
#include "audio/lib/FileManager.h"
#include "audio/lib/Records.h"
#include "audio/stream/StreamHost.h"
#include "audio/voice/Engine.h"
#include "audio/voice/StreamQueueLink.h"

namespace qxal {
namespace {

constexpr const char* kVoiceLibraryFile = "QXAL/src/Audio_Voices";

struct VoiceLibraryState {
    bool open = false;
    std::vector<uint32_t> sources;
    std::vector<CNoise*> voices;
    std::unique_ptr<EndOfPlaybackManager> endOfPlayback;
    // Sources the mixer's thread found ended, kept until the game thread
    // hands them to the end-of-playback records. Guarded by the context
    // lock, which the mixer holds when it reports; room for every report is
    // made before each play, so the mixer's thread never allocates.
    std::vector<uint32_t> pendingFinished;
    std::vector<uint32_t> finishedScratch;
    std::map<BufferQueue*, std::unique_ptr<StreamQueueLink>> links;
    uint32_t globalListenerMask = 1;
    int32_t falloffModel = 0;
};

VoiceLibraryState g_voiceLibrary;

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
    std::unique_ptr<StreamQueueLink>& link = g_voiceLibrary.links[queue];
    if (!link) link = std::make_unique<StreamQueueLink>(*queue);
    qxalSourcePtr(VoiceSourceName(sourceIndex), QXAL_BUFFER_QUEUE, link.get());
}

bool VoiceStreamSourceName(int sourceIndex, uint32_t* name)
{
    const auto& sources = g_voiceLibrary.sources;
    if (sourceIndex < 0 || static_cast<size_t>(sourceIndex) >= sources.size()) return false;
    *name = sources[static_cast<size_t>(sourceIndex)];
    return true;
}

// The mixer's thread, under the context lock.
void VoiceLibraryFinishedSources(const uint32_t* ids, size_t count)
{
    std::vector<uint32_t>& pending = g_voiceLibrary.pendingFinished;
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

// The rest run on the game thread with the context lock held, so that the
// mixer cannot report in between.

// Each source ends at most once per play: room for one report per source
// and for this play.
void ReserveFinishedReports()
{
    std::vector<uint32_t>& pending = g_voiceLibrary.pendingFinished;
    const size_t need = pending.size() + g_voiceLibrary.sources.size() + 1;
    if (pending.capacity() < need) pending.reserve(need * 2);
}

void DrainFinishedReports()
{
    std::vector<uint32_t>& pending = g_voiceLibrary.pendingFinished;
    if (pending.empty() || !g_voiceLibrary.endOfPlayback) return;
    g_voiceLibrary.finishedScratch.assign(pending.begin(), pending.end());
    pending.clear();
    g_voiceLibrary.endOfPlayback->QueueFinishedSources(g_voiceLibrary.finishedScratch);
}

// A source the game thread ended itself: its end is registered as a
// stoppage already, so its report must not reach the records, where it
// would end the next playback on the same source.
void ForgetGameThreadEnd(ALCcontext* context, uint32_t source)
{
    std::vector<uint32_t>& finished = context->finished;
    finished.erase(std::remove(finished.begin(), finished.end(), source), finished.end());
}

int32_t SourceState(const CNoise* voice)
{
    int32_t state = AL_INITIAL;
    alGetSourcei(VoiceSourceName(voice->sourceIndex), AL_SOURCE_STATE, &state);
    alGetError();
    return state;
}

int32_t SourceInt(const CNoise* voice, int32_t parameter)
{
    int32_t value = 0;
    alGetSourcei(VoiceSourceName(voice->sourceIndex), parameter, &value);
    alGetError();
    return value;
}

bool IsSounding(int32_t state)
{
    return state == AL_PLAYING || state == AL_PAUSED || state == QXAL_WAITING || state == QXAL_FADING;
}

bool IsQueueVoice(const CNoise* voice) { return voice->sound && voice->sound->audioQueue; }

void StopSourceAtOnce(ALCcontext* context, CNoise* voice, const char* function, int line)
{
    const uint32_t source = VoiceSourceName(voice->sourceIndex);
    alSourceStop(source);
    __CheckAL("Stopping source", kVoiceLibraryFile, function, line);
    ForgetGameThreadEnd(context, source);
    Audio_SetNoiseInactive(voice);
}

}  // namespace

bool VoiceLibrary_Open(int sourceCount)
{
    ALCcontext* context = CurrentContext();
    if (!context || sourceCount < 0) return false;
    if (g_voiceLibrary.open) VoiceLibrary_Close();

    StreamHost host{};
    host.log = VoiceStreamLog;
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
    StreamHost_Install(&host);

    // The queues' AL buffers belong to this context.
    if (Engine::HasInst()) Engine::FreeInst();
    Engine::GetInst();
    g_voiceLibrary.sources.assign(static_cast<size_t>(sourceCount), 0);
    alGenSources(sourceCount, g_voiceLibrary.sources.data());
    __CheckAL("Generating sources", kVoiceLibraryFile, "VoiceLibrary_Open", __LINE__);
    g_voiceLibrary.endOfPlayback = std::make_unique<EndOfPlaybackManager>();
    {
        lock_guard guard(context->lock);
        g_voiceLibrary.pendingFinished.clear();
        ReserveFinishedReports();
        SetFinishedSourcesHandler(VoiceLibraryFinishedSources);
    }
    SetMixObserverBetweenBlocks(VoiceLibraryObserveMix);
    g_voiceLibrary.open = true;
    return true;
}

void VoiceLibrary_Close()
{
    if (!g_voiceLibrary.open) return;
    for (CNoise* voice : g_voiceLibrary.voices)
        if (voice->active) Audio_StopSoundNoise(voice, true);
    SetMixObserverBetweenBlocks(nullptr);
    // The workers stop and every task lets go of its queue before the
    // queues and their AL buffers go.
    Engine::FreeInst();
    if (ALCcontext* context = CurrentContext()) {
        lock_guard guard(context->lock);
        SetFinishedSourcesHandler(nullptr);
        g_voiceLibrary.pendingFinished.clear();
    }
    alDeleteSources(static_cast<int>(g_voiceLibrary.sources.size()), g_voiceLibrary.sources.data());
    for (CNoise* voice : g_voiceLibrary.voices) {
        if (voice->emitter) CEmitter::RemoveNoiseFromEmitter(voice->emitter, voice);
        delete voice;
    }
    g_voiceLibrary.voices.clear();
    g_voiceLibrary.links.clear();
    g_voiceLibrary.endOfPlayback.reset();
    g_voiceLibrary.sources.clear();
    StreamHost_Install(nullptr);
    g_voiceLibrary.open = false;
}

bool VoiceLibrary_IsOpen() { return g_voiceLibrary.open; }

void VoiceLibrary_Tick()
{
    if (!g_voiceLibrary.open || Engine::IsSuspended()) return;
    ALCcontext* context = CurrentContext();
    if (!context) return;
    SetTickTime(NowNanoseconds());
    TimeRampedParamLinear::TickAll();
    {
        lock_guard guard(context->lock);
        DrainFinishedReports();
    }
    g_voiceLibrary.endOfPlayback->ProcessQueue();
    for (CNoise* voice : g_voiceLibrary.voices) {
        if (!voice->active) continue;
        if (SourceState(voice) == AL_STOPPED) {
            Audio_SetNoiseInactive(voice);
            continue;
        }
        // Ramped gains reach the sources once a frame.
        alSourcef(VoiceSourceName(voice->sourceIndex), AL_GAIN, AudioPropsCalc::CalcGain(*voice));
        alGetError();
    }
    Engine::TickSyncGroups();
    DecodingThreadPool* pool = Engine::GetDecodingThreadPool();
    if (!pool) return;
    TaskList completed = pool->GetCompletedTasks();
    for (const auto& task : completed) {
        if (task->GetState() != DecodingTask::Failed) continue;
        log::_prelog(2, "Error: %s", task->GetError().c_str());
        CNoise* voice = Audio_GetNoiseFromHandle(task->GetId());
        if (!voice) continue;
        lock_guard guard(context->lock);
        DrainFinishedReports();
        g_voiceLibrary.endOfPlayback->RegisterStoppage(voice->sourceIndex);
        StopSourceAtOnce(context, voice, "VoiceLibrary_Tick", __LINE__);
    }
}

void VoiceLibrary_SubTick()
{
    if (!g_voiceLibrary.open || Engine::IsSuspended()) return;
    if (DecodingThreadPool* pool = Engine::GetDecodingThreadPool()) pool->TickAll();
}

uint32_t VoiceSourceName(int32_t sourceIndex)
{
    uint32_t name = 0;
    return VoiceStreamSourceName(sourceIndex, &name) ? name : 0;
}

const std::vector<CNoise*>& VoiceList() { return g_voiceLibrary.voices; }
EndOfPlaybackManager* VoiceEndOfPlayback() { return g_voiceLibrary.endOfPlayback.get(); }

void QXAL_ListenerSetGlobalMask(uint32_t mask) { g_voiceLibrary.globalListenerMask = mask; }
uint32_t GlobalListenerMask() { return g_voiceLibrary.globalListenerMask; }

void Audio_SetFallOffModel(int32_t index) { g_voiceLibrary.falloffModel = index; }

int32_t Audio_GetFallOffModel()
{
    const int32_t index = g_voiceLibrary.falloffModel;
    if (index == 0) return 0;
    if (index >= 1 && index <= 8) return 0xD000 + index;
    log::_prelog(2, "Audio falloff is an unknown model\n");
    return -1;
}

CNoise* Audio_GetSoundSourceToPlay(const cAudio_Sound* sound, int32_t soundIndex, float priority)
{
    if (!g_voiceLibrary.open) return nullptr;
    std::vector<CNoise*>& voices = g_voiceLibrary.voices;
    if (sound && sound->audioQueue) {
        for (CNoise* voice : voices) {
            if (voice->soundIndex != soundIndex || !IsQueueVoice(voice) || voice->stopping) continue;
            const int32_t state = SourceState(voice);
            if (state == AL_PLAYING || state == AL_PAUSED || state == QXAL_WAITING) {
                log::_prelog(2, "Error: Can only play one instance of each audio queue\n");
                return nullptr;
            }
            return voice;
        }
    }
    for (CNoise* voice : voices) {
        if (voice->active || voice->stopping) continue;
        if (IsQueueVoice(voice) && SourceInt(voice, AL_BUFFERS_QUEUED) > 0) continue;
        return voice;
    }
    if (voices.size() < Engine::GetVoiceCount() && voices.size() < g_voiceLibrary.sources.size()) {
        auto* voice = new CNoise();
        voice->sourceIndex = static_cast<int32_t>(voices.size());
        voices.push_back(voice);
        return voice;
    }
    const bool streamedSound = sound && sound->Streamed();
    CNoise* lowest = nullptr;
    for (CNoise* voice : voices) {
        if (!streamedSound && voice->streamed) continue;
        if (voice->priority < priority && (!lowest || voice->priority < lowest->priority)) lowest = voice;
    }
    if (!lowest) return nullptr;
    Audio_StopSoundNoise(lowest, true);
    // Also when its source had already ended and only the tick was yet to
    // free it: the voice leaves its emitter before it is handed out.
    Audio_SetNoiseInactive(lowest);
    return lowest;
}

bool Audio_StartSoundNoise(cAudio_Sound* sound, CNoise* voice)
{
    if (!sound || !voice) return false;
    const uint32_t source = VoiceSourceName(voice->sourceIndex);
    if (sound->audioQueue) {
        if (SourceInt(voice, AL_BUFFERS_PROCESSED) >= SourceInt(voice, AL_BUFFERS_QUEUED)) {
            log::_prelog(2, "Error: Audio queue has no queued buffers\n");
            return false;
        }
    } else if (sound->Streamed()) {
        BufferQueuePool* pool = Engine::GetBufferQueuePool();
        if (!pool) return false;
        DecodingTaskRequest request;
        request.soundName = sound->name;
        request.fileStream = sound->fileStream;
        request.compressed = sound->compressed;
        request.data = sound->data;
        request.length = sound->length;
        request.fileName = sound->fileName;
        request.soundStartPosition = sound->startPosition;
        request.voiceHandle = voice->voiceHandle;
        request.sourceIndex = voice->sourceIndex;
        request.loop = voice->loop;
        request.loopStart = voice->loopStart;
        request.loopEnd = voice->loopEnd;
        request.offset = voice->offset;
        Engine::DelegateDecodingTask(std::make_unique<DecodingTask>(request, *pool));
    } else if (sound->bufferName < 1) {
        // The buffer was attached while the source was configured.
        if (voice->emitter) CEmitter::RemoveNoiseFromEmitter(voice->emitter, voice);
        voice->emitter = nullptr;
        return false;
    }
    alSourcePlay(source);
    __CheckAL("Playing source", kVoiceLibraryFile, "Audio_StartSoundNoise", __LINE__);
    voice->streamed = sound->Streamed() ? 1 : 0;
    voice->active = 1;
    return true;
}

int32_t Audio_SoundPlay(const AudioPlaybackProperties& props)
{
    ALCcontext* context = CurrentContext();
    if (!g_voiceLibrary.open || !context || !props.sound) return -1;
    CNoise* voice = Audio_GetSoundSourceToPlay(props.sound, props.soundIndex, props.priority);
    if (!voice) return -1;
    voice->LoadProps(props);
    // The start and its registration are one step for the mixer: a source
    // that ends in its first block still finds its playback registered.
    lock_guard guard(context->lock);
    ReserveFinishedReports();
    if (!Audio_StartSoundNoise(props.sound, voice)) return -1;
    if (!props.sound->audioQueue) {
        DrainFinishedReports();
        g_voiceLibrary.endOfPlayback->RegisterPlayback(voice->sourceIndex, voice->voiceHandle, props.soundIndex);
    }
    return voice->voiceHandle;
}

void Audio_StopSoundNoise(CNoise* voice, bool atOnce)
{
    ALCcontext* context = CurrentContext();
    if (!g_voiceLibrary.open || !context || !voice || voice->sourceIndex < 0) return;
    lock_guard guard(context->lock);
    const bool queue = IsQueueVoice(voice);
    if (!IsSounding(SourceState(voice)) && !queue) return;
    if (voice->stopping && !atOnce) return;
    DrainFinishedReports();
    if (!queue) g_voiceLibrary.endOfPlayback->RegisterStoppage(voice->sourceIndex);
    if (voice->streamed) Engine::PushDecodingTaskMessage(voice->voiceHandle, {DecodingTask::Stop, 1.0});
    if (atOnce) {
        StopSourceAtOnce(context, voice, "Audio_StopSoundNoise", __LINE__);
        return;
    }
    const uint32_t source = VoiceSourceName(voice->sourceIndex);
    uint8_t stopped = 0;
    qxalSourceFade(source, &stopped);
    __CheckAL("Fading source", kVoiceLibraryFile, "Audio_StopSoundNoise", __LINE__);
    if (stopped) {
        ForgetGameThreadEnd(context, source);
        Audio_SetNoiseInactive(voice);
        return;
    }
    voice->stopping = 1;
    voice->priority = -FLT_MAX;
}

void Audio_SetNoiseInactive(CNoise* voice)
{
    if (!voice) return;
    voice->active = 0;
    voice->stopping = 0;
    if (voice->emitter) CEmitter::RemoveNoiseFromEmitter(voice->emitter, voice);
    voice->emitter = nullptr;
}

CNoise* Audio_GetNoiseFromHandle(int32_t voiceHandle)
{
    for (CNoise* voice : g_voiceLibrary.voices)
        if (voice->IsLive() && voice->voiceHandle == voiceHandle) return voice;
    return nullptr;
}

bool Audio_NoiseIsPlaying(const CNoise* voice)
{
    if (!voice || !voice->IsLive()) return false;
    const int32_t state = SourceState(voice);
    return state == AL_PLAYING || state == AL_PAUSED || state == QXAL_WAITING;
}

bool Audio_NoiseIsPaused(const CNoise* voice)
{
    if (!voice || !voice->IsLive()) return false;
    const int32_t state = SourceState(voice);
    return state == AL_PAUSED || (state == QXAL_WAITING && SourceInt(voice, QXAL_PENDING_STATE) == AL_PAUSED);
}

void Audio_PauseSoundNoise(CNoise* voice)
{
    if (!voice || !voice->IsLive()) return;
    alSourcePause(VoiceSourceName(voice->sourceIndex));
    __CheckAL("Pausing source", kVoiceLibraryFile, "Audio_PauseSoundNoise", __LINE__);
}

void Audio_ResumeSoundNoise(CNoise* voice)
{
    if (!Audio_NoiseIsPaused(voice)) return;
    alSourcePlay(VoiceSourceName(voice->sourceIndex));
    __CheckAL("Resuming source", kVoiceLibraryFile, "Audio_ResumeSoundNoise", __LINE__);
}

void Audio_SetNoiseGain(CNoise* voice, float gain, int milliseconds)
{
    if (!voice || !voice->IsLive()) return;
    voice->gain.Set(gain < 0.0f ? 0.0f : gain, milliseconds);
    if (milliseconds != 0) return;
    alSourcef(VoiceSourceName(voice->sourceIndex), AL_GAIN, AudioPropsCalc::CalcGain(*voice));
    __CheckAL("Setting source gain", kVoiceLibraryFile, "Audio_SetNoiseGain", __LINE__);
}

void Audio_SetNoisePitch(CNoise* voice, float pitch)
{
    if (!voice || !voice->IsLive()) return;
    voice->pitch = pitch < FLT_MIN ? FLT_MIN : pitch;
    alSourcef(VoiceSourceName(voice->sourceIndex), AL_PITCH, AudioPropsCalc::CalcPitch(*voice));
    __CheckAL("Setting source pitch", kVoiceLibraryFile, "Audio_SetNoisePitch", __LINE__);
}

void Audio_SetNoisePosition(CNoise* voice, float seconds)
{
    if (!voice || !voice->IsLive()) return;
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    voice->offset = seconds;
    const uint32_t source = VoiceSourceName(voice->sourceIndex);
    if (voice->streamed) {
        qxalSourceInvalidateBuffers(source);
        __CheckAL("Invalidating buffers", kVoiceLibraryFile, "Audio_SetNoisePosition", __LINE__);
        Engine::PushDecodingTaskMessage(voice->voiceHandle, {DecodingTask::Seek, static_cast<double>(seconds)});
        return;
    }
    alSourcef(source, AL_SEC_OFFSET, seconds);
    __CheckAL("Setting source offset", kVoiceLibraryFile, "Audio_SetNoisePosition", __LINE__);
}

int QXAL_PopEndOfPlaybackEvent(EndOfPlaybackData* record)
{
    if (!record) return 3;
    EndOfPlaybackManager* manager = g_voiceLibrary.endOfPlayback.get();
    if (!manager || manager->GetEventQueue().empty()) return 8;
    *record = manager->GetEventQueue().front();
    manager->GetEventQueue().pop_front();
    return 0;
}

}  // namespace qxal
