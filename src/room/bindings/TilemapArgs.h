// What the tilemap functions share: the reference types they return, the
// tilemap an argument names, and the test a tile word must pass before it
// is stored.
#pragma once

#include <cstdint>

struct RValue;
class CRoom;
class CTileset;
struct CLayerTilemapElement;

constexpr uint32_t kSpriteRefType = 0x1000001;
constexpr uint32_t kTilemapRefType = 0x100000C;
constexpr uint32_t kTilesetRefType = 0x100000D;

// The tilemap of the target room whose id args[index] holds (read as a
// 32-bit integer); null when there is none, or the element is of another
// kind or waiting for removal. onLayer: it must also stand on a layer.
CLayerTilemapElement* TilemapArg(RValue* args, int index, bool onLayer = false);
// The same for an id read as a 64-bit integer, on a layer and with cells.
CLayerTilemapElement* TilemapWithCellsArg64(RValue* args, int index);

// Whether a word may not be stored in the map: its index, masked as the
// drawing masks it, lies beyond the tileset's count, or the index itself
// names no tile of the tileset. A missing tileset checks nothing.
bool TileWordRefused(const CTileset* tileset, const CLayerTilemapElement* element, uint32_t word);
