// What instances read of a sprite: frame count, size and origin, playback
// speed, and the first key of a frames sequence, answered from the sprite
// table.
#pragma once

#include <cstdint>

struct SpriteInfo {
    int32_t frameCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    bool isSkeleton = false;           // sprite kind 2
    bool hasFrameSequence = false;     // a frames track with at least one key
    float firstSequenceKey = 0.0f;
    float playbackSpeed = 0.0f;        // frames per second, or per game frame
    int32_t playbackSpeedType = 0;     // 1 frames per game frame, else per second
};

// Fills info for an existing sprite; false when there is none.
bool Sprite_GetInstanceInfo(int32_t spriteIndex, SpriteInfo& info);
