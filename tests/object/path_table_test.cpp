// The path table as a packed game loads it: names, empty slots, stored
// kinds and precisions, the table's edits; and damaged PATH chunks, which
// fail the load with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectGame.h"
#include "core/Error.h"
#include "object/Path.h"
#include "object/PathTable.h"

namespace {

const char* kPathsGame = R"(
header { version 17 }
paths {
  path "square" { closed on; point 0 0; point 64 0 50; point 64 64; point 0 64 }
  empty
  path "odd" { kind 5; precision -3; point 1 2 3 }
  path none { kind smooth; precision 12; point 0 0; point 8 0; point 8 8 }
}
)";

TEST(PathTable, LoadsTheChunkAndKeepsItsSlots)
{
    bool inspected = false;
    std::string thrown;
    const auto run = objtest::Run(kPathsGame, [&] {
        inspected = true;
        ASSERT_EQ(Path_Number(), 4);
        EXPECT_EQ(CountPaths(), 3);
        std::vector<int> listed;
        Path_List(listed);
        EXPECT_EQ(listed, (std::vector<int>{0, 2, 3}));
        EXPECT_STREQ(Path_Name(0), "square");
        EXPECT_STREQ(Path_Name(1), "<undefined>");
        EXPECT_STREQ(Path_Name(3), "");
        EXPECT_EQ(Path_Data(1), nullptr);
        EXPECT_EQ(Path_Data(4), nullptr);
        EXPECT_EQ(Path_Find("odd"), 2);
        EXPECT_EQ(Path_Find("missing"), -1);

        const CPath* square = Path_Data(0);
        ASSERT_NE(square, nullptr);
        EXPECT_TRUE(square->GetClosed());
        EXPECT_EQ(square->GetCount(), 4);
        EXPECT_FLOAT_EQ(square->GetPathLength(), 256);
        EXPECT_FLOAT_EQ(square->GetPoint(1)->speed, 50);
        EXPECT_FLOAT_EQ(square->GetPoint(2)->speed, 100);  // the packer's default
        // Kind and precision are kept as stored.
        EXPECT_EQ(Path_Data(2)->GetKind(), 5);
        EXPECT_EQ(Path_Data(2)->GetPrecision(), -3);
        EXPECT_EQ(Path_Data(3)->GetPrecision(), 12);
        EXPECT_FALSE(Path_Data(3)->GetClosed());

        // New paths take new slots at the end; deleted slots stay empty.
        EXPECT_TRUE(Path_Delete(2));
        EXPECT_FALSE(Path_Delete(2));
        EXPECT_FALSE(Path_Exists(2));
        EXPECT_STREQ(Path_Name(2), "<undefined>");
        EXPECT_EQ(Path_Add(), 4);
        EXPECT_STREQ(Path_Name(4), "__newpath4");
        EXPECT_EQ(Path_Find("__newpath4"), 4);
        EXPECT_EQ(Path_Duplicate(0), 5);
        EXPECT_STREQ(Path_Name(5), "__newpath5");
        EXPECT_FLOAT_EQ(Path_Data(5)->GetPathLength(), 256);
        EXPECT_EQ(Path_Duplicate(1), -1);

        // Assigning into an emptied slot makes a nameless path there.
        EXPECT_TRUE(Path_Assign(2, 0));
        EXPECT_STREQ(Path_Name(2), "");
        EXPECT_EQ(Path_Data(2)->GetCount(), 4);
        EXPECT_FALSE(Path_Assign(2, 1));   // no source
        EXPECT_FALSE(Path_Assign(99, 0));  // no destination slot
        // A path assigned to itself is an error, reported, and changes nothing.
        // Raised from outside any script, the error is thrown or shown by
        // the reporter as the process's state has it.
        try {
            EXPECT_FALSE(Path_Assign(0, 0));
        } catch (const QXQBLException& e) {
            thrown = e.what();
        }
        EXPECT_EQ(Path_Data(0)->GetCount(), 4);
    });
    EXPECT_TRUE(inspected);
    const std::string message = "ERROR: Can not assign a path to itself!";
    EXPECT_TRUE(thrown.find(message) != std::string::npos || run.Contains(message)) << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.log;
}

TEST(PathTable, DamagedChunksFailTheLoadWithTheReason)
{
    const struct {
        const char* what;
        std::string body;
        const char* reason;
    } cases[] = {
        {"no count", "chunk PATH { u16 1 }", "The path chunk is too short to hold its count"},
        {"count beyond the chunk", "chunk PATH { u32 3; u32 0 }", "The path chunk claims 3 paths beyond its end"},
        {"record outside the file", "chunk PATH { u32 1; u32 0x7FFFFFF0 }",
         "Path 0: its record at offset 2147483632 lies outside the game file"},
        {"name outside the file", "chunk PATH { u32 1; offset r; label r; u32 0x7FFFFFF0; s32 0 0 4; u32 0 }",
         "Path 0: its name at offset 2147483632 lies outside the game file"},
        {"points past the end", "paths { empty; path \"p\" { point 0 0; count 1000000 } }",
         "Path 1: its 1000000 points run past the end of the game file"},
        {"point count that wraps", "paths { path \"p\" { count 0xFFFFFFFF } }",
         "Path 0: its 4294967295 points run past the end of the game file"},
    };
    for (const auto& c : cases) {
        const auto run = objtest::Run("header { version 17 }\n" + c.body);
        EXPECT_NE(run.exitStatus, 0) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains("Error on load")) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains(c.reason)) << c.what << "\n" << run.log;
        EXPECT_FALSE(run.Contains("Entering main loop.")) << c.what;
    }
}

} // namespace
