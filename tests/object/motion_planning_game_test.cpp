// Motion planning in a packed game: the planners' script functions for an
// instance among solid walls and a crate that is not solid, a motion grid
// that takes the walls' cells and routes round them into a path, its copy
// into a ds_grid, and its drawing read back on the headless device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ObjectGame.h"
#include "PathPoints.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/VertexBatch.h"
#include "object/MotionPlanningGrid.h"
#include "object/Path.h"
#include "object/PathTable.h"
#include "object/RoomLink.h"
#include "room/CollisionCommands.h"
#include "runner/ScriptCalls.h"

namespace {

using pathtest::Points;
using pathtest::PointsOf;
using scriptcalls::Call;
using scriptcalls::Num;

// 16 x 16 boxes: walls (object 0, solid) at (64, 0) and (64, 16), a crate
// (object 2, not solid) at (0, 64), the mover (object 1) at (0, 0).
const char* const kGame = R"(
header { version 17; room_order 0 }
sprites { sprite "box" { size 16 16; bbox 0 0 15 15; collision box; frames 1 } }
objects {
  object "wall" { sprite 0; solid on }
  object "mover" { sprite 0 }
  object "crate" { sprite 0 }
}
rooms { room "r" { size 320 240
  instance { at 64 0; object 0; id 100001 }
  instance { at 64 16; object 0; id 100002 }
  instance { at 0 64; object 2; id 100003 }
  instance { at 0 0; object 1; id 100010 }
  layer "I" { id 1; depth 0; instances 100001 100002 100003 100010 }
} }
)";

constexpr int kWall = 0, kCrate = 2;

double Number(const char* name, CInstance* self, std::vector<RValue> args)
{
    RValue r = Call(name, self, std::move(args));
    return r.Kind() == VALUE_UNDEFINED ? -999 : scriptcalls::Number(r);
}

