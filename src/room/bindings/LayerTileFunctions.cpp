// layer_tile_*: the single placed tiles cut out of a sprite's image; game
// code creates, moves, scales, tints, hides and removes them. No value is
// checked when stored: a tile whose sprite is missing is simply not drawn.
#include "core/Error.h"
#include "core/RValue.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/bindings/LayerElementCalls.h"
#include "room/bindings/LayerFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

using Tile = CLayerTileElement;

// The tile argument 0 names; the result is -1 until the count is right,
// then `missing`.
Tile* FindTileArg(RValue& result, const char* name, int argc, int wanted, RValue* args, double missing)
{
    // The two defaults differ on purpose. With a wrong argument count layer_tile_get_xscale leaves
    // -1, while with the right count and an unknown tile it answers its own default of 1.
    return ElementCall<Tile>(result, name, argc, wanted, args, -1, missing);
}

// Has two forms: one argument is an element id looked up in the whole room, two are a layer and an
// id looked up in that layer. The forms can disagree: for the id of a sprite element the first
// answers 1 and the second 0.
void F_LayerTileExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, 0);
    // The count is tested by hand because LayerArgCount takes a single wanted number, and two are
    // valid here.
    if (argc != 1 && argc != 2) {
        QXErrorC("layer_tile_exists() - takes one or two parameters");
        return;
    }
    CRoom* room = LayerTargetRoom();
    if (argc == 1) {
        // Any element with the id counts, whatever its kind.
        const int32_t id = QXGetInt32(args, 0);
        // The room is tested first because there may be no target room; the 0 set at the start is
        // then the answer.
        if (room && CLayerManager::GetElementFromID(room, id)) SetReal(&result, 1);
        return;
    }
    const CLayer* layer = LayerArg(room, args, 0);
    if (!layer) return;
    const int32_t id = QXGetInt32(args, 1);
    // The first element with the id settles the answer. One of another kind gives 0 and ends the
    // search, as does reaching the end of the list without a match.
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
        if (e->m_id == id) {
            SetReal(&result, e->m_type == kElementTile ? 1 : 0);
            return;
        }
}

// Takes layer, x, y, sprite, then left, top, width and height of the rectangle to cut from the
// image. Scale, blend and alpha have no argument and keep what GetNewTileElement gives.
void F_LayerTileCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_tile_create", argc, 8)) return;
    CRoom* room = LayerTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    // A missing layer is only warned about: the call answers -1.
    if (!layer) {
        QXWarning("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // Read before anything is taken from the pool, so that a refused
    // argument leaves nothing behind.
    const int32_t sprite = QXGetInt32(args, 3);
    // The sprite is read before the position although it comes later in the argument list, so a
    // bad sprite argument is reported ahead of a bad x or y.
    const float x = QXGetFloat(args, 1);
    const float y = QXGetFloat(args, 2);
    const int32_t left = QXGetInt32(args, 4);
    const int32_t top = QXGetInt32(args, 5);
    const int32_t width = QXGetInt32(args, 6);
    const int32_t height = QXGetInt32(args, 7);
    Tile* tile = CLayerManager::GetNewTileElement();
    tile->m_spriteIndex = sprite;
    tile->m_x = x;
    tile->m_y = y;
    tile->m_left = left;
    tile->m_top = top;
    tile->m_width = width;
    tile->m_height = height;
    // Visibility is set explicitly, so a new tile is shown without a call to layer_tile_visible
    // and whatever state the pool hands out.
    tile->m_visible = true;
    // Linking comes last, so the layer receives a tile whose rectangle, position and sprite are
    // already set.
    AddCreatedElement(result, room, layer, tile);
}

void F_LayerTileDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DestroyElementCall(result, "layer_tile_destroy", argc, args);
}

// Replaces the whole source rectangle and leaves sprite, position and scale alone. The result is
// -1 on success as well, since nothing writes it after the lookup, so it says nothing about
// whether the tile was found.
void F_LayerTileRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Tile* tile = FindTileArg(result, "layer_tile_region", argc, 5, args, -1);
    if (!tile) return;
    tile->m_left = QXGetInt32(args, 1);
    tile->m_top = QXGetInt32(args, 2);
    tile->m_width = QXGetInt32(args, 3);
    tile->m_height = QXGetInt32(args, 4);
}

// Answers left, top, width and height in the order layer_tile_region takes them, so the four
// values can be passed back unchanged.
void F_LayerTileGetRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const Tile* tile = FindTileArg(result, "layer_tile_get_region", argc, 1, args, -1);
    if (!tile) return;
    // The array is made after the lookup has succeeded; a failed call therefore answers the number
    // -1 and not an empty array. A 16 by 16 tile cut at 32, 48 gives 32, 48, 16, 16.
    RefDynamicArrayOfRValue* region = NewResultArray(result, 4);
    AppendNumber(region, tile->m_left);
    AppendNumber(region, tile->m_top);
    AppendNumber(region, tile->m_width);
    AppendNumber(region, tile->m_height);
}

void F_LayerTileVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The flag is read as a float and compared with 0, so 0.5 shows the tile. Reading it as an
    // integer first would turn 0.5 into 0 and hide it.
    if (Tile* tile = FindTileArg(result, "\"layer_tile_visible\"", argc, 2, args, -1))
        tile->m_visible = QXGetFloat(args, 1) != 0;
}

void F_LayerTileGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // An unknown tile answers 0, while a wrong argument count still answers -1. A found tile's
    // colour goes through SetColourResult, which is why this is not a GetField line.
    if (const Tile* tile = FindTileArg(result, "\"layer_tile_get_blend\"", argc, 1, args, 0))
        SetColourResult(result, tile->m_blend);
}

