// options.ini beside the game file is read through the ini document at
// start-up: the debug overlay and tracing switches, and the remote
// debugger's address with its port in the log.
#include <gtest/gtest.h>

#include "core/RunSwitches.h"
#include "harness/GameHarness.h"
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
                overlay = g_Switches.overlayFlags;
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

} // namespace
