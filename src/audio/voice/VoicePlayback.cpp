/*
 * Turns play requests into running AL sources and controls them until they end. A request picks a
 * voice, loads its properties, starts its source and registers the playback under the source
 * index; the caller gets a handle that finds the voice again later. Streamed sounds also have a
 * decoding task, which the stop and position calls reach with messages under the same handle.
 * Starting through Audio_PlayOnVoice and stopping hold the context lock, so that the mixer's
 * report of an ended source cannot fall between the source change and its end-of-playback record.
 */
#include "audio/voice/VoicePlayback.h"

#include <cfloat>
#include <memory>

#include "audio/lib/Records.h"
#include "audio/voice/Engine.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoiceLibraryState.h"

namespace qxal {

namespace voicelib {

bool DelegateVoiceDecoding(const cAudio_Sound& sound, const CNoise& voice)
{
    BufferQueuePool* pool = Engine::GetBufferQueuePool();
    if (!pool) return false;
    DecodingTaskRequest request;
    request.soundName = sound.name;
    request.fileStream = sound.fileStream;
    request.compressed = sound.compressed;
    request.data = sound.data;
    request.length = sound.length;
    request.fileName = sound.fileName;
    request.soundStartPosition = sound.startPosition;
    // Stop and Seek messages find the task by this handle, so the voice must have its properties
    // loaded before the task is made.
    request.voiceHandle = voice.voiceHandle;
    request.sourceIndex = voice.sourceIndex;
    request.loop = voice.loop;
    request.loopStart = voice.loopStart;
    request.loopEnd = voice.loopEnd;
    request.offset = voice.offset;
    Engine::DelegateDecodingTask(std::make_unique<DecodingTask>(request, *pool));
    return true;
}

}  // namespace voicelib

using namespace voicelib;

// Tries four ways in order: the queue sound's own voice, a free voice, a new voice on an unused
// source, and last a voice taken from a less important playback.
CNoise* Audio_GetSoundSourceToPlay(const cAudio_Sound* sound, int32_t soundIndex, float priority)
{
    if (!State().open) return nullptr;
    std::vector<CNoise*>& voices = State().voices;
    if (sound && sound->audioQueue) {
        for (CNoise* voice : voices) {
            if (voice->soundIndex != soundIndex || !IsQueueVoice(voice) || voice->stopping) continue;
            const int32_t state = SourceState(voice);
            if (state == AL_PLAYING || state == AL_PAUSED || state == QXAL_WAITING) {
                log::_prelog(2, "Error: Can only play one instance of each audio queue\n");
                return nullptr;
            }
            // A queue voice that is not sounding is used again, since the buffers to be played are
            // queued on its source.
            return voice;
        }
    }
    for (CNoise* voice : voices) {
        if (voice->active || voice->stopping) continue;
        // An idle queue voice with buffers still on its source is kept for its own queue.
        if (IsQueueVoice(voice) && SourceInt(voice, AL_BUFFERS_QUEUED) > 0) continue;
        return voice;
    }
    if (voices.size() < Engine::GetVoiceCount() && voices.size() < State().sources.size()) {
        auto* voice = new CNoise();
        // Voices are only appended here, so the list position serves as the source index; the size
        // check above keeps it inside the source table.
        voice->sourceIndex = static_cast<int32_t>(voices.size());
        voices.push_back(voice);
        return voice;
    }
    const bool streamedSound = sound && sound->Streamed();
    CNoise* lowest = nullptr;
    for (CNoise* voice : voices) {
        // A sound that is not streamed never takes a streamed voice; a streamed sound may take
        // either kind.
        if (!streamedSound && voice->streamed) continue;
        // Only a strictly lower priority gives way, and the first of equals is kept. For a request
        // of 5 against voices of 5, 2 and 2, the first 2 is taken; against voices of 5 alone the
        // request fails.
        if (voice->priority < priority && (!lowest || voice->priority < lowest->priority)) lowest = voice;
    }
    if (!lowest) return nullptr;
    Audio_StopSoundNoise(lowest, true);
    // Also when its source had already ended and only the tick was yet to
    // free it: the voice leaves its emitter before it is handed out.
    Audio_SetNoiseInactive(lowest);
    return lowest;
}

// The voice is marked active only after the play call, so a start refused earlier leaves the flag
// as it was.
bool Audio_StartSoundNoise(cAudio_Sound* sound, CNoise* voice)
{
    if (!sound || !voice) return false;
    const uint32_t source = VoiceSourceName(voice->sourceIndex);
    if (sound->audioQueue) {
        // Nothing is left to play when every queued buffer is processed: 3 of 3, or 0 of 0, is
        // refused, while 1 of 3 plays.
        if (SourceInt(voice, AL_BUFFERS_PROCESSED) >= SourceInt(voice, AL_BUFFERS_QUEUED)) {
            log::_prelog(2, "Error: Audio queue has no queued buffers\n");
            if (voice->emitter) CEmitter::RemoveNoiseFromEmitter(voice->emitter, voice);
            voice->emitter = nullptr;
            return false;
        }
        qxalcSetListenerMask(voice->listenerMask);
    } else if (sound->Streamed()) {
        if (!DelegateVoiceDecoding(*sound, *voice)) return false;
    } else if (sound->bufferName < 1) {
        // The buffer was attached while the source was configured.
        if (voice->emitter) CEmitter::RemoveNoiseFromEmitter(voice->emitter, voice);
        voice->emitter = nullptr;
        return false;
    } else {
        qxalBufferDebugName(static_cast<uint32_t>(sound->bufferName), sound->name.c_str());
    }
    alSourcePlay(source);
    __CheckAL("Playing source", kVoiceLibraryFile, "Audio_StartSoundNoise", __LINE__);
    voice->streamed = sound->Streamed() ? 1 : 0;
    voice->active = 1;
    return true;
}

int32_t Audio_SoundPlay(const AudioPlaybackProperties& props)
{
    if (!State().open || !CurrentContext() || !props.sound) return -1;
    return Audio_PlayOnVoice(props, Audio_GetSoundSourceToPlay(props.sound, props.soundIndex, props.priority));
}

// Properties are loaded first because the start reads the voice's handle, loop and offset. Queue
// sounds get no end-of-playback registration, and the stop leaves out their stoppage to match.
int32_t Audio_PlayOnVoice(const AudioPlaybackProperties& props, CNoise* voice)
{
    ALCcontext* context = CurrentContext();
    if (!State().open || !context || !props.sound || !voice) return -1;
    voice->LoadProps(props);
    // The start and its registration are one step for the mixer: a source
    // that ends in its first block still finds its playback registered.
    lock_guard guard(context->lock);
    ReserveFinishedReports();
    if (!Audio_StartSoundNoise(props.sound, voice)) return -1;
    if (!props.sound->audioQueue) {
        // Reports left from an earlier playback on this source are handed over before the new one
        // is registered, or they would end it.
        DrainFinishedReports();
        State().endOfPlayback->RegisterPlayback(voice->sourceIndex, voice->voiceHandle, props.soundIndex);
    }
    return voice->voiceHandle;
}

void Audio_StopSoundNoise(CNoise* voice, bool atOnce)
{
    ALCcontext* context = CurrentContext();
    if (!State().open || !context || !voice || voice->sourceIndex < 0) return;
    lock_guard guard(context->lock);
    const bool queue = IsQueueVoice(voice);
    // A queue voice goes on even when silent, as its source may still hold buffers.
    if (!IsSounding(SourceState(voice)) && !queue) return;
    // A second fade request changes nothing, but a stop at once still cuts a running fade short.
    if (voice->stopping && !atOnce) return;
    // Ends that the mixer has already reported are recorded first, so they are not mixed up with
    // the stoppage registered next.
    DrainFinishedReports();
    if (!queue) State().endOfPlayback->RegisterStoppage(voice->sourceIndex);
    if (voice->streamed) Engine::PushDecodingTaskMessage(voice->voiceHandle, {DecodingTask::Stop, 1.0});
    if (atOnce) {
        StopSourceAtOnce(context, voice, "Audio_StopSoundNoise", __LINE__);
        return;
    }
    const uint32_t source = VoiceSourceName(voice->sourceIndex);
    uint8_t stopped = 0;
    qxalSourceFade(source, &stopped);
    __CheckAL("Fading source", kVoiceLibraryFile, "Audio_StopSoundNoise", __LINE__);
    // The source can stop within the fade call itself; then no later end is awaited and the voice
    // is freed here.
    if (stopped) {
        ForgetGameThreadEnd(context, source);
        Audio_SetNoiseInactive(voice);
        return;
    }
    voice->stopping = 1;
    // The lowest priority makes a fading voice the first to be taken when no voice is free.
    voice->priority = -FLT_MAX;
}

// The voice stays in the list with its source index, ready for another playback; only its flags
// and its tie to the emitter are cleared.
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
    for (CNoise* voice : State().voices)
        if (voice->IsLive() && voice->voiceHandle == voiceHandle) return voice;
    return nullptr;
}

