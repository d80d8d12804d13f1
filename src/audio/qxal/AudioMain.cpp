/*
 * Starts, ticks and shuts down the library, and holds the shared state that other code reaches
 * through Qxal() and AudioGroups(). QXAL_Init builds the mixer, context, device, listener and
 * voices; QXAL_Quit waits for the group loaders, stops the voices and takes everything down in an
 * order where nothing is freed while still in use. In between, QXAL_Tick finishes group loads and
 * unloads, updates the listener, steps the gain ramps, moves emitter voices and takes played
 * buffers off the queues. The remaining calls report on the device, the sources and finished
 * voices.
 */
#include "audio/qxal/AudioMain.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "audio/lib/AudioMixer.h"
#include "audio/lib/Hooks.h"
#include "audio/lib/Records.h"
#include "audio/qxal/AudioGroups.h"
#include "audio/qxal/AudioListener.h"
#include "audio/qxal/AudioSounds.h"
#include "audio/qxal/AudioVoices.h"
#include "audio/qxal/QxalModules.h"
#include "audio/voice/Engine.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoicePlayback.h"

namespace qxal {

namespace {

constexpr const char* kMainFile = "QXAL/src/Audio_Main";
constexpr int kStartVoices = 128;

// The tables own their sounds through raw pointers, so clearing a table alone would leak them.
void DeleteSoundTable(std::vector<cAudio_Sound*>& table)
{
    for (cAudio_Sound* sound : table) Audio_DeleteSound(sound);
    table.clear();
}

// Sources can be waiting or fading besides OpenAL's four states, so those two get codes of their
// own. A state not listed reads as initial.
int32_t DebugStateCode(int32_t state)
{
    switch (state) {
    case AL_INITIAL: return QXAL_SOURCE_DEBUG_INITIAL;
    case QXAL_WAITING: return QXAL_SOURCE_DEBUG_PENDING;
    case AL_PLAYING: return QXAL_SOURCE_DEBUG_PLAYING;
    case AL_PAUSED: return QXAL_SOURCE_DEBUG_PAUSED;
    case QXAL_FADING: return QXAL_SOURCE_DEBUG_FADING;
    case AL_STOPPED: return QXAL_SOURCE_DEBUG_STOPPED;
    default: return QXAL_SOURCE_DEBUG_INITIAL;
    }
}

}  // namespace

QxalState& Qxal()
{
    // Built at the first call, so static objects elsewhere can use it whatever order they are
    // initialised in.
    static QxalState state;
    return state;
}

CAudioGroupMan& AudioGroups()
{
    static CAudioGroupMan groups;
    return groups;
}

// An id holds both table and slot: divided by QXAL_BUFFER_SOUND_BASE, the quotient picks the table
// and the remainder the slot. With a base of B, id 3 is slot 3 of sounds and 2 * B + 3 is slot 3
// of queues. The result is null for a negative id, a slot past the end or an empty slot, so
// callers have to test it.
cAudio_Sound* Audio_GetSound(int32_t id)
{
    if (id < 0) return nullptr;
    const int32_t index = id % QXAL_BUFFER_SOUND_BASE;
    const std::vector<cAudio_Sound*>* table = &Qxal().sounds;
    switch (id / QXAL_BUFFER_SOUND_BASE) {
    case 1: table = &Qxal().bufferSounds; break;
    case 2: table = &Qxal().queues; break;
    case 3: table = &Qxal().streams; break;
    default: break;
    }
    if (static_cast<size_t>(index) >= table->size()) return nullptr;
    return (*table)[static_cast<size_t>(index)];
}

void Audio_DeleteSources() { VoiceLibrary_Close(); }

// Formats the text, records it as the last error and returns the code unchanged, so that a caller
// can fail in a single return statement. Text beyond 1023 characters is cut off.
qxal_result_t QxalFail(qxal_result_t code, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SetLastErrorMessage(text);
    return code;
}

}  // namespace qxal

using namespace qxal;

