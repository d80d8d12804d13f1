/*
 * Renders a run-time font's glyphs into its cache texture as they are needed. Font_CacheGlyph is
 * the entry for each use: on a miss it calls GlyphCache_CacheGlyph, which renders the glyph, lets
 * GlyphCache_Reset recut the texture if the glyph outgrows the cells, takes the slot at the tail
 * of the use list, and uploads the cell. A glyph's x and y, its slot's owner and the font's
 * cacheSlots entry describe the same link and must change together. GlyphCache_Create has to run
 * first; the slots come only with the first glyph that has an area.
 */
#include "sprite/GlyphCache.h"

#include <algorithm>
#include <cstring>

#include "core/Console.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "sprite/FontFreeType.h"

namespace {

// With white behind zero alpha, filtering at a glyph's edge fades it out without darkening its
// colour.
constexpr uint32_t kClearPixel = 0x00FFFFFFu;  // white, fully transparent

// The cache texture's CPU copy, while the font still holds the texture.
Texture* CacheTexture(const CFontQB& font)
{
    const GlyphCache* cache = font.cache;
    if (!cache || cache->textureId < 0 || font.texture != cache->textureId) return nullptr;
    RTexture* slot = GR_Texture_Get_NoLoad(cache->textureId);
    return slot && slot->texture && slot->texture->cpuBuffer ? slot->texture : nullptr;
}

void FillRect(Texture* t, int x, int y, int w, int h)
{
    // Does not clip: callers pass a rectangle inside the texture. The texture's width is the row
    // stride in pixels.
    for (int row = y; row < y + h; ++row) {
        auto* p = reinterpret_cast<uint32_t*>(t->cpuBuffer) + static_cast<size_t>(row) * t->width + x;
        std::fill(p, p + w, kClearPixel);
    }
}

// The slot gives up its glyph: the glyph is no longer in the cache.
void Disown(CFontQB& font, GlyphCacheSlot* slot)
{
    if (!slot->owner) return;
    // Both at -1 is the mark by which Font_CacheGlyph knows that a glyph must be rendered.
    slot->owner->x = slot->owner->y = -1;
    if (font.cacheSlots && slot->ownerIndex >= 0 && slot->ownerIndex < font.glyphCount &&
        font.cacheSlots[slot->ownerIndex] == slot)
        font.cacheSlots[slot->ownerIndex] = nullptr;
    slot->owner = nullptr;
    slot->ownerIndex = -1;
}

void AppendLeastRecent(GlyphCache& cache, GlyphCacheSlot* slot)
{
    slot->next = nullptr;
    slot->previous = cache.leastRecent;
    if (cache.leastRecent) cache.leastRecent->next = slot;
    else cache.mostRecent = slot;
    cache.leastRecent = slot;
}

void MoveToMostRecent(GlyphCache& cache, GlyphCacheSlot* slot)
{
    // Past this test the slot has a predecessor, so previous can be followed without a check. The
    // slot must already be in the list.
    if (cache.mostRecent == slot) return;
    slot->previous->next = slot->next;
    if (slot->next) slot->next->previous = slot->previous;
    else cache.leastRecent = slot->previous;
    slot->previous = nullptr;
    slot->next = cache.mostRecent;
    cache.mostRecent->previous = slot;
    cache.mostRecent = slot;
}

void DeleteSlots(CFontQB& font)
{
    GlyphCache& cache = *font.cache;
    for (GlyphCacheSlot* slot = cache.mostRecent; slot;) {
        GlyphCacheSlot* next = slot->next;
        Disown(font, slot);
        delete slot;
        slot = next;
    }
    cache.mostRecent = cache.leastRecent = nullptr;
    cache.slotCount = 0;
}

} // namespace

int32_t GlyphCache_Frame() { return static_cast<int32_t>(Graphics::FlipCount()); }