bool Audio_NoiseIsPlaying(const CNoise* voice)
{
    if (!voice || !voice->IsLive()) return false;
    const int32_t state = SourceState(voice);
    // A paused voice counts as playing too, as does one still waiting for data.
    return state == AL_PLAYING || state == AL_PAUSED || state == QXAL_WAITING;
}

bool Audio_NoiseIsPaused(const CNoise* voice)
{
    if (!voice || !voice->IsLive()) return false;
    const int32_t state = SourceState(voice);
    // A waiting source counts as paused when paused is the state it will take once its wait is
    // over.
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
    // Playing a source that is already playing would restart it from the beginning, so only a
    // paused voice gets through; null is turned away here too.
    if (!Audio_NoiseIsPaused(voice)) return;
    // A source takes the context's mask when it resumes.
    qxalcSetListenerMask(voice->listenerMask);
    alSourcePlay(VoiceSourceName(voice->sourceIndex));
    __CheckAL("Resuming source", kVoiceLibraryFile, "Audio_ResumeSoundNoise", __LINE__);
}

void Audio_SetNoiseGain(CNoise* voice, float gain, int milliseconds)
{
    if (!voice || !voice->IsLive()) return;
    voice->gain.Set(gain < 0.0f ? 0.0f : gain, milliseconds);
    // A ramped gain reaches the source through the ticks; only an immediate change is written
    // here.
    if (milliseconds != 0) return;
    alSourcef(VoiceSourceName(voice->sourceIndex), AL_GAIN, AudioPropsCalc::CalcGain(*voice));
    __CheckAL("Setting source gain", kVoiceLibraryFile, "Audio_SetNoiseGain", __LINE__);
}

