// The glyph cache of a font rendered at run time: one RGBA texture cut into
// cells of one size (the largest glyph seen so far plus padding), each cell
// a slot that holds one glyph. Glyphs are rendered into a slot on first use;
// when every slot is taken the least recently used one is given to the new
// glyph, and when that slot was drawn from this frame the vertex batch is
// flushed first, since quads already queued still sample the old cell.
#pragma once

#include <cstdint>

#include "sprite/Font.h"

typedef struct FT_FaceRec_* FT_Face;

struct GlyphCacheSlot {
    GlyphCacheSlot* next = nullptr;  // towards the least recently used end
    GlyphCacheSlot* previous = nullptr;
    FontGlyph* owner = nullptr;
    int32_t ownerIndex = -1;  // the owner's index in the font's glyphs
    int32_t x = 0, y = 0;     // the glyph's top-left; the cell starts the padding up and left
    int32_t frame = -1;       // frame of the last use
};

struct GlyphCache {
    GlyphCacheSlot* mostRecent = nullptr;
    GlyphCacheSlot* leastRecent = nullptr;
    int32_t textureId = -1;  // also the font's texture while the font keeps it
    FT_Face face = nullptr;
    int32_t slotCount = 0;
    // Largest glyph image seen so far: the content of a cell; -1 until the
    // first glyph is cached.
    int32_t maxWidth = -1, maxHeight = -1;
    int32_t width = 0, height = 0;  // the texture's
    int32_t paddingX = 2, paddingY = 2;
    bool sdf = false;    // glyphs are rendered as distance fields
    int32_t spread = 8;  // the spread the cells were rendered with
};

// Makes the cache of a font whose face is open (font.cache set, face in it):
// an empty, transparent white texture whose edge halves from
// font_texture_page_size while it would hold more than four cells per
// character of the character map (charCount); no slots until the first
// glyph is cached. The texture becomes the font's.
void GlyphCache_Create(CFontQB& font, int32_t charCount);
// Flushes the batch, uncaches every glyph and cuts the texture into slots
// for the current largest glyph.
void GlyphCache_Reset(CFontQB& font);
// Renders glyph index of the font into the least recently used slot (frame:
// the current frame number); the slot, or null when there is none.
GlyphCacheSlot* GlyphCache_CacheGlyph(CFontQB& font, int index, int32_t frame);
// The frame number slots are stamped with: frames shown so far.
int32_t GlyphCache_Frame();
