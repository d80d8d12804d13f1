// The font records of the "FONT" chunk, read in place from the loaded game
// file. QXFont3 is the layout of files whose header version is above 16.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct QXFont3 {
    uint32_t name;          // asset name
    uint32_t typeface;      // 0: none
    float size;             // its absolute value is used
    uint32_t bold;
    uint32_t italic;
    uint32_t packed;        // first (bits 0-15), character set (16-23), antialias + 1 (24-31)
    uint32_t last;
    uint32_t pageEntry;     // 0: none
    float scaleX, scaleY;
    int32_t ascenderOffset;
    int32_t ascender;
    int32_t sdfSpread;      // above 0: an SDF font
    int32_t lineHeight;     // 0: the tallest glyph
    uint32_t glyphCount;    // then glyphCount glyph offsets
};

struct QXFont {
    uint32_t name;
    uint32_t typeface;
    int32_t size;
    uint32_t bold;
    uint32_t italic;
    uint32_t packed;
    uint32_t last;
    uint32_t pageEntry;
    float scaleX, scaleY;
    uint32_t glyphCount;    // then glyphCount glyph offsets
};
#pragma pack(pop)
static_assert(sizeof(QXFont3) == 60, "the newer font record has 60 fixed bytes");
static_assert(sizeof(QXFont) == 44, "the older font record has 44 fixed bytes");

// Header versions above this read QXFont3 records.
constexpr int kFontRecordVersion3After = 16;

class WadView;

// Whether the record at offset at lies wholly inside the game file: its
// fixed fields, names, page entry, glyph offsets, glyphs and their kerning
// pairs. On failure why holds the reason.
bool FontRecord_Check(const WadView& file, uint32_t at, bool newLayout, char* why, size_t whySize);
