// Strings drawn with a font: one textured quad per glyph into the vertex
// batch, from the font's page entry or its glyph cache texture, or the
// frames of a sprite font's sprite.
#include <algorithm>
#include <cmath>

#include "core/MathConstants.h"
#include "core/PageEntry.h"
#include "gfx/ColourHelpers.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {


// One corner as it is written into the batch's memory. The order and size of the fields have to
// agree with kLayoutTextured, which GlyphQuad passes when it asks for the vertices.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

uint32_t Word(uint32_t colour, float alpha)
{
    const long a = std::clamp(static_cast<long>(alpha * 255.0f), 0L, 255L);
    return uint32_t(a) << 24 | (colour & 0xFFFFFFu);
}

// The same colour at the four corners, with the corner ids when they are on.
void Corners(uint32_t out[4], uint32_t word)
{
    std::fill(out, out + 4, word);
    if (!g_MarkVerts) return;
    // The corner id lives in bits 0 and 16, the lowest bits of two colour channels: neither for
    // top-left, bit 0 for top-right, bit 16 for bottom-right, both for bottom-left. White,
    // 0xFFFFFFFF, becomes 0xFFFEFFFE at the top-left, so no channel moves by more than one step.
    out[0] &= ~0x10001u;
    out[1] = (out[1] & ~0x10000u) | 1u;
    out[2] = (out[2] & ~1u) | 0x10000u;
    out[3] |= 0x10001u;
}

// A position or a direction on the target. The transformed draws use it to step along a turned
// line and down from it.
struct Point {
    float x, y;
};
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, float k) { return {a.x * k, a.y * k}; }

// What a string is drawn from: the texture slot, and the page entry's corner
// that glyph positions are relative to.
struct Source {
    RTexture* slot = nullptr;
    float baseX = 0, baseY = 0;
};

// Looks up the texture once per string. The page entry's texture comes first, then the font's own
// id. When there is none the slot stays null, and the callers still walk the text but draw no
// quads.
Source SourceOf(const CFontQB& font)
{
    Source s;
    const int id = font.pageEntry ? font.pageEntry->tp : font.texture;
    if (id < 0) return s;
    s.slot = GR_Texture_Get(id, false, false, false, true);
    // A slot without a texture counts as no slot, so callers need to test only src.slot.
    if (s.slot && !s.slot->texture) s.slot = nullptr;
    // Glyphs of a font without a page entry are placed relative to the texture itself, so the base
    // stays at 0, 0.
    if (font.pageEntry) s.baseX = font.pageEntry->x, s.baseY = font.pageEntry->y;
    return s;
}

// A glyph of a cached font that did not find a cell has nothing to show.
bool Drawable(const CFontQB& font, const FontGlyph& g)
{
    // An image without area, as a space may have, is not drawn. Callers move the pen outside this
    // test, so such a glyph still takes up its advance.
    if (g.w * g.h <= 0) return false;
    return !(font.cacheSlots && g.x == -1 && g.y == -1);
}

// The glyph's image plus one pixel around it, at the four corners given.
void GlyphQuad(const Source& src, const FontGlyph& g, const Point corner[4], const uint32_t colours[4])
{
    // src.slot must not be null here; callers test it first. The corners and colours both come in
    // the order top-left, top-right, bottom-right, bottom-left.
    auto* v = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, src.slot->texture, kLayoutTextured, 6));
    if (!v) return;
    // The area starts one pixel before the glyph and is two pixels larger. With baseX 100, x 20
    // and w 8 it runs from pixel 119 to 129; the texel sizes then turn pixels into texture
    // coordinates.
    const float u0 = (src.baseX + float(g.x) - 1) * src.slot->texelWidth;
    const float v0 = (src.baseY + float(g.y) - 1) * src.slot->texelHeight;
    const float u1 = u0 + float(g.w + 2) * src.slot->texelWidth;
    const float v1 = v0 + float(g.h + 2) * src.slot->texelHeight;
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    // Two triangles, 0-1-2 and 2-3-0, that share the diagonal from top-left to bottom-right.
    const int order[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int k = order[i];
        v[i] = {corner[k].x, corner[k].y, g_DrawingDepth, colours[k], us[k], vs[k]};
    }
}