void Audio_SetNoisePitch(CNoise* voice, float pitch)
{
    if (!voice || !voice->IsLive()) return;
    // A pitch of 0 or below becomes the smallest normal positive float, because AL wants a pitch
    // above zero.
    voice->pitch = pitch < FLT_MIN ? FLT_MIN : pitch;
    alSourcef(VoiceSourceName(voice->sourceIndex), AL_PITCH, AudioPropsCalc::CalcPitch(*voice));
    __CheckAL("Setting source pitch", kVoiceLibraryFile, "Audio_SetNoisePitch", __LINE__);
}

void Audio_SetNoisePosition(CNoise* voice, float seconds)
{
    if (!voice || !voice->IsLive()) return;
    // Written as a negated comparison so that NaN also becomes 0.
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    voice->offset = seconds;
    const uint32_t source = VoiceSourceName(voice->sourceIndex);
    if (voice->streamed) {
        // Buffers already queued hold sound from the old position, so they are invalidated before
        // the decoder is told to seek.
        qxalSourceInvalidateBuffers(source);
        __CheckAL("Invalidating buffers", kVoiceLibraryFile, "Audio_SetNoisePosition", __LINE__);
        Engine::PushDecodingTaskMessage(voice->voiceHandle, {DecodingTask::Seek, static_cast<double>(seconds)});
        return;
    }
    alSourcef(source, AL_SEC_OFFSET, seconds);
    __CheckAL("Setting source offset", kVoiceLibraryFile, "Audio_SetNoisePosition", __LINE__);
}

}  // namespace qxal
