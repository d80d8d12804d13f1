// What the tilemap collision tests read of one tilemap: its cells, tileset,
// collision sprite and place, gathered once per test.
#pragma once

#include <cstdint>

#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/TilemapCollision.h"
#include "room/TilemapDraw.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/TilesetTable.h"

namespace tilemap_collision {

struct TilemapView {
    const CLayerTilemapElement* element = nullptr;
    CTileset* tileset = nullptr;
    CSprite* sprite = nullptr;       // the collision sprite
    const uint8_t* mask = nullptr;   // its frame-0 mask (null: solid)
    float ox = 0, oy = 0;            // the map's origin in the room
    int32_t tw = 1, th = 1;          // tile size
    uint32_t cellMask = 0;           // global and map masks together
    int32_t frame = -1;              // animation frame (-1: shows nothing)
    int32_t columns = 0;             // tile images a row of the sprite

    uint32_t Cell(int32_t column, int32_t row) const;
    // The cell's word and the tile image it shows; false when it shows none.
    bool Occupied(int32_t column, int32_t row, uint32_t& word, uint32_t& image) const;
    // Where tile image `image` lies in the collision sprite.
    void ImageCell(uint32_t image, int& column, int& row) const;
    void Corners(int32_t column, int32_t row, ColVertPos& out) const;
    void ImageCorners(uint32_t word, uint32_t image, ColVertTex& out) const;
};

// The map named by id in the target room; false (a miss) when there is
// none. A missing tileset is reported on the console, or raised as a script
// error when missingIsError.
bool OpenTilemap(int32_t id, const char* missingTileset, bool missingIsError, TilemapView& out);

// Cells visited: columns from firstColumn while not above lastColumn, rows
// likewise.
struct CellRange {
    int32_t firstColumn = 0, firstRow = 0;
    float lastColumn = -1, lastRow = -1;
};
CellRange ShapeRange(const TilemapView& map, float x1, float y1, float x2, float y2);

} // namespace tilemap_collision
