// The audio-track handler: the voice of the keyframe under the play head
// plays on its key's emitter, started at the head's offset into the
// keyframe and again when the head turns; every other keyframe's voice
// stops, as do all of them while the instance is paused or finished or the
// track hidden. The emitter follows the track's gain, pitch, falloff and
// position.
#include <algorithm>
#include <cmath>

#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "audio/qxal/QxalTypes.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceObject.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackHandlers.h"

namespace {

// Which result words of an audio track's node hold what.
constexpr int32_t kAudioHandlerEmitterWord = 0;
constexpr int32_t kAudioHandlerVoiceWord = 1;

struct AudioHandlerStep {
    CSequence* sequence;
    CSequenceInstance* instance;
    TrackEval* eval;
    CSequenceAudioTrack* track;
    float head, direction, delta;
    int32_t playDirection;
    float gain, pitch;
    double x, y;
};

// The head direction as the whole number a slot keeps (0 for one that is
// not a number).
int32_t AudioHandlerPlayDirection(float direction)
{
    if (std::isnan(direction)) return 0;
    return int32_t(std::clamp(double(direction), -2147483648.0, 2147483647.0));
}

void AudioHandlerStopVoice(SoundSlot& slot, CSequenceAudioTrack* track)
{
    Audio_SoundStop(slot.voice);
    slot.voice = -1;
    if (track->m_busStruct) Audio_BusClearEmitters(track->m_busStruct);
}

// Seconds into the keyframe's sound at the head, in the head's direction.
double AudioHandlerOffset(const AudioHandlerStep& s, const KeyframeBase& keyframe)
{
    float frames = s.playDirection >= 1 ? s.head - keyframe.m_key
                                        : keyframe.m_key + (keyframe.m_length - 1.0f) - s.head;
    if (!(frames > 0.0f)) frames = 0.0f;
    const float rate = s.sequence->m_playbackSpeed * s.instance->m_speedScale;
    return rate > 0.0f ? double(frames / rate) : double(frames);
}

void AudioHandlerPlayActive(const AudioHandlerStep& s, const KeyframeBase& keyframe, const CAudioTrackKey& key,
                            SoundSlot& slot)
{
    CSequenceAudioTrack* track = s.track;
    if (slot.voice != -1) {
        const bool keepsPlaying = float(slot.playDirection) * s.direction >= 0.0f &&
                                  s.delta * float(slot.playDirection) >= 0.0f;
        if (!keepsPlaying) AudioHandlerStopVoice(slot, track);
    }
    if (slot.voice == -1) {
        slot.playDirection = s.playDirection;
        if (track->m_busStruct) Audio_EmitterSetBus(slot.emitter, track->m_busStruct);
        QXAL_PlaybackProperties request = Audio_PlaybackPropsCreate();
        request.kind = QXAL_PLAY_ON_EMITTER;
        request.sound = key.m_soundIndex;
        request.priority = 1.0;
        request.loop = key.m_playbackMode == 1;
        request.emitter = slot.emitter;
        request.offset = AudioHandlerOffset(s, keyframe);
        Audio_EmitterSetPosition(slot.emitter, s.x, s.y, 0.0);
        slot.voice = Audio_SoundPlay(request);
    }
    if (slot.voice != -1 && Audio_EmitterExists(slot.emitter)) {
        const TrackEval& e = *s.eval;
        Audio_EmitterSetGain(slot.emitter, s.gain, 0);
        Audio_EmitterSetPitch(slot.emitter, s.pitch);
        Audio_EmitterSetFalloff(slot.emitter, e.falloffRef, e.falloffMax, e.falloffFactor);
        Audio_EmitterSetPosition(slot.emitter, s.x, s.y, 0.0);
        track->UpdateBusLayout();
        if (track->m_busStruct && track->m_busStruct != Audio_EmitterGetBus(slot.emitter))
            Audio_EmitterSetBus(slot.emitter, track->m_busStruct);
    }
    s.eval->results[kAudioHandlerEmitterWord] = slot.emitter;
    s.eval->results[kAudioHandlerVoiceWord] = slot.voice;
}

} // namespace

void CSequenceManager::HandleAudioTrackUpdate(CSequence* sequence, CSequenceInstance* instance, TrackEval* eval,
                                              const qxMatrix& M, CSequenceAudioTrack* track, float head,
                                              float lastHead, float direction)
{
    if (!eval) return;
    eval->results[kAudioHandlerEmitterWord] = -1;
    eval->results[kAudioHandlerVoiceWord] = -1;
    KeyframeStore<CAudioTrackKey>* store = TrackHandlerStore<CAudioTrackKey>(track);
    if (!store || !sequence || !instance) return;
    int32_t active = GetActiveKeyframeIndex(store, head, sequence->m_length);
    // The track's own visibility, not that of the track it takes its keys from.
    if (instance->m_finished || instance->m_paused || !track->visible()) active = -1;

    AudioHandlerStep step{sequence, instance, eval, track, head, direction, head - lastHead, AudioHandlerPlayDirection(direction),
                          eval->gain * instance->m_volume * sequence->m_volume, eval->pitch, M.m[12], M.m[13]};
    for (int32_t i = 0; i < store->getKeyframeCount(); ++i) {
        Keyframe<CAudioTrackKey>* keyframe = store->At(i);
        SeqStackEntry keyframeEntry(keyframe);
        for (auto& entry : *keyframe->m_channels) {
            CAudioTrackKey* key = entry.v;
            if (!key) continue;
            SeqStackEntry keyEntry(key);
            SoundSlot* slot = instance->m_soundMap.Find(SeqStack::View());
            if (!slot) continue;
            if (i == active)
                AudioHandlerPlayActive(step, *keyframe, *key, *slot);
            else if (slot->voice != -1)
                AudioHandlerStopVoice(*slot, track);
        }
    }
}
