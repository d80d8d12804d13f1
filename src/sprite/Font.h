// A font asset: 16-bit character codes mapped to glyphs (a rectangle on a
// texture, an advance, offsets and kerning pairs). Fonts come from the game
// data ("FONT", glyphs prebuilt on a texture page), from a font file
// rendered at run time into a glyph cache, from a sprite whose frames are
// the glyphs, or from the runner's own built-in font. The font table
// (FontTable.h) owns them; the text module (Text.h) measures and draws with
// them.
//
// Glyphs are kept as pointers sorted by character code: into the loaded
// game file for chunk fonts, owned blocks (FontGlyph_Alloc) for the others.
#pragma once

#include <cstdint>

struct QXTPageEntry;
struct QXEmbeddedFont;
// The run-time glyph cache of a font rendered from a font file: its face,
// texture and slots. Owned by the font; the cache's own code frees it.
struct GlyphCache;
struct GlyphCacheSlot;

#pragma pack(push, 1)
struct FontKerningPair {
    int16_t previousChar;  // the character placed before the glyph
    int16_t amount;        // pixels added to the pen before the glyph
};

// Nine 16-bit words, then kerningCount pairs sorted by previousChar. The
// same layout in the game file, in glyphs made at run time and in the
// built-in font's converted table.
struct FontGlyph {
    uint16_t ch;
    int16_t x, y;       // top-left on the page (relative to the entry) or in the cache; -1, -1 uncached
    int16_t w, h;       // image size; sprite fonts: w is the glyph's frame
    int16_t shift;      // advance to the next origin
    int16_t offset;     // origin to the image's left edge
    int16_t yoffset;    // added to the line's top
    int16_t kerningCount;

    FontKerningPair* Pairs() { return reinterpret_cast<FontKerningPair*>(this + 1); }
    const FontKerningPair* Pairs() const { return reinterpret_cast<const FontKerningPair*>(this + 1); }
};
#pragma pack(pop)
static_assert(sizeof(FontGlyph) == 18, "a glyph record is nine 16-bit words");
static_assert(sizeof(FontKerningPair) == 4, "a kerning pair is two 16-bit words");

// A zeroed glyph with room for its pairs (kerningCount set), owned by the
// caller until a font takes it; FontGlyph_Free gives it back.
FontGlyph* FontGlyph_Alloc(int kerningCount);
void FontGlyph_Free(FontGlyph* glyph);

// Effect settings of signed-distance-field text.
struct FontEffectParams {
    bool effectsEnabled = false;
    float thickness = 0;
    uint32_t coreColour = 0xFFFFFFFF;
    float coreAlpha = 1;
    bool glowEnable = false;
    float glowStart = 0;
    float glowEnd = 32;
    uint32_t glowColour = 0xFFFFFFFF;
    float glowAlpha = 1;
    bool outlineEnable = false;
    float outlineDistance = 1;
    uint32_t outlineColour = 0xFFFFFFFF;
    float outlineAlpha = 1;
    bool dropShadowEnable = false;
    float dropShadowSoftness = 0;
    float dropShadowOffsetX = 0, dropShadowOffsetY = 0;
    uint32_t dropShadowColour = 0xFF000000;
    float dropShadowAlpha = 1;
};

// Font records of the "FONT" chunk, read in place.
struct QXFont3;
struct QXFont;

// The character code U+25AF that stands in for a character without a glyph.
constexpr int kMissingGlyphChar = 0x25AF;

// Spread of signed-distance-field glyphs rendered at run time (the value the
// renderer starts with; its start-up reads the one in force).
extern int32_t g_FontDefaultSDFSpread;

class CFontQB {
public:
    // An empty font, cleared (filled by LoadFromChunk).
    CFontQB();
    // A font from a font file, rendered at run time (the glyph cache's code
    // builds it; valid is false when the file cannot be used).
    CFontQB(const char* file, float size, bool bold, bool italic, int first, int last);
    // A font whose glyphs are the frames of a sprite, one per character of
    // the UTF-8 mapping.
    CFontQB(int sprite, const char* mapping, bool proportional, int separation);
    // The runner's built-in font.
    explicit CFontQB(const QXEmbeddedFont* embedded);
    virtual ~CFontQB();
    CFontQB(const CFontQB&) = delete;
    CFontQB& operator=(const CFontQB&) = delete;

