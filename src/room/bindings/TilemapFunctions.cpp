// tilemap_*, draw_tilemap and draw_tile, with the tileset and tile-data
// functions registered among them.
#include "core/Error.h"
#include "core/RValue.h"
#include "draw/TextureCoordinateFunctions.h"
#include "draw/TilesetInfoFunctions.h"
#include "gfx/GraphicsMatrices.h"
#include "object/Instance.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/RoomDraw.h"
#include "room/Tilemap.h"
#include "room/TilemapDraw.h"
#include "room/bindings/LayerFunctionCommon.h"
#include "room/bindings/LayerFunctionFamilies.h"
#include "room/bindings/TileFunctions.h"
#include "room/bindings/TilemapArgs.h"
#include "room/bindings/TilemapCellFunctions.h"
#include "sprite/Tileset.h"
#include "sprite/TilesetTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The setters: a tilemap of the target room (missing: quiet) and the value.
CLayerTilemapElement* SetterTarget(RValue& result, const char* name, int argc, RValue* args)
{
    // The -1 goes in before any check, so each early return leaves it as the answer. A setter that
    // succeeds returns -1 too, since its caller writes to the tilemap and leaves the result alone.
    SetReal(&result, -1);
    // The count is checked before TilemapArg reads argument 0. A non-null return therefore also
    // tells the caller that the check for two arguments passed, which is why the setters read
    // argument 1 without a test of their own.
    if (!LayerArgCount(name, argc, 2)) return nullptr;
    return TilemapArg(args, 0);
}

// The getters of one argument: the tilemap (missing: quiet, or the warning
// when warn).
CLayerTilemapElement* GetterTarget(RValue& result, const char* name, int argc, RValue* args, bool warn)
{
    // Stands as the answer when the count or the lookup fails; the getters overwrite it once they
    // hold a tilemap.
    SetReal(&result, -1);
    if (!LayerArgCount(name, argc, 1)) return nullptr;
    CLayerTilemapElement* tilemap = TilemapArg(args, 0);
    // A failed count has already returned above, so this warning is about the lookup alone.
    if (!tilemap && warn) QXWarning("%s() - couldn't find specified tilemap\n", name);
    return tilemap;
}

// The index is stored as given, without a lookup here. TileSize looks it up on each call, so an
// index that has no tileset shows up there as an error.
void F_TilemapTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTilemapElement* tilemap = SetterTarget(result, "tilemap_tileset", argc, args))
        tilemap->m_tilesetIndex = QXGetInt32(args, 1);
}

// Changes the tilemap's own x and nothing on its layer; tilemap_get_x reads the same field back,
// while draw_tilemap ignores it.
void F_TilemapX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTilemapElement* tilemap = SetterTarget(result, "tilemap_x", argc, args))
        tilemap->m_x = QXGetFloat(args, 1);
}

void F_TilemapY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTilemapElement* tilemap = SetterTarget(result, "tilemap_y", argc, args))
        tilemap->m_y = QXGetFloat(args, 1);
}

void F_TilemapGetTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A call that fails the count check returns this plain number, not a reference.
    SetReal(&result, -1);
    if (!LayerArgCount("tilemap_get_tileset", argc, 1)) return;
    // From here on the answer is a tileset reference. A tilemap that isn't found gives the
    // reference to -1, so game code gets the same type of value whether or not the lookup works.
    SetRef(&result, kTilesetRefType, -1);
    if (const CLayerTilemapElement* tilemap = TilemapArg(args, 0))
        SetRef(&result, kTilesetRefType, tilemap->m_tilesetIndex);
}

// Serves both tile size getters, with width choosing the side. The size belongs to the tileset,
// not the tilemap, so a change through tilemap_tileset changes what these return. A missing
// tilemap quietly gives -1, but a tilemap whose tileset can't be found is an error.
void TileSize(RValue& result, const char* name, int argc, RValue* args, bool width)
{
    const CLayerTilemapElement* tilemap = GetterTarget(result, name, argc, args, false);
    if (!tilemap) return;
    const CTileset* tileset = Tileset_Data(tilemap->m_tilesetIndex);
    if (!tileset) {
        QXError("%s() - could not find tileset for this map", name);
        return;
    }
    SetReal(&result, width ? tileset->tileWidth : tileset->tileHeight);
}

void F_TilemapGetTileWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TileSize(result, "tilemap_get_tile_width", argc, args, true);
}

void F_TilemapGetTileHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TileSize(result, "tilemap_get_tile_height", argc, args, false);
}

