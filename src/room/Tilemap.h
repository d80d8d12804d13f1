// Editing a tilemap element's cells: sizes it may take, its cells made plain
// words before they are read or written, one cell by position or under a
// point, clearing and resizing.
#pragma once

#include <cstdint>

class CTileset;
struct CLayer;
struct CLayerTilemapElement;

// The most cells a tilemap may hold (a quarter of a gigabyte of words):
// beyond it a size is refused rather than allocated.
constexpr int64_t kMaxTilemapCells = int64_t(1) << 26;

// Whether a tilemap may be width x height cells: neither negative and the
// product within kMaxTilemapCells.
bool TilemapSizeAllowed(int64_t width, int64_t height);

// width x height zeroed cell words (at least one word, so that a 0 x 0 map
// still has cells); null when the size is not allowed.
uint32_t* AllocTilemapCells(int64_t width, int64_t height);

// Makes the cells plain words: encoded cells still inside the game data are
// decoded into an owned array. False when the element has no cells.
bool TilemapPlainCells(CLayerTilemapElement* element);

// The cell word at (x, y); null outside the map or without plain cells.
uint32_t* TilemapCell(CLayerTilemapElement* element, int32_t x, int32_t y);

// Whether the word's tile index names a tile of the tileset: the empty tile
// always does; any index does when there is no tileset to check against.
bool TileFitsTileset(const CTileset* tileset, uint32_t word);

// Writes the word into every cell (made plain first).
void TilemapClear(CLayerTilemapElement* element, uint32_t word);

// Gives the map a new size, keeping each old cell at its position and
// filling new cells with 0; both sides become at least 1. False (nothing
// changed) when the size is not allowed.
bool TilemapResize(CLayerTilemapElement* element, int32_t width, int32_t height);

// The cell under a room point for a map on a layer drawn with its layer's
// offsets: false when the point lies outside the map. The cell is found by
// multiplying with the reciprocal of the tile size in single precision, so
// points near a border fall as that arithmetic puts them.
bool TilemapCellAtPixel(const CLayerTilemapElement* element, const CLayer* layer, const CTileset* tileset, float x,
                        float y, int32_t& cellX, int32_t& cellY);
