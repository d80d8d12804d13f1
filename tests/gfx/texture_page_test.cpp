// Texture pages and their entries from a packed game, drawn on the headless
// device and read back texel for texel (nearest sampling): whole pages,
// trimmed entries at their offsets, parts clipped to the trimmed image, and a
// page tiled across the view.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/GameFile.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

// The 8 x 8 page: every texel its own colour.
uint32_t PageTexel(int x, int y) { return Rgba(uint32_t(x) * 32 + 7, uint32_t(y) * 32 + 5, 200); }

std::string PageHex()
{
    std::string hex;
    char buf[16];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint32_t p = PageTexel(x, y);
            std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
            hex += buf;
        }
    }
    return hex;
}

QXTPageEntry* Entry(int i)
{
    uint32_t at;
    std::memcpy(&at, g_pTPAGChunk + 4 + 4 * i, 4);
    return reinterpret_cast<QXTPageEntry*>(g_pWADBaseAddress + at);
}

uint32_t Pixel(int x, int y)
{
    uint8_t p[4] = {};
    EXPECT_TRUE(Graphics::ReadPixels(x, y, 1, 1, p));
    return Rgba(p[0], p[1], p[2], p[3]);
}

// Page entry 0 is the whole page; entry 1 a 4 x 3 trimmed image from (2, 2)
// of the page, sitting at (3, 1) in a 10 x 10 frame.
std::string Game(const char* format)
{
    return std::string(R"(
header { version 17 }
texture_pages { page 0 0 0 8 8; page 0 2 2 4 3 offset 3 1 crop 4 3 frame 10 10 }
textures { texture { )") +
           format + " 8 8 " + PageHex() + R"( } }
code { entry "init" { asm {
  push.s "> "; conv.s.v; push.d 0; conv.d.v; call texture_get_texel_width, 1; call string, 1; add.v.v; call show_debug_message, 1; popnull.v
  push.s "> "; conv.s.v; push.d 123456789; conv.d.v; call texture_get_texel_width, 1; call string, 1; add.v.v; call show_debug_message, 1; popnull.v
  push.d 0; conv.d.v; push.d 9; conv.d.v; call texture_set_stage, 2; popnull.v
  exit
} } }
global_init { code "init" }
)";
}

class TexturePageTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TexturePageTest, PagesAndTrimmedEntriesDrawTheirTexels)
{
    const uint32_t black = Rgba(0, 0, 0);
    bool drawn = false;
    std::vector<std::string> failures;
    auto expect = [&](int x, int y, uint32_t want, const char* what) {
        const uint32_t got = Pixel(x, y);
        if (got != want) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "%s at (%d, %d): %08x, expected %08x", what, x, y, got, want);
            failures.emplace_back(buf);
        }
    };
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        if (drawn || !Graphics::Initialised()) return;
        drawn = true;
        const int w = Graphics_DisplayWidth(), h = Graphics_DisplayHeight();
        GR_D3D_Set_View_Port(0, 0, w, h);
        GR_D3D_Set_View_Area(0, 0, float(w), float(h), 0);
        Graphics::Clear(black, 1.0f, 0, 7);
        QXTPageEntry* page = Entry(0);
        QXTPageEntry* trimmed = Entry(1);
        GR_Texture_Draw_Simple(page, 2, 2);
        GR_Texture_Draw_Simple(trimmed, 20, 2);
        // Part of the frame from (1, 0), 5 x 3: its left two columns and top
        // row lie outside the trimmed image and are cut off.
        GR_Texture_Draw_Part(trimmed, 1, 0, 5, 3, 40, 2, 1, 1, 0, 0xFFFFFF, 1);
        // A part wholly right of the trimmed image draws nothing.
        GR_Texture_Draw_Part(trimmed, 8, 0, 2, 2, 2, 30, 1, 1, 0, 0xFFFFFF, 1);
        // The whole page by id, scaled by 2 about its origin (4, 4).
        GR_Texture_Draw(page->tp, 4, 4, 30, 30, 2, 2, 0, 0xFFFFFF, 1);
        // The page repeated across the view along the bottom rows.
        GR_Texture_Draw_Tiled(page, 0, 0, 16, 40, 1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1);
        Graphics::Flush();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) expect(2 + x, 2 + y, PageTexel(x, y), "page");
        for (int y = -1; y < 4; ++y) {
            for (int x = -1; x < 5; ++x) {
                const bool inside = x >= 0 && x < 4 && y >= 0 && y < 3;
                expect(23 + x, 3 + y, inside ? PageTexel(2 + x, 2 + y) : black, "trimmed");
            }
        }
        for (int y = -1; y < 3; ++y) {
            for (int x = -1; x < 4; ++x) {
                const bool inside = x >= 0 && x < 3 && y >= 0 && y < 2;
                expect(42 + x, 3 + y, inside ? PageTexel(2 + x, 2 + y) : black, "part");
            }
        }
        expect(3, 31, black, "part outside");
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) expect(22 + x, 22 + y, PageTexel(x / 2, y / 2), "scaled");
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < w; ++x) expect(x, 40 + y, PageTexel(x % 8, y), "tiled");
    };
    const auto run = solvane::harness::RunDescription(Game(GetParam()), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_TRUE(drawn) << "no EGL device\n" << run.log;
    EXPECT_TRUE(failures.empty()) << failures.size() << " pixels differ, first: " << failures.front();
    // Numbers from game code: an id gives its page's texel size; any other
    // number must name an entry the runtime handed out, and a stage outside
    // 0-7 is refused.
    std::vector<std::string> values;
    for (const std::string& line : run.lines)
        if (line.rfind("> ", 0) == 0) values.push_back(line.substr(2));
    EXPECT_EQ(values, (std::vector<std::string>{"0.12", "1"})) << run.log;
    EXPECT_TRUE(run.Contains("texture_get_texel_width: 123456789 is neither a texture nor a texture-page entry"))
        << run.log;
    EXPECT_TRUE(run.Contains("Texture stage 9 is outside 0-7")) << run.log;
}

INSTANTIATE_TEST_SUITE_P(Formats, TexturePageTest, ::testing::Values("raw", "png", "qoif", "qoifz"));

} // namespace
