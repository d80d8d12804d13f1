// Collision against the tilemaps of the target room: whether a point, a
// rectangle, an ellipse, a line or an instance placed somewhere meets an
// occupied cell. A tilemap is named by its element id.
//
// A cell is occupied when its tile index (under the global and the map's
// masks) is not 0 and the tileset shows a tile for it at the map's current
// animation frame. Tiles are tested against the collision sprite (the map's
// own, else the tileset's), whose frame-0 mask holds every tile image in
// columns; when that sprite is precise and the caller asks for precision the
// pixels decide, else the cell's rectangle does.
//
// An id that is not a tilemap with cells, a tileset that is missing (also
// reported) and a collision sprite without frames are misses, not errors.
#pragma once

#include <cstdint>

class CInstance;
class CTileset;
struct ColVertTex;

// The corners of tile image (row, column) in the collision sprite as the
// cell word shows them: mirrored (left and right swapped), flipped (top and
// bottom swapped) and rotated (the corner list turned by one), in that order.
void GenerateTileMapUVs(ColVertTex& out, int row, int column, int tileWidth, int tileHeight, uint32_t cell,
                        const CTileset* tileset);

bool Tilemap_PointPlace(float x, float y, int32_t tilemapId);
// Corner pairs may come in any order.
bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t tilemapId, bool precise);
// The ellipse inscribed in the rectangle.
bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, int32_t tilemapId, bool precise);
bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int32_t tilemapId, bool precise);
// The instance placed at (x, y) for the test, then put back as it was.
bool Tilemap_InstancePlace(CInstance* instance, float x, float y, int32_t tilemapId, bool precise);

// The tilemap element's own position (its layer's offset not added); false
// when the id names no tilemap with cells.
bool Tilemap_ElementPosition(int32_t tilemapId, float& x, float& y);
