// FreeType as run-time fonts use it: the one library handle and the SDF
// spread set in its "bsdf" module, faces opened over a font file held in
// memory, the metrics of their glyphs in whole pixels, the pairs of the raw
// "kern" table, and one glyph rendered as RGBA coverage (white, alpha from
// the glyph) into a caller's pixels.
#pragma once

#include <cstdint>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

// Starts the library (once) and reads back the spread FreeType's SDF
// module uses. Logs "Error while initialising FreeType %d\n" and
// "Couldn't get SDF spread value from FreeType %d\n"; the spread stays at its
// previous value (8 at start) when it cannot be read.
void FreeType_Init();
// Ends the library; faces opened from it must be closed first.
void FreeType_Done();
FT_Library FreeType_Library();
// The spread FreeType's SDF module renders with now.
int32_t FreeType_SpreadInForce();
// Sets the SDF module's spread; false (spread in force unchanged) when
// FreeType refuses it.
bool FreeType_SetSpread(int32_t spread);

// Opens face 0 of the file bytes (which must outlive the face), sizes it to
// size points at 96 dpi and selects its Unicode character map. Logs the
// FreeType line of the step that failed and returns null.
FT_Face FreeType_OpenFace(const uint8_t* data, uint32_t length, float size, const char* fileName);
void FreeType_CloseFace(FT_Face face);

// The character map: codes below 0x10000 ascending, and how many codes it
// has in all (those above included).
struct FreeTypeCharMap {
    std::vector<uint32_t> codes;
    int32_t total = 0;
};
FreeTypeCharMap FreeType_CharMap(FT_Face face);

// A glyph's metrics in whole pixels, before it is rendered: the box from
// the top of the line to the glyph's bottom.
struct FreeTypeMetrics {
    int16_t w = 0, h = 0, shift = 0, offset = 0;
};
// False when FreeType cannot load the character's glyph (metrics zero).
bool FreeType_Metrics(FT_Face face, uint32_t ch, FreeTypeMetrics& out);
// Advance of the glyph of ch in whole pixels (0 when it does not load).
int32_t FreeType_Advance(FT_Face face, uint32_t ch);
// ceil(size height / 64): a line's height in pixels.
int32_t FreeType_LineHeight(FT_Face face);
// ceil(size max advance / 64).
int32_t FreeType_MaxAdvance(FT_Face face);

// One kerning pair: the amount in pixels added before right when it
// follows left.
struct FreeTypeKernPair {
    uint16_t right, left;
    int16_t amount;
};
// The pairs of the font's "kern" table (format 0, horizontal subtables)
// whose characters both lie in first..last, with amounts scaled to the
// face's size. Each pair names the lowest character of the left glyph;
// every character of the right glyph gets the pair. Sorted by right
// character, then by left as a signed 16-bit value. Empty without the
// table or kerning.
std::vector<FreeTypeKernPair> FreeType_KerningPairs(FT_Face face, const std::vector<uint32_t>& codes, int32_t first,
                                                    int32_t last);

// A glyph rendered for the cache. When rendered, the metrics are those of
// the rendered image (an SDF image is larger by the spread each side).
struct FreeTypeRendered {
    bool rendered = false;
    int32_t width = 0, rows = 0;
    int32_t shift = 0, offset = 0;
    int32_t yoff = 0;  // rows from the top of the line to the image (may be negative)
};
// Loads and renders the glyph of ch (anti-aliased when antialias is non-zero,
// else monochrome; then as a distance field when sdf); the image stays in
// the face's glyph slot until the next render. An image wider or taller than
// maxSide (the cache page's side: it cannot be placed) is left plain, since
// a distance field of a damaged font's huge glyph takes seconds; one whose
// outline spans over four times that is not rendered at all, only measured
// (its size then that of the outline's box, and no image to copy).
FreeTypeRendered FreeType_Render(FT_Face face, uint32_t ch, int32_t antialias, bool sdf, int32_t maxSide);
// Copies at most rows x width of the rendered image into RGBA8 pixels
// (pitch in bytes) as white with the coverage as alpha; full coverage is 255
// in every pixel mode. Modes it does not know leave the pixels as they are.
void FreeType_CopyRendered(FT_Face face, int32_t rows, int32_t width, uint8_t* dest, int32_t pitch);
// One row of a FreeType bitmap (pixel mode as FreeType numbers it: 1 mono,
// 2 gray, 3 2-bit gray, 4 4-bit gray, 5 and 6 LCD) as RGBA8; false, the row
// untouched, for other modes.
bool FreeType_CoverageRow(int pixelMode, const uint8_t* src, int32_t width, uint8_t* out);

// Whether fonts added from now on are anti-aliased (on by default).
extern bool g_FontAddEnableAA;
