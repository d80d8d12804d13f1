// What a sequence instance does with the voices and emitters of its audio
// tracks, and the bus layout of an audio track's effect sub-tracks.
#include <vector>

#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceInstanceWalk.h"
#include "sequence/SequenceKeys.h"
#include "sequence/SequenceTracks.h"

void CSequenceInstance::Play()
{
    if (!m_paused) return;
    m_paused = false;
    for (auto& e : m_soundMap)
        if (e.v.voice != -1 && Audio_SoundIsPaused(e.v.voice)) Audio_SoundResume(e.v.voice);
}

void CSequenceInstance::Pause()
{
    if (m_paused) return;
    m_paused = true;
    for (auto& e : m_soundMap)
        if (e.v.voice != -1 && !Audio_SoundIsPaused(e.v.voice)) Audio_SoundPause(e.v.voice);
    SetInstanceInSequenceStatus(false);
}

// A path that already has a slot is left alone, so running setup again neither replaces an emitter
// nor loses track of its voice.
void CSequenceInstance::AudioKeyWork()
{
    if (m_soundMap.Find(SeqStack::View())) return;
    const int32_t emitter = Audio_EmitterCreate();
    // No slot is stored when the emitter could not be made, so a later setup can try again. A new
    // slot starts with no voice and a forward direction of 1.
    if (!Audio_EmitterExists(emitter)) return;
    m_soundMap.Insert(SeqStack::Snapshot(), SoundSlot{-1, 1, emitter});
}

void CSequenceInstance::SetupAudioEmitters(CSequenceBaseTrack* first)
{
    SeqWalkTrackKeys(
        first, kSeqTrackAudio,
        [](void* context, CTrackKeyBase* key) {
            // A key without a sound needs no emitter.
            if (static_cast<CAudioTrackKey*>(key)->m_soundIndex == -1) return;
            static_cast<CSequenceInstance*>(context)->AudioKeyWork();
        },
        this);
}

// The voice is stopped before its emitter is freed. The slots stay in the map with both ids at -1,
// whereas StopAllSounds empties the map.
void CSequenceInstance::CleanupAudioEmitters()
{
    for (auto& e : m_soundMap) {
        if (e.v.emitter == -1 || !Audio_EmitterExists(e.v.emitter)) continue;
        if (e.v.voice != -1) Audio_SoundStop(e.v.voice);
        Audio_EmitterFree(e.v.emitter);
        e.v.voice = -1;
        e.v.emitter = -1;
    }
}

void CSequenceInstance::StopAllSounds()
{
    for (auto& e : m_soundMap) {
        if (e.v.voice != -1) Audio_SoundStop(e.v.voice);
        if (e.v.emitter != -1 && Audio_EmitterExists(e.v.emitter)) Audio_EmitterFree(e.v.emitter);
    }
    m_soundMap.Reset();
    m_soundMap.Shrink(1);
}

void CSequenceInstance::StopAllSoundsAndKeepEmitters()
{
    AudioBusStruct* mainBus = AudioBusStructManager::GetMainBusStruct();
    for (auto& e : m_soundMap) {
        if (e.v.voice != -1) Audio_SoundStop(e.v.voice);
        // A slot without a live emitter gives a null bus. Emitters are cleared from a bus other
        // than the main one, which is not this sequence's to empty.
        AudioBusStruct* bus =
            e.v.emitter != -1 && Audio_EmitterExists(e.v.emitter) ? Audio_EmitterGetBus(e.v.emitter) : nullptr;
        if (bus && bus != mainBus) Audio_BusClearEmitters(bus);
        e.v.voice = -1;
    }
}

namespace {

// Creates the bus on first need, so a track without effects goes without one. Returns false when
// creation fails, and callers must then leave m_busStruct alone.
bool SeqEnsureTrackBus(CSequenceAudioTrack* track)
{
    if (track->m_busStruct) return true;
    track->m_busStruct = Audio_BusCreate();
    if (!track->m_busStruct) return false;
    DeterminePotentialRoot(track, track->m_busStruct);
    return true;
}

} // namespace

void CSequenceAudioTrack::PushEffectStruct(AudioEffectStruct* effect)
{
    if (!SeqEnsureTrackBus(this)) return;
    // Slots fill from the highest down: the first effect pushed takes slot 7, the next slot 6. A
    // ninth finds no free slot and raises the error.
    for (int32_t slot = kSeqAudioBusEffectSlots - 1; slot >= 0; --slot) {
        if (m_busStruct->GetEffect(slot)) continue;
        m_busStruct->SetEffect(slot, effect);
        return;
    }
    QXError("Failed to push effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n",
            kSeqAudioBusEffectSlots);
}

// Rebuilds the slots from the child tracks in chain order, from slot 7 down. With three effect
// tracks of which one has no effect struct, the other two take slots 7 and 6, and slots 5 to 0 are
// cleared.
void CSequenceAudioTrack::UpdateBusLayout()
{
    int32_t slot = kSeqAudioBusEffectSlots - 1;
    for (CSequenceBaseTrack* child = m_firstChild; child; child = child->m_next) {
        if (child->m_type != kSeqTrackAudioEffect) continue;
        AudioEffectStruct* effect = static_cast<CSequenceAudioEffectTrack*>(child)->m_effectStruct;
        if (!effect) continue;
        if (!SeqEnsureTrackBus(this)) return;
        // Reached by a ninth effect; the eight already placed stay on the bus.
        if (slot < 0) {
            QXError("Failed to assign effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n",
                    kSeqAudioBusEffectSlots);
            return;
        }
        // A slot that already holds the right effect is not set again, so an unchanged layout
        // causes no writes.
        if (m_busStruct->GetEffect(slot) != effect) m_busStruct->SetEffect(slot, effect);
        --slot;
    }
    // No effect was found and no bus was made earlier, so there is nothing to clear.
    if (!m_busStruct) return;
    // Clears what remains from an earlier, longer layout.
    for (; slot >= 0; --slot)
        if (m_busStruct->GetEffect(slot)) m_busStruct->SetEffect(slot, nullptr);
}