// left and top are those of the widened image, so the caller has already stepped back for the
// extra pixel. The size follows from the glyph: w 8 at sx 2 gives a quad 20 wide.
void AxisQuad(const Source& src, const FontGlyph& g, float left, float top, float sx, float sy, const uint32_t c[4])
{
    const float right = left + float(g.w + 2) * sx, bottom = top + float(g.h + 2) * sy;
    const Point corner[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    GlyphQuad(src, g, corner, c);
}

// The sprite frame a sprite font's glyph shows: a bitmap sprite's page entry.
QXTPageEntry* FrameEntry(const CSprite* sprite, const FontGlyph& g)
{
    if (!sprite || sprite->m_type != SPRITE_BITMAP || !sprite->m_pageEntries) return nullptr;
    // For a sprite font w is a frame number, not a width, and it has to lie within the sprite's
    // frames before it can index the page entries.
    if (g.w < 0 || g.w >= sprite->m_numFrames) return nullptr;
    return sprite->m_pageEntries[g.w];
}

// The font holds only the sprite's index, so the sprite is looked up again for each string. If it
// no longer exists the result is null and the draw methods return without drawing.
const CSprite* SpriteOf(const CFontQB& font)
{
    return Sprite_Exists(font.spriteIndex) ? Sprite_Data(font.spriteIndex) : nullptr;
}

// Gradient colours of a glyph spanning advances o .. o + a of a string W wide.
// The advances leave kerning out while W takes it in, so the last glyph of a
// kerned string reaches past W: the fraction stops at the end colour rather
// than running past it (where the colour merge wraps around).
void Gradient(int out[4], uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float o, float a, float width)
{
    // With o 30, a 10 and width 100 the fractions are 0.3 and 0.4. The top edge blends c1 to c2
    // and the bottom edge c4 to c3, both from left to right. A width of 0 would divide by zero, so
    // both fractions become 0 and the glyph takes the left-hand colours.
    const float f0 = width > 0 ? std::clamp(o / width, 0.0f, 1.0f) : 0;
    const float f1 = width > 0 ? std::clamp((o + a) / width, 0.0f, 1.0f) : 0;
    out[0] = int(Color_Merge(c1, c2, f0));
    out[1] = int(Color_Merge(c1, c2, f1));
    out[2] = int(Color_Merge(c4, c3, f1));
    out[3] = int(Color_Merge(c4, c3, f0));
}

} // namespace

// Walks the string once with a pen that starts at x, drawing each glyph and then moving on by its
// shift. Sprite fonts take a branch of their own, which draws frames and uses no kerning; other
// fonts build quads in the vertex batch.
void CFontQB::Draw_String(float x, float y, const uint32_t* text, uint32_t colour, float alpha)
{
    if (!text) return;
    const float top = y - float(ascenderOffset) * scaleY;
    float pen = x;
    if (spriteIndex >= 0) {
        const CSprite* sprite = SpriteOf(*this);
        if (!sprite) return;
        for (const uint32_t* p = text; *p; ++p) {
            // Passing true has a run-time font render the glyph before its position in the cache
            // is read. A character without a glyph comes back as U+25AF, so null means that the
            // font lacks this one too.
            const FontGlyph* g = GetGlyph(int(*p), true);
            if (!g) continue;
            // A space shows no frame, even if the sprite has one for it, but still moves the pen.
            if (g->ch != 32)
                if (QXTPageEntry* e = FrameEntry(sprite, *g))
                    GR_Texture_Draw(e, float(sprite->m_xOrigin), float(sprite->m_yOrigin), pen + float(g->offset) * scaleX,
                                    top + float(g->yoffset) * scaleY, scaleX, scaleY, 0, int(colour), alpha);
            pen += float(g->shift) * scaleX;
        }
        return;
    }
    const Source src = SourceOf(*this);
    // The quads of an SDF font start this many pixels further left and up; other fonts use 0.
    const float s = sdfEnabled ? float(sdfSpread) : 0;
    uint32_t c[4];
    Corners(c, Word(colour, alpha));
    // -1 means there is nothing to kern against, as at the start of the string.
    int previous = -1;
    for (const uint32_t* p = text; *p; ++p) {
        const FontGlyph* g = GetGlyph(int(*p), true);
        if (!g) {
            previous = -1;  // a character without a glyph ends kerning
            continue;
        }
        // The amount is stored on the current glyph for the character before it, so the pen has to
        // move before the glyph is drawn. An amount of -2 at scaleX 2 pulls it 4 to the left.
        if (previous >= 0) pen += float(Kerning(g, previous)) * scaleX;
        // The last 1 matches the extra pixel GlyphQuad adds around the image. With pen 100, offset
        // 3, spread 8 and scale 1 the quad starts at 100 + (3 - 8) - 1 = 94.
        if (src.slot && Drawable(*this, *g))
            AxisQuad(src, *g, pen + (float(g->offset) - s) * scaleX - 1, top + (float(g->yoffset) - s) * scaleY - 1,
                     scaleX, scaleY, c);
        pen += float(g->shift) * scaleX;
        previous = int(*p);
    }
}

