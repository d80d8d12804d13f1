// What a packed game sees of the drawing defaults: it draws in white at
// full alpha without setting a colour, a colour and alpha it set do not
// outlive it, and a game that turns its draw event off keeps stepping
// while no new frame is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/GraphicsDevice.h"
#include "harness/GameHarness.h"
#include "support/GameScript.h"

namespace {

using testsupport::Script;

// Lines the game printed with the "> " mark, without it.
std::vector<std::string> Marked(const solvane::harness::RunResult& run)
{
    std::vector<std::string> out;
    for (const std::string& line : run.lines)
        if (line.rfind("> ", 0) == 0) out.push_back(line.substr(2));
    return out;
}

TEST(DrawDefaults, NoColourSetDrawsWhiteAndAGamesColourEndsWithIt)
{
    Script s;
    // A filled rectangle with nothing set, its inside read back.
    s.Num(0).Num(20).Num(20).Num(4).Num(4).Call("draw_rectangle", 5).Drop();
    for (const char* read : {"pixel", "colour", "alpha"}) {
        s.Text("> ");
        if (std::string(read) == "pixel") s.Num(10).Num(10).Call("draw_getpixel", 2);
        else s.Call(std::string("draw_get_") + read, 0);
        s.Call("string", 1).Op("add.v.v").Show();
    }
    // Red at half alpha, then the game ends.
    s.Num(255).Call("draw_set_colour", 1).Drop().Num(0.5).Call("draw_set_alpha", 1).Drop();
    s.Call("game_end", 0).Drop();
    const std::string game = testsupport::InitGame(s);
    solvane::harness::RunOptions options;
    options.frames = 3;
    const auto first = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(first.exitStatus, 0) << first.log;
    const std::vector<std::string> white = {"16777215", "16777215", "1"};
    EXPECT_EQ(Marked(first), white) << first.log;
    // The same game run again in this process starts from the defaults,
    // not from the red and half alpha the first run left.
    const auto second = solvane::harness::RunDescription(game, options);
    EXPECT_EQ(Marked(second), white) << second.log;
}

// With the draw event off the steps go on and no frame is shown, so the
// screen keeps the last one; turned on, frames are shown again.
TEST(DrawDefaults, DrawEventSwitchStopsDrawingAndPresentingNotStepping)
{
    const std::string game = R"(
header { version 17; room_order 0 }
global_init { code "init" }
code {
  entry "init" { asm { push.d 0; conv.d.v; call draw_enable_drawevent, 1; popnull.v; exit } }
  entry "step" { locals 1; asm {
    push.s "> step"; conv.s.v; call show_debug_message, 1; popnull.v
    push.v self.n; push.d 1; conv.d.v; add.v.v; pop.v.v self.n
    push.v self.n; push.d 3; conv.d.v; cmp.eq.v.v; bf skip
    push.d 1; conv.d.v; call draw_enable_drawevent, 1; popnull.v
    skip: exit } }
  entry "create" { asm { push.d 0; conv.d.v; pop.v.v self.n; exit } }
}
objects { object "o" { event create 0 "create"; event step 0 "step" } }
rooms { room "only" { size 64 48; instance { object 0; id 100001 }; creation_order 100001 } }
)";
    std::vector<uint64_t> flips;
    solvane::harness::RunOptions options;
    options.frames = 4;
    options.afterTick = [&](int64_t) { flips.push_back(Graphics::FlipCount()); };
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The third step turns drawing back on: that frame and the next are shown.
    EXPECT_EQ(Marked(run), (std::vector<std::string>{"step", "step", "step", "step"})) << run.log;
    ASSERT_EQ(flips.size(), 4u);
    EXPECT_EQ(flips[1], flips[0]) << "a frame was shown with drawing off";
    EXPECT_EQ(flips[2], flips[1] + 1);
    EXPECT_EQ(flips[3], flips[2] + 1);
}

} // namespace
