/*
 * Reads, writes and clears the cells of a tilemap for scripts. The pixel handlers go through
 * PixelCell, which finds the tilemap and turns a point into a cell position, while tilemap_set and
 * tilemap_get take the cell position directly. Both setters pass the word through TileWordRefused
 * before storing it. Each handler writes its failure result first, false for setters and -1 for
 * the rest, and overwrites it only once the work has succeeded, so an early return needs no
 * cleanup.
 */
#include "room/bindings/TilemapCellFunctions.h"

#include <algorithm>

#include "core/Error.h"
#include "core/RValue.h"
#include "room/LayerElements.h"
#include "room/Tilemap.h"
#include "room/bindings/LayerFunctionCommon.h"
#include "room/bindings/TilemapArgs.h"
#include "sprite/Tileset.h"
#include "sprite/TilesetTable.h"
#include "vm/ArgumentReaders.h"

namespace {

// Cells go back unsigned, unlike the words from the tile_set_* functions: 0x80000000 is returned
// as 2147483648 here and as -2147483648 there.
void SetCell(RValue& result, uint32_t word) { SetReal(&result, double(word)); }

// The cell under the point given by args[first] and args[first + 1] for the
// pixel functions: the tilemap must be on a layer (else the warning), have
// cells and a tileset (else the errors, whose texts end in `end`). False
// when there is no tilemap or the point lies outside it.
bool PixelCell(const char* name, const char* end, RValue* args, int first, CLayerTilemapElement*& tilemap,
               int32_t& cellX, int32_t& cellY)
{
    // Requires a layer because the conversion below is given the tilemap's layer as well as its
    // tileset.
    tilemap = TilemapArg(args, 0, true);
    if (!tilemap) {
        QXWarning("%s() - couldn't find specified tilemap\n", name);
        return false;
    }
    if (!tilemap->m_pCells) {
        QXError("%s() - tilemap element corrupted%s", name, end);
        return false;
    }
    const CTileset* tileset = Tileset_Data(tilemap->m_tilesetIndex);
    if (!tileset) {
        QXError("%s() - could not find tileset for this map%s", name, end);
        return false;
    }
    // The point starts at args[1] for the readers but at args[2] for tilemap_set_at_pixel, whose
    // args[1] is the tile word.
    const float x = QXGetFloat(args, first), y = QXGetFloat(args, first + 1);
    return TilemapCellAtPixel(tilemap, tilemap->m_layer, tileset, x, y, cellX, cellY);
}

// Shared body of the two cell position getters; column picks x over y. A point outside the map
// leaves -1.
void CellAtPixel(RValue& result, const char* name, int argc, RValue* args, bool column)
{
    SetReal(&result, -1);
    if (!LayerArgCount(name, argc, 3)) return;
    CLayerTilemapElement* tilemap = nullptr;
    int32_t x = 0, y = 0;
    if (PixelCell(name, "", args, 1, tilemap, x, y)) SetReal(&result, column ? x : y);
}

} // namespace

// Arguments run tilemap, tile word, cell x, cell y. Returns true only when the cell was written.
void F_TilemapSet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBool(&result, false);
    if (!LayerArgCountText(argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
    // No layer is demanded here, so an element standing on no layer can still be written by cell
    // position; the pixel variant refuses it.
    CLayerTilemapElement* tilemap = TilemapArg(args, 0);
    if (!tilemap) {
        QXWarning("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    if (!tilemap->m_pCells || tilemap->m_width <= 0 || tilemap->m_height <= 0) {
        QXWarning("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    uint32_t* cell = TilemapCell(tilemap, QXGetInt32(args, 2), QXGetInt32(args, 3));
    // A position without a cell gives false with no message.
    if (!cell) return;
    const uint32_t word = uint32_t(QXGetInt32(args, 1));
    // The test comes before the store, so a refused word leaves the old tile in place.
    if (TileWordRefused(Tileset_Data(tilemap->m_tilesetIndex), tilemap, word)) {
        QXWarning("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    *cell = word;
    SetBool(&result, true);
}

// Arguments run tilemap, tile word, then the point. PixelCell has already reported a missing
// tilemap, cells or tileset, so its failure needs no further message.
void F_TilemapSetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBool(&result, false);
    if (!LayerArgCount("tilemap_set_at_pixel", argc, 4)) return;
    CLayerTilemapElement* tilemap = nullptr;
    int32_t x = 0, y = 0;
    if (!PixelCell("tilemap_set_at_pixel", "\n", args, 2, tilemap, x, y)) return;
    // Holds the cell inside the map: in a map 10 cells wide, column 10 would become 9.
    uint32_t* cell =
        TilemapCell(tilemap, std::clamp(x, 0, tilemap->m_width - 1), std::clamp(y, 0, tilemap->m_height - 1));
    if (!cell) return;
    const uint32_t word = uint32_t(QXGetInt32(args, 1));
    if (TileWordRefused(Tileset_Data(tilemap->m_tilesetIndex), tilemap, word)) {
        QXWarning("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    *cell = word;
    SetBool(&result, true);
}

// Answers the whole cell word, flags included; the tile_get_* functions take it apart.
void F_TilemapGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("tilemap_get", argc, 3)) return;
    CLayerTilemapElement* tilemap = TilemapArg(args, 0);
    if (!tilemap) {
        QXWarning("tilemap_get() - couldn't find specified tilemap\n");
        return;
    }
    if (!TilemapPlainCells(tilemap)) {
        QXError("tilemap_get() - tilemap element corrupted");
        return;
    }
    // A position without a cell keeps the -1 set at the start.
    if (const uint32_t* cell = TilemapCell(tilemap, QXGetInt32(args, 1), QXGetInt32(args, 2))) SetCell(result, *cell);
}

// Returns the word under a point, or -1 when the point lies outside the map.
void F_TilemapGetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("tilemap_get_at_pixel", argc, 3)) return;
    CLayerTilemapElement* tilemap = nullptr;
    int32_t x = 0, y = 0;
    if (!PixelCell("tilemap_get_at_pixel", "", args, 1, tilemap, x, y)) return;
    const uint32_t* cell =
        TilemapCell(tilemap, std::clamp(x, 0, tilemap->m_width - 1), std::clamp(y, 0, tilemap->m_height - 1));
    if (cell) SetCell(result, *cell);
}

void F_TilemapGetCellXAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CellAtPixel(result, "tilemap_get_cell_x_at_pixel", argc, args, true);
}

void F_TilemapGetCellYAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CellAtPixel(result, "tilemap_get_cell_y_at_pixel", argc, args, false);
}

// Writes one word to the whole map. The result stays -1 even on success, so it cannot tell a
// script whether the clear took place.
void F_TilemapClear(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("tilemap_clear", argc, 2)) return;
    CLayerTilemapElement* tilemap = TilemapArg(args, 0, true);
    // Unlike the other handlers here, this one gives no warning when the tilemap is not found.
    if (!tilemap) return;
    if (!tilemap->m_pCells) {
        QXError("tilemap_clear() - tilemap element corrupted");
        return;
    }
    const uint32_t word = uint32_t(QXGetInt32(args, 1));
    // Every cell would show a tile the tileset does not have: refused.
    if (!TileFitsTileset(Tileset_Data(tilemap->m_tilesetIndex), word)) {
        QXWarning("tilemap_clear() - tile index outside tile set size\n");
        return;
    }
    // The word was tested once above, so either the whole map is cleared or no cell changes.
    TilemapClear(tilemap, word);
}
