/*
 * Edits a tilemap element's cell array in place. Reads and writes of cells go through
 * TilemapPlainCells first, because m_pCells may still point at encoded bytes in the game data,
 * which cannot be indexed as words. Plain cells lie row after row, so the array and m_width have
 * to change together. TilemapCellAtPixel touches no cells and does only the geometry.
 */
#include "room/Tilemap.h"

#include <algorithm>
#include <cmath>

#include "core/MemoryManager.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/TilemapDraw.h"
#include "sprite/Tileset.h"

bool TilemapSizeAllowed(int64_t width, int64_t height)
{
    // Both sides are bounded before they are multiplied, so the product is at most 2^52 and cannot
    // overflow.
    return width >= 0 && height >= 0 && width <= kMaxTilemapCells && height <= kMaxTilemapCells &&
           width * height <= kMaxTilemapCells;
}

uint32_t* AllocTilemapCells(int64_t width, int64_t height)
{
    if (!TilemapSizeAllowed(width, height)) return nullptr;
    const uint64_t cells = uint64_t(width * height);
    return static_cast<uint32_t*>(MemoryManager::Alloc((cells ? cells : 1) * 4, __FILE__, __LINE__, true));
}

bool TilemapPlainCells(CLayerTilemapElement* element)
{
    if (!element || !element->m_pCells) return false;
    if (MemoryInWad(element->m_pCells)) DecodeTilemapCells(element);
    // Tested again after decoding: success is judged by where the pointer now leads.
    return element->m_pCells && !MemoryInWad(element->m_pCells);
}

uint32_t* TilemapCell(CLayerTilemapElement* element, int32_t x, int32_t y)
{
    if (!element || x < 0 || y < 0 || x >= element->m_width || y >= element->m_height) return nullptr;
    if (!TilemapPlainCells(element)) return nullptr;
    // With m_width 10, cell (3, 2) is word 23.
    return &element->m_pCells[size_t(x) + size_t(y) * size_t(element->m_width)];
}

bool TileFitsTileset(const CTileset* tileset, uint32_t word)
{
    const uint32_t index = word & kTileIndexMask;
    return !tileset || index == 0 || tileset->HasTile(index);
}

void TilemapClear(CLayerTilemapElement* element, uint32_t word)
{
    // A negative side would turn into a huge size_t in the fill below.
    if (!TilemapPlainCells(element) || element->m_width <= 0 || element->m_height <= 0) return;
    std::fill_n(element->m_pCells, size_t(element->m_width) * size_t(element->m_height), word);
}

bool TilemapResize(CLayerTilemapElement* element, int32_t width, int32_t height)
{
    const int32_t w = std::max(width, 1), h = std::max(height, 1);
    uint32_t* cells = AllocTilemapCells(w, h);
    // Nothing of the element has changed yet, so a refused size leaves it whole.
    if (!cells) return false;
    // Cells still encoded in the game data are decoded so that they can be
    // copied; the game data itself stays untouched.
    const bool plain = TilemapPlainCells(element);
    if (plain && element->m_height > 0 && element->m_width > 0) {
        const int32_t rows = std::min(h, element->m_height), columns = std::min(w, element->m_width);
        // Copied row by row because the row length differs: going from 4 to 6 columns, row 1 moves
        // from word 4 to word 6.
        for (int32_t y = 0; y < rows; ++y)
            std::copy_n(element->m_pCells + size_t(y) * size_t(element->m_width), size_t(columns),
                        cells + size_t(y) * size_t(w));
    }
    // Only an owned array is freed; a pointer into the game data is just dropped.
    if (element->m_pCells && !MemoryInWad(element->m_pCells)) MemoryManager::Free(element->m_pCells);
    element->m_pCells = cells;
    element->m_width = w;
    element->m_height = h;
    return true;
}

bool TilemapCellAtPixel(const CLayerTilemapElement* element, const CLayer* layer, const CTileset* tileset, float x,
                        float y, int32_t& cellX, int32_t& cellY)
{
    const float px = x - (element->m_x + (layer ? layer->m_xOffset : 0.0f));
    const float py = y - (element->m_y + (layer ? layer->m_yOffset : 0.0f));
    const int64_t spanX = int64_t(tileset->tileWidth) * element->m_width;
    const int64_t spanY = int64_t(tileset->tileHeight) * element->m_height;
    if (px < 0 || px >= float(spanX) || py < 0 || py >= float(spanY)) return false;
    // A tile size of 0 leaves no span to be inside, so the reciprocals are finite here.
    const float rx = 1.0f / float(tileset->tileWidth), ry = 1.0f / float(tileset->tileHeight);
    cellX = int32_t(std::floor(px * rx));
    cellY = int32_t(std::floor(py * ry));
    return true;
}
