// Where tiled copies of vector and SWF frames go along one axis, and which
// frame a subimage names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sprite/Sprite.h"
#include "sprite/SpriteDraw.h"

namespace {

TEST(SpriteDrawTiling, CopiesStartLeftOfTheAreaAndCoverIt)
{
    const struct {
        const char* what;
        bool tiled;
        float pos, areaStart, areaSize, origin, tile;
        float first;
        int count;
    } cases[] = {
        {"not tiled: one copy at the position", false, 37, 0, 100, 0, 32, 37, 1},
        {"100 wide with tiles of 32", true, 10, 0, 100, 0, 32, -22, 5},
        {"a copy on the area's edge", true, 64, 0, 100, 0, 32, 0, 5},
        {"left of the area", true, -10, 0, 100, 0, 32, -10, 5},
        {"an area that starts later", true, 10, 50, 60, 0, 32, 42, 3},
        {"a scaled origin of 16", true, 10, 0, 100, 16, 32, 10, 5},
        {"a tile of no width is drawn once", true, 10, 0, 100, 0, 0, 10, 1},
    };
    for (const auto& c : cases) {
        const SpriteTileSpan span = Sprite_TileSpan(c.tiled, c.pos, c.areaStart, c.areaSize, c.origin, c.tile);
        EXPECT_FLOAT_EQ(span.first, c.first) << c.what;
        EXPECT_EQ(span.count, c.count) << c.what;
        // The copies reach from the area's start to its end.
        if (c.tiled && c.tile > 0) {
            EXPECT_LE(span.first - c.origin, c.areaStart) << c.what;
            EXPECT_GE(span.first - c.origin + float(span.count) * c.tile, c.areaStart + c.areaSize) << c.what;
        }
    }
}

TEST(SpriteDrawTiling, AScaleNearZeroEndsTheDraw)
{
    // A millionth of a pixel a tile would ask for some 10^16 copies of a
    // vector frame over a 640 x 480 room: the draw must still return.
    CSprite vector;
    vector.m_type = SPRITE_VECTOR;
    vector.m_numFrames = 1;
    vector.m_width = vector.m_height = 4;
    vector.DrawTiled(0, 0, 0, 1e-6f, 1e-6f, true, true, 0, 0, 640, 480, 0xFFFFFF, 1);
    vector.DrawTiled(0, 0, 0, 1e-6f, 1.0f, true, false, 0, 0, 640, 480, 0xFFFFFF, 1);
    SUCCEED();
}

TEST(SpriteDrawTiling, SubimagesFloorIntoTheFrames)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float subimage;
        int frames, frame;
    } cases[] = {{-1, 4, 3}, {4, 4, 0}, {2.99f, 4, 2}, {7.9f, 4, 3}, {-0.5f, 4, 3}, {-8, 4, 0},
                 {3e9f, 7, int(std::fmod(3e9, 7.0))}, {nan, 4, 0}, {inf, 4, 0}, {-inf, 4, 0}, {5, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(Sprite_FrameOf(c.subimage, c.frames), c.frame) << c.subimage << " of " << c.frames;
}

} // namespace
