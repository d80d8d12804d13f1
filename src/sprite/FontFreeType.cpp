/*
 * Wraps one shared FreeType library handle and turns font file bytes into metrics, kerning pairs
 * and RGBA pixels. Opening a face starts the library if needed, and the face then carries its size
 * and Unicode map into the later calls. Metrics, advance and render calls load into the face's
 * single glyph slot, so copying a rendered image has to come before the next of these calls on
 * that face. The spread is a setting of the library, not of a face, and g_spread mirrors it for
 * callers that must switch it between fonts.
 */
#include "sprite/FontFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "core/Console.h"
#include "core/Saturate.h"
#include "sprite/Font.h"

namespace {

FT_Library g_library = nullptr;
int32_t g_spread = 8;

// 26.6 fixed point to whole pixels, rounding up.
int32_t Ceil26(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

// Font tables store numbers high byte first. Joining single bytes works on a host of either byte
// order and at odd addresses: 0x01, 0x02 gives 258.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

} // namespace

// A repeated call keeps the existing library but reads the spread again and copies it to
// g_FontDefaultSDFSpread. If the library cannot start, the function returns before that copy, so
// the default keeps its value.
void FreeType_Init()
{
    if (!g_library) {
        const FT_Error error = FT_Init_FreeType(&g_library);
        if (error) {
            DebugConsoleOutput("Error while initialising FreeType %d\n", error);
            g_library = nullptr;
            return;
        }
    }
    FT_Int spread = 0;
    const FT_Error error = FT_Property_Get(g_library, "bsdf", "spread", &spread);
    if (error) DebugConsoleOutput("Couldn't get SDF spread value from FreeType %d\n", error);
    else g_spread = spread;
    g_FontDefaultSDFSpread = g_spread;
}

// Clearing the handle lets a later FreeType_OpenFace start a new library, and keeps a second call
// from ending the same one twice. The spread returns to its starting 8, while
// g_FontDefaultSDFSpread is not touched.
void FreeType_Done()
{
    if (g_library) FT_Done_FreeType(g_library);
    g_library = nullptr;
    g_spread = 8;
}

FT_Library FreeType_Library() { return g_library; }

int32_t FreeType_SpreadInForce() { return g_spread; }

// g_spread changes only after FreeType has accepted the value, so the mirror never runs ahead of
// the module. Without a library it returns false and does not start one.
bool FreeType_SetSpread(int32_t spread)
{
    if (!g_library) return false;
    FT_Int value = spread;
    if (FT_Property_Set(g_library, "bsdf", "spread", &value) != 0) return false;
    g_spread = spread;
    return true;
}

// Starts the library on first use; if that fails, the invalid handle error goes through the same
// log and null return as a file that cannot be opened. A failure after the face exists closes it
// first, so the caller owns a face only when the result is not null.
FT_Face FreeType_OpenFace(const uint8_t* data, uint32_t length, float size, const char* fileName)
{
    if (!g_library) FreeType_Init();
    FT_Face face = nullptr;
    FT_Error error = g_library ? FT_New_Memory_Face(g_library, data, static_cast<FT_Long>(length), 0, &face)
                               : FT_Err_Invalid_Library_Handle;
    if (error) {
        DebugConsoleOutput("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error,
                           fileName ? fileName : "");
        return nullptr;
    }
    // The size is in 1/64 points, and a width of 0 means the same as the height. At 96 dpi, 12
    // points give 768 here and 16 pixels per em.
    error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64.0f), 96, 96);
    if (error) {
        DebugConsoleOutput("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
        FT_Done_Face(face);
        return nullptr;
    }
    error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error) {
        DebugConsoleOutput("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error,
                           error);
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

void FreeType_CloseFace(FT_Face face)
{
    if (face) FT_Done_Face(face);
}

// FreeType reports the end of the map with glyph index 0, which is why the loop tests index and
// not code. A code such as 0x1F600 raises total but is not listed, as glyphs hold 16-bit
// characters.
FreeTypeCharMap FreeType_CharMap(FT_Face face)
{
    FreeTypeCharMap map;
    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index)) {
        ++map.total;
        if (code < 0x10000) map.codes.push_back(static_cast<uint32_t>(code));
    }
    return map;
}