void F_LayerTileGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A hidden tile and an unknown id both answer 0.
    if (const Tile* tile = FindTileArg(result, "\"layer_tile_get_visible\"", argc, 1, args, 0))
        SetReal(&result, tile->m_visible ? 1 : 0);
}

// The one-field calls name themselves in double quotes in their count
// error, unlike the rest of the family.
constexpr char kTileChange[] = "\"layer_tile_change\"", kTileXscale[] = "\"layer_tile_xscale\"",
               kTileYscale[] = "\"layer_tile_yscale\"", kTileBlend[] = "\"layer_tile_blend\"",
               kTileAlpha[] = "\"layer_tile_alpha\"", kTileX[] = "\"layer_tile_x\"", kTileY[] = "\"layer_tile_y\"";
// The escaped quotes are characters of the strings, so these arrays cannot serve as registered
// names as well. The registration below repeats the names as plain literals, and the two lists
// have to be kept in step by hand.
constexpr char kTileGetSprite[] = "\"layer_tile_get_sprite\"", kTileGetXscale[] = "\"layer_tile_get_xscale\"",
               kTileGetYscale[] = "\"layer_tile_get_yscale\"", kTileGetAlpha[] = "\"layer_tile_get_alpha\"",
               kTileGetX[] = "\"layer_tile_get_x\"", kTileGetY[] = "\"layer_tile_get_y\"";

// Changes the sprite alone. The rectangle stays, so the same left, top, width and height are then
// cut from the new image.
constexpr TRoutine F_LayerTileChange = SetField<FindTileArg, kTileChange, &Tile::m_spriteIndex>;
constexpr TRoutine F_LayerTileXScale = SetField<FindTileArg, kTileXscale, &Tile::m_xscale>;
constexpr TRoutine F_LayerTileYScale = SetField<FindTileArg, kTileYscale, &Tile::m_yscale>;
constexpr TRoutine F_LayerTileBlend = SetField<FindTileArg, kTileBlend, &Tile::m_blend>;
constexpr TRoutine F_LayerTileAlpha = SetField<FindTileArg, kTileAlpha, &Tile::m_alpha>;
// Tile positions are set through the plain field helper, with no axis flag, unlike those of text
// elements, which use SetPlacedPosition.
constexpr TRoutine F_LayerTileX = SetField<FindTileArg, kTileX, &Tile::m_x>;
constexpr TRoutine F_LayerTileY = SetField<FindTileArg, kTileY, &Tile::m_y>;
// The last argument is the answer for an unknown tile and varies by field: -1 for the sprite, 1
// for the scales and 0 for alpha and position.
constexpr TRoutine F_LayerTileGetSprite = GetField<FindTileArg, kTileGetSprite, &Tile::m_spriteIndex, -1>;
constexpr TRoutine F_LayerTileGetXScale = GetField<FindTileArg, kTileGetXscale, &Tile::m_xscale, 1>;
constexpr TRoutine F_LayerTileGetYScale = GetField<FindTileArg, kTileGetYscale, &Tile::m_yscale, 1>;
constexpr TRoutine F_LayerTileGetAlpha = GetField<FindTileArg, kTileGetAlpha, &Tile::m_alpha, 0>;
constexpr TRoutine F_LayerTileGetX = GetField<FindTileArg, kTileGetX, &Tile::m_x, 0>;
constexpr TRoutine F_LayerTileGetY = GetField<FindTileArg, kTileGetY, &Tile::m_y, 0>;

} // namespace

void AddTileLayerFunctions()
{
    // Registered with 2 arguments although the function also handles 1; it tests the count itself.
    // For the other rows the number equals the count the function insists on.
    Function_Add("layer_tile_exists", F_LayerTileExists, 2, true);
    Function_Add("layer_tile_create", F_LayerTileCreate, 8, true);
    Function_Add("layer_tile_destroy", F_LayerTileDestroy, 1, true);
    Function_Add("layer_tile_change", F_LayerTileChange, 2, true);
    Function_Add("layer_tile_xscale", F_LayerTileXScale, 2, true);
    Function_Add("layer_tile_yscale", F_LayerTileYScale, 2, true);
    Function_Add("layer_tile_blend", F_LayerTileBlend, 2, true);
    Function_Add("layer_tile_alpha", F_LayerTileAlpha, 2, true);
    Function_Add("layer_tile_x", F_LayerTileX, 2, true);
    Function_Add("layer_tile_y", F_LayerTileY, 2, true);
    Function_Add("layer_tile_region", F_LayerTileRegion, 5, true);
    Function_Add("layer_tile_visible", F_LayerTileVisible, 2, true);
    Function_Add("layer_tile_get_sprite", F_LayerTileGetSprite, 1, true);
    Function_Add("layer_tile_get_xscale", F_LayerTileGetXScale, 1, true);
    Function_Add("layer_tile_get_yscale", F_LayerTileGetYScale, 1, true);
    Function_Add("layer_tile_get_blend", F_LayerTileGetBlend, 1, true);
    Function_Add("layer_tile_get_alpha", F_LayerTileGetAlpha, 1, true);
    Function_Add("layer_tile_get_x", F_LayerTileGetX, 1, true);
    Function_Add("layer_tile_get_y", F_LayerTileGetY, 1, true);
    Function_Add("layer_tile_get_region", F_LayerTileGetRegion, 1, true);
    Function_Add("layer_tile_get_visible", F_LayerTileGetVisible, 1, true);
}
