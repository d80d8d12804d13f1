// Fonts a game adds with dbg_add_font_glyphs: their glyphs of the chosen
// set are merged into the overlay's font and reach its atlas texture; a
// file that is no font, or a size past reason, is left out with a line in
// the log and the overlay keeps its fonts.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <imgui.h>

#include "debug/GraphicsPerf.h"
#include "gfx/GraphicsDevice.h"
#include "harness/GameHarness.h"
#include "platform/headless/Host.h"

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Opens the overlay and queues games/<file> at that size and glyph set.
std::string FontGame(const std::string& file, int size, int set)
{
    return R"(header { version 17; room_order 0; window 320 240 }
code {
entry "create" { asm {
  pushi 1; conv.i.v; call show_debug_overlay, 1; popnull.v
  pushi )" + std::to_string(set) + "; conv.i.v; push.i " + std::to_string(size) + "; conv.i.v; push.s \"" + file +
           R"("; conv.s.v
  call dbg_add_font_glyphs, 3; popnull.v
  exit
} }
}
objects { object "fonts" { event create 0 "create" } }
rooms { room "only" { size 320 240; instance { object 0; id 100001 }; creation_order 100001 } }
)";
}

struct AtlasSeen {
    bool seen = false;
    bool glyph = false;         // the probe character has a glyph of its own
    int glyphAlpha = 0;         // lit texels of its rectangle in the atlas
    bool texture = false;       // the atlas has a texture
};

AtlasSeen RunFontGame(const std::string& file, const std::string& bytes, int size, int set, ImWchar probe,
                      std::string* log = nullptr)
{
    AtlasSeen out;
    solvane::harness::RunOptions options;
    options.frames = 4;
    options.bundleFiles = {{"games/" + file, bytes}};
    // The frame-time window, which show_debug_overlay opens, would take its
    // size for the whole run from this small window: it stays closed.
    options.beforeTick = [](int64_t, HeadlessHost&) { GraphicsPerf::ms_DisplayFlags &= ~kOverlayFrameRate; };
    options.afterTick = [&](int64_t f) {
        if (f != 3 || !ImGui::GetCurrentContext() || !Graphics::Initialised()) return;
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        out.seen = true;
        out.texture = atlas.TexID != nullptr;
        const ImFontGlyph* g = atlas.Fonts[0]->FindGlyphNoFallback(probe);
        out.glyph = g != nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
        if (!g || !pixels) return;
        for (int y = int(g->V0 * float(h)); y < int(g->V1 * float(h)); ++y)
            for (int x = int(g->U0 * float(w)); x < int(g->U1 * float(w)); ++x)
                out.glyphAlpha += pixels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] > 128;
    };
    const auto run = solvane::harness::RunDescription(FontGame(file, size, set), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    if (log) *log = run.log;
    GraphicsPerf::ms_DisplayFlags = 0;
    return out;
}

} // namespace

TEST(OverlayFonts, AMergedFontBringsItsGlyphsIntoTheAtlas)
{
    const std::string dejavu = ReadFile(kDejaVu);
    if (dejavu.empty()) GTEST_SKIP() << "no DejaVu font";
    // Greek small alpha is in the Greek set and not in the overlay's own
    // font; Cyrillic small zhe is in the Cyrillic set.
    const struct {
        const char* name;
        int set;
        ImWchar probe;
    } cases[] = {
        {"Greek", 0, 0x03B1},
        {"Cyrillic", 5, 0x0436},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AtlasSeen seen = RunFontGame("dejavu.ttf", dejavu, 16, c.set, c.probe);
        if (!seen.seen) GTEST_SKIP() << "no EGL device";
        EXPECT_TRUE(seen.glyph) << "the glyph is in the overlay's font";
        EXPECT_GT(seen.glyphAlpha, 10) << "the glyph is drawn into the atlas";
        EXPECT_TRUE(seen.texture) << "the atlas's texture is made again";
    }
}

TEST(OverlayFonts, WhatIsNoUsableFontIsLeftOut)
{
    const std::string dejavu = ReadFile(kDejaVu);
    if (dejavu.empty()) GTEST_SKIP() << "no DejaVu font";
    // Thai: a set no other test merges, so its glyph shows whether anything
    // got in.
    const ImWchar thaiKoKai = 0x0E01;
    const std::string tablesPastTheEnd = dejavu.substr(0, 4096);
    const struct {
        const char* name;
        std::string bytes;
        int size;
        const char* logged;
    } cases[] = {
        {"text, not a font", std::string(2000, 'x'), 16, "not a TrueType or OpenType font"},
        {"a font cut short", tablesPastTheEnd, 16, "not a TrueType or OpenType font"},
        {"size 0", dejavu, 0, "size 0 is outside"},
        {"a size past any texture", dejavu, 100000, "size 100000 is outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log;
        const AtlasSeen seen = RunFontGame("bad.ttf", c.bytes, c.size, 6, thaiKoKai, &log);
        if (!seen.seen) GTEST_SKIP() << "no EGL device";
        EXPECT_FALSE(seen.glyph);
        EXPECT_TRUE(seen.texture) << "the overlay still has its font texture";
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}
