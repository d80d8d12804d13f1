// Sprites of a packed game keep their frames on texture pages only: their
// convex hulls, saved images and copies read the frames back from the page.
// The page holds opaque noise around the frames' rectangles, so reading the
// wrong rectangle shows; one frame is trimmed and sits at an offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/FileAreaAccess.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/PillowReader.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "support/BuiltinCaller.h"

namespace {

using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::Str;

using Point = std::pair<int, int>;  // x, y

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }
constexpr int kPageW = 20, kPageH = 14;
// Sprite "hull": 9 x 6 at page (5, 4), opaque at the four corners below.
constexpr int kHullX = 5, kHullY = 4;
const std::vector<Point> kHullOpaque = {{1, 0}, {6, 0}, {0, 5}, {8, 5}};
constexpr uint32_t kHullColour = Rgba(200, 40, 10);
// Sprite "trim": a 10 x 8 frame whose 3 x 2 trimmed image lies at page
// (15, 1) and sits at (4, 3) in the frame.
constexpr int kTrimX = 15, kTrimY = 1, kTrimW = 3, kTrimH = 2, kTrimOffX = 4, kTrimOffY = 3;

uint32_t TrimTexel(int x, int y) { return Rgba(20 + 70 * uint32_t(x), 100 + 60 * uint32_t(y), 230); }

bool InRect(int x, int y, int rx, int ry, int rw, int rh) { return x >= rx && x < rx + rw && y >= ry && y < ry + rh; }

uint32_t PageTexel(int x, int y)
{
    if (InRect(x, y, kHullX, kHullY, 9, 6))
        return std::count(kHullOpaque.begin(), kHullOpaque.end(), Point{x - kHullX, y - kHullY}) ? kHullColour : 0;
    if (InRect(x, y, kTrimX, kTrimY, kTrimW, kTrimH)) return TrimTexel(x - kTrimX, y - kTrimY);
    // Everything else is opaque noise a wrong rectangle would pick up.
    return Rgba(uint32_t(x * 13 % 251), uint32_t(y * 29 % 251), 77);
}

std::string PageHex()
{
    std::string hex;
    char buf[16];
    for (int y = 0; y < kPageH; ++y)
        for (int x = 0; x < kPageW; ++x) {
            const uint32_t p = PageTexel(x, y);
            std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
            hex += buf;
        }
    return hex;
}

std::string Game()
{
    return R"(header { version 17; room_order 0 }
texture_pages { page 0 5 4 9 6 label hull; page 0 15 1 3 2 offset 4 3 crop 3 2 frame 10 8 label trim }
textures { texture { png 20 14 )" +
           PageHex() + R"( } }
sprites {
  sprite "hull" { size 9 6; bbox 0 0 8 5; frame hull }
  sprite "trim" { size 10 8; bbox 4 3 6 4; frame trim }
  sprite "both" { size 10 8; bbox 0 0 9 7; frame hull trim }
}
rooms { room "only" { size 64 64 } }
)";
}

// Runs the game for a frame and calls check once the device exists.
void WithGame(const std::function<void(BuiltinCaller&)>& check)
{
    solvane::harness::RunOptions options;
    options.frames = 2;
    bool done = false;
    options.afterTick = [&](int64_t) {
        if (done || !Graphics::Initialised()) return;
        done = true;
        BuiltinCaller calls;
        check(calls);
    };
    const auto run = solvane::harness::RunDescription(Game(), options);
    EXPECT_TRUE(done) << "no EGL device\n" << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.log;
}

std::vector<double> Hull(BuiltinCaller& calls, std::vector<RValue> args)
{
    RValue r = calls.Call("sprite_get_convex_hull", std::move(args));
    std::vector<double> out;
    if (r.Kind() == VALUE_ARRAY && r.pRefArray)
        for (int i = 0; i < r.pRefArray->m_length; ++i) out.push_back(r.pRefArray->m_pItems[i].val);
    RELEASE_RValue(&r);
    return out;
}

long long Cross(Point o, Point a, Point b)
{
    return (long long)(a.first - o.first) * (b.second - o.second) - (long long)(a.second - o.second) * (b.first - o.first);
}

// Andrew's monotone chain over the points (corners only), as a set.
std::set<Point> MonotoneHull(std::vector<Point> p)
{
    std::sort(p.begin(), p.end());
    std::vector<Point> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    return std::set<Point>(h.begin(), h.begin() + long(k > 1 ? k - 1 : k));
}

std::set<Point> AsPoints(const std::vector<double>& flat)
{
    std::set<Point> out;
    for (size_t i = 0; i + 1 < flat.size(); i += 2) out.insert({int(flat[i]), int(flat[i + 1])});
    return out;
}

uint32_t ScreenPixel(int x, int y)
{
    uint8_t p[4] = {};
    EXPECT_TRUE(Graphics::ReadPixels(x, y, 1, 1, p));
    return Rgba(p[0], p[1], p[2], p[3]);
}