void GlyphCache_Create(CFontQB& font, int32_t charCount)
{
    GlyphCache& cache = *font.cache;
    // Estimates a cell from the face's widest advance and the line height, plus 2 pixels of
    // padding on each side.
    const int64_t cell = int64_t{FreeType_MaxAdvance(cache.face) + 4} * (font.lineHeight + 4);
    int64_t edge = g_Run.fontTexturePageSize;
    // For a page size of 2048, a 24 x 32 cell and 100 characters the limit is 404 cells: 2048
    // holds 5461 and 1024 holds 1365, so the edge stops at 512 with 341.
    if (cell > 0)
        while (edge > 1 && edge * edge / cell > 4 * (1 + int64_t{charCount})) edge /= 2;
    const int side = static_cast<int>(std::max<int64_t>(edge, 1));
    cache.textureId = GR_Texture_Create_Empty(side, side, false, false, eTextureFormat_A8R8G8B8);
    font.texture = cache.textureId;
    if (Texture* t = CacheTexture(font)) {
        cache.width = t->width;
        cache.height = t->height;
        FillRect(t, 0, 0, t->width, t->height);
    }
    cache.maxWidth = cache.maxHeight = -1;
    cache.spread = font.sdfSpread;
    cache.sdf = font.sdfEnabled;
}

void GlyphCache_Reset(CFontQB& font)
{
    GlyphCache& cache = *font.cache;
    // Quads already queued sample the cells about to be recut, so they must be drawn first.
    Graphics::Flush();
    DeleteSlots(font);
    const int32_t w = cache.maxWidth, h = cache.maxHeight;
    // While no glyph has had both a width and a height there is nothing to size a cell by, and the
    // cache stays without slots.
    if (w <= 0 || h <= 0) return;
    const int32_t cellW = w + 2 * cache.paddingX, cellH = h + 2 * cache.paddingY;
    // A 256 x 256 texture with 20 x 28 glyphs has 24 x 32 cells: 8 rows of 10, with x running from
    // 2 to 218. A cell larger than the texture still gets one slot, which GlyphCache_CacheGlyph
    // then rejects by its bounds test.
    cache.slotCount = std::max(1, (cache.height / cellH) * (cache.width / cellW));
    int32_t x = cache.paddingX, y = cache.paddingY;
    for (int32_t i = 0; i < cache.slotCount; ++i) {
        auto* slot = new GlyphCacheSlot;
        slot->x = x;
        slot->y = y;
        AppendLeastRecent(cache, slot);
        if (cache.width - w - cache.paddingX < x + cellW) {
            x = cache.paddingX;
            y += cellH;
        } else {
            x += cellW;
        }
    }
}

