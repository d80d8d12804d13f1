// The sequence a sprite built at run time carries: its playback settings,
// the broadcast messages keyed by frame, and the sprite-frames track's store
// whose keys say which image shows when and for how long. The sprite holds
// it by pointer with SpriteSequence_Free as its deleter; the two stores are
// collected objects that the sprite's sequence keeps alive until then.
#pragma once

#include <cstdint>

#include "sequence/KeyframeStore.h"

class CSprite;

struct CSpriteSequence {
    CSpriteSequence();
    ~CSpriteSequence();
    CSpriteSequence(const CSpriteSequence&) = delete;
    CSpriteSequence& operator=(const CSpriteSequence&) = delete;

    int32_t loopMode = kSeqLoopRepeat;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    float length = 0.0f;  // frames
    float xOrigin = 0.0f, yOrigin = 0.0f;
    float volume = 1.0f;
    float width = 0.0f, height = 0.0f;
    KeyframeStore<CMessageEventKey>* messages;
    // The sprite-frames track's store.
    KeyframeStore<CSpriteFramesTrackKey>* frames;
};

// Deletes a CSpriteSequence given as the sprite's untyped pointer.
void SpriteSequence_Free(void* sequence);
// The sequence the sprite carries, or null (none, or not one of these).
CSpriteSequence* SpriteSequence_Of(const CSprite* sprite);
