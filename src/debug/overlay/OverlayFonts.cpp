#include "debug/overlay/OverlayFonts.h"

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Console.h"
#include "debug/DebugViews.h"
#include "debug/overlay/ImGuiRenderer.h"

ImFont* pFont = nullptr;

namespace {

// Every atlas build reads all merged fonts again: their bytes stay here for
// the rest of the run.
std::vector<std::unique_ptr<DebugFontRequest>> g_mergedFonts;

// Basic Latin and Latin-1, then Greek and Coptic (Dear ImGui 1.86 has no
// Greek set of its own).
const ImWchar kGreekRanges[] = {0x0020, 0x00FF, 0x0370, 0x03FF, 0};

const ImWchar* GlyphRanges(ImFontAtlas& atlas, int code)
{
    switch (code) {
    case 0: return kGreekRanges;
    case 1: return atlas.GetGlyphRangesKorean();
    case 2: return atlas.GetGlyphRangesJapanese();
    case 3: return atlas.GetGlyphRangesChineseFull();
    case 4: return atlas.GetGlyphRangesChineseSimplifiedCommon();
    case 5: return atlas.GetGlyphRangesCyrillic();
    case 6: return atlas.GetGlyphRangesThai();
    case 7: return atlas.GetGlyphRangesVietnamese();
    default: return atlas.GetGlyphRangesDefault();
    }
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The atlas's rasteriser trusts a font's table directory: only a TrueType
// or OpenType file whose tables all lie inside it, with the tables the
// rasteriser needs, is handed over.
bool ReadableFont(const std::vector<uint8_t>& bytes)
{
    const size_t size = bytes.size();
    if (size < 12) return false;
    const uint8_t* b = bytes.data();
    const uint32_t version = Be32(b);
    if (version != 0x00010000u && version != 0x4F54544Fu /* OTTO */ && version != 0x74727565u /* true */) return false;
    const size_t tables = size_t(b[4]) << 8 | b[5];
    if (tables == 0 || 12 + 16 * tables > size) return false;
    const uint32_t needed[] = {0x636D6170u /* cmap */, 0x68656164u /* head */, 0x68686561u /* hhea */,
                               0x686D7478u /* hmtx */};
    unsigned found = 0;
    bool outlines = false;
    for (size_t i = 0; i < tables; ++i) {
        const uint8_t* record = b + 12 + 16 * i;
        const uint64_t offset = Be32(record + 8), length = Be32(record + 12);
        if (offset + length > size) return false;
        const uint32_t tag = Be32(record);
        for (unsigned n = 0; n < 4; ++n)
            if (tag == needed[n]) found |= 1u << n;
        if (tag == 0x676C7966u /* glyf */ || tag == 0x43464620u /* CFF  */) outlines = true;
    }
    return found == 0xF && outlines;
}

// Sizes beyond this would ask for an atlas larger than any texture.
constexpr int kLargestPixelSize = 256;

} // namespace

void ActionFontInfo()
{
    std::vector<std::unique_ptr<DebugFontRequest>> pending = Debug_TakeFontRequests();
    if (pending.empty() || !ImGui::GetCurrentContext()) return;
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    bool merged = false;
    for (std::unique_ptr<DebugFontRequest>& request : pending) {
        if (request->pixelSize < 1 || request->pixelSize > kLargestPixelSize) {
            DebugConsoleOutput("dbg_add_font_glyphs: size %d is outside 1 to %d; the font is not added\n",
                               int(request->pixelSize), kLargestPixelSize);
            continue;
        }
        if (!ReadableFont(request->bytes)) {
            DebugConsoleOutput("dbg_add_font_glyphs: the file is not a TrueType or OpenType font; it is not added\n");
            continue;
        }
        ImFontConfig config;
        config.MergeMode = true;
        config.FontDataOwnedByAtlas = false;
        const int configs = atlas.ConfigData.Size;
        ImFont* font = atlas.AddFontFromMemoryTTF(request->bytes.data(), int(request->bytes.size()),
                                                  float(request->pixelSize), &config,
                                                  GlyphRanges(atlas, request->rangeCode));
        if (!atlas.Build()) {
            // The rasteriser refused it after all: the atlas goes back to
            // the fonts it had.
            atlas.ConfigData.resize(configs);
            atlas.Build();
            DebugConsoleOutput("dbg_add_font_glyphs: the font could not be read; it is not added\n");
            continue;
        }
        pFont = font;
        g_mergedFonts.push_back(std::move(request));
        merged = true;
    }
    if (!merged) return;
    // The old texture shows the old atlas: it goes, and the new one is made
    // from the rebuilt pixels.
    const bool hadTexture = ImGui_ImplQBGFX_HasFontsTexture();
    ImGui_ImplQBGFX_DestroyFontsTexture();
    if (hadTexture) ImGui_ImplQBGFX_CreateFontsTexture();
}
