// Fonts of the "FONT" chunk: the records' checks against the loaded file and
// the two record layouts read into a font.
#include "sprite/FontChunk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/PageEntry.h"
#include "core/WadView.h"
#include "sprite/Font.h"

namespace {

// Offset 0 means no name and gives null. Otherwise the text is duplicated, because the font frees
// its name in Clear and must not free bytes of the game file.
char* CopyName(const uint8_t* base, uint32_t offset)
{
    if (offset == 0) return nullptr;
    return strdup(reinterpret_cast<const char*>(base + offset));
}

// The glyph pointer array of a record's offset list. Records are stored in
// ascending order; the pointers are sorted all the same, so that a file whose
// glyphs are out of order still finds every glyph.
FontGlyph** GlyphPointers(const uint8_t* base, const uint8_t* offsets, uint32_t count)
{
    auto** out = new FontGlyph*[count ? count : 1];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        // Copied byte by byte, since nothing here makes sure that the offset list is aligned for a
        // 32-bit read.
        std::memcpy(&at, offsets + 4 * i, 4);
        out[i] = reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(base) + at);
    }
    std::stable_sort(out, out + count, [](const FontGlyph* a, const FontGlyph* b) { return a->ch < b->ch; });
    return out;
}

// The search starts at 0, so a font without glyphs gets height 0.
int TallestGlyph(FontGlyph* const* glyphs, int count)
{
    int h = 0;
    for (int i = 0; i < count; ++i) h = std::max(h, int(glyphs[i]->h));
    return h;
}

// The fields that both record layouts share, so that ReadCommon can fill a font from either one.
// What differs (the size's type, the ascender values, the SDF spread and the line height) is left
// to the two loaders.
struct CommonFields {
    uint32_t typeface, bold, italic, packed, last, pageEntry;
    float scaleX, scaleY;
    uint32_t glyphCount;
    const uint8_t* glyphOffsets;
};

// Fills the shared fields of a font that was just cleared. The page entry and the glyphs stay
// pointers into base, so the game file has to remain loaded for as long as the font is used; only
// the pointer array and the name are allocated.
void ReadCommon(CFontQB& font, const CommonFields& r, const uint8_t* base)
{
    font.pageEntry = r.pageEntry ? reinterpret_cast<QXTPageEntry*>(const_cast<uint8_t*>(base) + r.pageEntry) : nullptr;
    font.bold = r.bold != 0;
    font.italic = r.italic != 0;
    font.first = int32_t(r.packed & 0xFFFF);
    if ((r.packed >> 16) & 0xFF) font.charset = int32_t((r.packed >> 16) & 0xFF);
    if ((r.packed >> 24) & 0xFF) font.antialias = int32_t((r.packed >> 24) & 0xFF) - 1;
    font.last = int32_t(r.last);
    font.scaleX = r.scaleX;
    font.scaleY = r.scaleY;
    font.glyphCount = int32_t(r.glyphCount);
    font.glyphs = GlyphPointers(base, r.glyphOffsets, r.glyphCount);
    // The glyphs are part of the game file, so the font may free the array of pointers but not the
    // blocks they point to.
    font.ownsGlyphs = false;
    font.name = CopyName(base, r.typeface);
}

} // namespace

// Clears the font, then reads the newer record into it. Offsets are followed without any bounds
// test and the result is always true, so a record has to pass FontRecord_Check before it gets
// here.
bool CFontQB::LoadFromChunk(const QXFont3* record, const uint8_t* base)
{
    QXFont3 r;
    std::memcpy(&r, record, sizeof r);
    Clear();
    size = std::fabs(r.size);
    ascenderOffset = r.ascenderOffset;
    ascender = r.ascender;
    sdfSpread = r.sdfSpread;
    sdfEnabled = r.sdfSpread > 0;
    // The glyph offsets follow the fixed fields in the file, so their address comes from record
    // and not from the local copy r.
    const auto* offsets = reinterpret_cast<const uint8_t*>(record) + sizeof(QXFont3);
    ReadCommon(*this, {r.typeface, r.bold, r.italic, r.packed, r.last, r.pageEntry, r.scaleX, r.scaleY, r.glyphCount, offsets},
               base);
    // Has to follow ReadCommon, because the fallback measures the glyphs it has just set up.
    lineHeight = r.lineHeight != 0 ? r.lineHeight : TallestGlyph(glyphs, glyphCount);
    return true;
}