extern "C" {

qxal_result_t QXAL_Init()
{
    QxalState& q = Qxal();
    // The mixer and the context exist before the device, whose thread may
    // mix at once.
    if (!q.mixer) q.mixer = new AudioMixer();
    SetBusMixer(q.mixer);
    // The context starts without a device; the two are joined below, once the mixer's buffers have
    // been sized.
    ALCcontext* context = alcCreateContext(nullptr, nullptr);
    alcMakeContextCurrent(context);
    ALCdevice* device = alcOpenDevice(nullptr);
    // Having no device is not a failure: the rest is still set up and QXAL_OK returned, and
    // QXAL_DeviceGetSampleRate then reports the lack.
    if (device) {
        // Sized here for the device's blocks, the mixer's buffers are not
        // taken by the device's real-time thread at its first block.
        q.mixer->Lock();
        q.mixer->ResizeAndClearBuffers(2, device->Channels(), static_cast<int>(device->updateSize));
        q.mixer->Unlock();
    }
    alcSetContextsDevice(context, device);
    if (!q.listener) q.listener = new CListener();
    VoiceLibrary_Open(kStartVoices);
    alDistanceModel(AL_INVERSE_DISTANCE);
    __CheckAL("Setting distance model", kMainFile, "QXAL_Init", __LINE__);
    if (q.listener) {
        *q.listener = CListener();
        // A new CListener looks along negative z; the library starts with it looking along
        // positive z, with up still at 0, 1, 0.
        q.listener->lookAt[2] = 1.0f;
        q.listener->Update();
    } else {
        SetLastErrorMessage("Audio listener has not been initialised\n");
    }
    // LoadGroup is not used for group 0: its sounds are prepared here, on the calling thread.
    // Marking it loaded makes AddSound prepare later ones at once, and also puts id 0 in the load
    // queue.
    if (CAudioGroup* group = AudioGroups().GetGroup(0)) {
        for (cAudio_Sound* sound : group->sounds) Audio_PrepareSound(*sound);
        group->SetLoadState(QXAL_AGRP_LOADED);
    }
    q.initialised = true;
    return QXAL_OK;
}

qxal_result_t QXAL_Quit()
{
    QxalState& q = Qxal();
    // A loader still preparing sounds uses the context that goes below.
    AudioGroups().WaitForLoaders();
    for (CNoise* voice : VoiceList()) Audio_StopSoundNoise(voice, true);
    Audio_CloseCaptureDevices();
    if (ALCcontext* context = CurrentContext()) {
        if (ALCdevice* device = alcGetContextsDevice(context)) {
            // Detached and closed first, so that the device's thread has no context left to mix
            // from while the sources are deleted.
            alcSetContextsDevice(context, nullptr);
            alcCloseDevice(device);
        }
        // The sources live in the context, so they go while it is still current and before it is
        // destroyed.
        Audio_DeleteSources();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    } else {
        Audio_DeleteSources();
    }
    delete q.listener;
    q.listener = nullptr;
    // Has to come before the sound tables are deleted: the groups' destructors free their sounds'
    // buffers and clear their gain pointers.
    AudioGroups().Clear();
    for (CEmitter* emitter : q.emitters) delete emitter;
    q.emitters.clear();
    DeleteSoundTable(q.sounds);
    DeleteSoundTable(q.bufferSounds);
    DeleteSoundTable(q.queues);
    DeleteSoundTable(q.streams);
    q.soundNames.clear();
    q.soundIndexByName.clear();
    // The shared pointer is cleared before the mixer is deleted, so that it is not left pointing
    // at freed memory.
    SetBusMixer(nullptr);
    delete q.mixer;
    q.mixer = nullptr;
    // Zero marks that no tick has happened yet, so the next library takes its own first tick as
    // the start.
    q.firstTickNs = 0;
    // A closed library's last tick is no reference for the next one's
    // first plays: they would start late against the old mix's time.
    SetTickTime(0);
    q.initialised = false;
    return QXAL_OK;
}

// Swaps the output device under a living context, so sources and voices are kept. The old device
// is detached before it is closed. Without a context or an old device there is nothing to swap.
void QXAL_ReInit()
{
    ALCcontext* context = CurrentContext();
    if (!context || !alcGetContextsDevice(context)) return;
    ALCdevice* old = alcGetContextsDevice(context);
    alcSetContextsDevice(context, nullptr);
    alcCloseDevice(old);
    ALCdevice* device = alcOpenDevice(nullptr);
    alcSetContextsDevice(context, device);
    // The new device may run at another rate or channel count, which the mixer has to learn.
    if (Qxal().mixer) Qxal().mixer->DeviceUpdated(QXAL_DeviceGetProps());
}

qxal_result_t QXAL_Tick()
{
    // Suspension skips the whole tick: ramps stand still, and finished loads and unloads are not
    // reported until it ends.
    if (Engine::IsSuspended()) return QXAL_OK;
    // The device is swapped before anything else is updated, so the rest of the tick already works
    // with the new one.
    if (DeviceListener::DeviceWasUpdated()) QXAL_ReInit();
    VoiceLibrary_TickEnded();
    Engine::TickSyncGroups();
    const int64_t now = NowNanoseconds();
    SetTickTime(now);
    if (Qxal().firstTickNs == 0) Qxal().firstTickNs = now;
    AudioGroups().Update();
    if (Qxal().listener) Qxal().listener->Update();
    VoiceLibrary_TickFailedTasks();
    TimeRampedParamLinear::TickAll();
    VoiceLibrary_TickGains();
    Audio_MoveEmitterVoices();
    const std::vector<cAudio_Sound*>& queues = Qxal().queues;
    for (size_t i = 0; i < queues.size(); ++i) {
        if (!queues[i]) continue;
        // Voices carry the full id and not the slot, so the base is added back: slot 3 is looked
        // for as QXAL_QUEUE_BASE + 3.
        const int32_t queueId = QXAL_QUEUE_BASE + static_cast<int32_t>(i);
        for (CNoise* voice : VoiceList()) {
            // A voice that is stopping is passed over, so that a newer voice on the same queue can
            // be found. The first match is served and the search ends.
            if (voice->soundIndex != queueId || voice->stopping) continue;
            Audio_Unqueue_Processed_Buffers(voice, queueId, false);
            break;
        }
    }
    return QXAL_OK;
}

qxal_result_t QXAL_SubTick()
{
    VoiceLibrary_SubTick();
    return QXAL_OK;
}

qxal_result_t QXAL_Suspend()
{
    Engine::Suspend();
    return QXAL_OK;
}

qxal_result_t QXAL_Unsuspend()
{
    Engine::Unsuspend();
    return QXAL_OK;
}

qxal_result_t QXAL_DevicePause()
{
    alcPauseCurrentDevice();
    return QXAL_OK;
}

qxal_result_t QXAL_DeviceResume()
{
    alcResumeCurrentDevice();
    return QXAL_OK;
}

const char* QXAL_GetErrorMsg() { return LastErrorMessage(); }

qxal_result_t QXAL_EngineIsAvailable(uint8_t* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    *out = 1;
    return QXAL_OK;
}

qxal_result_t QXAL_EngineSetNumVoices(int32_t count)
{
    if (count < 0) count = 0;
    // Asking for the current count returns before the voices are touched, so playing sounds are
    // not disturbed. A negative count has become 0 by now.
    if (static_cast<uint64_t>(count) == Engine::GetVoiceCount()) return QXAL_OK;
    log::_prelog(4, "Setting audio channel count to %d\n", count);
    // No queue may keep a voice that is about to be deleted.
    Audio_ReleaseQueueVoices();
    VoiceLibrary_SetVoiceCount(count);
    return QXAL_OK;
}

qxal_result_t QXAL_EngineGetNumSources(int32_t* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    ALCcontext* context = CurrentContext();
    if (!context) return QxalFail(QXAL_NOT_INITIALISED, "Audio context has not been initialised\n");
    // Holds the source list still while it is counted.
    lock_guard guard(context->lock);
    *out = static_cast<int32_t>(context->sources.size());
    return QXAL_OK;
}

// Writes one entry for each source of the context, so out must have room for as many as
// QXAL_EngineGetNumSources reports. The lock is held throughout, which keeps sources and their
// buffers from changing halfway through.
qxal_result_t QXAL_EngineGetDebugInfo(QXAL_SourceDebugInfo* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    ALCcontext* context = CurrentContext();
    if (!context) return QxalFail(QXAL_NOT_INITIALISED, "The audio context has not been initialised\n");
    lock_guard guard(context->lock);
    for (const ALsource* source : context->sources) {
        QXAL_SourceDebugInfo& info = *out++;
        const ALbuffer* buffer = source->currentBuffer;
        info.sourceName = static_cast<int32_t>(source->id);
        info.bufferName = buffer ? static_cast<int32_t>(buffer->id) : -1;
        info.bufferDebugName = buffer && !buffer->debugName.empty() ? buffer->debugName.c_str() : "none";
        // The id of the source this one is synchronised to, or -1 when it has no master.
        info.syncSource = source->master ? static_cast<int32_t>(source->master->id) : -1;
        info.queuedBuffers = source->queuedCount;
        // Gain as a whole number where 65535 is full: 0.5 gives 32767.5, cut to 32767.
        info.gain = static_cast<int32_t>(source->gain * 65535.0f);
        info.positionSamples = source->playPosition;
        // Position 22050 in a 44100 Hz buffer is 0.5 seconds. Without a buffer or a frequency the
        // answer is 0, which avoids a division by zero.
        info.positionSeconds = buffer && buffer->frequency > 0
                                   ? static_cast<float>(source->playPosition) / static_cast<float>(buffer->frequency)
                                   : 0.0f;
        info.state = DebugStateCode(source->state);
    }
    return QXAL_OK;
}

qxal_result_t QXAL_EngineSetDebugMode(bool on)
{
    Engine::SetDebugMode(on);
    return QXAL_OK;
}

qxal_result_t QXAL_EngineAcquireDebugSignal(QXAL_DebugSignal* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    if (!Engine::GetDebugMode()) return QxalFail(QXAL_INVALID_STATE, "Debug mode is not enabled\n");
    // Nothing is copied: samples points into the engine's own buffer. Each acquire needs a
    // matching QXAL_EngineReleaseDebugSignal, made before debug mode is turned off, as that call
    // is refused afterwards.
    const SignalBuffer& signal = Engine::AcquireDebugSignal();
    out->samples = signal.GetData();
    out->frames = signal.GetNumFrames();
    out->channels = signal.GetNumChannels();
    return QXAL_OK;
}

qxal_result_t QXAL_EngineReleaseDebugSignal()
{
    if (!Engine::GetDebugMode()) return QxalFail(QXAL_INVALID_STATE, "Debug mode is not enabled\n");
    Engine::ReleaseDebugSignal();
    return QXAL_OK;
}

qxal_result_t QXAL_DeviceGetSampleRate(int32_t* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    ALCcontext* context = CurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    if (!device) return QxalFail(QXAL_NOT_INITIALISED, "Audio output device has not been initialised\n");
    *out = static_cast<int32_t>(device->frequency);
    return QXAL_OK;
}

QXAL_DeviceProps QXAL_DeviceGetProps()
{
    ALCcontext* context = CurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    // There is no result code here, so a missing device shows as zeros.
    if (!device) return {0, 0};
    return {static_cast<int32_t>(device->frequency), device->Channels()};
}

qxal_result_t QXAL_PopEndOfPlaybackEvent(QXAL_EndOfPlaybackEvent* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    EndOfPlaybackData record(0, 0);
    // Takes one event per call, so callers repeat until QXAL_NOTHING_TO_REPORT. That result sets
    // no error text and leaves out as it was.
    if (VoiceLibrary_PopEndOfPlayback(&record) != 0) return QXAL_NOTHING_TO_REPORT;
    out->voiceHandle = record.GetVoiceHandle();
    out->assetId = record.GetAssetIndex();
    out->wasStopped = record.WasStopped() ? 1 : 0;
    return QXAL_OK;
}

// The result goes to the first argument. An x of 0.5 gives about -6.02, 0 gives minus infinity and
// a negative x gives not-a-number.
qxal_result_t QXAL_LinToDb(double* out, double x)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    *out = 20.0 * std::log10(x);
    return QXAL_OK;
}

// The inverse of QXAL_LinToDb: 0 dB gives 1 and -20 dB gives 0.1.
qxal_result_t QXAL_DbToLin(double* out, double x)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    *out = std::pow(10.0, x / 20.0);
    return QXAL_OK;
}

}  // extern "C"