// The frame drawn at (x, y) on a black screen, then every pixel of its
// frame rectangle compared with expected(fx, fy) (black where clear).
void ExpectDrawn(int sprite, int w, int h, const std::function<uint32_t(int, int)>& expected, const char* what)
{
    GR_D3D_Set_View_Port(0, 0, 64, 64);
    GR_D3D_Set_View_Area(0, 0, 64, 64, 0);
    Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
    CSprite* s = Sprite_Data(sprite);
    ASSERT_NE(s, nullptr) << what;
    s->Draw(0, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    Graphics::Flush();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t want = expected(x, y) >> 24 ? expected(x, y) : Rgba(0, 0, 0);
            if (ScreenPixel(20 + x, 20 + y) != want && ++wrong < 4)
                ADD_FAILURE() << what << ": frame pixel (" << x << ", " << y << ") drawn " << std::hex
                              << ScreenPixel(20 + x, 20 + y) << ", expected " << want;
        }
}

uint32_t HullFrame(int x, int y)
{
    return std::count(kHullOpaque.begin(), kHullOpaque.end(), Point{x, y}) ? kHullColour : 0;
}

uint32_t TrimFrame(int x, int y)
{
    return InRect(x, y, kTrimOffX, kTrimOffY, kTrimW, kTrimH) ? TrimTexel(x - kTrimOffX, y - kTrimOffY) : 0;
}

TEST(SpritePageReadback, ConvexHullOfAGameSpriteComesFromItsPage)
{
    WithGame([](BuiltinCaller& calls) {
        ASSERT_EQ(Sprite_Data(0)->m_bitmaps, nullptr) << "the packed sprite already holds images";
        const std::vector<double> hull = Hull(calls, {Num(0)});
        // The four opaque pixels are the hull's corners, pivot first and
        // turning the way the screen's y axis makes counter-clockwise.
        EXPECT_EQ(AsPoints(hull), MonotoneHull(kHullOpaque));
        EXPECT_EQ(hull, (std::vector<double>{8, 5, 6, 0, 1, 0, 0, 5}));
        // Edges of squared lengths 29, 25, 26 and 64: the shortest, the top
        // one, becomes its midpoint.
        EXPECT_EQ(Hull(calls, {Num(0), Num(3)}), (std::vector<double>{8, 5, 3.5, 0, 0, 5}));
        // The trimmed frame: its image's corners at their place in the frame.
        std::vector<Point> trimmed;
        for (int y = 0; y < kTrimH; ++y)
            for (int x = 0; x < kTrimW; ++x) trimmed.push_back({kTrimOffX + x, kTrimOffY + y});
        EXPECT_EQ(AsPoints(Hull(calls, {Num(1)})), MonotoneHull(trimmed));
        // Two frames cut from one reading of the page.
        EXPECT_EQ(AsPoints(Hull(calls, {Num(2), Num(-1), Num(0)})), MonotoneHull(kHullOpaque));
        EXPECT_EQ(AsPoints(Hull(calls, {Num(2), Num(-1), Num(1)})), MonotoneHull(trimmed));
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
    });
}

TEST(SpritePageReadback, DuplicatesOwnTheirFramesAndSaveThem)
{
    if (!HasPillow()) GTEST_SKIP() << "python3-pil is not installed";
    WithGame([](BuiltinCaller& calls) {
        for (const auto& [source, w, h, expected, what] :
             {std::tuple{0, 9, 6, &HullFrame, "hull"}, std::tuple{1, 10, 8, &TrimFrame, "trim"}}) {
            SCOPED_TRACE(what);
            RValue r = calls.Call("sprite_duplicate", {Num(source)});
            const int copy = int32_t(r.v64);
            RELEASE_RValue(&r);
            const CSprite* s = Sprite_Data(copy);
            ASSERT_NE(s, nullptr);
            // Images, textures and entries of its own, the page's left alone.
            EXPECT_EQ(s->m_numBitmaps, 1);
            EXPECT_TRUE(s->m_ownsPageEntries);
            ASSERT_NE(s->m_pageEntries, nullptr);
            EXPECT_NE(s->m_pageEntries[0], Sprite_Data(source)->m_pageEntries[0]);
            ExpectDrawn(copy, w, h, expected, "the copy");
            ExpectDrawn(source, w, h, expected, "the source");
            EXPECT_EQ(Hull(calls, {Num(copy)}), Hull(calls, {Num(source)}));
            // Deleting the copy leaves the source drawing.
            calls.Call("sprite_delete", {Num(copy)});
            ExpectDrawn(source, w, h, expected, "the source after the copy went");

            // sprite_save of the game sprite writes the frame, read here by Pillow.
            const std::string name = std::string(what) + ".png";
            calls.Call("sprite_save", {Num(source), Num(0), Str(name)});
            char path[4096] = {};
            ASSERT_TRUE(GameFile_WritablePath(name.c_str(), path, sizeof path));
            ASSERT_TRUE(std::filesystem::exists(path)) << path;
            std::string points, want = "(" + std::to_string(w) + ", " + std::to_string(h) + ")";
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    points += "(" + std::to_string(x) + "," + std::to_string(y) + "),";
                    const uint32_t p = expected(x, y);
                    want += " (" + std::to_string(p & 0xFF) + ", " + std::to_string(p >> 8 & 0xFF) + ", " +
                            std::to_string(p >> 16 & 0xFF) + ", " + std::to_string(p >> 24) + ")";
                }
            EXPECT_EQ(PillowReads(path, points), want);
        }
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
    });
}

}  // namespace