// The older record has no ascender or line height fields: the first two become 0 and the line
// height is taken from the tallest glyph.
bool CFontQB::LoadFromChunk_Prev(const QXFont* record, const uint8_t* base)
{
    QXFont r;
    std::memcpy(&r, record, sizeof r);
    Clear();
    size = float(r.size);
    ascenderOffset = 0;
    ascender = 0;
    const auto* offsets = reinterpret_cast<const uint8_t*>(record) + sizeof(QXFont);
    ReadCommon(*this, {r.typeface, r.bold, r.italic, r.packed, r.last, r.pageEntry, r.scaleX, r.scaleY, r.glyphCount, offsets},
               base);
    lineHeight = TallestGlyph(glyphs, glyphCount);
    return true;
}

bool FontRecord_Check(const WadView& file, uint32_t at, bool newLayout, char* why, size_t whySize)
{
    // Each test below clears the way for the next read: first the fixed fields, then the offset
    // list, then each glyph, then its pairs. Moving one up would read bytes not yet known to be in
    // the file.
    const uint32_t fixed = newLayout ? sizeof(QXFont3) : sizeof(QXFont);
    if (!file.Has(at, fixed)) {
        std::snprintf(why, whySize, "its record at offset %u lies outside the game file", at);
        return false;
    }
    const uint8_t* r = file.At(at);
    uint32_t name, typeface, pageEntry, count;
    std::memcpy(&name, r, 4);
    std::memcpy(&typeface, r + 4, 4);
    // Name, typeface and page entry sit at bytes 0, 4 and 28 in both layouts. The glyph count is
    // the last fixed field, at byte 56 in the newer record and 40 in the older.
    std::memcpy(&pageEntry, r + 28, 4);
    std::memcpy(&count, r + fixed - 4, 4);
    if (name != 0 && !file.Text(name)) {
        std::snprintf(why, whySize, "its name at offset %u lies outside the game file", name);
        return false;
    }
    if (typeface != 0 && !file.Text(typeface)) {
        std::snprintf(why, whySize, "its typeface name at offset %u lies outside the game file", typeface);
        return false;
    }
    if (pageEntry != 0 && !file.Has(pageEntry, sizeof(QXTPageEntry))) {
        std::snprintf(why, whySize, "its texture-page entry at offset %u lies outside the game file", pageEntry);
        return false;
    }
    // Worked out in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass.
    if (!file.Has(uint64_t(at) + fixed, uint64_t(count) * 4)) {
        std::snprintf(why, whySize, "its %u glyph offsets run past the end of the game file", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t g;
        std::memcpy(&g, file.At(at + fixed + 4 * i), 4);
        // Unlike the names and the page entry, a glyph has no "none" value, so offset 0 is
        // refused.
        if (g == 0 || !file.Has(g, sizeof(FontGlyph))) {
            std::snprintf(why, whySize, "glyph %u at offset %u lies outside the game file", i, g);
            return false;
        }
        int16_t pairs;
        // Byte 16 is kerningCount, the ninth word of the glyph. With 3 pairs the glyph needs 18 +
        // 12 bytes.
        std::memcpy(&pairs, file.At(g + 16), 2);
        if (pairs < 0 || !file.Has(uint64_t(g) + sizeof(FontGlyph), uint64_t(pairs) * sizeof(FontKerningPair))) {
            std::snprintf(why, whySize, "the %d kerning pairs of glyph %u run past the end of the game file", pairs, i);
            return false;
        }
    }
    return true;
}