// The same walk as Draw_String, with charSpacing added after each glyph. The line spacing,
// paragraph spacing and effect parameters are unnamed and have no influence on what is drawn.
void CFontQB::Draw_String_IDEstyle(float x, float y, const uint32_t* text, uint32_t colour, float alpha,
                                   float charSpacing, float extraPerSpace, float, float, const FontEffectParams*,
                                   bool fromTop)
{
    if (!text) return;
    // Without fromTop y is used as it stands; ascenderOffset is not taken off as in Draw_String.
    // With a line height of 20, ascenderOffset 2, ascender 15 and scaleY 1, fromTop moves the text
    // down by 3.
    if (fromTop) y += float(lineHeight - ascenderOffset - ascender) * scaleY;
    if (spriteIndex >= 0) {
        const CSprite* sprite = SpriteOf(*this);
        if (!sprite) return;
        float pen = x + float(sprite->m_xOrigin) * scaleX;
        const float top = y + float(sprite->m_yOrigin) * scaleY;
        for (const uint32_t* p = text; *p; ++p) {
            const FontGlyph* g = GetGlyph(int(*p), true);
            if (!g) continue;
            if (g->ch != 32)
                if (QXTPageEntry* e = FrameEntry(sprite, *g))
                    GR_Texture_Draw(e, float(sprite->m_xOrigin), float(sprite->m_yOrigin), pen + float(g->offset) * scaleX,
                                    top + float(g->yoffset) * scaleY, scaleX, scaleY, 0, int(colour), alpha);
            pen += float(g->shift) * scaleX + charSpacing;
        }
        return;
    }
    const Source src = SourceOf(*this);
    const float s = sdfEnabled ? float(sdfSpread) : 0;
    uint32_t c[4];
    Corners(c, Word(colour, alpha));
    float pen = x;
    int previous = -1;
    for (const uint32_t* p = text; *p; ++p) {
        // Tested on the character in the text, so a space that has no glyph still gets its extra
        // room.
        const float extra = *p == 32 ? extraPerSpace : 0;
        const FontGlyph* g = GetGlyph(int(*p), true);
        if (!g) {
            // A character without a glyph has no shift, but its spacing is kept and kerning starts
            // afresh after it.
            pen += charSpacing + extra;
            previous = -1;
            continue;
        }
        if (previous >= 0) pen += float(Kerning(g, previous)) * scaleX;
        if (src.slot && Drawable(*this, *g))
            AxisQuad(src, *g, pen + (float(g->offset) - s) * scaleX - 1, y - 1 - s + float(g->yoffset), scaleX, scaleY, c);
        pen += float(g->shift) * scaleX + charSpacing + extra;
        previous = int(*p);
    }
}

