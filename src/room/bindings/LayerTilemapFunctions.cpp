// layer_tilemap_*: finding a layer's tilemap, creating and destroying
// tilemap elements, and their collision-mask sprite.
#include <strings.h>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Tilemap.h"
#include "room/bindings/LayerFunctionCommon.h"
#include "room/bindings/LayerFunctionFamilies.h"
#include "room/bindings/TilemapArgs.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/Tileset.h"
#include "sprite/TilesetTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The layer's tilemap: the element named as the layer (the tilemap a room
// brings with the layer), else the last tilemap of the list.
CLayerTilemapElement* LayerTilemap(CLayer* layer)
{
    // A layer without a name skips the first search, since there is nothing to compare. Names are
    // compared without regard to case, so layer "Ground" matches element "ground".
    if (layer->m_name)
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
            if (e->m_name && strcasecmp(e->m_name, layer->m_name) == 0) {
                // The first element with the layer's name is the one candidate. If it is not a
                // tilemap the search by name stops, even if a later tilemap has the same name, and
                // the choice falls to the loop below.
                if (auto* named = ElementAs<CLayerTilemapElement>(e)) return named;
                break;
            }
    // Walks from the tail, so the last tilemap wins. With tilemaps A, B and C in list order and
    // none named as the layer, the answer is C.
    for (CLayerElementBase* e = layer->m_elements.m_pLast; e; e = e->m_prev)
        if (auto* tilemap = ElementAs<CLayerTilemapElement>(e)) return tilemap;
    return nullptr;
}

void F_LayerTilemapGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Failure is answered as a tilemap reference with index -1, not as the number -1, so the
    // result has the same type on each path.
    SetRef(&result, kTilemapRefType, -1);
    if (!LayerArgCount("layer_tilemap_get_id", argc, 1)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer) {
        QXWarning("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    CLayerTilemapElement* tilemap = LayerTilemap(layer);
    // A layer that exists but holds no tilemap answers the -1 reference without a warning, unlike
    // a missing layer.
    if (!tilemap) return;
    // Done before the id is handed out, because game code can reach the cells through it from then
    // on.
    TilemapPlainCells(tilemap);
    SetRef(&result, kTilemapRefType, tilemap->m_id);
}

void F_LayerTilemapExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, 0);
    if (!LayerArgCount("layer_tilemap_exists", argc, 2)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer) {
        QXWarning("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    const int32_t id = QXGetInt32(args, 1);
    // The search stays inside the given layer, so a tilemap of another layer answers 0. The first
    // element with the id decides: one of another kind also gives 0.
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
        if (e->m_id == id) {
            SetReal(&result, e->m_type == kElementTilemap ? 1 : 0);
            return;
        }
}

// Both collision-mask functions read arguments the caller may not have
// passed, so they need at least those (more are let through, as before).
void F_LayerTilemapGetColmask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetRef(&result, kSpriteRefType, -1);
    if (!LayerArgCountAtLeast(argc, 1, "layer_tilemap_get_colmask() - wrong number of arguments")) return;
    const CLayerTilemapElement* tilemap = TilemapWithCellsArg64(args, 0);
    if (!tilemap) return;
    // A mask set by layer_tilemap_set_colmask comes first. A negative index means none was set,
    // and the sprite of the tileset is answered instead; without a tileset the -1 reference
    // stands.
    if (tilemap->m_collisionMaskSprite >= 0) {
        SetRef(&result, kSpriteRefType, tilemap->m_collisionMaskSprite);
        return;
    }
    if (const CTileset* tileset = Tileset_Data(tilemap->m_tilesetIndex))
        SetRef(&result, kSpriteRefType, tileset->spriteIndex);
}