// A character the map lacks has glyph index 0, so the font's missing-glyph shape is measured and
// the result is still true. Loading replaces the slot's content, including an image left there by
// FreeType_Render.
bool FreeType_Metrics(FT_Face face, uint32_t ch, FreeTypeMetrics& out)
{
    out = {};
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), FT_LOAD_DEFAULT) != 0) return false;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    const FT_Size_Metrics& s = face->size->metrics;
    out.w = static_cast<int16_t>(Ceil26(m.width));
    // The sum is rounded once, not part by part. With an ascender of 20 pixels, a bearing of 15
    // and a height of 18, the glyph's bottom lies 20 - 15 + 18 = 23 pixels below the top of the
    // line.
    out.h = static_cast<int16_t>((m.height + s.ascender - m.horiBearingY + 63) >> 6);
    out.shift = static_cast<int16_t>(Ceil26(m.horiAdvance));
    out.offset = static_cast<int16_t>(Ceil26(m.horiBearingX));
    return true;
}

int32_t FreeType_Advance(FT_Face face, uint32_t ch)
{
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), FT_LOAD_DEFAULT) != 0) return 0;
    return Ceil26(face->glyph->metrics.horiAdvance);
}

int32_t FreeType_LineHeight(FT_Face face) { return Ceil26(face->size->metrics.height); }

int32_t FreeType_MaxAdvance(FT_Face face) { return Ceil26(face->size->metrics.max_advance); }

// Reads the raw table in two steps, maps its glyph indices back to characters, then walks the
// subtables and scales each amount. All reads are bounded by the loaded size, since the lengths
// inside the table may be wrong.
std::vector<FreeTypeKernPair> FreeType_KerningPairs(FT_Face face, const std::vector<uint32_t>& codes, int32_t first,
                                                    int32_t last)
{
    std::vector<FreeTypeKernPair> pairs;
    if (!FT_HAS_KERNING(face)) return pairs;
    FT_ULong length = 0;
    // A null buffer with length 0 asks only for the table's size. Fewer than 4 bytes cannot hold
    // the version and subtable count read below.
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4) return pairs;
    std::vector<uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0) return pairs;

    // Glyph index to the characters in range that use it (ascending).
    std::unordered_map<FT_UInt, std::vector<uint16_t>> chars;
    // Several characters may share one glyph, so each glyph keeps a list. The codes come in
    // ascending order, which makes front() the lowest character.
    for (uint32_t code : codes)
        if (static_cast<int32_t>(code) >= first && static_cast<int32_t>(code) <= last)
            if (const FT_UInt glyph = FT_Get_Char_Index(face, code)) chars[glyph].push_back(static_cast<uint16_t>(code));
    if (chars.empty()) return pairs;

    const uint8_t* end = table.data() + table.size();
    const uint8_t* p = table.data();
    const uint16_t subtables = Be16(p + 2);
    p += 4;
    for (uint16_t t = 0; t < subtables && end - p >= 6; ++t) {
        const uint16_t subLength = Be16(p + 2), coverage = Be16(p + 4);
        // Clips a length that runs past the table, and raises one below the 6-byte header to 6, so
        // p moves forward on each turn.
        const uint8_t* subEnd = std::min(end, p + std::max<uint16_t>(subLength, 6));
        // Format 0 (high byte), horizontal, not minimum values.
        if ((coverage >> 8) == 0 && (coverage & 3) == 1 && subEnd - p >= 14) {
            // The pairs start after the 6-byte header and 8 bytes of pair count and search fields.
            // The stored count is not used: whole 6-byte records are read until the subtable ends.
            for (const uint8_t* q = p + 14; subEnd - q >= 6; q += 6) {
                const auto l = chars.find(Be16(q)), r = chars.find(Be16(q + 2));
                if (l == chars.end() || r == chars.end()) continue;
                const FT_Pos scaled = FT_MulFix(static_cast<int16_t>(Be16(q + 4)), face->size->metrics.x_scale);
                // Adding half a pixel rounds to the nearest: a scaled 32 gives 1, and -70 gives
                // -1.
                const auto amount = static_cast<int16_t>((scaled + 32) >> 6);
                for (uint16_t c : r->second) pairs.push_back({c, l->second.front(), amount});
            }
        }
        p = subEnd;
    }
    // The order by right character lets the CFontQB constructor take each glyph's pairs in one
    // pass. Being stable, the sort leaves duplicates of a pair in table order. Compared as signed,
    // a left character of 0x8000 comes before 0x0020.
    std::stable_sort(pairs.begin(), pairs.end(), [](const FreeTypeKernPair& a, const FreeTypeKernPair& b) {
        if (a.right != b.right) return a.right < b.right;
        return static_cast<int16_t>(a.left) < static_cast<int16_t>(b.left);
    });
    return pairs;
}

