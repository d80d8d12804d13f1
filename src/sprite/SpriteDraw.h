// What sprite drawing shares beyond CSprite's drawing operations: the
// instance values the instance forms read, frame choice, the tiling of
// vector and SWF copies and the nine-slice drawer.
#pragma once

#include <cstdint>

class CInstance;
class CNineSliceData;
class CSprite;

// An instance's drawing values as CSprite::Draw and DrawSimple read them.
// The instances' side fills it: sprites sit below instances and do not read
// them.
struct SpriteDrawInstance {
    CInstance* instance = nullptr;
    float x = 0.0f, y = 0.0f;
    float xscale = 1.0f, yscale = 1.0f;
    float angle = 0.0f;  // degrees
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    float imageIndex = 0.0f;
    // The instance's count of wrapped frames; a skeleton draw takes it and
    // sets it to 0. May be null.
    float* wrappedFrames = nullptr;
};

// The frame that a subimage names: floor(subimage) modulo frames, made
// non-negative. A subimage that is not a finite number names frame 0.
int Sprite_FrameOf(float subimage, int frames);

// Where copies of a tile go along one axis: the first copy's position and
// the number of copies. Not tiled: one copy at pos.
struct SpriteTileSpan {
    float first;
    int count;
};
SpriteTileSpan Sprite_TileSpan(bool tiled, float pos, float areaStart, float areaSize, float scaledOrigin,
                               float tileSize);

