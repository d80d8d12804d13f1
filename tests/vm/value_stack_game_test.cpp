// A game's value stack: code that pushes without end is stopped with a script
// error once the stack has grown past its bound, in a few doublings rather
// than one small step at a time, and the game ends with that error.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

TEST(ValueStack, CodeThatPushesWithoutEndStopsWithAStackOverflow)
{
    const char* const kGame = R"(header { version 17 }
variables { instance "unused" }
global_init { code "init" }
code { entry "init" { asm {
  top:
    pushi 1
    conv.i.v
    b top
} } }
rooms { room "rm" { } }
)";
    const auto start = std::chrono::steady_clock::now();
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(kGame);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.exitStatus, 1) << run.log;
    EXPECT_TRUE(run.Contains("Stack overflow: the script's value stack grew past 64 MB (running init)")) << run.log;
    // A step of 16 KB at a time copied the stack some 32,000 times on the
    // way there: hours, not seconds.
    EXPECT_LT(seconds, 60.0);
}

} // namespace
