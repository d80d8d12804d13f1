// sprite_get_convex_hull on a sprite of a packed game whose frame holds a
// known image: the corners match a hull found here by gift wrapping over
// every opaque pixel, for shapes of several kinds; the corner reduction, a
// single pixel, a box that reaches past the image, and the argument count.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gfx/Bitmap32.h"
#include "harness/GameHarness.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "support/BuiltinCaller.h"

namespace {

using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::Undef;

using Pixel = std::pair<int, int>;  // x, y
constexpr int kW = 24, kH = 20;

const char* kGame = R"(header { version 17; room_order 0 }
sprites { sprite "blob" { size 24 20; frame none } }
rooms { room "only" { size 64 64 } }
)";

// Gives sprite 0's frame the opaque pixels and the box, then runs check.
void WithFrame(const std::vector<Pixel>& opaque, const tagQXRECT& box, const std::function<void(BuiltinCaller&)>& check)
{
    solvane::harness::RunOptions options;
    options.frames = 1;
    bool done = false;
    options.afterTick = [&](int64_t) {
        if (done) return;
        done = true;
        CSprite* sprite = Sprite_Data(0);
        ASSERT_NE(sprite, nullptr);
        // Packed frames keep no pixels: the frame's image stands in for one.
        ASSERT_EQ(sprite->m_bitmaps, nullptr);
        auto* image = new CBitmap32(kW, kH, 0);
        std::fill_n(image->Pixels(), kW * kH, 0x00FFFFFFu);
        for (const Pixel& p : opaque) image->Pixels()[p.second * kW + p.first] = 0xFF0000FFu;
        sprite->m_bitmaps = new CBitmap32*[1]{image};
        sprite->m_numBitmaps = 1;
        sprite->m_bbox = box;
        BuiltinCaller calls;
        check(calls);
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    EXPECT_TRUE(done) << run.log;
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

long long Cross(Pixel o, Pixel a, Pixel b)
{
    return (long long)(a.first - o.first) * (b.second - o.second) -
           (long long)(a.second - o.second) * (b.first - o.first);
}

long long Dist2(Pixel a, Pixel b)
{
    const long long dx = a.first - b.first, dy = a.second - b.second;
    return dx * dx + dy * dy;
}

// Gift wrapping: from the rightmost pixel of the lowest row, each next
// corner is the pixel with every other one on the same side, the farthest
// one among those in line; as x, y pairs, turning the same way as the
// runtime's list (whose second corner decides the direction).
std::vector<double> GiftWrap(const std::vector<Pixel>& pixels, const std::vector<double>& runtime)
{
    Pixel start = pixels.front();
    for (const Pixel& p : pixels)
        if (p.second > start.second || (p.second == start.second && p.first > start.first)) start = p;
    std::vector<Pixel> hull;
    Pixel current = start;
    do {
        hull.push_back(current);
        Pixel next = current;
        for (const Pixel& p : pixels) {
            if (p == current) continue;
            if (next == current) {
                next = p;
                continue;
            }
            const long long c = Cross(current, next, p);
            if (c > 0 || (c == 0 && Dist2(current, p) > Dist2(current, next))) next = p;
        }
        current = next;
    } while (current != start && hull.size() <= pixels.size());
    if (hull.size() > 2 && runtime.size() >= 4 &&
        (double(hull[1].first) != runtime[2] || double(hull[1].second) != runtime[3]))
        std::reverse(hull.begin() + 1, hull.end());
    std::vector<double> out;
    for (const Pixel& p : hull) {
        out.push_back(p.first);
        out.push_back(p.second);
    }
    return out;
}

const tagQXRECT kWholeImage = {0, 0, kW - 1, kH - 1};

TEST(ConvexHull, CornersMatchGiftWrappingOverTheOpaquePixels)
{
    std::vector<std::pair<const char*, std::vector<Pixel>>> shapes;
    std::vector<Pixel> disc, triangle, scattered, bar;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if ((x - 11) * (x - 11) + (y - 9) * (y - 9) <= 49) disc.push_back({x, y});
            if (y >= 2 && y <= 17 && x >= 3 + (y - 2) / 2 && x <= 20 - (y - 2)) triangle.push_back({x, y});
            if (y >= 5 && y <= 6 && x >= 2 && x <= 21) bar.push_back({x, y});
        }
    std::mt19937 random(1234);
    for (int i = 0; i < 40; ++i) scattered.push_back({int(random() % kW), int(random() % kH)});
    shapes = {{"disc", disc}, {"triangle", triangle}, {"scattered", scattered}, {"bar", bar}};
    for (const auto& [what, pixels] : shapes) {
        WithFrame(pixels, kWholeImage, [&, what = what, pixels = pixels](BuiltinCaller& calls) {
            const std::vector<double> runtime = Hull(calls, {Num(0)});
            EXPECT_EQ(runtime, GiftWrap(pixels, runtime)) << what;
            EXPECT_EQ(Hull(calls, {Num(0), Undef(), Num(0)}), runtime) << what;
            EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
        });
    }
}

TEST(ConvexHull, ReductionSinglePixelsAndEdges)
{
    const std::vector<Pixel> four = {{1, 0}, {6, 0}, {0, 5}, {8, 5}};
    WithFrame(four, {0, 0, 8, 5}, [](BuiltinCaller& calls) {
        EXPECT_EQ(Hull(calls, {Num(0)}), (std::vector<double>{8, 5, 6, 0, 1, 0, 0, 5}));
        // Squared edges 29, 25, 26, 64: the top edge becomes its midpoint.
        EXPECT_EQ(Hull(calls, {Num(0), Num(3)}), (std::vector<double>{8, 5, 3.5, 0, 0, 5}));
        EXPECT_EQ(Hull(calls, {Num(0), Num(0)}).size(), 8u);
        // Frames the sprite does not have, and sprites that do not exist.
        EXPECT_EQ(Hull(calls, {Num(0), Num(-1), Num(1)}), std::vector<double>{});
        EXPECT_EQ(Hull(calls, {Num(0), Num(-1), Num(-1)}), std::vector<double>{});
        EXPECT_EQ(Hull(calls, {Num(5)}), std::vector<double>{});
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
        Hull(calls, {Num(0), Num(1), Num(0), Num(0)});
        EXPECT_EQ(calls.Errors(),
                  std::vector<std::string>{"sprite_get_convex_hull takes 1,2 or 3 parameters, called with 4\n"});
    });
    WithFrame({{3, 4}}, kWholeImage,
              [](BuiltinCaller& calls) { EXPECT_EQ(Hull(calls, {Num(0)}), (std::vector<double>{3, 4})); });
    WithFrame({{2, 4}, {0, 0}, {4, 0}}, kWholeImage, [](BuiltinCaller& calls) {
        EXPECT_EQ(Hull(calls, {Num(0)}), (std::vector<double>{2, 4, 4, 0, 0, 0}));
    });
    // A box larger than the image reads only the image; an empty frame has no hull.
    WithFrame({{0, 0}, {kW - 1, kH - 1}, {kW - 1, 0}}, {-50, -50, 500, 500}, [](BuiltinCaller& calls) {
        EXPECT_EQ(Hull(calls, {Num(0)}), (std::vector<double>{kW - 1, kH - 1, kW - 1, 0, 0, 0}));
    });
    WithFrame({}, kWholeImage, [](BuiltinCaller& calls) { EXPECT_EQ(Hull(calls, {Num(0)}), std::vector<double>{}); });
}

} // namespace
