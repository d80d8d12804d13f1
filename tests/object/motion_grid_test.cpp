// Motion grids: the grid table, cells and rectangles, blocking instances,
// and the routes the search writes into a path (which neighbour it prefers,
// walls, diagonal steps that never cut a blocked corner).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/GameOptions.h"
#include "object/Instance.h"
#include "object/MotionPlanningGrid.h"
#include "object/Path.h"
#include "PathPoints.h"
#include "sprite/MaskSprite.h"
#include "sprite/SpriteTable.h"

namespace {

using pathtest::Points;
using pathtest::PointsOf;


class MotionGrid : public ::testing::Test {
protected:
    void SetUp() override { FINALIZE_Motion_Grid(); }
    void TearDown() override { FINALIZE_Motion_Grid(); }

    // A grid of 10-unit cells at (0, 0); rows of the picture are grid rows,
    // '#' a blocked cell.
    int Grid(const std::vector<std::string>& rows)
    {
        const int g = Motion_Grid_Create(0, 0, int(rows[0].size()), int(rows.size()), 10, 10);
        for (size_t v = 0; v < rows.size(); ++v)
            for (size_t h = 0; h < rows[v].size(); ++h)
                if (rows[v][h] == '#') Motion_Grid_AddCell(g, int(h), int(v));
        return g;
    }

    // Every cell holds 0 or -1 (no search marks left behind).
    static bool OnlyFreeOrBlocked(int g)
    {
        const CMotionGrid* grid = Motion_Grid_Get(g);
        for (int i = 0; i < grid->m_cellCount; ++i)
            if (grid->m_cells[i] != 0 && grid->m_cells[i] != -1) return false;
        return true;
    }
};

TEST_F(MotionGrid, RoutesPreferNeighboursInTheirOrderAndGoRoundWalls)
{
    const struct {
        const char* what;
        std::vector<std::string> rows;
        int xs, ys, xg, yg;
        bool diagonal;
        Points route;
    } cases[] = {
        // Walking back from the goal, the cell to the left is tried first,
        // then right, up and down: the route leaves the start downwards.
        {"open, down first", {"...", "...", "..."}, 5, 5, 25, 25, false, {{5, 5}, {5, 15}, {5, 25}, {15, 25}, {25, 25}}},
        // The walk back along the top row must not read above it.
        {"open, up along the edge", {"...", "...", "..."}, 25, 25, 5, 5, false,
         {{25, 25}, {25, 15}, {25, 5}, {15, 5}, {5, 5}}},
        {"a maze",
         {"....", "##..", "...#", ".###", "...."},
         5, 5, 35, 45, false,
         {{5, 5}, {15, 5}, {25, 5}, {25, 15}, {25, 25}, {15, 25}, {5, 25}, {5, 35}, {5, 45}, {15, 45}, {25, 45},
          {35, 45}}},
        {"open, diagonal", {"....", "....", "....", "...."}, 5, 5, 35, 35, true, {{5, 5}, {15, 15}, {25, 25}, {35, 35}}},
        // One blocked cell beside the start: the first step may not cut
        // its corner, later ones go diagonal again.
        {"diagonal round a corner", {".#..", "....", "....", "...."}, 5, 5, 35, 35, true,
         {{5, 5}, {5, 15}, {15, 25}, {25, 35}, {35, 35}}},
        {"start and goal in one cell", {"..", ".."}, 2, 3, 8, 7, false, {{2, 3}, {8, 7}}},
        // Points less than a cell before the grid lie in its first cells.
        {"from before the grid", {"...", "...", "..."}, -5, -9, 25, 5, false, {{-5, -9}, {15, 5}, {25, 5}}},
    };
    for (const auto& c : cases) {
        const int g = Grid(c.rows);
        CPath path;
        EXPECT_TRUE(Motion_Grid_Path(g, &path, c.xs, c.ys, c.xg, c.yg, c.diagonal)) << c.what;
        EXPECT_EQ(PointsOf(path), c.route) << c.what;
        EXPECT_EQ(path.GetKind(), CPath::kStraight) << c.what;
        EXPECT_FALSE(path.GetClosed()) << c.what;
        EXPECT_EQ(path.GetPoint(0)->speed, 100.0f) << c.what;
        EXPECT_TRUE(OnlyFreeOrBlocked(g)) << c.what;
        Motion_Grid_Destroy(g);
    }
}

TEST_F(MotionGrid, AStraightRunThroughTenCells)
{
    const int g = Motion_Grid_Create(0, 0, 10, 10, 32, 32);
    CPath path;
    ASSERT_TRUE(Motion_Grid_Path(g, &path, 16, 16, 304, 16, false));
    Points want = {{16, 16}};
    for (int h = 1; h <= 8; ++h) want.emplace_back(16.0f + 32.0f * float(h), 16.0f);
    want.emplace_back(304, 16);
    EXPECT_EQ(PointsOf(path), want);
    EXPECT_FLOAT_EQ(path.GetPathLength(), 288.0f);
}

TEST_F(MotionGrid, FailedSearchesLeaveThePathAsItWas)
{
    const int g = Grid({".#.", "##.", "..."});
    CPath path;
    path.AddPoint(1, 2, 50);
    const struct {
        const char* what;
        int index, xs, ys, xg, yg;
        bool diagonal;
    } cases[] = {
        {"goal blocked", g, 25, 25, 15, 5, false},
        {"start blocked", g, 5, 15, 25, 25, false},
        {"start walled in", g, 5, 5, 25, 25, false},
        // Both orthogonal cells between are blocked: no diagonal step.
        {"walled in, diagonal", g, 5, 5, 25, 25, true},
        {"goal outside", g, 5, 5, 31, 5, false},
        {"start outside", g, 25, -11, 25, 25, false},
        {"no grid", g + 1, 25, 5, 25, 25, false},
        {"destroyed grid", -1, 25, 5, 25, 25, false},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Motion_Grid_Path(c.index, &path, c.xs, c.ys, c.xg, c.yg, c.diagonal)) << c.what;
        EXPECT_EQ(PointsOf(path), (Points{{1, 2}})) << c.what;
        EXPECT_TRUE(OnlyFreeOrBlocked(g)) << c.what;
    }
    EXPECT_FALSE(Motion_Grid_Path(g, nullptr, 25, 5, 25, 25, false));
}

