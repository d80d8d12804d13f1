// Strings of 32-bit character codes drawn as textured quads, one per glyph,
// from a font's texture page or glyph cache: plain, editor style,
// transformed, and with four corner colours (plain and transformed). Each
// quad covers the glyph's image and one texel around it. Fonts made from
// sprites draw their frames through the sprite code, which this file does
// not reach: their strings draw nothing here.
#include <algorithm>
#include <cmath>

#include "core/PageEntry.h"
#include "gfx/ColourHelpers.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "sprite/Font.h"

namespace {

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

struct Vec {
    float x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, float k) { return {a.x * k, a.y * k}; }

constexpr float kDegToRad = 0.017453292f;

// The texture the font's glyphs lie on, or null.
RTexture* FontTexture(const CFontQB& font)
{
    const int id = font.pageEntry ? font.pageEntry->tp : font.texture;
    return id >= 0 ? GR_Texture_Get(id, false, false, false, true) : nullptr;
}

// The colour word of every corner, with the corner ids when they are on.
void CornerWords(uint32_t out[4], const uint32_t colours[4], float alpha)
{
    const uint32_t a = ConvertAlpha(alpha);
    for (int i = 0; i < 4; ++i) out[i] = GR_Color_To_D3DColor(colours[i], a);
    if (g_MarkVerts) {
        out[0] &= ~0x10001u;
        out[1] = (out[1] & ~0x10000u) | 1u;
        out[2] = (out[2] & ~1u) | 0x10000u;
        out[3] |= 0x10001u;
    }
}

// One glyph's quad (corners top-left, top-right, bottom-right, bottom-left);
// false when the batch has no room.
bool GlyphQuad(const CFontQB& font, RTexture* t, const FontGlyph& g, const Vec c[4], const uint32_t words[4])
{
    auto* v = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, t->texture, kLayoutTextured, 6));
    if (!v) return false;
    const float px = font.pageEntry ? font.pageEntry->x : 0, py = font.pageEntry ? font.pageEntry->y : 0;
    const float u0 = (px + g.x - 1) * t->texelWidth, v0 = (py + g.y - 1) * t->texelHeight;
    const float u1 = (px + g.x + g.w + 1) * t->texelWidth, v1 = (py + g.y + g.h + 1) * t->texelHeight;
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        v[i] = {c[k].x, c[k].y, g_DrawingDepth, words[k], us[k], vs[k]};
    }
    return true;
}

void SolidWords(uint32_t out[4], int colour, float alpha)
{
    const uint32_t colours[4] = {uint32_t(colour), uint32_t(colour), uint32_t(colour), uint32_t(colour)};
    CornerWords(out, colours, alpha);
}

// An upright glyph quad from its top-left corner, scaled.
bool UprightQuad(const CFontQB& font, RTexture* t, const FontGlyph& g, float left, float top, const uint32_t words[4])
{
    const float right = left + (g.w + 2) * font.scaleX, bottom = top + (g.h + 2) * font.scaleY;
    const Vec c[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    return GlyphQuad(font, t, g, c, words);
}

// A glyph that draws: an image, and a place in the texture (a glyph the
// cache could not hold has none and is left out).
bool Drawable(const CFontQB& font, const FontGlyph& g)
{
    if (g.w * g.h <= 0) return false;
    return font.pageEntry || (g.x >= 0 && g.y >= 0);
}

int Spread(const CFontQB& font) { return font.sdfEnabled ? font.sdfSpread : 0; }

} // namespace

