// The glyph cache of a font added from a file: slots filled on first use,
// the least recently used one given to a new glyph, the batch flushed before
// a slot drawn from this frame is overwritten, the cache emptied when the
// distance-field setting changes, and a cache too small to hold a glyph.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FreeTypeFixture.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/TexturePage.h"
#include "sprite/FontFreeType.h"
#include "gfx/VertexBatch.h"

namespace {

using fttest::Codes;
using fttest::FreeTypeTest;

int g_draws = 0;

// The cell of each glyph: its place in the cache texture (-1, -1 when out).
std::pair<int, int> Cell(CFontQB* font, int ch)
{
    const FontGlyph* g = font->GetGlyph(ch, false);
    return {g->x, g->y};
}

uint8_t CacheAlpha(CFontQB* font, int x, int y)
{
    RTexture* t = GR_Texture_Get_NoLoad(font->texture);
    return t->texture->cpuBuffer[(static_cast<size_t>(y) * t->texture->width + x) * 4 + 3];
}

TEST_F(FreeTypeTest, SlotsFillThenTheLeastRecentlyUsedIsRecycled)
{
    g_Run.fontTexturePageSize = 96;
    CFontQB* font = AddDejaVu();
    ASSERT_NE(font, nullptr) << Log();
    // Nothing is cached before first use, and no slots exist yet.
    EXPECT_EQ(Cell(font, 'a'), std::make_pair(-1, -1));
    EXPECT_EQ(font->cache->slotCount, 0);

    // The tallest and widest glyphs first, so that the cell size stays put.
    font->GetGlyph('W', true);
    font->GetGlyph('j', true);
    font->GetGlyph(0x00C5, true);  // A with ring above: above the ascender line
    const int slots = font->cache->slotCount;
    ASSERT_GT(slots, 3);
    // Glyphs no larger than those three: digits and capitals.
    const std::string candidates = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZ";
    ASSERT_LE(slots, static_cast<int>(candidates.size())) << "the test needs more glyphs than slots";

    // Fill every slot with a distinct glyph: all cached, all in distinct cells.
    std::vector<int> chars(candidates.begin(), candidates.begin() + slots);
    for (int ch : chars) font->GetGlyph(ch, true);
    EXPECT_EQ(font->cache->slotCount, slots) << "no glyph grew the cell";
    std::set<std::pair<int, int>> cells;
    for (int ch : chars) {
        ASSERT_GE(Cell(font, ch).first, 0) << ch;
        cells.insert(Cell(font, ch));
    }
    EXPECT_EQ(static_cast<int>(cells.size()), slots);

    // Use the oldest again; the next new glyph takes the second oldest's cell.
    font->GetGlyph(chars[0], true);
    const std::pair<int, int> second = Cell(font, chars[1]);
    const int fresh = 'o';  // not among the filled ones
    font->GetGlyph(fresh, true);
    EXPECT_EQ(Cell(font, fresh), second);
    EXPECT_EQ(Cell(font, chars[1]), std::make_pair(-1, -1));
    EXPECT_GE(Cell(font, chars[0]).first, 0);
    // The recycled glyph comes back on its next use, into the next oldest cell.
    const std::pair<int, int> third = Cell(font, chars[2]);
    font->GetGlyph(chars[1], true);
    EXPECT_EQ(Cell(font, chars[1]), third);
}

TEST_F(FreeTypeTest, ALargerGlyphRebuildsTheCache)
{
    CFontQB* font = AddDejaVu();
    ASSERT_NE(font, nullptr);
    font->GetGlyph('a', true);
    const int width = font->cache->maxWidth, height = font->cache->maxHeight;
    ASSERT_GE(Cell(font, 'a').first, 0);
    font->GetGlyph('W', true);
    EXPECT_GT(font->cache->maxWidth, width);
    EXPECT_GE(font->cache->maxHeight, height);
    // Every glyph cached before is rendered again on next use.
    EXPECT_EQ(Cell(font, 'a'), std::make_pair(-1, -1));
    EXPECT_GE(Cell(font, 'W').first, 0);
}

// The same text drawn from a cache with room for every glyph and from one so
// small that slots are reused within the frame: the pictures must agree, as
// quads already queued are drawn before their cells are overwritten.
TEST_F(FreeTypeTest, ReusingASlotDrawnThisFrameFlushesFirst)
{
    const std::vector<uint32_t> text = Codes("aWbXcYdZ");
    auto draw = [&](int pageSize, int& draws) {
        g_Run.fontTexturePageSize = pageSize;
        CFontQB* font = AddDejaVu(9);
        EXPECT_NE(font, nullptr);
        Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
        // Cell size fixed before the text, so only recycling can flush.
        font->GetGlyph('W', true);
        font->GetGlyph(0x00C5, true);
        font->GetGlyph('j', true);
        Graphics::Flush();
        g_draws = 0;
        Graphics_SetDrawHook([](int, int) { ++g_draws; });
        font->Draw_String(2, 10, text.data(), 0xFFFFFF, 1);
        Graphics::Flush();
        Graphics_SetDrawHook(nullptr);
        draws = g_draws;
        std::vector<uint32_t> pixels;
        for (int y = 8; y < 30; ++y)
            for (int x = 0; x < kGameWidth; ++x) pixels.push_back(Pixel(x, y));
        return std::make_pair(pixels, font->cache->slotCount);
    };
    int roomyDraws = 0, tightDraws = 0;
    const auto [roomy, roomySlots] = draw(1024, roomyDraws);
    const auto [tight, tightSlots] = draw(32, tightDraws);
    ASSERT_GE(roomySlots, 8);
    ASSERT_LT(tightSlots, 4);
    EXPECT_GT(tightDraws, roomyDraws);
    int lit = 0;
    for (uint32_t p : roomy) lit += (p & 0xFF) > 128;
    EXPECT_GT(lit, 40) << "the text is drawn";
    EXPECT_EQ(tight, roomy);
}

TEST_F(FreeTypeTest, ReusingASlotLastDrawnInAnEarlierFrameDoesNotFlush)
{
    g_Run.fontTexturePageSize = 48;
    CFontQB* font = AddDejaVu(9);
    ASSERT_NE(font, nullptr);
    font->GetGlyph('W', true);
    font->GetGlyph(0x00C5, true);
    font->GetGlyph('j', true);
    const int slots = font->cache->slotCount;
    ASSERT_GE(slots, 2);
    ASSERT_LE(slots, 8);
    Graphics::Flush();
    Graphics::Flip();  // every slot was last used in the frame before
    g_draws = 0;
    Graphics_SetDrawHook([](int, int) { ++g_draws; });
    const std::vector<uint32_t> text = Codes("W");
    font->Draw_String(2, 10, text.data(), 0xFFFFFF, 1);
    // Small glyphs take the other slots, each last used in the frame before.
    const char small[] = "oeacsunmrvxz";
    for (int i = 0; i < slots - 1; ++i) font->GetGlyph(small[i], true);
    EXPECT_EQ(g_draws, 0);
    // The next one takes the slot of "W", whose quad is still queued.
    font->GetGlyph(small[slots - 1], true);
    EXPECT_EQ(g_draws, 1);
    Graphics_SetDrawHook(nullptr);
}

TEST_F(FreeTypeTest, DistanceFieldChangesEmptyTheCacheOnlyWhenTheyMatter)
{
    CFontQB* font = AddDejaVu();
    ASSERT_NE(font, nullptr);
    const struct {
        const char* what;
        void (*change)(CFontQB*);
        bool emptied;
    } cases[] = {
        {"spread changed while off", [](CFontQB* f) { f->SetSDFSpread(12); }, false},
        {"off again", [](CFontQB* f) { f->EnableSDFRendering(false); }, false},
        {"turned on", [](CFontQB* f) { f->EnableSDFRendering(true); }, true},
        {"on again", [](CFontQB* f) { f->EnableSDFRendering(true); }, false},
        {"spread changed while on", [](CFontQB* f) { f->SetSDFSpread(6); }, true},
        {"the same spread", [](CFontQB* f) { f->SetSDFSpread(6); }, false},
        {"turned off", [](CFontQB* f) { f->EnableSDFRendering(false); }, true},
    };
    for (const auto& c : cases) {
        font->GetGlyph('a', true);
        ASSERT_GE(Cell(font, 'a').first, 0) << c.what;
        c.change(font);
        EXPECT_EQ(Cell(font, 'a').first == -1, c.emptied) << c.what;
    }
    EXPECT_EQ(font->GetSDFSpread(), 6);
    EXPECT_FALSE(font->IsSDFRenderingEnabled());
}

TEST_F(FreeTypeTest, DistanceFieldGlyphsGrowByTheSpread)
{
    CFontQB* font = AddDejaVu();
    ASSERT_NE(font, nullptr);
    const FontGlyph* plain = font->GetGlyph('H', true);
    const int w = plain->w, h = plain->h;
    font->SetSDFSpread(6);
    font->EnableSDFRendering(true);
    const FontGlyph* sdf = font->GetGlyph('H', true);
    EXPECT_EQ(sdf->w, w + 2 * 6);
    EXPECT_EQ(sdf->h, h + 2 * 6);
    // Inside the left stem the field is high; the spread away from the
    // outline it has fallen to nothing.
    auto highest = [&](int x) {
        int most = 0;
        for (int y = sdf->y; y < sdf->y + sdf->h; ++y) most = std::max<int>(most, CacheAlpha(font, x, y));
        return most;
    };
    EXPECT_GT(highest(sdf->x + 6 + 1), 128);
    EXPECT_LT(highest(sdf->x), 16);
}

// Anti-aliased glyphs reach full coverage in their stems and shade their
// edges; fonts added with anti-aliasing off are all or nothing.
TEST_F(FreeTypeTest, GlyphCoverageFollowsTheAntialiasSetting)
{
    for (const bool aa : {true, false}) {
        g_FontAddEnableAA = aa;
        CFontQB* font = AddDejaVu(20);
        g_FontAddEnableAA = true;
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->antialias, aa ? 3 : 0);
        const FontGlyph* g = font->GetGlyph('e', true);
        int opaque = 0, partial = 0;
        for (int y = g->y; y < g->y + g->h; ++y)
            for (int x = g->x; x < g->x + g->w; ++x) {
                const uint8_t a = CacheAlpha(font, x, y);
                opaque += a == 255;
                partial += a > 0 && a < 255;
            }
        EXPECT_GT(opaque, 20) << "anti-aliased " << aa;
        EXPECT_EQ(partial > 0, aa) << "anti-aliased " << aa;
        // The padding around the cell stays transparent.
        EXPECT_EQ(CacheAlpha(font, g->x - 1, g->y), 0);
    }
}