TEST(MotionPlanningGame, PlannersStepAroundWhatTheRoomHolds)
{
    struct Seen {
        std::vector<double> answers;
        Points places, route;
        bool routeFree = true, found = false;
        double lengthBack = 0;
    } seen;
    const auto run = objtest::Run(kGame, [&] {
        CInstance* mover = scriptcalls::Instance(100010);
        ASSERT_NE(mover, nullptr);
        const auto at = [&](float x, float y) { mover->SetPosition(x, y); };
        const auto step = [&](const char* name, std::vector<RValue> args) {
            seen.answers.push_back(Number(name, mover, std::move(args)));
            seen.places.emplace_back(mover->x, mover->y);
        };
        // Straight at the walls: two free steps, then the wall.
        step("mp_linear_step", {Num(200), Num(0), Num(20), Num(0)});
        step("mp_linear_step", {Num(200), Num(0), Num(20), Num(0)});
        step("mp_linear_step", {Num(200), Num(0), Num(20), Num(0)});
        // Down onto the crate: only counted when every instance is.
        at(0, 0);
        step("mp_linear_step", {Num(0), Num(200), Num(60), Num(1)});
        step("mp_linear_step", {Num(0), Num(200), Num(60), Num(0)});
        at(0, 0);
        step("mp_linear_step_object", {Num(0), Num(200), Num(60), Num(kCrate)});
        step("mp_linear_step_object", {Num(0), Num(200), Num(60), Num(kWall)});
        // Within a step of the goal: reached, though the crate keeps the
        // mover from it.
        at(0, 45);
        step("mp_potential_step_object", {Num(0), Num(60), Num(20), Num(kCrate)});

        // Round the walls on a path; the mover is put back.
        at(0, 0);
        const int path = Path_Add();
        seen.found = Number("mp_potential_path", mover, {Num(path), Num(150), Num(8), Num(4), Num(4), Num(0)}) == 1;
        seen.route = PointsOf(*Path_Data(path));
        for (const auto& [x, y] : seen.route) seen.routeFree = seen.routeFree && Command_IsFree(mover, x, y);
        seen.places.emplace_back(mover->x, mover->y);
        Path_Delete(path);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(seen.answers, (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(seen.places, (Points{{20, 0}, {40, 0}, {40, 0}, {0, 0}, {0, 60}, {0, 0}, {0, 60}, {0, 45}, {0, 0}}));
    EXPECT_TRUE(seen.found);
    ASSERT_GE(seen.route.size(), 3u);
    EXPECT_EQ(seen.route.front(), (std::pair<float, float>{0, 0}));
    EXPECT_EQ(seen.route.back(), (std::pair<float, float>{150, 8}));
    EXPECT_TRUE(seen.routeFree);
}

TEST(MotionPlanningGame, AGridTakesTheWallsAndRoutesRoundThem)
{
    struct Seen {
        std::vector<double> cells, copied;
        Points route, diagonalRoute;
        double found = 0, diagonalFound = 0, missingPath = 0;
        bool missingPathRaised = false, sizeRaised = false;
    } seen;
    const auto run = objtest::Run(kGame, [&] {
        CInstance* mover = scriptcalls::Instance(100010);
        const double g = Number("mp_grid_create", nullptr, {Num(0), Num(0), Num(20), Num(15), Num(16), Num(16)});
        Call("mp_grid_add_instances", mover, {Num(g), Num(kWall), Num(0)});
        for (const auto& [h, v] : {std::pair{4, 0}, {4, 1}, {4, 2}, {3, 0}, {0, 4}})
            seen.cells.push_back(Number("mp_grid_get_cell", nullptr, {Num(g), Num(h), Num(v)}));

        const int path = Path_Add();
        seen.found = Number("mp_grid_path", nullptr, {Num(g), Num(path), Num(8), Num(8), Num(120), Num(8), Num(0)});
        seen.route = PointsOf(*Path_Data(path));
        seen.diagonalFound =
            Number("mp_grid_path", nullptr, {Num(g), Num(path), Num(8), Num(8), Num(120), Num(8), Num(1)});
        seen.diagonalRoute = PointsOf(*Path_Data(path));
        {
            scriptcalls::SuppressedErrors errors;
            seen.missingPath = Number("mp_grid_path", nullptr, {Num(g), Num(99), Num(8), Num(8), Num(120), Num(8), Num(0)});
            seen.missingPathRaised = errors.Raised();
        }

        // The cells as numbers in a ds_grid of the same size.
        RValue ds = Call("ds_grid_create", nullptr, {Num(20), Num(15)});
        Call("mp_grid_to_ds_grid", nullptr, {Num(g), ds});
        for (const auto& [h, v] : {std::pair{4, 0}, {4, 2}})
            seen.copied.push_back(Number("ds_grid_get", nullptr, {ds, Num(h), Num(v)}));
        {
            scriptcalls::SuppressedErrors errors;
            RValue small = Call("ds_grid_create", nullptr, {Num(3), Num(3)});
            Call("mp_grid_to_ds_grid", nullptr, {Num(g), small});
            seen.sizeRaised = errors.Raised();
        }
        Path_Delete(path);
        Call("mp_grid_destroy", nullptr, {Num(g)});
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(seen.cells, (std::vector<double>{-1, -1, 0, 0, 0}));
    EXPECT_EQ(seen.found, 1);
    // Down from the start first (the walk back prefers left, right, up,
    // down), along row 2 under the wall, and up to the goal's row.
    EXPECT_EQ(seen.route, (Points{{8, 8}, {8, 24}, {8, 40}, {24, 40}, {40, 40}, {56, 40}, {72, 40}, {88, 40},
                                  {88, 24}, {88, 8}, {104, 8}, {120, 8}}));
    EXPECT_EQ(seen.diagonalFound, 1);
    // Diagonal steps, but none past the wall's lower corner: (4, 2) to
    // (5, 1) would cut it.
    EXPECT_EQ(seen.diagonalRoute,
              (Points{{8, 8}, {24, 24}, {40, 40}, {56, 40}, {72, 40}, {88, 40}, {104, 24}, {120, 8}}));
    EXPECT_EQ(seen.missingPath, -999);
    EXPECT_TRUE(seen.missingPathRaised);
    EXPECT_EQ(seen.copied, (std::vector<double>{-1, 0}));
    EXPECT_TRUE(seen.sizeRaised);
}

// Game code fills a 3 x 2 motion grid from a ds_grid holding 5 at (1, 0)
// and 1 at (2, 1), through a script that blocks values above 2 and then
// without one (every value but 0 blocks), and prints the cells after each.
// Last, a script that destroys the motion grid while it is being filled.
std::string FromDsGame()
{
    std::string cells;
    for (int v = 0; v < 2; ++v)
        for (int h = 0; h < 3; ++h)
            cells += "push.d " + std::to_string(v) + "; conv.d.v; push.d " + std::to_string(h) +
                     "; conv.d.v; push.v local.g; call mp_grid_get_cell, 3; call show_debug_message, 1; popnull.v\n";
    return R"(
header { version 17 }
global_init { code "init" }
scripts { script "deep" code "qbl_Script_deep"; script "wreck" code "qbl_Script_wreck" }
code {
  entry "qbl_Script_wreck" { args 3; asm {
    push.v global.g; call mp_grid_destroy, 1; popnull.v
    push.b true; conv.b.v; ret.v
  } }
  entry "qbl_Script_deep" { args 3; asm {
    push.v arg.0; push.d 2; conv.d.v; cmp.gt.v.v; conv.b.v; ret.v
  } }
  entry "init" { locals 4; asm {
    push.d 2; conv.d.v; push.d 3; conv.d.v; call ds_grid_create, 2; pop.v.v local.ds
    push.d 5; conv.d.v; push.d 0; conv.d.v; push.d 1; conv.d.v; push.v local.ds; call ds_grid_set, 4; popnull.v
    push.d 1; conv.d.v; push.d 1; conv.d.v; push.d 2; conv.d.v; push.v local.ds; call ds_grid_set, 4; popnull.v
    push.d 8; conv.d.v; push.d 8; conv.d.v; push.d 2; conv.d.v; push.d 3; conv.d.v; push.d 0; conv.d.v; push.d 0; conv.d.v
    call mp_grid_create, 6; pop.v.v local.g
    pushasset script deep; push.v local.g; push.v local.ds; call ds_grid_to_mp_grid, 3; popnull.v
    push.s "--- with the script"; conv.s.v; call show_debug_message, 1; popnull.v
)" + cells + R"(
    push.v local.g; push.v local.ds; call ds_grid_to_mp_grid, 2; popnull.v
    push.s "--- without"; conv.s.v; call show_debug_message, 1; popnull.v
)" + cells + R"(
    push.v local.g; pop.v.v global.g
    pushasset script wreck; push.v local.g; push.v local.ds; call ds_grid_to_mp_grid, 3; popnull.v
    push.d 0; conv.d.v; push.d 0; conv.d.v; push.v local.g; call mp_grid_get_cell, 3; call show_debug_message, 1; popnull.v
    push.s "--- end"; conv.s.v; call show_debug_message, 1; popnull.v
    exit
  } }
}
)";
}

TEST(MotionPlanningGame, GameCodeFillsAGridFromADsGrid)
{
    const auto run = objtest::Run(FromDsGame());
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    std::vector<std::string> lines = objtest::LinesFrom(run, "--- with the script");
    lines.resize(std::min<size_t>(lines.size(), 16));
    // The wrecked grid is gone: its cells read -1.
    EXPECT_EQ(lines, (std::vector<std::string>{"--- with the script", "0", "-1", "0", "0", "0", "0", "--- without", "0", "-1",
                                        "0", "0", "0", "-1", "-1", "--- end"}))
        << run.log;
}

// mp_grid_to_ds_grid called with the motion grid alone, a ds_grid's index
// lying on the stack below the call: the missing second argument is
// refused, never taken from the stack, and the ds_grid keeps its cells.
TEST(MotionPlanningGame, ACopyWithoutItsDsGridIsRefused)
{
    const auto run = objtest::Run(R"(
header { version 17 }
global_init { code "init" }
code {
  entry "init" { locals 2; asm {
    push.d 1; conv.d.v; push.d 1; conv.d.v; call ds_grid_create, 2; pop.v.v local.ds
    push.d 8; conv.d.v; push.d 8; conv.d.v; push.d 1; conv.d.v; push.d 1; conv.d.v; push.d 0; conv.d.v; push.d 0; conv.d.v
    call mp_grid_create, 6; pop.v.v local.g
    push.d 0; conv.d.v; push.d 0; conv.d.v; push.v local.g; call mp_grid_add_cell, 3; popnull.v
    push.s "--- before"; conv.s.v; call show_debug_message, 1; popnull.v
    push.v local.ds
    push.v local.g; call mp_grid_to_ds_grid, 1; popnull.v
    popnull.v
    push.s "--- after"; conv.s.v; call show_debug_message, 1; popnull.v
    push.d 0; conv.d.v; push.d 0; conv.d.v; push.v local.ds; call ds_grid_get, 3; call show_debug_message, 1; popnull.v
    exit
  } }
}
)");
    EXPECT_GE(run.LineOf("--- before"), 0) << run.log;
    EXPECT_LT(run.LineOf("--- after"), 0) << "the call went on without its ds_grid\n" << run.log;
    EXPECT_GE(run.LineOf("mp_grid_to_ds_grid argument 2"), 0) << run.log;
}

uint32_t Pixel(int x, int y)
{
    uint8_t p[4] = {};
    EXPECT_TRUE(Graphics::ReadPixels(x, y, 1, 1, p));
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

TEST(MotionPlanningGame, DrawingAGridShowsBlockedCellsRedAndFreeOnesGreen)
{
    std::vector<uint32_t> seen;
    bool drawn = false;
    solvane::harness::RunOptions options;
    options.frames = 4;
    options.afterTick = [&](int64_t) {
        if (drawn || !Graphics::Initialised() || !RoomLink_HasRoom()) return;
        drawn = true;
        GR_D3D_Set_View_Port(0, 0, 64, 48);
        GR_D3D_Set_View_Area(0, 0, 64, 48, 0);
        Graphics::Clear(0, 1.0f, 0, 7);
        const int g = Motion_Grid_Create(8, 8, 3, 2, 16, 16);
        Motion_Grid_AddCell(g, 1, 0);
        Motion_Grid_Draw(g);
        Graphics::Flush();
        for (const auto& [x, y] : {std::pair{16, 16}, {30, 10}, {44, 16}, {28, 30}, {4, 4}, {60, 44}})
            seen.push_back(Pixel(x, y));
        Motion_Grid_Destroy(g);
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_TRUE(drawn) << "no device\n" << run.log;
    // Cells span (8 + 16 h, 8 + 16 v); outside the grid the clear shows.
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x008000, 0x0000FF, 0x008000, 0x008000, 0, 0}));
}

} // namespace