void F_LayerTilemapSetColmask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Unlike the getter, this answers plain numbers: 0 when the mask was stored and -1 on every
    // other path.
    SetReal(&result, -1);
    if (!LayerArgCountAtLeast(argc, 2, "layer_tilemap_set_colmask() - wrong number of arguments")) return;
    CLayerTilemapElement* tilemap = TilemapWithCellsArg64(args, 0);
    if (!tilemap) return;
    const int32_t index = QXGetRef(args, 1, kSpriteRefType, g_NumberOfSprites, g_SpriteItems.items, false, false);
    const CSprite* sprite = Sprite_Data(index);
    const CTileset* tileset = Tileset_Data(tilemap->m_tilesetIndex);
    // The size is compared with the tileset's own sprite, not with a mask set earlier, so the
    // requirement stays the same however often the mask is changed.
    const CSprite* current = tileset ? Sprite_Data(tileset->spriteIndex) : nullptr;
    // An unknown sprite, a missing tileset or a tileset without a sprite ends the call with -1 and
    // no message; a size mismatch is the case with an error text.
    if (!sprite || !current) return;
    // Both dimensions must be equal. For a tileset sprite of 256 by 128, a mask of 128 by 256 is
    // refused although it has as many pixels.
    if (sprite->m_width != current->m_width || sprite->m_height != current->m_height) {
        QXError("layer_tilemap_set_colmask size mismatch, expecting %d by %d and received %d by %d\n",
                current->m_width, current->m_height, sprite->m_width, sprite->m_height);
        return;
    }
    tilemap->m_collisionMaskSprite = index;
    SetReal(&result, 0);
}

// Takes layer, x, y, tileset, width and height, the last two counted in cells.
void F_LayerTilemapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetRef(&result, kTilemapRefType, -1);
    if (!LayerArgCount("layer_tilemap_create", argc, 6)) return;
    CRoom* room = LayerTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    // A missing layer is an error here, where layer_tilemap_get_id merely warns.
    if (!room || !layer) {
        QXError("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    const int32_t tileset = QXGetInt32(args, 3);
    const float x = QXGetFloat(args, 1), y = QXGetFloat(args, 2);
    const int32_t width = QXGetInt32(args, 4), height = QXGetInt32(args, 5);
    // A negative size, or one too large to allocate, would give cells of the
    // wrong size: refused before anything is made.
    uint32_t* cells = AllocTilemapCells(width, height);
    if (!cells) {
        QXError("layer_tilemap_create() - tilemap size %d by %d is out of range\n", width, height);
        return;
    }
    CLayerTilemapElement* tilemap = CLayerManager::GetNewTilemapElement();
    tilemap->m_tilesetIndex = tileset;
    tilemap->m_x = x;
    tilemap->m_y = y;
    tilemap->m_width = width;
    tilemap->m_height = height;
    // The element takes over the block just allocated. Its width and height must stay the numbers
    // used for that allocation, since readers such as TileCells work out the cell count from them.
    tilemap->m_pCells = cells;
    // The last argument tells AddNewElement whether the room is the running one. The id it returns
    // is wrapped as a tilemap reference, the same form layer_tilemap_get_id gives.
    SetRef(&result, kTilemapRefType, CLayerManager::AddNewElement(room, layer, tilemap, room == g_RunningRoom));
}

// Any element with the id goes, whatever its kind: in the running room at
// the end of the frame stage, elsewhere at once.
void F_LayerTilemapDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Nothing writes the result after this line, so -1 is the answer for a removal as well as for
    // a wrong count.
    SetReal(&result, -1);
    if (!LayerArgCount("layer_tilemap_destroy", argc, 1)) return;
    const int32_t id = QXGetInt32(args, 0);
    CRoom* room = LayerTargetRoom();
    // The target room need not be the running one, and the two take different ways out: direct
    // removal by id here, a queue entry for the element below.
    if (room != g_RunningRoom) {
        CLayerManager::RemoveElement(room, id, true, false, true);
        return;
    }
    CLayerManager::QueueElementRemoval(CLayerManager::GetElementFromID(room, id));
}

} // namespace

void AddTilemapLayerFunctions()
{
    Function_Add("layer_tilemap_get_id", F_LayerTilemapGetID, 1, true);
    Function_Add("layer_tilemap_exists", F_LayerTilemapExists, 2, true);
    // For the two mask functions the number equals the least count they accept; the other
    // functions here insist on an exact count.
    Function_Add("layer_tilemap_get_colmask", F_LayerTilemapGetColmask, 1, true);
    Function_Add("layer_tilemap_set_colmask", F_LayerTilemapSetColmask, 2, true);
    Function_Add("layer_tilemap_create", F_LayerTilemapCreate, 6, true);
    Function_Add("layer_tilemap_destroy", F_LayerTilemapDestroy, 1, true);
}
