/*
 * Two script functions look up a tileset by the index in their first argument and answer through
 * result. The info function fills a new struct from the tileset's fields, then AddFrames hangs a
 * nested struct of its animated tiles on it. The numbers go in as doubles. AddTilesetInfoFunctions
 * has to run before either function can be found by its script name.
 */
#include "draw/TilesetInfoFunctions.h"

#include <string>

#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/PageEntry.h"
#include "core/RValue.h"
#include "sprite/Tileset.h"
#include "sprite/TilesetTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"

namespace {

void F_TilesetGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    QXCreateString(&result, Tileset_Name(QXGetInt32(args, 0)));
}

// The animated tiles: for each tile whose row of ids starts with a tile and
// shows, before its first 0, a tile other than itself, a member named by
// the tile's index holding the row up to that 0.
void AddFrames(QXObjectBase* info, const CTileset& ts)
{
    RValue frames;
    QXObjectBase* f = JS_NewPlainStruct(&frames);
    // A null id table or a frame count of 0 ends the loop at once, and the struct is then added
    // empty.
    for (int32_t t = 0; ts.tileIds && ts.frameCount > 0 && t < ts.tileCount; ++t) {
        // Rows lie end to end, frameCount ids each: with 4 frames, tile 3 starts at id 12.
        const uint32_t* row = ts.tileIds + size_t(t) * size_t(ts.frameCount);
        if (row[0] == 0) continue;
        // For tile 5, a row of 5, 6, 7, 0 gives length 3 and counts as animated; 5, 5, 5, 5 does
        // not.
        int32_t length = 0;
        bool animated = false;
        while (length < ts.frameCount && row[length] != 0) animated |= row[length++] != uint32_t(t);
        if (!animated) continue;
        RValue ids;
        ids.pRefArray = ARRAY_RefAlloc();
        ids.flags = 0;
        ids.kind = VALUE_ARRAY;
        // Assigned from the last element, so the first assignment sizes the array.
        for (int32_t i = length - 1; i >= 0; --i) {
            RValue id;
            SetReal(&id, double(row[i]));
            SET_RValue_Array(&ids, &id, nullptr, i);
        }
        f->Add(std::to_string(t).c_str(), ids, 0);
        RELEASE_RValue(&ids);
    }
    info->Add("frames", frames, 0);
    RELEASE_RValue(&frames);
}

void F_TilesetGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CTileset* ts = Tileset_Data(QXGetInt32(args, 0));
    // With no tileset data, result stays as the caller set it and no struct is made.
    if (!ts) return;
    RELEASE_RValue(&result);
    QXObjectBase* info = JS_NewPlainStruct(&result);
    info->Add("width", double(ts->GetWidth()), 0);
    info->Add("height", double(ts->GetHeight()), 0);
    // The page entry's tp takes precedence; the tileset's own texture is used only without an
    // entry.
    info->Add("texture", double(ts->pageEntry ? ts->pageEntry->tp : ts->texture), 0);
    info->Add("tile_width", double(ts->tileWidth), 0);
    info->Add("tile_height", double(ts->tileHeight), 0);
    info->Add("tile_horizontal_separator", double(ts->tileHorizontalSeparator), 0);
    info->Add("tile_vertical_separator", double(ts->tileVerticalSeparator), 0);
    info->Add("tile_border_x", double(ts->tileBorderX), 0);
    info->Add("tile_border_y", double(ts->tileBorderY), 0);
    info->Add("tile_columns", double(ts->tileColumns), 0);
    info->Add("tile_count", double(ts->tileCount), 0);
    info->Add("frame_count", double(ts->frameCount), 0);
    // Dividing as a double keeps the fraction: a frameLength of 12500 is reported as 12.5.
    info->Add("frame_length_ms", double(ts->frameLength) / 1000.0, 0);
    AddFrames(info, *ts);
    info->Add("sprite_index", double(ts->spriteIndex), 0);
}

} // namespace

void AddTilesetInfoFunctions()
{
    Function_Add("tileset_get_name", F_TilesetGetName, 1, true);
    Function_Add("tileset_get_info", F_TilesetGetInfo, 1, true);
}