// Reads the stored size that Resize compares with and changes; the size of a tile in pixels comes
// from TileSize instead.
void F_TilemapGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (const CLayerTilemapElement* tilemap = GetterTarget(result, "tilemap_get_width", argc, args, false))
        SetReal(&result, tilemap->m_width);
}

void F_TilemapGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (const CLayerTilemapElement* tilemap = GetterTarget(result, "tilemap_get_height", argc, args, false))
        SetReal(&result, tilemap->m_height);
}

// Registered with one argument but needing two: a call with one gets the
// count error rather than a read past its arguments.
void Resize(RValue& result, const char* name, int argc, RValue* args, bool width)
{
    CLayerTilemapElement* tilemap = SetterTarget(result, name, argc, args);
    if (!tilemap) return;
    const int32_t size = QXGetInt32(args, 1);
    // Asking for the present size ends here, so TilemapResize isn't called and the cells stay
    // untouched.
    if (size == (width ? tilemap->m_width : tilemap->m_height)) return;
    // The side that wasn't named keeps its present value. For a map of 20 by 15 and a size of 30,
    // tilemap_set_width asks for 30 by 15 and tilemap_set_height for 20 by 30.
    const int32_t w = width ? size : tilemap->m_width, h = width ? tilemap->m_height : size;
    // TilemapResize decides which sizes are allowed and returns false for one it refuses. The
    // message shows a side below 1 as 1: a width of -4 on a map 15 high is reported as 1 by 15.
    if (!TilemapResize(tilemap, w, h))
        QXError("%s() - tilemap size %d by %d is out of range\n", name, w < 1 ? 1 : w, h < 1 ? 1 : h);
}

void F_TilemapSetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Resize(result, "tilemap_set_width", argc, args, true);
}

void F_TilemapSetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Resize(result, "tilemap_set_height", argc, args, false);
}

void F_TilemapGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (const CLayerTilemapElement* tilemap = GetterTarget(result, "tilemap_get_x", argc, args, false))
        SetReal(&result, tilemap->m_x);
}

void F_TilemapGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (const CLayerTilemapElement* tilemap = GetterTarget(result, "tilemap_get_y", argc, args, false))
        SetReal(&result, tilemap->m_y);
}

// Packs the four room extents, in their array order, into the rectangle the draw calls take. It is
// built anew for each draw, so it follows the current values.
tagQXRECT RoomExtents() { return {roomExtents[0], roomExtents[1], roomExtents[2], roomExtents[3]}; }

// Picks the depth for both draw functions. While m_ForceDepth is set, the forced depth replaces
// the caller's: with 100 forced, a draw at -50 goes out at 100. The clamp comes last so that it
// covers the forced depth as well.
float ForcedOr(float depth)
{
    return ClampDepth(CLayerManager::m_ForceDepth ? CLayerManager::m_ForcedDepth : depth);
}

// The tilemap's top-left corner goes to (x, y); its own position and its
// layer's offsets play no part.
void F_DrawTilemap(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("draw_tilemap", argc, 3)) return;
    CLayerTilemapElement* tilemap = TilemapArg(args, 0);
    if (!tilemap) {
        QXWarning("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    // The cells must be obtainable before anything is drawn; otherwise the call raises an error
    // and returns with -1, without reading the position.
    if (!TilemapPlainCells(tilemap)) {
        QXError("draw_tilemap() - tilemap element corrupted");
        return;
    }
    const float x = QXGetFloat(args, 1), y = QXGetFloat(args, 2);
    const tagQXRECT rect = RoomExtents();
    // Uses the current drawing depth even when an instance makes the call, unlike draw_tile, which
    // prefers the instance's depth.
    DrawLayerTilemapElement(&rect, nullptr, tilemap, x, y, ForcedOr(g_DrawingDepth));
}

// Draws one tile straight from a tileset, with no tilemap involved. The arguments are the tileset,
// the tile data, the frame, then x and y.
void F_DrawTile(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("draw_tile", argc, 5)) return;
    const int32_t index = QXGetInt32(args, 0);
    const CTileset* tileset = Tileset_Data(index);
    if (!tileset) {
        QXWarning("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    // Tile data is a word of bits, so it is handled as unsigned: a negative argument keeps its bit
    // pattern, and the comparison below isn't upset by a sign.
    const uint32_t word = uint32_t(QXGetInt32(args, 1));
    // Only the index bits are compared; the others may hold anything. With 64 tiles, indexes 0 to
    // 63 pass and 64 gives the warning.
    if ((word & kTileIndexMask) >= uint32_t(tileset->tileCount)) {
        QXWarning("draw_tile() - tile index outside tile set size\n");
        return;
    }
    const int32_t frame = QXGetInt32(args, 2);
    const float x = QXGetFloat(args, 3), y = QXGetFloat(args, 4);
    // The code calling this may not run in an instance. InstanceOf then gives null and the current
    // drawing depth is used below.
    const CInstance* instance = InstanceOf(self);
    const tagQXRECT rect = RoomExtents();
    // Passes the whole word rather than the masked index, so the bits outside kTileIndexMask reach
    // DrawTile too.
    DrawTile(&rect, index, word, frame, x, y, ForcedOr(instance ? instance->m_depth : g_DrawingDepth));
}

void F_TilemapSetGlobalMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("tilemap_set_global_mask", argc, 1)) return;
    // One mask held by the layer manager, separate from the m_mask that each tilemap carries. It
    // is read as unsigned so that the top bit can be set.
    CLayerManager::m_TiledataMask = QXGetUint32(args, 0);
}