// A glyph larger than the cache's page is left out, with or without
// distance fields; one too large is not made into a field first (a damaged
// font's huge glyph would take FreeType seconds), so it is measured plain.
TEST_F(FreeTypeTest, ACacheTooSmallForAGlyphLeavesItOut)
{
    CFontQB* roomy = AddDejaVu();
    ASSERT_NE(roomy, nullptr);
    const FontGlyph* plain = roomy->GetGlyph('W', true);
    const int w = plain->w, h = plain->h;
    ASSERT_GT(w, 8);
    for (const bool sdf : {false, true}) {
        g_Run.fontTexturePageSize = 8;
        CFontQB* font = AddDejaVu();
        ASSERT_NE(font, nullptr);
        if (sdf) {
            font->SetSDFSpread(6);
            font->EnableSDFRendering(true);
        }
        const std::vector<uint32_t> text = Codes("W");
        font->Draw_String(0, 0, text.data(), 0xFFFFFF, 1);
        const GlyphCache& cache = *font->cache;
        EXPECT_EQ(cache.maxWidth, w) << "distance field " << sdf;
        EXPECT_EQ(cache.maxHeight, h) << "distance field " << sdf;
        char line[160];
        std::snprintf(line, sizeof line,
                      "ERROR: Font cache too small for font glyph - cache size is 8x8, glyph bounds are 0,0 to %d,%d\n",
                      cache.maxWidth + 4, cache.maxHeight + 4);
        EXPECT_NE(Log().find(line), std::string::npos) << Log();
        EXPECT_EQ(Cell(font, 'W'), std::make_pair(-1, -1));
    }
}

} // namespace