FreeTypeRendered FreeType_Render(FT_Face face, uint32_t ch, int32_t antialias, bool sdf, int32_t maxSide)
{
    FreeTypeRendered r;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), FT_LOAD_DEFAULT) != 0) return r;
    FT_GlyphSlot slot = face->glyph;
    // A damaged font's outline can span thousands of pixels: FreeType would
    // clear and fill a bitmap of that size for a glyph the cache cannot
    // place. One far larger than the page is measured by its box instead.
    double boxW = 0, boxH = 0;
    // Only an outline has a box to measure. A glyph stored as a bitmap keeps 0 by 0 and so never
    // counts as hopeless.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // Rounds outward to whole pixels: xMin -10 and xMax 650 in 1/64 pixels become -1 and 11, a
        // width of 12.
        boxW = std::ceil(double(box.xMax) / 64) - std::floor(double(box.xMin) / 64);
        boxH = std::ceil(double(box.yMax) / 64) - std::floor(double(box.yMin) / 64);
    }
    // With a maxSide of 1024, a side of 4096 is still rendered and one of 4097 is only measured.
    const bool hopeless = boxW > 4.0 * maxSide || boxH > 4.0 * maxSide;
    if (!hopeless && FT_Render_Glyph(slot, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return r;
    const bool fits = !hopeless && int64_t{slot->bitmap.width} <= maxSide && int64_t{slot->bitmap.rows} <= maxSide;
    if (sdf && fits) FT_Render_Glyph(slot, FT_RENDER_MODE_SDF);
    const FT_Glyph_Metrics& m = slot->metrics;
    r.rendered = true;
    r.width = hopeless ? TruncSaturated32(boxW) : static_cast<int32_t>(slot->bitmap.width);
    r.rows = hopeless ? TruncSaturated32(boxH) : static_cast<int32_t>(slot->bitmap.rows);
    r.shift = Ceil26(m.horiAdvance);
    r.offset = Ceil26(m.horiBearingX);
    // A glyph that rises above the ascender gives a negative row: ascender 20 pixels and bearing
    // 22 give -2.
    r.yoff = static_cast<int32_t>((face->size->metrics.ascender - m.horiBearingY + 63) >> 6);
    return r;
}

bool FreeType_CoverageRow(int pixelMode, const uint8_t* src, int32_t width, uint8_t* out)
{
    for (int32_t x = 0; x < width; ++x) {
        uint8_t alpha;
        switch (pixelMode) {
        // The leftmost pixel is the highest bit of a byte. Pixel 10 is in byte 1 under the mask
        // 0x20; in the 2-bit mode below, pixel 5 is in byte 1 after a shift of 4.
        case FT_PIXEL_MODE_MONO: alpha = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0; break;
        case FT_PIXEL_MODE_GRAY:
        case FT_PIXEL_MODE_LCD:
        case FT_PIXEL_MODE_LCD_V: alpha = src[x]; break;
        // Scaled so that full coverage (3 and 15) is opaque.
        case FT_PIXEL_MODE_GRAY2: alpha = static_cast<uint8_t>(((src[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85); break;
        case FT_PIXEL_MODE_GRAY4: alpha = static_cast<uint8_t>(((src[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 17); break;
        default: return false;
        }
        out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = 255;
        out[4 * x + 3] = alpha;
    }
    return true;
}

void FreeType_CopyRendered(FT_Face face, int32_t rows, int32_t width, uint8_t* dest, int32_t pitch)
{
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // A glyph measured but not rendered has its size and no image.
    if (!bitmap.buffer) return;
    // The caller's size may be larger than the image. Taking the smaller one keeps reads inside
    // the bitmap and leaves the remaining destination pixels unchanged.
    rows = std::min<int32_t>(rows, static_cast<int32_t>(bitmap.rows));
    width = std::min<int32_t>(width, static_cast<int32_t>(bitmap.width));
    for (int32_t y = 0; y < rows; ++y)
        if (!FreeType_CoverageRow(bitmap.pixel_mode, bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch,
                                  width, dest + static_cast<ptrdiff_t>(y) * pitch))
            return;
}
