// The "UILR" chunk is outside input: counts, offsets, texts and nesting are
// checked before any node is made, and a damaged chunk fails the load with
// the reason; a sound chunk with odd but harmless content loads, its
// unusable parts reported and skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"

namespace {

std::string Game(const std::string& chunk)
{
    return "header { version 17; room_order 0 }\nrooms { room \"rm\" { size 64 64 } }\n" + chunk;
}

// A layer node labelled L with the given child offsets (data statements).
std::string LayerNode(const std::string& label, const std::string& children, int count, const std::string& name = "\"ui\"",
                      int space = 1)
{
    return "label " + label + "; s32 0; offset " + label + "d; u32 " + std::to_string(count) + "; " + children +
           "; label " + label + "d; string " + name + "; s32 " + std::to_string(space) + "; s32 1; zeros 64";
}

TEST(UILayerChunk, ADamagedChunkFailsTheLoadWithItsReason)
{
    struct Case {
        const char* what;
        std::string chunk;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"count past the end", "u32 5; u32 0", "The UILR chunk claims 5 UI layers beyond its end"},
        {"root outside the file", "u32 1; u32 0x7FFFFFF0", "The UILR chunk's node at 2147483632 lies outside the file"},
        {"children past the end", "u32 1; offset n; " + LayerNode("n", "u32 0", 100000),
         "has 100000 children, more than the file holds"},
        {"layer record outside", "u32 1; offset n; label n; s32 0; u32 0x7FFFFF00; u32 0",
         "has its data record outside the file"},
        {"a panel inside itself", "u32 1; offset n; " + LayerNode("n", "offset p", 1) +
                                      "; label p; s32 1; offset pd; u32 1; offset p; label pd; zeros 200",
         "The UILR chunk's nodes nest deeper than 64"},
        {"element cut short", "u32 1; offset n; " + LayerNode("n", "offset e", 1) + "; label e; s32 5; u32 0; u32 0",
         "The UILR chunk's element at"},
        {"name past the end", "u32 1; offset n; " + LayerNode("n", "offset e", 1) +
                                  "; label e; s32 5; u32 0; u32 0; u32 0x7FFFFF00; zeros 72",
         "element name text at 2147483392 does not end inside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        solvane::harness::RunOptions options;
        options.frames = 2;
        const auto r = solvane::harness::RunDescription(Game("chunk \"UILR\" { " + c.chunk + " }"), options);
        EXPECT_NE(r.exitStatus, 0) << r.log;
        EXPECT_TRUE(r.Contains("Error on load")) << r.log;
        EXPECT_TRUE(r.Contains(c.reason)) << r.log;
        EXPECT_FALSE(r.Contains("Entering main loop.")) << r.log;
    }
}

// Valid input passes: the same shapes with sound numbers load and run,
// roots of other kinds and layers of unknown spaces are skipped, and a
// child of an unknown kind is reported and skipped.
TEST(UILayerChunk, ASoundChunkLoadsAndItsOddPartsAreSkipped)
{
    const std::string chunk = "u32 4; u32 0; offset k; offset n; offset s; label k; s32 1; u32 0; u32 0; " +
                              LayerNode("n", "offset e; u32 0; offset x", 3) +
                              "; label e; s32 5; u32 0; u32 0; u32 0; s32 0; s32 0; s32 0; f32 1 1; u32 0xFFFFFFFF; "
                              "f32 1; s32 0; f32 0 0; s32 1 0 0 0 0 0 0; label x; s32 7; u32 0; u32 0; " +
                              LayerNode("s", "u32 0", 0, "\"odd\"", 3);
    solvane::harness::RunOptions options;
    options.frames = 3;
    const auto r = solvane::harness::RunDescription(Game("chunk \"UILR\" { " + chunk + " }"), options);
    EXPECT_EQ(r.exitStatus, 0) << r.log;
    EXPECT_TRUE(r.Contains("Entering main loop.")) << r.log;
    EXPECT_TRUE(r.Contains("Unexpected node type 7 in UILR chunk")) << r.log;
    EXPECT_TRUE(r.Contains("UI layer 3 has space 3")) << r.log;
    EXPECT_FALSE(r.Contains("Error on load")) << r.log;
}

} // namespace
