// The font record: clearing, glyph and kerning lookup, and measuring.
#include "sprite/Font.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/PageEntry.h"
#include "core/Saturate.h"
#include "gfx/TexturePage.h"

int32_t g_FontDefaultSDFSpread = 8;

// Glyph and kerning pairs share one zeroed block, so a single FontGlyph_Free releases both.
FontGlyph* FontGlyph_Alloc(int kerningCount)
{
    if (kerningCount < 0) kerningCount = 0;
    const size_t bytes = sizeof(FontGlyph) + sizeof(FontKerningPair) * size_t(kerningCount);
    auto* g = static_cast<FontGlyph*>(::operator new(bytes));
    std::memset(static_cast<void*>(g), 0, bytes);
    g->kerningCount = int16_t(kerningCount);
    return g;
}

void FontGlyph_Free(FontGlyph* glyph) { ::operator delete(static_cast<void*>(glyph)); }

int qxwcslen(const uint32_t* text)
{
    int n = 0;
    if (text)
        while (text[n] != 0) ++n;
    return n;
}

CFontQB::CFontQB()
{
    // Clear leaves the spread alone, so it is set only here.
    sdfSpread = g_FontDefaultSDFSpread;
    Clear();
}

CFontQB::~CFontQB() { Clear(); }

// Frees what the font owns and restores the defaults. Freed pointers are nulled, so it can run
// repeatedly, as it does on reuse and in the destructor.
void CFontQB::Clear()
{
    std::free(name);
    name = nullptr;
    // Must come while the glyphs and cache slots still exist, since the call is handed the whole
    // font.
    if (cache) Font_ReleaseCache(*this);
    cache = nullptr;
    // Glyphs are freed one by one only when owned; the pointer array itself is deleted either way.
    if (glyphs && ownsGlyphs)
        for (int i = 0; i < glyphCount; ++i) FontGlyph_Free(glyphs[i]);
    delete[] glyphs;
    glyphs = nullptr;
    glyphCount = 0;
    ownsGlyphs = false;
    delete[] fileData;
    fileData = nullptr;
    fileSize = 0;
    delete[] cacheSlots;
    cacheSlots = nullptr;
    if (builtinEntry) {
        // The built-in font's texture is its own.
        if (builtinEntry->tp >= 0) GR_Texture_Free(builtinEntry->tp);
        delete builtinEntry;
        builtinEntry = nullptr;
    }
    pageEntry = nullptr;
    size = 12;
    ascenderOffset = 0;
    ascender = 0;
    first = 32;
    last = 128;
    scaleX = scaleY = 1;
    bold = italic = false;
    valid = true;
    spriteIndex = -1;
    lineHeight = 0;
    texture = -1;
    effects.outlineColour = 0xFFFFFFFF;
}

intptr_t CFontQB::GetTexture() const
{
    // A page entry wins over the texture id, and its address is returned as an integer.
    if (pageEntry) return reinterpret_cast<intptr_t>(pageEntry);
    return texture;
}

void CFontQB::FreeTexture()
{
    if (texture >= 0) GR_Texture_Free(texture);
    texture = -1;
}

// Binary search, so glyphs must be sorted by ch, ascending and unsigned. Only the low 16 bits of
// the character count: 0x10041 finds 0x41.
int CFontQB::FindGlyphIndex(int ch) const
{
    if (!glyphs || glyphCount <= 0) return -1;
    const uint16_t want = uint16_t(ch);
    int lo = 0, hi = glyphCount - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const uint16_t c = glyphs[mid]->ch;
        if (c == want) return mid;
        if (c < want) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

FontGlyph* CFontQB::GetGlyph(int ch, bool cacheIt)
{
    int i = FindGlyphIndex(ch);
    // An unknown character falls back to the missing-glyph character, and null results only when
    // that is absent too.
    if (i < 0 && ch != kMissingGlyphChar) i = FindGlyphIndex(kMissingGlyphChar);
    if (i < 0) return nullptr;
    FontGlyph* g = glyphs[i];
    if (cacheIt && cacheSlots && g->w >= 1 && g->h >= 1) cacheSlots[i] = Font_CacheGlyph(*this, i);
    return g;
}

// Binary search over pairs sorted by previousChar as a signed 16-bit value: 40000 is looked up as
// -25536, so such characters sort first.
int CFontQB::Kerning(const FontGlyph* glyph, int previous)
{
    if (!glyph || glyph->kerningCount <= 0) return 0;
    const FontKerningPair* pairs = glyph->Pairs();
    const int16_t want = int16_t(previous);
    int lo = 0, hi = glyph->kerningCount - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        FontKerningPair p;
        std::memcpy(&p, pairs + mid, sizeof p);
        if (p.previousChar == want) return p.amount;
        if (p.previousChar < want) lo = mid + 1;
        else hi = mid - 1;
    }
    return 0;
}

int CFontQB::GetShift(int ch)
{
    const FontGlyph* g = GetGlyph(ch, false);
    return g ? g->shift : 0;
}

int CFontQB::GetShiftWithKerning(int previous, int ch)
{
    const FontGlyph* g = GetGlyph(ch, false);
    if (!g) return 0;
    return g->shift + Kerning(g, previous);
}

int CFontQB::TextWidth(const uint32_t* text, float spacing)
{
    if (!text || text[0] == 0) return 0;
    int pen = 0;
    int value = 0;
    int previous = -1;
    for (const uint32_t* p = text; *p; ++p) {
        const int a = GetShiftWithKerning(previous, int(*p));
        // A game's spacing or scale may be huge: the width saturates.
        value = TruncSaturated32(double(float(pen) + float(a) * scaleX));
        // Spacing goes between characters, not after the last. Shifts 10 and 12 with scale 1,
        // spacing 2 and no kerning give 10, then pen 12, then 24.
        if (p[1] != 0) pen = TruncSaturated32(double(float(value) + spacing));
        previous = int(*p);
    }
    return value;
}

float CFontQB::TextWidthN(const uint32_t* text, int n, float spacing)
{
    if (!text) return 0;
    float sum = 0;
    int previous = -1;
    for (int i = 0; i < n && text[i] != 0; ++i) {
        sum += float(GetShiftWithKerning(previous, int(text[i]))) * scaleX;
        // Looks at the text, not at n: measuring one character of a longer text includes the
        // spacing after it. Unlike TextWidth, nothing is truncated along the way.
        if (text[i + 1] != 0) sum += spacing;
        previous = int(text[i]);
    }
    return sum;
}

// The text is ignored: the answer is one scaled line height, truncated.
int CFontQB::TextHeight(const uint32_t*) const { return int(scaleY * float(lineHeight)); }