void CFontQB::Draw_String(float x, float y, const uint32_t* text, int colour, float alpha)
{
    if (!text || spriteIndex >= 0) return;
    RTexture* t = FontTexture(*this);
    const float top0 = y - ascenderOffset * scaleY, s = static_cast<float>(Spread(*this));
    uint32_t words[4];
    SolidWords(words, colour, alpha);
    float pen = x;
    int previous = -1;
    for (const uint32_t* p = text; *p; ++p) {
        const int ch = static_cast<int>(*p);
        FontGlyph* g = GetGlyph(ch, true);
        if (!g) {
            previous = -1;
            continue;
        }
        if (previous >= 0) pen += Kerning(g, previous) * scaleX;
        previous = ch;
        if (t && t->texture && Drawable(*this, *g)) {
            const float left = pen + (g->offset - s) * scaleX - 1, top = top0 + (g->yoffset - s) * scaleY - 1;
            if (!UprightQuad(*this, t, *g, left, top, words)) return;
        }
        pen += g->shift * scaleX;
    }
}

void CFontQB::Draw_String_IDEstyle(float x, float y, const uint32_t* text, int colour, float alpha,
                                   float charSpacing, float spaceExtra, float, float, const FontEffectParams*,
                                   bool fromTop)
{
    if (!text || spriteIndex >= 0) return;
    RTexture* t = FontTexture(*this);
    if (!t || !t->texture) return;
    if (fromTop) y += (lineHeight - ascenderOffset - ascender) * scaleY;
    const float s = static_cast<float>(Spread(*this));
    uint32_t words[4];
    SolidWords(words, colour, alpha);
    float pen = x;
    int previous = -1;
    for (const uint32_t* p = text; *p; ++p) {
        const int ch = static_cast<int>(*p);
        const float extra = charSpacing + (ch == 32 ? spaceExtra : 0.0f);
        FontGlyph* g = GetGlyph(ch, true);
        if (!g) {
            previous = -1;
            pen += extra;
            continue;
        }
        if (previous >= 0) pen += Kerning(g, previous) * scaleX;
        previous = ch;
        if (Drawable(*this, *g)) {
            const float left = pen + (g->offset - s) * scaleX - 1, top = y - 1 - s + g->yoffset;
            if (!UprightQuad(*this, t, *g, left, top, words)) return;
        }
        pen += g->shift * scaleX + extra;
    }
}

void CFontQB::Draw_String_Transformed(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
                                      int colour, float alpha)
{
    if (!text || spriteIndex >= 0) return;
    RTexture* t = FontTexture(*this);
    if (!t || !t->texture) return;
    const float theta = std::fabs(angle) < 0.001f ? 0.0f : angle * kDegToRad;
    const Vec X = Vec{std::cos(theta), -std::sin(theta)} * xscale, Y = Vec{std::sin(theta), std::cos(theta)} * yscale;
    const float e = static_cast<float>(Spread(*this)) + 1;
    uint32_t words[4];
    SolidWords(words, colour, alpha);
    Vec pen = Vec{x, y} - Y * static_cast<float>(ascenderOffset);
    int previous = -1;
    for (const uint32_t* p = text; *p; ++p) {
        const int ch = static_cast<int>(*p);
        FontGlyph* g = GetGlyph(ch, true);
        if (!g) continue;
        if (previous >= 0) pen = pen + X * static_cast<float>(Kerning(g, previous));
        previous = ch;
        if (Drawable(*this, *g)) {
            const Vec tl = pen + X * (g->offset - e) + Y * (g->yoffset - e);
            const Vec tr = tl + X * static_cast<float>(g->w + 2);
            const Vec c[4] = {tl, tr, tr + Y * static_cast<float>(g->h + 2), tl + Y * static_cast<float>(g->h + 2)};
            if (!GlyphQuad(*this, t, *g, c, words)) return;
        }
        pen = pen + X * static_cast<float>(g->shift);
    }
}

