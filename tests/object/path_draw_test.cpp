// A path drawn headless: one line strip sampled every 4 units or so, at its
// own place or with its start moved, in the drawing colour, read back.
#include <cmath>
#include <limits>
#include <vector>

#include "gfx/GfxFixture.h"
#include "gfx/Primitives.h"
#include "object/Path.h"

namespace {

class PathDraw : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        // These are globals that outlive a test; TearDown sets them back to 1.
        CoordFixScaleX = CoordFixScaleY = 0.0f;
        GLCoordFixScaleY = 0.0f;
        GR_Draw_Reset_Colour(0xFFFFFFFFu);
        // Anything still pending is flushed before recording starts, so it does not count among a
        // test's draws.
        Graphics::Flush();
        RecordDraws();
    }
    void TearDown() override
    {
        CoordFixScaleX = CoordFixScaleY = GLCoordFixScaleY = 1.0f;
        GR_Draw_Reset_Colour(0xFFFFFFFFu);
        GfxTest::TearDown();
    }
};

CPath Straight(bool closed, const std::vector<std::pair<float, float>>& points)
{
    CPath path;
    path.SetClosed(closed);
    for (const auto& [x, y] : points) path.AddPoint(x, y, 100);
    return path;
}

TEST_F(PathDraw, OneStripAlongTheRouteWhereItIsAskedFor)
{
    // An open L of length 56 + 36 = 92: 23 samples; the closed square of
    // side 32 has 32 samples and one more to come back.
    const CPath corner = Straight(false, {{4.5f, 4.5f}, {60.5f, 4.5f}, {60.5f, 40.5f}});
    // Coordinates lie on half units, the centres of pixels, so an edge at 8.5 lights pixel row or
    // column 8 without doubt.
    const CPath square = Straight(true, {{8.5f, 8.5f}, {40.5f, 8.5f}, {40.5f, 40.5f}, {8.5f, 40.5f}});
    const uint32_t red = Rgba(255, 0, 0);
    const struct {
        const char* what;
        // Refers to the two paths above, which must stay alive as long as the table.
        const CPath& path;
        bool absolute;
        float x, y;
        int vertices;
        std::vector<std::pair<int, int>> lit, dark;
    } cases[] = {
        {"where it lies", corner, true, 0, 0, 23, {{30, 4}, {60, 20}}, {{30, 20}, {4, 30}}},
        {"moved by (x, y)", corner, true, 0, 10, 23, {{30, 14}, {60, 30}}, {{30, 4}}},
        {"start put at (x, y)", corner, false, 2.5f, 20.5f, 23, {{30, 20}, {58, 30}}, {{30, 4}, {60, 20}}},
        {"closed, back to its start", square, true, 0, 0, 33, {{20, 8}, {40, 20}, {20, 40}, {8, 20}}, {{20, 20}}},
    };
    for (const auto& c : cases) {
        GR_Draw_Clear(0xFF000000u);
        QXQBL_draw_set_colour(0x0000FF);  // red, as blue << 16 | green << 8 | red
        Graphics::Flush();
        // Forgets what the clear recorded, so that the single draw expected below is the path's
        // own.
        Draws().clear();
        // With absolute on, (x, y) is added to the route: 10 down takes the edge at 4.5 to 14.5.
        // With it off, the start lands on (x, y): going from (4.5, 4.5) to (2.5, 20.5) shifts all
        // by (-2, 16), and the right leg moves from 60.5 to 58.5.
        c.path.Draw(c.x, c.y, c.absolute);
        Graphics::Flush();
        ASSERT_EQ(Draws().size(), 1u) << c.what;
        EXPECT_EQ(Draws()[0].prim, PT_LINESTRIP) << c.what;
        EXPECT_EQ(Draws()[0].count, c.vertices) << c.what;
        for (const auto& [x, y] : c.lit) EXPECT_EQ(Pixel(x, y), red) << c.what << " at " << x << "," << y;
        for (const auto& [x, y] : c.dark) EXPECT_EQ(Pixel(x, y), Rgba(0, 0, 0)) << c.what << " at " << x << "," << y;
    }
}

TEST_F(PathDraw, RoutesTooShortOrTooLongStayBounded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The sample count is the length over 4, rounded: 2 gives 0.5 and so 0, 6 gives 1.5 and so 2.
    // It stops at 1 << 20, or 1048576. The last route spans 6e38, more than a float can hold, so
    // its length overflows to infinity.
    const struct {
        const char* what;
        CPath path;
        int vertices;  // 0: nothing drawn
    } cases[] = {
        {"no points", CPath(), 0},
        {"shorter than 2 units", Straight(false, {{0, 0}, {1.9f, 0}}), 0},
        {"2 units rounds to 0 samples (ties to even)", Straight(false, {{0, 0}, {2, 0}}), 0},
        {"6 units rounds to 2 samples (ties to even)", Straight(false, {{0, 0}, {6, 0}}), 2},
        {"a length that is not a number", Straight(false, {{0, 0}, {nan, 0}}), 0},
        {"millions of units", Straight(false, {{0, 0}, {1e12f, 0}}), 1 << 20},
        {"an infinite length", Straight(false, {{-3e38f, 0}, {3e38f, 0}}), 1 << 20},
    };
    for (const auto& c : cases) {
        Graphics::Flush();
        Draws().clear();
        c.path.Draw(0, 0, true);
        Graphics::Flush();
        // Vertices are summed over the recorded draws, so the total holds however many there are,
        // and is 0 when there are none.
        int drawn = 0;
        for (const Draw& d : Draws()) drawn += d.count;
        EXPECT_EQ(drawn, c.vertices) << c.what;
    }
}

} // namespace
