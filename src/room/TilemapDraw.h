// Tilemap elements and single tile cells drawn as textured quads from their
// tileset: straight into the vertex batch when the tileset's image can be
// addressed directly, else cell by cell through the tileset's drawer.
#pragma once

#include <cstdint>

#include "core/QXRect.h"

class CTileset;
class Texture;
struct CLayer;
struct CLayerTilemapElement;

// Cell word bits: tile index, and the mirror, flip and rotate flags.
constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 1u << 28;
constexpr uint32_t kTileFlip = 1u << 29;
constexpr uint32_t kTileRotate = 1u << 30;

// How a tileset's tiles are found on its texture (all in texture
// coordinates): the first tile's top-left texel inside its border, a tile's
// size and the step between neighbours. direct: the texture can be
// addressed directly; otherwise the tileset is drawn cell by cell, its image
// scaled by scaleX, scaleY.
struct TilemapParams {
    Texture* texture = nullptr;
    float uStart = 0, vStart = 0;
    float tileU = 0, tileV = 0;
    float strideU = 0, strideV = 0;
    float scaleX = 1, scaleY = 1;
    bool direct = false;
};

// False (texture none) when the tileset has no texture that can be drawn.
bool CalcLayerTilemapParams(const CTileset* tileset, TilemapParams& out);

// Draws a tilemap element. With a layer it stands at the layer's offset plus
// its own position, at the current drawing depth; without one (a script's
// draw) at (x, y) and the given depth. rect: the area drawn (cells outside
// it are skipped unless sprite culling is off); null draws every cell.
void DrawLayerTilemapElement(const tagQXRECT* rect, const CLayer* layer, const CLayerTilemapElement* element, float x,
                             float y, float depth);

// Draws one cell word of a tileset at (x, y) in the current draw colour and
// alpha; frame: the animation frame (wrapped by the tileset's frame count).
void DrawTile(const tagQXRECT* rect, int tilesetIndex, uint32_t cell, int frame, float x, float y, float depth);
