// SWF sprites: animations converted when the game was built into a
// dictionary of items (triangulated shapes and bitmaps) and a timeline whose
// frames place shapes with a matrix, a colour transform and a depth; a
// placed shape with a clip depth masks the objects above it up to that
// depth. Shapes are in twips (20 to a pixel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sprite/VectorShape.h"

class CSprite;

enum { SWF_ITEM_SHAPE = 1, SWF_ITEM_BITMAP = 2 };

constexpr float SWF_twipscale = 0.05f;

// One dictionary item: a shape, a bitmap or (any other type) nothing.
struct SWF_Item {
    int32_t type = 0;
    int32_t id = 0;
    Vector_Shape shape;          // shapes
    int32_t textureId = -1;      // bitmaps decoded from the data
    int32_t pageEntry = -1;      // bitmaps held in a texture page
    int32_t width = 0, height = 0;

    SWF_Item() = default;
    SWF_Item(const SWF_Item&) = delete;
    SWF_Item& operator=(const SWF_Item&) = delete;
    ~SWF_Item();
};

struct SWF_TimelineObject {
    int32_t drawn = 0;           // 0: draws nothing
    int32_t item = 0;            // index into the dictionary
    int32_t depth = 0;
    int32_t clipDepth = 0;       // above 0: a mask over the objects up to this depth
    int32_t mul[4] = {};         // colour multipliers red, green, blue, alpha (256 = 1.0)
    int32_t add[4] = {};         // colour offsets
    float bounds[4] = {};        // pixels: minimum x, maximum x, minimum y, maximum y
    float matrix[16] = {};       // twips
};

struct SWF_TimelineFrame {
    std::vector<SWF_TimelineObject> objects;
    float bounds[4] = {};
};

struct SWF_Timeline {
    int32_t head0 = 0;           // kept, not drawn
    float minX = 0, maxX = 0, minY = 0, maxY = 0;  // pixels
    std::vector<SWF_TimelineFrame> frames;
};

// The most masks one frame may have active at once: the stencil buffer
// counts them in 8 bits.
constexpr int kSwfMaxMaskNesting = 255;

// Reads an SWF data block of the given byte length into the sprite.
// fromGameData: the sprite's record gave its box, origin and collision
// kind; otherwise (a sprite file) the timeline gives them. Counts, indexes
// and mask nesting are checked; damaged data returns false with the reason
// in error and the sprite keeps none of it.
bool Swf_ReadData(CSprite& sprite, const uint8_t* data, uint64_t length, bool fromGameData, int xorigin, int yorigin,
                  char* error, size_t errorSize);
void Swf_FreeData(CSprite& sprite);
const SWF_Item* Swf_Item(const CSprite& sprite, int index);
const SWF_Timeline* Swf_TimelineOf(const CSprite& sprite);

// Decodes a bitmap stored in the data into a texture; -1 when its type is
// unknown or it does not decode.
int Swf_DecodeBitmap(int type, int width, int height, const uint8_t* first, uint32_t firstLength,
                     const uint8_t* second, uint32_t secondLength, const uint8_t* colourTable,
                     uint32_t colourTableLength, const uint8_t* jpegTables, uint32_t jpegTablesLength);
