// Fonts whose glyphs are the frames of a sprite.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/PageEntry.h"
#include "core/QXRect.h"
#include "core/Utf8.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

// Left and right edge of frame i's image inside the frame.
void FrameBounds(const CSprite& s, int frame, float& left, float& right)
{
    // The whole frame is the answer when no image bounds can be read: a frame number past the
    // sprite's last, or a bitmap frame without a page entry.
    left = 0;
    right = float(s.m_width);
    // The constructor asks for one frame too many when the mapping already uses every frame and a
    // space is appended after them.
    if (frame >= s.m_numFrames) return;
    if (s.m_type == SPRITE_SWF || s.m_type == SPRITE_VECTOR) {
        tagQXRECT box{};
        s.GetBoundingBoxImg(box, frame);
        left = box.left;
        right = box.right;
        return;
    }
    const QXTPageEntry* e = s.m_pageEntries ? s.m_pageEntries[frame] : nullptr;
    if (!e) return;
    left = float(e->XOffset);
    right = left + float(e->CropWidth);
}

} // namespace

CFontQB::CFontQB(int sprite, const char* mapping, bool proportional, int separation)
{
    sdfSpread = g_FontDefaultSDFSpread;
    Clear();
    const CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
    // Returns before any glyph is allocated. Font_AddBuilt and Replace test valid and delete such
    // a font.
    if (!s || s->m_numFrames <= 0 || !s->m_pageEntries || !s->m_pageEntries[0]) {
        valid = false;
        return;
    }
    const char* spriteName = Sprite_Name(sprite);
    name = strdup(spriteName ? spriteName : "");
    spriteIndex = sprite;

    std::vector<uint32_t> chars;
    bool hasSpace = false;
    for (const char* p = mapping ? mapping : ""; *p;) {
        const uint32_t c = utf8_extract_char(&p);
        if (c == 32) hasSpace = true;
        chars.push_back(c);
    }
    // Only characters that have a frame stay. With two frames, "AB " loses its space here, so the
    // search is repeated on the shortened list and a space is appended as glyph 2.
    if (chars.size() > size_t(s->m_numFrames)) chars.resize(size_t(s->m_numFrames));
    hasSpace = std::find(chars.begin(), chars.end(), 32u) != chars.end();
    const bool appendSpace = !hasSpace;
    if (appendSpace) chars.push_back(32);

    glyphCount = int(chars.size());
    glyphs = new FontGlyph*[size_t(glyphCount)];
    ownsGlyphs = true;
    int widest = -999;
    for (int i = 0; i < glyphCount; ++i) {
        FontGlyph* g = FontGlyph_Alloc(0);
        g->ch = uint16_t(chars[size_t(i)]);
        // In a sprite font w holds the frame number, not a width, so the link to the frame
        // survives the sort below.
        g->w = int16_t(i);
        g->h = int16_t(s->m_height);
        if (proportional) {
            float left, right;
            FrameBounds(*s, i, left, right);
            // An image spanning 5 to 25 with a separation of 2 advances by 22, and the offset of
            // -5 cancels the blank columns on its left.
            g->shift = int16_t(int(right - left + float(separation)));
            g->offset = int16_t(int(-left));
        } else {
            g->shift = int16_t(int(float(s->m_width) + float(separation)));
        }
        lineHeight = std::max(lineHeight, int(g->h));
        if (g->ch != 32) widest = std::max(widest, int(g->shift));
        glyphs[i] = g;
    }
    // An appended space advances as far as the widest glyph; with no other
    // glyph to take that from, it keeps the advance of a whole frame.
    if (appendSpace && widest != -999) glyphs[glyphCount - 1]->shift = int16_t(widest);
    // Glyphs that share a character keep their mapping order. A space is guaranteed by now, so
    // glyphs[0] exists.
    std::stable_sort(glyphs, glyphs + glyphCount, [](const FontGlyph* a, const FontGlyph* b) { return a->ch < b->ch; });
    first = glyphs[0]->ch;
    last = first + glyphCount;
}