void CFontQB::Draw_String_Transformed(float x, float y, const uint32_t* text, float xscale, float yscale,
                                      float angle, uint32_t colour, float alpha)
{
    if (!text) return;
    // Angles this close to 0 are taken as exactly 0, which gives a cosine of 1 and a sine of 0 and
    // lets the test on theta below treat the string as not turned.
    const float theta = std::fabs(angle) < 0.001f ? 0.0f : angle * kDegToRad;
    // X is one pixel of advance along the line and Y one pixel down from it, both turned and
    // scaled. At 90 degrees and scale 1, X is (0, -1), so with y growing downwards the text runs
    // up the screen. The font's own scaleX and scaleY are not used in this method.
    const Point X = Point{std::cos(theta), -std::sin(theta)} * xscale;
    const Point Y = Point{std::sin(theta), std::cos(theta)} * yscale;
    if (spriteIndex >= 0) {
        const CSprite* sprite = SpriteOf(*this);
        if (!sprite) return;
        const Point ux{std::cos(theta), -std::sin(theta)}, uy{std::sin(theta), std::cos(theta)};
        // Subtracted along Y and not from y alone, so that the offset turns with the string.
        Point pen = Point{x, y} - Y * float(ascenderOffset);
        if (theta != 0)
            pen = pen + ux * (xscale * float(sprite->m_xOrigin)) + uy * (xscale * float(sprite->m_yOrigin));
        for (const uint32_t* p = text; *p; ++p) {
            const FontGlyph* g = GetGlyph(int(*p), true);
            if (!g) continue;
            if (g->ch != 32)
                if (QXTPageEntry* e = FrameEntry(sprite, *g)) {
                    const Point at = pen + X * float(g->offset) + Y * float(g->yoffset);
                    GR_Texture_Draw(e, float(sprite->m_xOrigin), float(sprite->m_yOrigin), at.x, at.y, xscale, yscale,
                                    theta, int(colour), alpha);
                }
            pen = pen + X * float(g->shift);
        }
        return;
    }
    const Source src = SourceOf(*this);
    // The spread and the extra pixel in one number, 9 for a spread of 8. It is multiplied by X and
    // Y below, so it is scaled and turned with the glyph.
    const float e = (sdfEnabled ? float(sdfSpread) : 0) + 1;
    uint32_t c[4];
    Corners(c, Word(colour, alpha));
    Point pen = Point{x, y} - Y * float(ascenderOffset);
    const FontGlyph* last = nullptr;
    for (const uint32_t* p = text; *p; ++p) {
        const FontGlyph* g = GetGlyph(int(*p), true);
        if (!g) continue;  // kerning goes on against the last glyph placed
        if (last) pen = pen + X * float(Kerning(g, last->ch));
        if (src.slot && Drawable(*this, *g)) {
            Point k[4];
            // The top-left corner, from which the others are reached by steps along X and Y, in
            // the order GlyphQuad expects. With offset 3 and e 9 it lies 6 units before the pen
            // along the line.
            k[0] = pen + X * (float(g->offset) - e) + Y * (float(g->yoffset) - e);
            k[1] = k[0] + X * float(g->w + 2);
            k[2] = k[1] + Y * float(g->h + 2);
            k[3] = k[0] + Y * float(g->h + 2);
            GlyphQuad(src, *g, k, c);
        }
        pen = pen + X * float(g->shift);
        last = g;
    }
}

// Blends four colours over the whole string by giving each glyph its own slice. The string is
// therefore measured first; then o grows by each advance next to the pen, and Gradient turns it
// into fractions of the width.
void CFontQB::Draw_String_Color(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha)
{
    if (!text) return;
    const float width = float(TextWidth(text, 0));
    const float top = y - float(ascenderOffset) * scaleY;
    float o = 0;
    int g4[4];
    if (spriteIndex >= 0) {
        const CSprite* sprite = SpriteOf(*this);
        if (!sprite) return;
        // The part draw takes no origin argument, so the sprite's origin is taken off the pen and
        // the top here, once for the string.
        float pen = x - float(sprite->m_xOrigin) * scaleX;
        const float penY = top - float(sprite->m_yOrigin) * scaleY;
        for (const uint32_t* p = text; *p; ++p) {
            const FontGlyph* g = GetGlyph(int(*p), true);
            if (!g) continue;
            const float a = float(g->shift) * scaleX;
            if (g->ch != 32)
                if (QXTPageEntry* e = FrameEntry(sprite, *g)) {
                    Gradient(g4, c1, c2, c3, c4, o, a, width);
                    // The part is the sprite's full width and height, so the whole frame is drawn.
                    GR_Texture_Draw_Part_Color(e, 0, 0, float(sprite->m_width), float(sprite->m_height),
                                               pen + float(g->offset) * scaleX, penY + float(g->yoffset) * scaleY,
                                               scaleX, scaleY, 0, g4[0], g4[1], g4[2], g4[3], alpha);
                }
            pen += a;
            o += a;
        }
        return;
    }
    const Source src = SourceOf(*this);
    const float s = sdfEnabled ? float(sdfSpread) : 0;
    float pen = x;
    const FontGlyph* last = nullptr;
    for (const uint32_t* p = text; *p; ++p) {
        const FontGlyph* g = GetGlyph(int(*p), true);
        if (!g) continue;
        // Kerning moves the pen but not o, so the glyph's slice of the gradient is counted from
        // the advances alone.
        if (last) pen += float(Kerning(g, last->ch)) * scaleX;
        const float a = float(g->shift) * scaleX;
        if (src.slot && Drawable(*this, *g)) {
            Gradient(g4, c1, c2, c3, c4, o, a, width);
            // The part of the texture starts one pixel outside the glyph, which is why w + 2 and h
            // + 2 are passed as its size.
            const float left = float(g->x) - 1, gtop = float(g->y) - 1;
            const float dx = pen + float(g->offset) - s - 1, dy = top - 1 - s + float(g->yoffset);
            // With a page entry, left and gtop are relative to that entry; without one they are
            // positions on the font's own texture, which is passed by its id.
            if (pageEntry)
                GR_Texture_Draw_Part_Color(pageEntry, left, gtop, float(g->w + 2), float(g->h + 2), dx, dy, scaleX, scaleY,
                                           0, g4[0], g4[1], g4[2], g4[3], alpha);
            else
                GR_Texture_Draw_Part_Color(texture, left, gtop, float(g->w + 2), float(g->h + 2), dx, dy, 1, 1, 0, g4[0],
                                           g4[1], g4[2], g4[3], alpha);
        }
        pen += a;
        o += a;
        last = g;
    }
}

