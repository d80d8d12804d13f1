/*
 * Turns script arguments into tilemap elements of the layer target room, and decides whether a
 * tile word may be stored in one.
 */
#include "room/bindings/TilemapArgs.h"

#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Tilemap.h"
#include "room/TilemapDraw.h"
#include "room/bindings/LayerFunctionCommon.h"
#include "sprite/Tileset.h"
#include "vm/ArgumentReaders.h"

CLayerTilemapElement* TilemapArg(RValue* args, int index, bool onLayer)
{
    auto* element = ElementArg<CLayerTilemapElement>(LayerTargetRoom(), args, index);
    return element && (!onLayer || element->m_layer) ? element : nullptr;
}

CLayerTilemapElement* TilemapWithCellsArg64(RValue* args, int index)
{
    // The id is narrowed to 32 bits before the lookup, so 4294967297 finds element 1.
    const int32_t id = int32_t(QXGetInt64(args, index));
    auto* element = ElementAs<CLayerTilemapElement>(CLayerManager::GetElementFromID(LayerTargetRoom(), id));
    return element && element->m_layer && element->m_pCells ? element : nullptr;
}

bool TileWordRefused(const CTileset* tileset, const CLayerTilemapElement* element, uint32_t word)
{
    if (!tileset) return false;
    const uint32_t masked = CLayerManager::m_TiledataMask & element->m_mask & word & kTileIndexMask;
    // With a tileCount of 4, a masked index of 4 is refused; 3 still has to pass the second test,
    // which takes the unmasked word.
    return masked >= uint32_t(tileset->tileCount) || !TileFitsTileset(tileset, word);
}
