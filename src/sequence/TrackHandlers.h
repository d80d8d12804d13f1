// What the track handlers of the sequence manager share: the typed store a
// track takes its keyframes from, the key a keyframe shows, and the
// particle services that the particle code, which lies above the
// sequences, hands over at start-up.
#pragma once

#include <cstdint>

#include "gfx/Matrix.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceTracks.h"

// The store at the end of the track's link chain when it holds keys of
// class Key; null without one (a link may also name a track of another
// kind, whose keys this handler cannot read).
template <typename Key>
KeyframeStore<Key>* TrackHandlerStore(CSequenceBaseTrack* track)
{
    return track ? dynamic_cast<KeyframeStore<Key>*>(track->getKeyframes()) : nullptr;
}

// The key of the first occupied entry of the keyframe's channel map.
template <typename Key>
Key* TrackHandlerFirstKey(const Keyframe<Key>* keyframe)
{
    if (!keyframe || !keyframe->m_channels) return nullptr;
    for (const auto& entry : *keyframe->m_channels)
        if (entry.v) return entry.v;
    return nullptr;
}

// How a particle track runs its systems. Until the particle code installs
// them, no system is made and the rest does nothing.
struct SeqParticleTrackServices {
    // A new system of the particle-system asset on a new element at depth 0
    // of the running room, drawn and updated only through its sequence; -1
    // when the asset is missing or no system could be made.
    int32_t (*make)(int32_t asset);
    void (*destroy)(int32_t system);
    void (*setMatrix)(int32_t system, const qxMatrix& matrix);
    // The head wrapped: every burst emitter draws its next delay and fires
    // again when that delay is over.
    void (*refireBursts)(int32_t system);
    void (*update)(int32_t system);
};
void SequenceTracks_SetParticleServices(const SeqParticleTrackServices& services);
