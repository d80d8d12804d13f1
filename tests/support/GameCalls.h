// Runs a game description for one frame and hands the test a caller of
// built-in functions once that frame has run, as game code would call them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/BuiltinCaller.h"
#include "harness/GameHarness.h"

namespace testsupport {

inline solvane::harness::RunResult CallsAfterFirstFrame(const std::string& game,
                                                        const std::function<void(BuiltinCaller&)>& check)
{
    solvane::harness::RunOptions options;
    options.frames = 1;
    bool done = false;
    options.afterTick = [&](int64_t) {
        if (done) return;
        done = true;
        BuiltinCaller calls;
        check(calls);
    };
    auto run = solvane::harness::RunDescription(game, options);
    EXPECT_TRUE(done) << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    return run;
}

} // namespace testsupport
