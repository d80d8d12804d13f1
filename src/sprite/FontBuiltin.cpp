// The built-in font made into a font record: its PNG page becomes a texture
// with a page entry of its own, and its glyph table is converted.
#include "sprite/FontBuiltin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/PageEntry.h"
#include "gfx/TexturePage.h"
#include "sprite/Font.h"

namespace {

// Width and height from a PNG file's header; 0 when it is not one.
void PngSize(const uint8_t* png, uint32_t size, int& width, int& height)
{
    width = height = 0;
    // The two sizes sit in bytes 16 to 23, so 24 bytes is the least that can be read; a shorter
    // buffer leaves both at 0.
    if (size < 24) return;
    // The sizes are stored high byte first: 00 00 01 00 reads as 256.
    auto be = [&](int at) { return int(uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3]); };
    width = be(16);
    height = be(20);
}

} // namespace

CFontQB::CFontQB(const QXEmbeddedFont* embedded)
{
    sdfSpread = g_FontDefaultSDFSpread;
    // Clear keeps the SDF spread set just above but resets the metrics and frees the name, so it
    // has to come before the fields filled in below.
    Clear();
    int width, height;
    PngSize(embedded->image, embedded->imageSize, width, height);
    builtinEntry = new QXTPageEntry{};
    builtinEntry->w = builtinEntry->CropWidth = builtinEntry->ow = int16_t(width);
    builtinEntry->h = builtinEntry->CropHeight = builtinEntry->oh = int16_t(height);
    builtinEntry->tp = int16_t(GR_Texture_Create_From_File(embedded->image, embedded->imageSize));
    pageEntry = builtinEntry;
    size = float(embedded->size);
    bold = embedded->bold;
    italic = embedded->italic;
    first = int32_t(embedded->packed & 0xFFFF);
    if ((embedded->packed >> 16) & 0xFF) charset = int32_t((embedded->packed >> 16) & 0xFF);
    // The level is stored plus one so that 0 can mean "not given": a stored 1 sets 0, a stored 0
    // leaves the field alone.
    if ((embedded->packed >> 24) & 0xFF) antialias = int32_t((embedded->packed >> 24) & 0xFF) - 1;
    last = embedded->last;
    scaleX = embedded->scaleX;
    scaleY = embedded->scaleY;
    glyphCount = embedded->glyphCount;
    glyphs = new FontGlyph*[size_t(std::max(glyphCount, 1))];
    ownsGlyphs = true;
    for (int i = 0; i < glyphCount; ++i) {
        const QXEmbeddedGlyph& e = embedded->glyphs[i];
        FontGlyph* g = FontGlyph_Alloc(e.kerningCount);
        g->ch = e.ch;
        g->x = e.x;
        g->y = e.y;
        g->w = e.w;
        g->h = e.h;
        g->shift = e.shift;
        g->offset = e.offset;
        g->yoffset = 0;
        // The pairs go straight behind the glyph, in the room FontGlyph_Alloc made for
        // e.kerningCount of them.
        if (e.kerningCount > 0 && e.pairs) std::memcpy(g->Pairs(), e.pairs, sizeof(FontKerningPair) * size_t(e.kerningCount));
        lineHeight = std::max(lineHeight, int(e.h));
        glyphs[i] = g;
    }
    // Glyphs must be in ascending ch order; those sharing a code keep their table order.
    std::stable_sort(glyphs, glyphs + glyphCount, [](const FontGlyph* a, const FontGlyph* b) { return a->ch < b->ch; });
    name = strdup(embedded->typeface);
}
