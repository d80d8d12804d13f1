// options.ini beside the game file is read through the ini document at
// start-up: the remote debugger's address and its port reach the log.
#include <gtest/gtest.h>

#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

TEST(OptionsIni, DebuggerAddressIsReadFromTheBundle)
{
    const struct {
        const char* options;
        const char* line;
    } cases[] = {
        {"; shipped\r\n[iOS]\r\ndebugIP = \"10.0.0.5:6502\"\r\n", "debugIP=10.0.0.5:6502 Port=6502"},
        {"[iOS]\ndebugIP=[::1]:7000 ; local\n", "debugIP=[::1]:7000 Port=7000"},
    };
    for (const auto& c : cases) {
        solvane::harness::RunResult run;
        vmtest::RunOnScriptThread([&] {
            solvane::harness::RunOptions options;
            options.frames = 1;
            options.bundleFiles = {{"games/options.ini", c.options}};
            run = solvane::harness::RunDescription("header { version 17 }\n", options);
        });
        EXPECT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_GE(run.LineOf(c.line), 0) << run.log;
    }
}

} // namespace
