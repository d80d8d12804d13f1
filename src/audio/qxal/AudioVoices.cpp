/*
 * Carries out play requests and the control of what is playing. An id of QXAL_VOICE_BASE or more
 * is a voice handle and is resolved to one voice; a lower id names an asset, and the call then
 * works on the asset's stored values, on the voices in the table whose soundIndex matches, or on
 * both. A play request is copied into AudioPlaybackProperties, checked, given a voice and started
 * on it. Gain and pitch are stored on asset and voice separately and combined by AudioPropsCalc,
 * so a stored value has to change before a source is updated from it.
 */
#include "audio/qxal/AudioVoices.h"

#include <cfloat>

#include "audio/lib/Records.h"
#include "audio/qxal/AudioGroups.h"
#include "audio/qxal/AudioListener.h"
#include "audio/qxal/AudioMain.h"
#include "audio/qxal/AudioSounds.h"
#include "audio/voice/Engine.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoicePlayback.h"

namespace qxal {

namespace {

constexpr const char* kVoicesFile = "QXAL/src/Audio_Main";

// Tests the lower bound alone, so a handle that passes may still belong to no voice and has to be
// resolved with Audio_GetNoiseFromHandle, which can give null.
bool IsVoiceId(int32_t id) { return id >= QXAL_VOICE_BASE; }
// The upper bound is exclusive, because file stream ids start at QXAL_STREAM_BASE.
bool IsQueueId(int32_t id) { return id >= QXAL_QUEUE_BASE && id < QXAL_STREAM_BASE; }

qxal_result_t NoVoice() { return QxalFail(QXAL_BAD_VOICE, "Index did not map to an existing sound instance\n"); }
qxal_result_t NoAsset() { return QxalFail(QXAL_BAD_INDEX, "Index did not map to an existing audio asset\n"); }
qxal_result_t NullArgument() { return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n"); }
qxal_result_t AssetGone() { return QxalFail(QXAL_FAILED, "Sound instance did not map to a valid audio asset\n"); }
qxal_result_t NoQueueLoops() { return QxalFail(QXAL_BAD_INDEX, "Audio queues do not support looping operations\n"); }

// Every voice of an asset (live or not) in table order.
template <typename Fn>
void ForEachAssetVoice(int32_t assetId, Fn fn)
{
    for (CNoise* voice : VoiceList())
        if (voice->soundIndex == assetId) fn(voice);
}

// Negative and not-a-number values become 0.
float NotBelowZero(float value) { return value > 0.0f ? value : 0.0f; }

// Sends the result of CalcGain to the voice's source. It stores nothing, so the voice's or asset's
// gain must be set before the call.
void ApplyGain(CNoise& voice)
{
    alSourcef(VoiceSourceName(voice.sourceIndex), AL_GAIN, AudioPropsCalc::CalcGain(voice));
    __CheckAL("Setting source gain", kVoicesFile, "ApplyGain", __LINE__);
}

// The loop start and end of an asset, clipped as the voices clip theirs.
double ClipAssetLoopStart(const cAudio_Sound& sound, double x)
{
    // The negated comparison also catches a value that is not a number, which x < 0.0 would let
    // through.
    if (!(x >= 0.0)) {
        log::_prelog(3, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", 0.0, x);
        return 0.0;
    }
    // A loop end of 0 counts as not set, and the duration is the limit instead. With a duration of
    // 10, a start of 12 becomes 10; with a loop end of 4 as well, a start of 6 becomes 4.
    const double limit = sound.loopEnd > 0.0 ? sound.loopEnd : sound.duration;
    if (x > limit) {
        log::_prelog(3, "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n", x,
                     limit, limit);
        return limit;
    }
    return x;
}

double ClipAssetLoopEnd(const cAudio_Sound& sound, double x)
{
    // The loop start bounds only positive values, so that 0 gets through and unsets the loop end.
    // With a loop start of 2, a request of 1 becomes 2, while 0 stays 0 and -1 becomes 0.
    const double bound = x > 0.0 ? sound.loopStart : 0.0;
    if (!(x >= bound)) {
        log::_prelog(3, "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n", x,
                     bound, bound);
        return bound;
    }
    if (x > sound.duration) {
        log::_prelog(3, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", x,
                     sound.duration);
        return sound.duration;
    }
    return x;
}

// The asset a loop point of an asset id may be set on, or the failure.
qxal_result_t LoopAsset(int32_t id, cAudio_Sound** out)
{
    *out = Audio_GetSound(id);
    if (!*out) return NoAsset();
    // Tested before the duration, so a queue gets the queue error whatever its duration is.
    if ((*out)->audioQueue) return NoQueueLoops();
    // The clipping needs a positive duration as its upper limit. The negated test turns away zero,
    // negative and not-a-number durations alike.
    if (!((*out)->duration > 0.0)) return QxalFail(QXAL_FAILED, "Audio asset did not have a valid duration\n");
    return QXAL_OK;
}

// The live voice of a handle whose loop may be changed, or the failure.
qxal_result_t LoopVoice(int32_t handle, CNoise** out)
{
    *out = Audio_GetNoiseFromHandle(handle);
    if (!*out) return NoVoice();
    const cAudio_Sound* sound = Audio_GetSound((*out)->soundIndex);
    // The null test is part of this condition because the voice's asset may no longer be found;
    // that case is reported just below.
    if (sound && sound->audioQueue) return NoQueueLoops();
    if (!sound) return AssetGone();
    return QXAL_OK;
}

}  // namespace

// Nothing is judged here: the sound and emitter lookups may leave null pointers in the result, and
// Audio_PropsInvalid has to pass it before it is played.
AudioPlaybackProperties Audio_PropsFromRequest(const QXAL_PlaybackProperties& request)
{
    AudioPlaybackProperties props;
    props.kind = request.kind;
    props.soundIndex = request.sound;
    props.emitterIndex = request.emitter;
    props.loop = request.loop ? 1 : 0;
    props.listenerMask = request.listenerMask;
    props.sound = Audio_GetSound(request.sound);
    props.emitter = GetEmitter(request.emitter);
    props.priority = static_cast<float>(request.priority);
    props.gain = static_cast<float>(request.gain);
    props.offset = static_cast<float>(request.offset);
    props.pitch = static_cast<float>(request.pitch);
    props.x = request.x;
    props.y = request.y;
    props.z = request.z;
    props.referenceDistance = request.falloffReference;
    props.maxDistance = request.falloffMaximum;
    props.falloffFactor = request.falloffFactor;
    return props;
}

bool Audio_PropsInvalid(const AudioPlaybackProperties& props)
{
    if (!props.sound) return true;
    if (!AudioGroups().IsGroupLoaded(props.sound->groupId)) {
        // Stays null if the name lookup fails, which is why the log call falls back to an empty
        // string.
        const char* name = nullptr;
        QXAL_AudioGetName(props.soundIndex, &name);
        log::_prelog(2, "Error: Audio group for %s (%d) is not loaded\n", name ? name : "", props.sound->groupId);
        return true;
    }
    // Other kinds of play skip these tests, so for them a null emitter is no reason to refuse.
    if (props.kind == QXAL_PLAY_ON_EMITTER) {
        if (!props.emitter) {
            log::_prelog(2, "Error: No emitter found for index %d\n", props.emitterIndex);
            return true;
        }
        if (!props.emitter->active) {
            log::_prelog(2, "Error: Emitter %d is inactive\n", props.emitterIndex);
            return true;
        }
    }
    return false;
}

// Gives -1 both for a refused request and when no voice can be had for the sound at this priority.
int32_t Audio_PlayRequest(const AudioPlaybackProperties& props)
{
    if (Audio_PropsInvalid(props)) return -1;
    CNoise* voice = Audio_GetSoundSourceToPlay(props.sound, props.soundIndex, props.priority);
    if (!voice) return -1;
    // The voice last played another queue that still counts on it.
    if (voice->soundIndex != props.soundIndex) {
        // The voice's soundIndex still names the asset it played before, so this has to run before
        // Audio_PlayOnVoice takes the voice over. The link is cleared only if that queue still
        // points at this very voice; a queue that has moved on to another voice keeps it.
        cAudio_Sound* last = Audio_GetSound(voice->soundIndex);
        if (last && last->audioQueue && last->queueVoice == voice) last->queueVoice = nullptr;
    }
    return Audio_PlayOnVoice(props, voice);
}

void setGainForSoundImmediate(int32_t assetId, float gain)
{
    cAudio_Sound* sound = Audio_GetSound(assetId);
    if (!sound) return;
    // Stored first, since the loop below recalculates the source gain of the asset's live voices.
    sound->gain.Set(gain, 0);
    ForEachAssetVoice(assetId, [](CNoise* voice) {
        if (voice->IsLive()) ApplyGain(*voice);
    });
}

void setGainForNoiseImmediate(CNoise* voice, float gain)
{
    if (!voice) return;
    voice->gain.Set(gain, 0);
    // The gain is kept for a voice that is not live too, but its source is left alone.
    if (voice->IsLive()) ApplyGain(*voice);
}

void Audio_StopAsset(int32_t assetId, bool atOnce)
{
    ForEachAssetVoice(assetId, [atOnce](CNoise* voice) { Audio_StopSoundNoise(voice, atOnce); });
}

}  // namespace qxal

using namespace qxal;

extern "C" {

qxal_result_t QXAL_AudioPlay(const QXAL_PlaybackProperties* props, int32_t* outHandle)
{
    // From here on the call returns QXAL_OK even if the play was refused; the caller learns of
    // that from a handle of -1.
    if (!props || !outHandle) return NullArgument();
    *outHandle = Audio_PlayRequest(Audio_PropsFromRequest(*props));
    return QXAL_OK;
}

// Reports QXAL_OK whatever the id, even if no voice matches. The stop is the gentle one;
// QXAL_AudioStopAll lets the caller choose.
qxal_result_t QXAL_AudioStop(int32_t id)
{
    if (!IsVoiceId(id)) Audio_StopAsset(id, false);
    else Audio_StopSoundNoise(Audio_GetNoiseFromHandle(id), false);
    return QXAL_OK;
}

qxal_result_t QXAL_AudioStopAll(bool atOnce)
{
    for (CNoise* voice : VoiceList()) Audio_StopSoundNoise(voice, atOnce);
    return QXAL_OK;
}

qxal_result_t QXAL_AudioPause(int32_t id)
{
    // An asset without voices is no error here, unlike a handle that resolves to no voice.
    if (!IsVoiceId(id)) {
        ForEachAssetVoice(id, [](CNoise* voice) { Audio_PauseSoundNoise(voice); });
        return QXAL_OK;
    }
    CNoise* voice = Audio_GetNoiseFromHandle(id);
    if (!voice) return NoVoice();
    Audio_PauseSoundNoise(voice);
    return QXAL_OK;
}

qxal_result_t QXAL_AudioResume(int32_t id)
{
    if (!IsVoiceId(id)) {
        ForEachAssetVoice(id, [](CNoise* voice) { Audio_ResumeSoundNoise(voice); });
        return QXAL_OK;
    }
    CNoise* voice = Audio_GetNoiseFromHandle(id);
    if (!voice) return NoVoice();
    Audio_ResumeSoundNoise(voice);
    return QXAL_OK;
}

qxal_result_t QXAL_AudioPauseAll()
{
    // Sync groups are paused as a whole before the voices are walked. Groups in a state other than
    // Playing are passed over, and so are empty entries.
    for (const auto& group : Engine::GetSyncGroups())
        if (group && group->GetState() == SyncGroup::Playing) group->Pause();
    for (CNoise* voice : VoiceList()) Audio_PauseSoundNoise(voice);
    return QXAL_OK;
}

qxal_result_t QXAL_AudioResumeAll()
{
    // Only groups in the Paused state are resumed, so this does not set going a group in some
    // other state.
    for (const auto& group : Engine::GetSyncGroups())
        if (group && group->GetState() == SyncGroup::Paused) group->Resume();
    // No record is kept of which voices QXAL_AudioPauseAll paused, so the resume goes to the whole
    // table, including voices that were paused one by one.
    for (CNoise* voice : VoiceList()) Audio_ResumeSoundNoise(voice);
    return QXAL_OK;
}

qxal_result_t QXAL_AudioIsPlaying(int32_t id, uint8_t* out)
{
    if (!out) return NullArgument();
    *out = 0;
    if (!IsVoiceId(id)) {
        // One playing voice is enough for a yes; the answer starts at 0 and is never reset inside
        // the loop.
        ForEachAssetVoice(id, [out](CNoise* voice) {
            if (Audio_NoiseIsPlaying(voice)) *out = 1;
        });
        return QXAL_OK;
    }
    *out = Audio_NoiseIsPlaying(Audio_GetNoiseFromHandle(id)) ? 1 : 0;
    return QXAL_OK;
}

qxal_result_t QXAL_AudioIsPaused(int32_t id, uint8_t* out)
{
    if (!out) return NullArgument();
    if (!IsVoiceId(id)) {
        *out = 0;
        ForEachAssetVoice(id, [out](CNoise* voice) {
            if (Audio_NoiseIsPaused(voice)) *out = 1;
        });
        return QXAL_OK;
    }
    CNoise* voice = Audio_GetNoiseFromHandle(id);
    // An unknown handle fails here and leaves the output unwritten, whereas QXAL_AudioIsPlaying
    // answers 0 for it.
    if (!voice) return NoVoice();
    *out = Audio_NoiseIsPaused(voice) ? 1 : 0;
    return QXAL_OK;
}

qxal_result_t QXAL_AudioExists(int32_t id, uint8_t* out)
{
    if (!out) return NullArgument();
    // The question differs by id: an asset exists once it can be looked up, playing or not, but a
    // voice exists only while it is playing.
    if (!IsVoiceId(id)) *out = Audio_GetSound(id) ? 1 : 0;
    else *out = Audio_NoiseIsPlaying(Audio_GetNoiseFromHandle(id)) ? 1 : 0;
    return QXAL_OK;
}

qxal_result_t QXAL_AudioGetIdFromVoice(int32_t handle, uint32_t* out)
{
    if (!out) return NullArgument();
    CNoise* voice = Audio_GetNoiseFromHandle(handle);
    if (!voice) return NoVoice();
    *out = static_cast<uint32_t>(voice->soundIndex);
    return QXAL_OK;
}

qxal_result_t QXAL_AudioSetGain(int32_t id, float gain, int32_t milliseconds)
{
    gain = NotBelowZero(gain);
    if (!IsVoiceId(id)) {
        cAudio_Sound* sound = Audio_GetSound(id);
        if (!sound) return NoAsset();
        // Only a change over 0 milliseconds reaches the sources within this call. A longer one
        // just gives the gain its target and time.
        if (milliseconds == 0) setGainForSoundImmediate(id, gain);
        else sound->gain.Set(gain, milliseconds);
        return QXAL_OK;
    }
    CNoise* voice = Audio_GetNoiseFromHandle(id);
    if (!voice) return NoVoice();
    if (milliseconds == 0) setGainForNoiseImmediate(voice, gain);
    else voice->gain.Set(gain, milliseconds);
    return QXAL_OK;
}

// Reads the stored gain of the asset or of the voice, not the combined value that CalcGain sends
// to the source.
qxal_result_t QXAL_AudioGetGain(int32_t id, float* out)
{
    if (!out) return NullArgument();
    if (!IsVoiceId(id)) {
        cAudio_Sound* sound = Audio_GetSound(id);
        if (!sound) return NoAsset();
        *out = sound->gain.Get();
        return QXAL_OK;
    }
    CNoise* voice = Audio_GetNoiseFromHandle(id);
    if (!voice) return NoVoice();
    *out = voice->gain.Get();
    return QXAL_OK;
}

qxal_result_t QXAL_AudioSetPitch(int32_t id, float pitch)
{
    // Zero, negative and not-a-number pitches all become FLT_MIN, so the stored pitch stays above
    // zero.
    pitch = pitch > FLT_MIN ? pitch : FLT_MIN;
    if (!IsVoiceId(id)) {
        cAudio_Sound* sound = Audio_GetSound(id);
        if (!sound) return NoAsset();
        sound->pitch = pitch;
        // Each live voice is recalculated from its own pitch as well, so voices of one asset may
        // end up with different source pitches.
        ForEachAssetVoice(id, [](CNoise* voice) {
            if (!voice->IsLive()) return;
            alSourcef(VoiceSourceName(voice->sourceIndex), AL_PITCH, AudioPropsCalc::CalcPitch(*voice));
            __CheckAL("Setting source pitch", kVoicesFile, "QXAL_AudioSetPitch", __LINE__);
        });
        return QXAL_OK;
    }
    CNoise* voice = Audio_GetNoiseFromHandle(id);
    if (!voice) return NoVoice();
    Audio_SetNoisePitch(voice, pitch);
    return QXAL_OK;
}

qxal_result_t QXAL_AudioGetPitch(int32_t id, float* out)
{
    if (!out) return NullArgument();
    if (!IsVoiceId(id)) {
        cAudio_Sound* sound = Audio_GetSound(id);
        if (!sound) return NoAsset();
        *out = sound->pitch;
        return QXAL_OK;
    }
    CNoise* voice = Audio_GetNoiseFromHandle(id);
    if (!voice) return NoVoice();
    *out = voice->pitch;
    return QXAL_OK;
}

qxal_result_t QXAL_AudioSetListenerMask(int32_t handle, uint32_t mask)
{
    // Masks belong to single voices, so an asset id is answered like an unknown handle.
    CNoise* voice = IsVoiceId(handle) ? Audio_GetNoiseFromHandle(handle) : nullptr;
    if (!voice) return NoVoice();
    voice->listenerMask = mask;
    qxalSourceSetListenerMask(VoiceSourceName(voice->sourceIndex), mask);
    __CheckAL("Setting source listener mask", kVoicesFile, "QXAL_AudioSetListenerMask", __LINE__);
    return QXAL_OK;
}

qxal_result_t QXAL_AudioGetListenerMask(int32_t handle, uint32_t* out)
{
    if (!out) return NullArgument();
    if (!IsVoiceId(handle)) return QXAL_OK;
    CNoise* voice = Audio_GetNoiseFromHandle(handle);
    if (!voice) return NoVoice();
    *out = voice->listenerMask;
    return QXAL_OK;
}

qxal_result_t QXAL_AudioSetPlaybackPosition(int32_t id, float seconds)
{
    // Catches not-a-number as well as negative values.
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    if (!IsVoiceId(id)) {
        cAudio_Sound* sound = Audio_GetSound(id);
        if (sound && sound->audioQueue) return QxalFail(QXAL_BAD_INDEX, "Audio queues do not support seek operations\n");
        if (!sound) return NoAsset();
        // If the duration cannot be read it stays -1, and the test below then refuses the request,
        // as seconds is at least 0 by now. A position equal to the duration is refused too: for a
        // 3 second sound, 2.9 is accepted and 3.0 is not.
        float duration = -1.0f;
        if (QXAL_AudioGetDuration(id, &duration) != QXAL_OK) duration = -1.0f;
        if (!(seconds < duration))
            return QxalFail(QXAL_OUT_OF_RANGE, "Audio playback position cannot be greater than its duration\n");
        // Changes the asset's stored start position only; voices already playing are not moved.
        sound->startPosition = seconds;
        return QXAL_OK;
    }
    CNoise* voice = Audio_GetNoiseFromHandle(id);
    if (!voice) return NoVoice();
    if (!Audio_GetSound(voice->soundIndex)) return AssetGone();
    // The duration is not compared on this path; the position goes to the voice as given, once
    // raised to 0 if need be.
    Audio_SetNoisePosition(voice, seconds);
    return QXAL_OK;
}

qxal_result_t QXAL_AudioGetPlaybackPosition(int32_t id, float* out)
{
    if (!out) return NullArgument();
    CNoise* voice = nullptr;
    // Three kinds of id are told apart. Plain assets and file streams report their stored start
    // position, a queue is answered through a voice that plays it, and a handle through its own
    // voice.
    if (!IsVoiceId(id) && !IsQueueId(id)) {
        if (id < 0) return NoVoice();
        cAudio_Sound* sound = Audio_GetSound(id);
        if (!sound) return NoAsset();
        *out = sound->startPosition;
        return QXAL_OK;
    }
    if (IsQueueId(id)) {
        for (CNoise* candidate : VoiceList()) {
            // A stopping voice is passed over, so a queue is not answered by a voice on its way
            // out.
            if (candidate->soundIndex == id && !candidate->stopping) {
                voice = candidate;
                break;
            }
        }
    } else {
        voice = Audio_GetNoiseFromHandle(id);
    }
    if (!voice) return NoVoice();
    const cAudio_Sound* sound = Audio_GetSound(voice->soundIndex);
    if (!sound) return AssetGone();
    // Preset so that a failed state read leads to the plain offset query below.
    int32_t state = AL_INITIAL;
    const uint32_t source = VoiceSourceName(voice->sourceIndex);
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // In this state the answer comes from stored values, not from the source. An offset of -1
    // means none was given: 2.5 is reported as it is, while -1 with a start position of 1.0
    // reports 1.0.
    if (state == QXAL_WAITING) {
        *out = voice->offset != -1.0f ? voice->offset : sound->startPosition;
    } else {
        float offset = 0.0f;
        alGetSourcef(source, AL_SEC_OFFSET, &offset);
        *out = offset;
    }
    __CheckAL("Reading source offset", kVoicesFile, "QXAL_AudioGetPlaybackPosition", __LINE__);
    return QXAL_OK;
}

qxal_result_t QXAL_LoopGetState(int32_t handle, uint8_t* out)
{
    if (!out) return NullArgument();
    // Loop state is kept per voice, so asset ids fail here and in QXAL_LoopSetState.
    CNoise* voice = IsVoiceId(handle) ? Audio_GetNoiseFromHandle(handle) : nullptr;
    if (!voice) return NoVoice();
    *out = voice->GetLoopState() ? 1 : 0;
    return QXAL_OK;
}

qxal_result_t QXAL_LoopSetState(int32_t handle, bool loop)
{
    if (!IsVoiceId(handle)) return NoVoice();
    CNoise* voice = nullptr;
    // Relies on QXAL_OK being 0: any other result is a failure and is passed straight on.
    if (qxal_result_t result = LoopVoice(handle, &voice)) return result;
    voice->SetLoopState(loop);
    return QXAL_OK;
}

qxal_result_t QXAL_LoopGetStart(int32_t id, double* out)
{
    if (!out) return NullArgument();
    if (!IsVoiceId(id)) {
        cAudio_Sound* sound = Audio_GetSound(id);
        if (!sound) return NoAsset();
        *out = sound->loopStart;
        return QXAL_OK;
    }
    CNoise* voice = Audio_GetNoiseFromHandle(id);
    if (!voice) return NoVoice();
    *out = voice->GetLoopStart();
    return QXAL_OK;
}

// Returns the stored end as it is, so an asset without a loop end reports 0 and not its duration.
qxal_result_t QXAL_LoopGetEnd(int32_t id, double* out)
{
    if (!out) return NullArgument();
    if (!IsVoiceId(id)) {
        cAudio_Sound* sound = Audio_GetSound(id);
        if (!sound) return NoAsset();
        *out = sound->loopEnd;
        return QXAL_OK;
    }
    CNoise* voice = Audio_GetNoiseFromHandle(id);
    if (!voice) return NoVoice();
    *out = voice->GetLoopEnd();
    return QXAL_OK;
}

qxal_result_t QXAL_LoopSetStart(int32_t id, double seconds)
{
    if (IsVoiceId(id)) {
        CNoise* voice = nullptr;
        if (qxal_result_t result = LoopVoice(id, &voice)) return result;
        // Changes this voice alone; the asset and its other voices keep their start.
        voice->SetLoopStart(seconds);
        return QXAL_OK;
    }
    cAudio_Sound* sound = nullptr;
    if (qxal_result_t result = LoopAsset(id, &sound)) return result;
    // The clipped value is what the voices receive, replacing any start set on a single voice. As
    // the start is clipped to the current end, order matters when moving a loop: to go from 1..4
    // to 6..8, set the end first, or the start of 6 is cut to 4.
    sound->loopStart = ClipAssetLoopStart(*sound, seconds);
    const double start = sound->loopStart;
    ForEachAssetVoice(id, [start](CNoise* voice) { voice->SetLoopStart(start); });
    return QXAL_OK;
}

qxal_result_t QXAL_LoopSetEnd(int32_t id, double seconds)
{
    if (IsVoiceId(id)) {
        CNoise* voice = nullptr;
        if (qxal_result_t result = LoopVoice(id, &voice)) return result;
        voice->SetLoopEnd(seconds);
        return QXAL_OK;
    }
    cAudio_Sound* sound = nullptr;
    if (qxal_result_t result = LoopAsset(id, &sound)) return result;
    // Clipped against the current start, so a loop moved earlier needs its start set first: going
    // from 6..8 to 1..4, an end of 4 set first would become 6.
    sound->loopEnd = ClipAssetLoopEnd(*sound, seconds);
    const double end = sound->loopEnd;
    ForEachAssetVoice(id, [end](CNoise* voice) { voice->SetLoopEnd(end); });
    return QXAL_OK;
}

}  // extern "C"
