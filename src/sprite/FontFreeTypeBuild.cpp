// A font made at run time from a font file: the file read from the save
// area or the bundle, the face opened over it, one glyph per character of
// its map with metrics and kerning, and its glyph cache.
#include <algorithm>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/TextureGroup.h"
#include "sprite/Font.h"
#include "sprite/FontFreeType.h"
#include "sprite/FontTable.h"
#include "sprite/GlyphCache.h"

bool g_FontAddEnableAA = true;

namespace {

// The whole file, from the save area when it is there, else the bundle.
uint8_t* ReadFontFile(const char* file, uint32_t& length)
{
    // A hook may be unset, in which case its source is skipped. Null comes back only when neither
    // source gave data.
    const TextureLoadHooks& hooks = TextureLoad_GetHooks();
    length = 0;
    char* data = hooks.readSaveFile ? hooks.readSaveFile(file, &length) : nullptr;
    if (!data && hooks.readBundleFile) data = hooks.readBundleFile(file, &length);
    if (!data) return nullptr;
    // An empty file still gets one byte, so the result is not null and the failure is left to
    // FreeType_OpenFace. The caller gets a new[] copy, while the hook's buffer goes back to
    // MemoryManager.
    auto* bytes = new uint8_t[length ? length : 1];
    std::memcpy(bytes, data, length);
    MemoryManager::Free(data);
    return bytes;
}

} // namespace

// Builds the whole font in order: file, face, character map, kerning, glyphs, cache. When the file
// or the face fails, it sets valid to false and returns early, before a cache or glyph array is
// made, so callers have to check valid.
CFontQB::CFontQB(const char* file, float pointSize, bool isBold, bool isItalic, int firstChar, int lastChar)
{
    sdfSpread = FreeType_SpreadInForce();
    Clear();
    name = strdup(file ? file : "");
    size = pointSize;
    bold = isBold;
    italic = isItalic;
    first = std::max(firstChar, 0);
    last = std::min(lastChar, 255);
    charset = 0;
    antialias = g_FontAddEnableAA ? 3 : 0;

    fileData = ReadFontFile(name, fileSize);
    if (!fileData) {
        DebugConsoleOutput("FreeType :: unable to find font file %s\n", name);
        valid = false;
        return;
    }
    FT_Face face = FreeType_OpenFace(fileData, fileSize, size, name);
    if (!face) {
        valid = false;
        return;
    }
    cache = new GlyphCache;
    cache->face = face;

    const FreeTypeCharMap map = FreeType_CharMap(face);
    // The range now ends at the highest listed code. This has to come before the kerning call,
    // which drops pairs outside first..last.
    last = map.codes.empty() ? 0 : static_cast<int32_t>(map.codes.back());
    // The extra entry is the space placed in slot 0, so there is one even if the map is empty or
    // lacks character 32.
    glyphCount = 1 + static_cast<int32_t>(map.codes.size());
    const std::vector<FreeTypeKernPair> pairs = FreeType_KerningPairs(face, map.codes, first, last);

    glyphs = new FontGlyph*[static_cast<size_t>(glyphCount)];
    ownsGlyphs = true;
    FontGlyph* space = FontGlyph_Alloc(0);
    space->ch = 32;
    space->shift = static_cast<int16_t>(FreeType_Advance(face, 32));
    glyphs[0] = space;
    auto pair = pairs.begin();
    for (size_t i = 0; i < map.codes.size(); ++i) {
        const uint32_t code = map.codes[i];
        while (pair != pairs.end() && pair->right < code) ++pair;
        // Codes and pairs both ascend by character, so one cursor serves the whole loop. The run
        // from pair to end belongs to this character, and its length sizes the glyph's allocation.
        auto end = pair;
        while (end != pairs.end() && end->right == code) ++end;
        FontGlyph* g = FontGlyph_Alloc(static_cast<int>(end - pair));
        FreeTypeMetrics m;
        FreeType_Metrics(face, code, m);
        g->ch = static_cast<uint16_t>(code);
        g->x = g->y = -1;
        g->w = m.w;
        g->h = m.h;
        g->shift = m.shift;
        g->offset = m.offset;
        for (int k = 0; pair != end; ++pair, ++k) g->Pairs()[k] = {static_cast<int16_t>(pair->left), pair->amount};
        glyphs[i + 1] = g;
    }
    // Slot 0 may not be the lowest character. Codes 10, 32 and 65 give 32, 10, 32, 65 before the
    // sort and 10, 32, 32, 65 after it, with the added space ahead of the map's own.
    std::stable_sort(glyphs, glyphs + glyphCount, [](const FontGlyph* a, const FontGlyph* b) { return a->ch < b->ch; });
    lineHeight = FreeType_LineHeight(face);
    GlyphCache_Create(*this, map.total);
    // The trailing parentheses set each slot pointer to null, one per glyph.
    cacheSlots = new GlyphCacheSlot*[static_cast<size_t>(glyphCount)]();
}

// The font is handed to Font_AddBuilt even when the constructor marked it invalid.
int Font_Add(const char* file, float size, bool bold, bool italic, int first, int last)
{
    return Font_AddBuilt(new CFontQB(file, size, bold, italic, first, last));
}
