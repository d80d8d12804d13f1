// The games the fuzz targets start from (the demo, the kept game
// descriptions, the font seed) are the project's own valid games: each one
// must pass the load-time code check (the test programs' code refusal
// handler fails the test otherwise), whatever else is damaged in it.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/FuzzSeeds.h"
#include "harness/GameHarness.h"

namespace {

TEST(SeedGames, EverySeedGamePassesTheCodeCheck)
{
    const auto seeds = solvane::fuzz::FuzzSeeds("gamefile");
    ASSERT_GE(seeds.size(), 3u);
    int ran = 0;
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        solvane::harness::RunOptions options;
        options.frames = 1;
        const auto run = solvane::harness::RunGameBytes(bytes, options);
        EXPECT_FALSE(run.Contains("\nCode entry ")) << run.log;
        if (run.Contains("Entering main loop.")) ++ran;
    }
    EXPECT_GE(ran, 2) << "the demo and the font seed load";
}

} // namespace