    // Frees the name, owned glyphs, file data and cache, and resets the
    // metrics; effect settings other than the outline colour, and the SDF
    // spread and flag, are kept.
    void Clear();

    bool LoadFromChunk(const QXFont3* record, const uint8_t* base);
    bool LoadFromChunk_Prev(const QXFont* record, const uint8_t* base);

    // The glyph of ch, or U+25AF's when ch has none, or null. With cache
    // set, a glyph of a run-time font is rendered into the cache first.
    FontGlyph* GetGlyph(int ch, bool cache);
    int GetShift(int ch);
    int GetShiftWithKerning(int previous, int ch);
    // The kerning amount stored on glyph for the previous character; 0 when none.
    static int Kerning(const FontGlyph* glyph, int previous);

    int TextWidth(const uint32_t* text, float spacing);
    float TextWidthN(const uint32_t* text, int n, float spacing);
    int TextHeight(const uint32_t* text) const;

    // Drawing a string of 32-bit codes into the vertex batch (FontDraw.cpp).
    // Colours are 24-bit, alpha 0..1, angles in degrees; the four colours
    // of the gradient forms are top-left, top-right, bottom-right and
    // bottom-left of the whole string.
    void Draw_String(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
    void Draw_String_IDEstyle(float x, float y, const uint32_t* text, uint32_t colour, float alpha,
                              float charSpacing, float extraPerSpace, float lineSpacing, float paragraphSpacing,
                              const FontEffectParams* params, bool fromTop);
    void Draw_String_Transformed(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
                                 uint32_t colour, float alpha);
    void Draw_String_Color(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                           uint32_t c4, float alpha);
    void Draw_String_Transformed_Color(float x, float y, const uint32_t* text, float xscale, float yscale,
                                       float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

    const char* GetName() const { return name; }
    float GetSize() const { return size; }
    bool GetBold() const { return bold; }
    bool GetItalic() const { return italic; }
    int GetFirst() const { return first; }
    int GetLast() const { return last; }
    // The page entry as a number when there is one, else the texture id.
    intptr_t GetTexture() const;
    bool IsUsingFreetype() const { return cacheSlots != nullptr; }
    bool IsSDFRenderingEnabled() const { return sdfEnabled; }
    int GetSDFSpread() const { return sdfSpread; }
    void FreeTexture();

    // Fields -----------------------------------------------------------------

    char* name = nullptr;                 // owned
    QXTPageEntry* pageEntry = nullptr;    // borrowed (the game file), or builtinEntry
    FontGlyph** glyphs = nullptr;         // owned array, sorted by ch
    uint8_t* fileData = nullptr;          // owned: the font file kept for the face
    GlyphCache* cache = nullptr;          // owned: face, cache texture and slots
    GlyphCacheSlot** cacheSlots = nullptr;  // owned, one per glyph; set only for run-time rendered fonts
    uint32_t fileSize = 0;
    float size = 12;
    int32_t ascenderOffset = 0;
    int32_t ascender = 0;
    int32_t sdfSpread = 8;
    FontEffectParams effects;
    int32_t charset = 0;
    int32_t antialias = 0;
    int32_t first = 32;
    int32_t last = 128;
    int32_t spriteIndex = -1;
    int32_t lineHeight = 0;
    int32_t texture = -1;
    int32_t glyphCount = 0;
    float scaleX = 1, scaleY = 1;
    bool bold = false, italic = false;
    bool valid = true;
    bool sdfEnabled = false;
    // The glyph blocks were made at run time and are freed with the font.
    bool ownsGlyphs = false;
    // The built-in font's own page entry (pageEntry points here).
    QXTPageEntry* builtinEntry = nullptr;

private:
    int FindGlyphIndex(int ch) const;
};

// The glyph cache's side of a run-time rendered font. The cache's code
// defines these.
// Renders glyph index i of the font into the cache when it is not there,
// stamps its slot with the current frame, and returns the slot.
GlyphCacheSlot* Font_CacheGlyph(CFontQB& font, int index);
// Frees the face, the cache texture and the cache itself.
void Font_ReleaseCache(CFontQB& font);

// Length of a zero-terminated string of 32-bit codes.
int qxwcslen(const uint32_t* text);