void F_TilemapGetGlobalMask(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // A double holds every 32-bit value exactly, so no bit of the mask is lost. With no arguments
    // to read, there is no count to check.
    SetReal(&result, double(CLayerManager::m_TiledataMask));
}

// Does its own lookup instead of using SetterTarget because a missing tilemap gives a warning
// here, where SetterTarget stays quiet.
void F_TilemapSetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("tilemap_set_mask", argc, 2)) return;
    CLayerTilemapElement* tilemap = TilemapArg(args, 0);
    if (!tilemap) {
        QXWarning("tilemap_set_mask() - couldn't find specified tilemap\n");
        return;
    }
    tilemap->m_mask = QXGetUint32(args, 1);
}

void F_TilemapGetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (const CLayerTilemapElement* tilemap = GetterTarget(result, "tilemap_get_mask", argc, args, true))
        SetReal(&result, double(tilemap->m_mask));
}

// Read-only from here: the frame has a getter but no matching setter among the functions
// registered below.
void F_TilemapGetFrame(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (const CLayerTilemapElement* tilemap = GetterTarget(result, "tilemap_get_frame", argc, args, true))
        SetReal(&result, double(tilemap->m_frame));
}

} // namespace

// Ties the script names to the functions above and to those of the neighbouring modules. The
// number is the declared argument count, while the bodies above that take arguments check theirs
// again through LayerArgCount, so a changed signature has to be changed in both places.
void AddTilemapFunctions()
{
    Function_Add("tilemap_tileset", F_TilemapTileset, 2, true);
    Function_Add("tilemap_x", F_TilemapX, 2, true);
    Function_Add("tilemap_y", F_TilemapY, 2, true);
    Function_Add("tilemap_set", F_TilemapSet, 4, true);
    Function_Add("tilemap_set_at_pixel", F_TilemapSetAtPixel, 4, true);
    // These two calls register whole groups at this point in the sequence, as AddTileDataFunctions
    // does at the end.
    AddTilesetTextureCoordinateFunctions();
    AddTilesetInfoFunctions();
    Function_Add("tilemap_get_tileset", F_TilemapGetTileset, 1, true);
    Function_Add("tilemap_get_tile_width", F_TilemapGetTileWidth, 1, true);
    Function_Add("tilemap_get_tile_height", F_TilemapGetTileHeight, 1, true);
    Function_Add("tilemap_get_width", F_TilemapGetWidth, 1, true);
    Function_Add("tilemap_get_height", F_TilemapGetHeight, 1, true);
    Function_Add("tilemap_set_width", F_TilemapSetWidth, 1, true);
    Function_Add("tilemap_set_height", F_TilemapSetHeight, 1, true);
    Function_Add("tilemap_get_x", F_TilemapGetX, 1, true);
    Function_Add("tilemap_get_y", F_TilemapGetY, 1, true);
    Function_Add("tilemap_get", F_TilemapGet, 3, true);
    Function_Add("tilemap_get_at_pixel", F_TilemapGetAtPixel, 3, true);
    Function_Add("tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3, true);
    Function_Add("tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3, true);
    Function_Add("tilemap_clear", F_TilemapClear, 2, true);
    Function_Add("draw_tilemap", F_DrawTilemap, 3, true);
    Function_Add("draw_tile", F_DrawTile, 5, true);
    Function_Add("tilemap_set_global_mask", F_TilemapSetGlobalMask, 1, true);
    Function_Add("tilemap_get_global_mask", F_TilemapGetGlobalMask, 0, true);
    Function_Add("tilemap_set_mask", F_TilemapSetMask, 2, true);
    Function_Add("tilemap_get_mask", F_TilemapGetMask, 1, true);
    Function_Add("tilemap_get_frame", F_TilemapGetFrame, 1, true);
    AddTileDataFunctions();
}
