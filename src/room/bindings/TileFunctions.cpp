/*
 * Builds and takes apart tile words, the 32-bit values that hold a tile index in the
 * kTileIndexMask bits and flip, mirror and rotate as separate flags. Nothing is stored: a setter
 * returns a changed copy of the word it was given, which the script must keep or write to a map
 * itself. Each handler first sets its result to -1, then checks the argument count, so a wrong
 * count leaves -1 as the answer.
 */
#include "room/bindings/TileFunctions.h"

#include "core/RValue.h"
#include "room/TilemapDraw.h"
#include "room/bindings/LayerFunctionCommon.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Every bit outside the index field; masking with it drops the index and keeps the rest of the
// word.
constexpr uint32_t kAboveIndex = ~kTileIndexMask;

// Reads the word as a signed integer and reinterprets the bits, so -1 becomes 0xFFFFFFFF and the
// top bit survives. SetWord reverses this on the way out.
uint32_t Word(RValue* args) { return uint32_t(QXGetInt32(args, 0)); }

// Setters hand the word back signed, as scripts keep tile data.
void SetWord(RValue& result, uint32_t word) { SetReal(&result, double(int32_t(word))); }

// Shared body of the flip, mirror and rotate setters; bit selects the flag and name appears in the
// count message.
void SetFlagBit(RValue& result, const char* name, int argc, RValue* args, uint32_t bit)
{
    SetReal(&result, -1);
    if (!LayerArgCount(name, argc, 2)) return;
    const uint32_t word = Word(args);
    // The switch is read as a float with the limit above one half: 1 sets the bit, while 0.5 and 0
    // clear it. The other bits stay unchanged.
    SetWord(result, QXGetFloat(args, 1) > 0.5f ? word | bit : word & ~bit);
}

// The getters' count texts name them after their handlers.
void GetFlagBit(RValue& result, const char* handlerName, int argc, RValue* args, uint32_t bit)
{
    SetReal(&result, -1);
    if (!LayerArgCount(handlerName, argc, 1)) return;
    SetReal(&result, (Word(args) & bit) ? 1 : 0);
}

// Sets the index to 0, which is what the empty test looks for, and keeps the bits outside the
// index field.
void F_TileSetEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("tile_set_empty", argc, 1)) return;
    SetWord(result, Word(args) & kAboveIndex);
}

void F_TileSetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("tile_set_index", argc, 2)) return;
    // The index is not masked: bits above the index field land in the word.
    SetWord(result, (Word(args) & kAboveIndex) | uint32_t(QXGetInt32(args, 1)));
}

void F_TileSetFlip(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetFlagBit(result, "tile_set_flip", argc, args, kTileFlip);
}

void F_TileSetMirror(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetFlagBit(result, "tile_set_mirror", argc, args, kTileMirror);
}

void F_TileSetRotate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetFlagBit(result, "tile_set_rotate", argc, args, kTileRotate);
}

// Only the index decides: a word with index 0 counts as empty even when flag bits are set.
void F_TilemapTileGetEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("tilemap_tile_get_empty", argc, 1)) return;
    SetReal(&result, (Word(args) & kTileIndexMask) == 0 ? 1 : 0);
}

// Strips the flags, so a word with index 5 and the flip bit set answers 5.
void F_TilemapTileGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("tilemap_tile_get_index", argc, 1)) return;
    SetReal(&result, double(Word(args) & kTileIndexMask));
}

void F_TilemapTileGetFlip(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFlagBit(result, "tilemap_tile_get_flip", argc, args, kTileFlip);
}

void F_TilemapTileGetMirror(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFlagBit(result, "tilemap_tile_get_mirror", argc, args, kTileMirror);
}

// Answers 1 or 0 for the flag, not an angle.
void F_TilemapTileGetRotate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFlagBit(result, "tilemap_tile_get_rotate", argc, args, kTileRotate);
}

} // namespace

// Registers the tile_set_* and tile_get_* names. The getters' handlers carry a longer name than
// the one scripts call, and that longer name is what their count messages show.
void AddTileDataFunctions()
{
    Function_Add("tile_set_empty", F_TileSetEmpty, 1, true);
    Function_Add("tile_set_index", F_TileSetIndex, 2, true);
    Function_Add("tile_set_flip", F_TileSetFlip, 2, true);
    Function_Add("tile_set_mirror", F_TileSetMirror, 2, true);
    Function_Add("tile_set_rotate", F_TileSetRotate, 2, true);
    Function_Add("tile_get_empty", F_TilemapTileGetEmpty, 1, true);
    Function_Add("tile_get_index", F_TilemapTileGetIndex, 1, true);
    Function_Add("tile_get_flip", F_TilemapTileGetFlip, 1, true);
    Function_Add("tile_get_mirror", F_TilemapTileGetMirror, 1, true);
    Function_Add("tile_get_rotate", F_TilemapTileGetRotate, 1, true);
}
