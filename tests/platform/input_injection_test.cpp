// Input injected on the headless host reaches the game at the next step,
// through the same queues and button words as device input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Gen8.h"
#include "harness/GameHarness.h"
#include "platform/headless/Host.h"
#include "platform/InputState.h"
#include "platform/InputString.h"

using namespace solvane;

namespace {

// Builds the game data in memory: a string table, then a header whose only changed field is the
// speed, 60. The tests need steps to run, not content.
std::vector<uint8_t> EmptyGame()
{
    gamedata::GameDataWriter w;
    w.add_string_table();
    gamedata::Gen8Header h;
    h.game_speed = 60;
    gamedata::WriteGen8(w, h);
    return w.Finish();
}

// What one step saw, read after its tick.
struct Seen {
    bool keyDown, keyPressed, keyReleased;
    bool leftDown, leftPressed, leftReleased;
    bool wheelUp;
    int mouseX, mouseY;
    std::string typed;
};

// Runs the empty game for the given number of frames. The input callback runs before each tick and
// the sample is taken after it, so input injected at frame n can show in seen[n] at the earliest.
// A bad exit status fails the test but still returns the samples, so callers assert the size
// before indexing.
std::vector<Seen> RunWithInput(int frames, std::function<void(int64_t, HeadlessHost&)> input)
{
    std::vector<Seen> seen;
    harness::RunOptions options;
    options.frames = frames;
    options.beforeTick = std::move(input);
    options.afterTick = [&](int64_t) {
        // The values fill Seen by position, so their order must match its fields; two swapped
        // bools would still compile.
        seen.push_back({IO_Key_Down(65), IO_Key_Pressed(65), IO_Key_Released(65), IO_Button_Down(1, 0),
                        IO_Button_Pressed(1, 0), IO_Button_Released(1, 0), IO_Wheel_Up(0), MouseX, MouseY,
                        IO_String_Get()});
    };
    EXPECT_EQ(harness::RunGameBytes(EmptyGame(), options).exitStatus, 0);
    return seen;
}

} // namespace

TEST(InputInjection, KeyTappedBetweenFramesIsPressedThenReleased)
{
    const auto seen = RunWithInput(4, [](int64_t frame, HeadlessHost& host) {
        // Both events are queued before tick 1, yet the release must wait for step 2, or the game
        // would miss the tap.
        if (frame == 1) {
            host.InjectKeyDown(65, 'a');
            host.InjectKeyUp(65);
        }
    });
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen[0].keyDown);
    EXPECT_TRUE(seen[1].keyPressed && seen[1].keyDown && !seen[1].keyReleased);
    EXPECT_EQ(seen[1].typed, "a");
    EXPECT_TRUE(seen[2].keyReleased && !seen[2].keyDown && !seen[2].keyPressed);
    EXPECT_FALSE(seen[3].keyReleased);
    // The typed string accumulates across steps, unlike the pressed and released flags, which last
    // one step.
    EXPECT_EQ(seen[3].typed, "a");
}

TEST(InputInjection, ClickBetweenFramesIsSeenOverTwoSteps)
{
    const auto seen = RunWithInput(5, [](int64_t frame, HeadlessHost& host) {
        if (frame == 0) host.InjectMouseMove(12, 34);
        if (frame == 1) {
            host.InjectMouseButton(1, true);
            host.InjectMouseButton(1, false);
            host.InjectMouseMove(56, 78);  // waits behind the release
        }
        if (frame == 3) host.InjectWheel(1);
    });
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].mouseX, 12);
    EXPECT_EQ(seen[0].mouseY, 34);
    EXPECT_TRUE(seen[1].leftPressed && seen[1].leftDown);
    // Still the position from frame 0: the press is seen where the click happened, not at 56.
    EXPECT_EQ(seen[1].mouseX, 12);
    EXPECT_TRUE(seen[2].leftReleased && !seen[2].leftDown);
    EXPECT_EQ(seen[2].mouseX, 56);
    EXPECT_EQ(seen[2].mouseY, 78);
    EXPECT_FALSE(seen[2].wheelUp);
    EXPECT_TRUE(seen[3].wheelUp);
    // Wheel movement has no release event; it clears by itself after one step.
    EXPECT_FALSE(seen[4].wheelUp);
}