GlyphCacheSlot* GlyphCache_CacheGlyph(CFontQB& font, int index, int32_t frame)
{
    GlyphCache& cache = *font.cache;
    FontGlyph* glyph = font.glyphs[index];
    // Cells rendered as distance fields all share the spread they were made with.
    if (cache.sdf && FreeType_SpreadInForce() != cache.spread) FreeType_SetSpread(cache.spread);
    // Rendered before a slot is chosen, because the size may force a reset that deletes the
    // present slots.
    const FreeTypeRendered r = FreeType_Render(cache.face, glyph->ch, font.antialias, cache.sdf,
                                                  std::min(cache.width, cache.height));
    if (r.rendered) {
        // A positive yoff moves the image down inside the cell and adds to the height: yoff 6 with
        // 20 rows needs 26. A negative one takes no room.
        const int32_t needW = r.width, needH = std::max(r.yoff, 0) + r.rows;
        if (needW > cache.maxWidth || needH > cache.maxHeight) {
            cache.maxWidth = std::max(cache.maxWidth, needW);
            cache.maxHeight = std::max(cache.maxHeight, needH);
            GlyphCache_Reset(font);
        }
    }
    GlyphCacheSlot* slot = cache.leastRecent;
    if (!slot) return nullptr;
    MoveToMostRecent(cache, slot);
    if (slot->owner) {
        if (slot->frame == frame) Graphics::Flush();
        Disown(font, slot);
    }
    slot->owner = glyph;
    slot->ownerIndex = index;
    glyph->x = static_cast<int16_t>(slot->x);
    glyph->y = static_cast<int16_t>(slot->y);

    const int32_t left = slot->x - cache.paddingX, top = slot->y - cache.paddingY;
    const int32_t cellW = cache.maxWidth + 2 * cache.paddingX, cellH = cache.maxHeight + 2 * cache.paddingX;
    // Tested before any pixel is written, as FillRect does not clip. The glyph goes back to
    // uncached, so its next use tries again.
    if (left < 0 || top < 0 || left + cellW > cache.width || top + cellH > cache.height) {
        DebugConsoleOutput("ERROR: Font cache too small for font glyph - cache size is %dx%d, glyph bounds are "
                           "%d,%d to %d,%d\n",
                           cache.width, cache.height, left, top, left + cellW, top + cellH);
        glyph->x = glyph->y = -1;
        return slot;
    }
    Texture* t = CacheTexture(font);
    if (!t) return slot;
    // Clears the padding too, since a smaller glyph would leave parts of the previous one visible.
    FillRect(t, left, top, cellW, cellH);
    if (r.rendered) {
        int32_t yoff = r.yoff;
        glyph->w = static_cast<int16_t>(r.width);
        glyph->shift = static_cast<int16_t>(r.shift);
        glyph->offset = static_cast<int16_t>(r.offset);
        // With yoff -3 and 10 rows the image starts at the cell's top, h is 10 and yoffset carries
        // the -3; with yoff 4 it starts 4 rows down and h is 14.
        if (yoff < 0) {
            glyph->yoffset = static_cast<int16_t>(yoff);
            yoff = 0;
        }
        glyph->h = static_cast<int16_t>(r.rows + yoff);
        const int32_t rows = std::min(r.rows, cache.maxHeight - yoff);
        uint8_t* dest = t->cpuBuffer + (static_cast<size_t>(slot->y + yoff) * t->width + slot->x) * 4;
        FreeType_CopyRendered(cache.face, rows, std::min(r.width, cache.maxWidth), dest, t->width * 4);
    }
    Graphics::UpdateRegion(t, left, top, cellW, cellH);
    return slot;
}

GlyphCacheSlot* Font_CacheGlyph(CFontQB& font, int index)
{
    if (!font.cache || !font.cacheSlots || index < 0 || index >= font.glyphCount) return nullptr;
    const int32_t frame = GlyphCache_Frame();
    FontGlyph* glyph = font.glyphs[index];
    // Stored after the call returns, because a reset inside it clears the entries of glyphs that
    // were cached. The slot belongs to the cache, and a later call that enlarges the cells deletes
    // it.
    if (glyph->x == -1 && glyph->y == -1) font.cacheSlots[index] = GlyphCache_CacheGlyph(font, index, frame);
    GlyphCacheSlot* slot = font.cacheSlots[index];
    if (slot) {
        slot->frame = frame;
        // Every use counts, not only the first: a glyph drawn each frame
        // keeps its cell while glyphs not drawn for longer give theirs up.
        MoveToMostRecent(*font.cache, slot);
    }
    return slot;
}

void Font_ReleaseCache(CFontQB& font)
{
    if (!font.cache) return;
    DeleteSlots(font);
    // The texture is freed only while the font still uses it.
    if (font.cache->textureId >= 0 && font.texture == font.cache->textureId) {
        GR_Texture_Free(font.cache->textureId);
        font.texture = -1;
    }
    FreeType_CloseFace(font.cache->face);
    delete font.cache;
    font.cache = nullptr;
}

void CFontQB::EnableSDFRendering(bool on)
{
    if (!cache) return;
    sdfEnabled = on;
    // The reset below discards every cell, so an unchanged setting must not reach it. It is needed
    // on a change because plain and distance-field cells cannot be mixed in one pass.
    if (cache->sdf == on) return;
    cache->sdf = on;
    GlyphCache_Reset(*this);
}

void CFontQB::SetSDFSpread(int spread)
{
    if (!cache) return;
    sdfSpread = spread;
    if (cache->spread == spread) return;
    cache->spread = spread;
    // Plain glyphs do not depend on the spread, so their cells stay; the new value applies once
    // distance fields are switched on.
    if (cache->sdf) GlyphCache_Reset(*this);
}