TEST_F(MotionGrid, RectanglesTakeEveryCellTheyTouch)
{
    const int g = Motion_Grid_Create(0, 0, 4, 3, 32, 32);
    const auto blocked = [&] {
        std::string cells;
        for (int v = 0; v < 3; ++v) {
            for (int h = 0; h < 4; ++h) cells += Motion_Grid_GetCell(g, h, v) == -1 ? '#' : '.';
            cells += '/';
        }
        return cells;
    };
    // Both edges count: an edge on a cell border takes the next cell.
    Motion_Grid_AddRectangle(g, 0, 0, 32, 32);
    EXPECT_EQ(blocked(), "##../##../..../");
    // Corners in any order, clipped to the grid.
    Motion_Grid_AddRectangle(g, 500, 95, 70, 70);
    EXPECT_EQ(blocked(), "##../##../..##/");
    Motion_Grid_ClearRectangle(g, 40, 40, -200, -200);
    EXPECT_EQ(blocked(), "..../..../..##/");
    Motion_Grid_AddRectangle(g, -100, -100, -40, 500);
    EXPECT_EQ(blocked(), "..../..../..##/");
    Motion_Grid_ClearCell(g, 3, 2);
    Motion_Grid_AddCell(g, 0, 0);
    Motion_Grid_AddCell(g, 4, 0);
    EXPECT_EQ(blocked(), "#.../..../..#./");
    EXPECT_EQ(Motion_Grid_GetCell(g, 4, 0), -1);
    EXPECT_EQ(Motion_Grid_GetCell(g, 1, -1), -1);
    EXPECT_EQ(Motion_Grid_GetCell(g + 1, 1, 0), -1);
    Motion_Grid_ClearAll(g);
    EXPECT_EQ(blocked(), "..../..../..../");
}

TEST_F(MotionGrid, TheTableReusesEmptySlotsAndRefusesUnusableSizes)
{
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 0);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 1);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 2);
    Motion_Grid_Destroy(1);
    Motion_Grid_Destroy(1);
    Motion_Grid_Destroy(7);
    int highest = 0, slots = 0;
    EXPECT_EQ(CountMpGridEntries(&highest, &slots), 2);
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(slots, 3);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 1);

    const struct {
        int h, v, w, hgt;
        bool made;
    } sizes[] = {
        {-1, 4, 8, 8, false},     {4, -1, 8, 8, false},     {4, 4, -8, 8, false},    {4, 4, 8, -8, false},
        {65536, 65536, 8, 8, false}, {1 << 13, (1 << 13) + 1, 8, 8, false}, {0, 0, 8, 8, true}, {3, 3, 0, 0, true},
    };
    for (const auto& s : sizes) {
        const int g = Motion_Grid_Create(0, 0, s.h, s.v, s.w, s.hgt);
        EXPECT_EQ(g >= 0, s.made) << s.h << " x " << s.v << " cells of " << s.w << " x " << s.hgt;
        Motion_Grid_Destroy(g);
    }
    // A zero cell size puts every point into the first cell.
    const int flat = Motion_Grid_Create(0, 0, 3, 3, 0, 0);
    CPath path;
    EXPECT_TRUE(Motion_Grid_Path(flat, &path, 100, 100, -100, 7, false));
    EXPECT_EQ(PointsOf(path), (Points{{100, 100}, {-100, 7}}));
    Motion_Grid_AddRectangle(flat, 50, 50, 60, 60);
    EXPECT_EQ(Motion_Grid_GetCell(flat, 0, 0), -1);
    EXPECT_EQ(Motion_Grid_GetCell(flat, 1, 1), 0);
}