// Joins the two forms above: the pen steps along turned and scaled axes as in
// Draw_String_Transformed, and each glyph gets its slice of the colours as in Draw_String_Color.
void CFontQB::Draw_String_Transformed_Color(float x, float y, const uint32_t* text, float xscale, float yscale,
                                            float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    if (!text) return;
    const float theta = angle * kDegToRad;
    const Point ux{std::cos(theta), -std::sin(theta)}, uy{std::sin(theta), std::cos(theta)};
    // X and Y carry the scale and place the glyphs; ux and uy keep length 1.
    const Point X = ux * xscale, Y = uy * yscale;
    const float width = float(TextWidth(text, 0));
    float o = 0;
    int g4[4];
    Point pen = Point{x, y} - Y * float(ascenderOffset);
    if (spriteIndex >= 0) {
        const CSprite* sprite = SpriteOf(*this);
        if (!sprite) return;
        pen = pen - ux * (xscale * float(sprite->m_xOrigin)) - uy * (xscale * float(sprite->m_yOrigin));
        for (const uint32_t* p = text; *p; ++p) {
            const FontGlyph* g = GetGlyph(int(*p), true);
            if (!g) continue;
            // Measured with the font's scaleX and not with xscale, which TextWidth is not given
            // either, so stretching the string leaves its colours where they were on the letters.
            const float a = float(g->shift) * scaleX;
            if (g->ch != 32)
                if (QXTPageEntry* e = FrameEntry(sprite, *g)) {
                    Gradient(g4, c1, c2, c3, c4, o, a, width);
                    const Point at = pen + X * float(g->offset) + Y * float(g->yoffset);
                    GR_Texture_Draw_Part_Color(e, 0, 0, float(sprite->m_width), float(sprite->m_height), at.x, at.y,
                                               xscale, yscale, theta, g4[0], g4[1], g4[2], g4[3], alpha);
                }
            pen = pen + X * float(g->shift);
            o += a;
        }
        return;
    }
    const Source src = SourceOf(*this);
    const float e = (sdfEnabled ? float(sdfSpread) : 0) + 1;
    const FontGlyph* last = nullptr;
    for (const uint32_t* p = text; *p; ++p) {
        const FontGlyph* g = GetGlyph(int(*p), true);
        if (!g) continue;
        if (last) pen = pen + X * float(Kerning(g, last->ch));
        const float a = float(g->shift) * scaleX;
        if (src.slot && Drawable(*this, *g)) {
            Gradient(g4, c1, c2, c3, c4, o, a, width);
            // Only the top-left corner is worked out here; the scales and theta go to the draw
            // call, which shapes the rest of the quad.
            const Point at = pen + X * (float(g->offset) - e) + Y * (float(g->yoffset) - e);
            const float left = float(g->x) - 1, gtop = float(g->y) - 1;
            if (pageEntry)
                GR_Texture_Draw_Part_Color(pageEntry, left, gtop, float(g->w + 2), float(g->h + 2), at.x, at.y, xscale,
                                           yscale, theta, g4[0], g4[1], g4[2], g4[3], alpha);
            else
                GR_Texture_Draw_Part_Color(texture, left, gtop, float(g->w + 2), float(g->h + 2), at.x, at.y, xscale,
                                           yscale, theta, g4[0], g4[1], g4[2], g4[3], alpha);
        }
        // Outside the drawing test, so a glyph with no image or no cache cell still leaves its gap
        // in the text.
        pen = pen + X * float(g->shift);
        o += a;
        last = g;
    }
}
