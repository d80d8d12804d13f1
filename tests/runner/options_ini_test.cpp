// options.ini beside the game file is read through the ini document at
// start-up: the debug overlay and tracing switches, and the remote
// debugger's address with its port in the log.
#include <gtest/gtest.h>

#include "core/RunSwitches.h"
#include "debug/GraphicsPerf.h"
#include "harness/GameHarness.h"
#include "platform/OsInfo.h"
#include "vm/InterpreterFixture.h"

namespace {

TEST(OptionsIni, SwitchesAndDebuggerAddressAreReadFromTheBundle)
{
    const struct {
        const char* options;
        const char* line;
        bool overlay, trace;
    } cases[] = {
        {"; shipped\r\n[iOS]\r\ndebugIP = \"10.0.0.5:6502\"\r\nDebug=1\r\n", "debugIP=10.0.0.5:6502 Port=6502", true, false},
        {"[iOS]\ndebugIP=[::1]:7000 ; local\nDebug=0\nTrace=1\n", "debugIP=[::1]:7000 Port=7000", false, true},
        {"[ios]\nDebug=1\nTrace=1\n", nullptr, false, false},  // names match by case
    };
    for (const auto& c : cases) {
        solvane::harness::RunResult run;
        unsigned overlay = 0;
        bool trace = false;
        vmtest::RunOnScriptThread([&] {
            solvane::harness::RunOptions options;
            options.frames = 1;
            options.bundleFiles = {{"games/options.ini", c.options}};
            options.afterTick = [&](int64_t) {
                overlay = GraphicsPerf::ms_DisplayFlags;
                trace = g_Switches.trace;
            };
            run = solvane::harness::RunDescription("header { version 17 }\n", options);
        });
        EXPECT_EQ(run.exitStatus, 0) << run.log;
        if (c.line) EXPECT_GE(run.LineOf(c.line), 0) << run.log;
        else EXPECT_FALSE(run.Contains("debugIP=")) << run.log;
        EXPECT_EQ(overlay == kOverlayDebug, c.overlay) << c.options;
        EXPECT_EQ(trace, c.trace) << c.options;
    }
}

// The four orientation keys give the orientations the game supports: the
// allowed set from the start, and the one os_lock_orientation(0) unlocks
// to after a lock to the current orientation.
TEST(OptionsIni, OrientationKeysAreWhatUnlockingGoesBackTo)
{
    const std::string game = R"(header { version 17; room_order 0 }
code { entry "create" { asm {
pushi 1; conv.i.v; call os_lock_orientation, 1; popnull.v
push.v self.x; conv.v.i; conv.i.v; call os_lock_orientation, 1; popnull.v
exit
} } }
objects { object "locker" { event create 0 "create" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";
    const struct {
        const char* options;
        int allowed;
    } cases[] = {
        {"[iOS]\nOrientPortrait=True\nOrientLandscape=False\nOrientPortraitFlipped=True\nOrientLandscapeFlipped=0\n",
         4 | 8},
        {"[iOS]\nOrientLandscape=True\nOrientLandscapeFlipped=True\nOrientPortrait=False\nOrientPortraitFlipped=False\n",
         2 | 1},
        {"[iOS]\nOrientLandscape=False\nOrientLandscapeFlipped=False\nOrientPortrait=False\nOrientPortraitFlipped=False\n",
         15},  // none allowed: every one
        {"[iOS]\nOrientPortrait=True\n", 4},  // the keys left out keep what the last options said
    };
    for (const auto& c : cases) {
        int atStart = -1, afterUnlock = -1;
        vmtest::RunOnScriptThread([&] {
            solvane::harness::RunOptions options;
            options.frames = 1;
            options.bundleFiles = {{"games/options.ini", c.options}};
            options.beforeTick = [&](int64_t tick, HeadlessHost&) {
                if (tick == 0) atStart = Platform_OrientationMask();
            };
            options.afterTick = [&](int64_t) { afterUnlock = Platform_OrientationMask(); };
            const auto run = solvane::harness::RunDescription(game, options);
            EXPECT_EQ(run.exitStatus, 0) << run.log;
        });
        EXPECT_EQ(atStart, c.allowed) << c.options;
        EXPECT_EQ(afterUnlock, c.allowed) << c.options;
    }
}

} // namespace