TEST_F(MotionGrid, LongSearchesGrowTheQueueAndLeaveTheGridClean)
{
    // A serpentine of 63 x 63 one-unit cells: every odd column a wall
    // with one gap, alternately at the bottom and the top.
    const int n = 63;
    const int g = Motion_Grid_Create(0, 0, n, n, 1, 1);
    for (int h = 1; h < n; h += 2) {
        const int gap = (h / 2) % 2 == 0 ? n - 1 : 0;
        for (int v = 0; v < n; ++v)
            if (v != gap) Motion_Grid_AddCell(g, h, v);
    }
    CPath path;
    for (const bool diagonal : {false, true}) {
        ASSERT_TRUE(Motion_Grid_Path(g, &path, 0, 0, n - 1, n - 1, diagonal));
        // Down the first column, two steps through each of the 31 gaps, and
        // along each of the 30 free columns between; the last gap opens
        // onto the goal.
        const int steps = (n - 1) + 31 * 2 + 30 * (n - 1);
        EXPECT_EQ(path.GetCount(), steps + 1) << "diagonal " << diagonal;
        EXPECT_TRUE(OnlyFreeOrBlocked(g));
    }
    Motion_Grid_Destroy(g);

    // From the middle of a wide open grid the wave front outgrows the
    // first queue; the search after it reuses the grown one.
    const int wide = Motion_Grid_Create(0, 0, 1200, 1200, 1, 1);
    ASSERT_TRUE(Motion_Grid_Path(wide, &path, 600, 600, 0, 0, true));
    EXPECT_EQ(path.GetCount(), 601);
    ASSERT_TRUE(Motion_Grid_Path(wide, &path, 600, 600, 1199, 1199, false));
    EXPECT_EQ(path.GetCount(), 1199);
    EXPECT_TRUE(OnlyFreeOrBlocked(wide));
}

TEST_F(MotionGrid, InstancesBlockTheirBoxOrWhatTheirShapeTouches)
{
    // 16 x 16 sprites: solid; only the top-left 4 x 4 pixels solid; a
    // rotated box about its centre.
    std::vector<std::string> solid(16, std::string(16, '#'));
    std::vector<std::string> corner(16, std::string(16, '.'));
    for (int y = 0; y < 4; ++y) corner[size_t(y)].replace(0, 4, "####");
    SpriteTable_Reset(3);
    SpriteTable_Set(0, new MaskSprite(solid, 0, 0), "solid");
    SpriteTable_Set(1, new MaskSprite(corner, 0, 0, {0, 0, 15, 15}), "corner");
    auto* turned = new MaskSprite(solid, 8, 8);
    turned->m_collisionKind = COLLISION_ROTATED_BBOX;
    SpriteTable_Set(2, turned, "turned");

    const struct {
        const char* what;
        int sprite;
        float x, y, angle;
        bool precise, compat;
        const char* cells;  // rows of the 8 x 8 grid of 8-unit cells
    } cases[] = {
        // The box 8..24 ends on a cell border: the cell beyond stays free.
        {"the box", 0, 8, 8, 0, false, false, "......../.##...../.##...../......../"},
        {"the box, compatibility", 0, 8, 8, 0, false, true, "......../.##...../.##...../......../"},
        {"the mask", 1, 8, 8, 0, true, false, "......../.#....../......../......../"},
        {"the mask's box", 1, 8, 8, 0, false, false, "......../.##...../.##...../......../"},
        // A rotated box is tested cell by cell even when not precise.
        {"a rotated box", 2, 40, 16, 45, false, false, "....##../...####./...####./....##../"},
        {"partly outside", 0, -12, 52, 0, false, false, "......../......../......../......../"},
        {"partly outside, below", 0, -12, 20, 0, false, false, "......../......../#......./#......./"},
    };
    for (const auto& c : cases) {
        g_CollisionCompatibility = c.compat;
        const int g = Motion_Grid_Create(0, 0, 8, 4, 8, 8);
        CInstance instance(c.x, c.y, 100001, -1, false);
        instance.m_SpriteIndex = c.sprite;
        instance.m_ImageAngle = c.angle;
        instance.m_InstanceFlags |= INSTANCE_BBOX_DIRTY;
        Motion_Grid_AddInstance(g, &instance, c.precise);
        std::string cells;
        for (int v = 0; v < 4; ++v) {
            for (int h = 0; h < 8; ++h) cells += Motion_Grid_GetCell(g, h, v) == -1 ? '#' : '.';
            cells += '/';
        }
        EXPECT_EQ(cells, c.cells) << c.what;
        Motion_Grid_Destroy(g);
    }
    g_CollisionCompatibility = 0;
    SpriteTable_Free();
}

} // namespace