namespace {

// The gradient forms: corner colours merged along the string's width, the
// glyph drawn as a part of its page entry or of the cache texture.
void DrawColouredGlyph(CFontQB& font, const FontGlyph& g, float x, float y, float sx, float sy, float angle,
                       const int c[4], float alpha)
{
    if (font.pageEntry)
        GR_Texture_Draw_Part_Color(font.pageEntry, g.x - 1, g.y - 1, g.w + 2, g.h + 2, x, y, sx, sy, angle, c[0], c[1],
                                   c[2], c[3], alpha);
    else
        GR_Texture_Draw_Part_Color(font.texture, g.x - 1, g.y - 1, g.w + 2, g.h + 2, x, y, 1, 1, angle, c[0], c[1],
                                   c[2], c[3], alpha);
}

void MergedCorners(int out[4], int c1, int c2, int c3, int c4, float from, float to, float width)
{
    // An empty width would divide by zero: the whole string takes the left colours.
    const float a = width != 0 ? from / width : 0, b = width != 0 ? to / width : 0;
    out[0] = static_cast<int>(Color_Merge(c1, c2, a));
    out[1] = static_cast<int>(Color_Merge(c1, c2, b));
    out[2] = static_cast<int>(Color_Merge(c4, c3, b));
    out[3] = static_cast<int>(Color_Merge(c4, c3, a));
}

} // namespace

void CFontQB::Draw_String_Color(float x, float y, const uint32_t* text, int c1, int c2, int c3, int c4, float alpha)
{
    if (!text || spriteIndex >= 0) return;
    RTexture* t = FontTexture(*this);
    if (!t || !t->texture) return;
    const float width = static_cast<float>(TextWidth(text, 0));
    const float top0 = y - ascenderOffset * scaleY, s = static_cast<float>(Spread(*this));
    float pen = x, o = 0;
    int previous = -1;
    for (const uint32_t* p = text; *p; ++p) {
        const int ch = static_cast<int>(*p);
        FontGlyph* g = GetGlyph(ch, true);
        if (!g) continue;
        if (previous >= 0) pen += Kerning(g, previous) * scaleX;
        previous = ch;
        const float advance = g->shift * scaleX;
        if (Drawable(*this, *g)) {
            int c[4];
            MergedCorners(c, c1, c2, c3, c4, o, o + advance, width);
            DrawColouredGlyph(*this, *g, pen + g->offset - s - 1, top0 - 1 - s + g->yoffset, scaleX, scaleY, 0, c,
                              alpha);
        }
        o += advance;
        pen += advance;
    }
}

void CFontQB::Draw_String_Transformed_Color(float x, float y, const uint32_t* text, float xscale, float yscale,
                                            float angle, int c1, int c2, int c3, int c4, float alpha)
{
    if (!text || spriteIndex >= 0) return;
    RTexture* t = FontTexture(*this);
    if (!t || !t->texture) return;
    const float theta = angle * kDegToRad;
    const Vec X = Vec{std::cos(theta), -std::sin(theta)} * xscale, Y = Vec{std::sin(theta), std::cos(theta)} * yscale;
    const float e = static_cast<float>(Spread(*this)) + 1;
    const float width = static_cast<float>(TextWidth(text, 0));
    Vec pen = Vec{x, y} - Y * static_cast<float>(ascenderOffset);
    float o = 0;
    int previous = -1;
    for (const uint32_t* p = text; *p; ++p) {
        const int ch = static_cast<int>(*p);
        FontGlyph* g = GetGlyph(ch, true);
        if (!g) continue;
        if (previous >= 0) pen = pen + X * static_cast<float>(Kerning(g, previous));
        previous = ch;
        const float advance = g->shift * scaleX;
        if (Drawable(*this, *g)) {
            int c[4];
            MergedCorners(c, c1, c2, c3, c4, o, o + advance, width);
            const Vec at = pen + X * (g->offset - e) + Y * (g->yoffset - e);
            if (pageEntry)
                GR_Texture_Draw_Part_Color(pageEntry, g->x - 1, g->y - 1, g->w + 2, g->h + 2, at.x, at.y, xscale,
                                           yscale, theta, c[0], c[1], c[2], c[3], alpha);
            else
                GR_Texture_Draw_Part_Color(texture, g->x - 1, g->y - 1, g->w + 2, g->h + 2, at.x, at.y, xscale,
                                           yscale, theta, c[0], c[1], c[2], c[3], alpha);
        }
        o += advance;
        pen = pen + X * static_cast<float>(g->shift);
    }
}
