// The runner's built-in font: a glyph table and a PNG page compiled into the
// runner, drawn with while no font is chosen.
#pragma once

#include <cstdint>

struct FontKerningPair;

// 24 bytes: the character, the glyph's rectangle on the page, its advance and
// left offset, then its kerning pairs.
struct QXEmbeddedGlyph {
    uint16_t ch;
    int16_t x, y, w, h;
    int16_t shift, offset;
    int16_t kerningCount;
    const FontKerningPair* pairs;
};

struct QXEmbeddedFont {
    const char* assetName;
    const char* typeface;
    int32_t size;
    bool bold, italic;
    uint32_t packed;  // first (bits 0-15), character set (16-23), antialias + 1 (24-31)
    int32_t last;
    float scaleX, scaleY;
    int32_t glyphCount;
    const QXEmbeddedGlyph* glyphs;
    const uint8_t* image;  // a PNG file
    uint32_t imageSize;
};

extern const QXEmbeddedFont g_BuiltinFont;
