// Timelines read from a packed game and changed from code: every property
// the timeline functions give (existence, name, moment count, last step),
// making, clearing and deleting timelines and moments, the moment searches
// by step, and the "TMLN" reader's refusal of damaged chunks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/AssetKinds.h"
#include "harness/GameHarness.h"
#include "sequence/TimeLine.h"
#include "support/BuiltinCaller.h"
#include "support/GameCalls.h"

namespace {

using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::Ref;
using testsupport::Str;
using ::testing::HasSubstr;

// Upper 32 bits of a timeline reference; the lower 32 hold the index, which is how the result of
// timeline_add is taken apart further down.
constexpr uint32_t kTimelineRef = 1u << 24 | 7;
// Same layout as above with a different kind in the low bits. Paired with index 0, which is a
// valid timeline, it shows that the kind is checked and not just the index.
constexpr uint32_t kPathRef = 1u << 24 | 4;

// The table has three slots: 0 with moments at 10, 20 and 30 (the last without code), 1 empty, and
// 2 present but without moments. The tests rely on these numbers; one more slot here would also
// shift the index 3 that timeline_add is expected to return.
const char* kGame = R"(header { version 17; room_order 0 }
code { entry "tick" { asm { exit } } }
timelines {
  timeline "intro" { moment 10 "tick"; moment 20 "tick"; moment 30 none }
  empty
  timeline "bare" { }
}
rooms { room "only" { size 64 64 } }
)";

solvane::harness::RunResult InGame(const std::string& game, const std::function<void(BuiltinCaller&)>& check)
{
    return testsupport::CallsAfterFirstFrame(game, check);
}

TEST(TimelineFunctions, PackedTimelinesReadBackAsWritten)
{
    InGame(kGame, [](BuiltinCaller& calls) {
        // A size or last step of -1 means the slot holds no timeline, while 0 means a timeline
        // without moments. A name given as a string is not looked up, so "intro" does not exist
        // here although timeline 0 bears that name.
        const struct {
            const char* function;
            std::vector<RValue> args;
            double expected;
        } numbers[] = {
            {"timeline_exists", {Num(0)}, 1},
            {"timeline_exists", {Num(1)}, 0},
            {"timeline_exists", {Ref(kTimelineRef, 2)}, 1},
            {"timeline_exists", {Num(3)}, 0},
            {"timeline_exists", {Str("intro")}, 0},
            {"timeline_exists", {Ref(kPathRef, 0)}, 0},
            {"timeline_size", {Num(0)}, 3},
            {"timeline_size", {Num(2)}, 0},
            {"timeline_size", {Num(1)}, -1},
            {"timeline_max_moment", {Num(0)}, 30},
            {"timeline_max_moment", {Num(2)}, 0},
            {"timeline_max_moment", {Num(1)}, -1},
        };
        for (const auto& c : numbers) EXPECT_EQ(calls.CallNumber(c.function, c.args), c.expected) << c.function;
        EXPECT_EQ(calls.CallText("timeline_get_name", {Num(0)}), "intro");
        EXPECT_EQ(calls.CallText("timeline_get_name", {Num(2)}), "bare");
        // An empty slot and an index far past the table give the same text, and neither raises a
        // script error.
        EXPECT_EQ(calls.CallText("timeline_get_name", {Num(1)}), "<undefined>");
        EXPECT_EQ(calls.CallText("timeline_get_name", {Num(99)}), "<undefined>");
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
        // The asset table knows them by name.
        EXPECT_EQ(Asset_Find(ASSET_TIMELINE, "bare"), 2);
        // The empty slot is neither counted nor listed, so the count of 2 is no upper bound for
        // indices: the last timeline sits at 2.
        EXPECT_EQ(CountTimelines(), 2);
        std::vector<int32_t> listed;
        TimeLine_List(listed);
        EXPECT_EQ(listed, (std::vector<int32_t>{0, 2}));
    });
}

TEST(TimelineFunctions, MomentsFoundByStep)
{
    InGame(kGame, [](BuiltinCaller&) {
        const CTimeLine* t = TimeLine_Data(0);
        // A failed ASSERT returns from the lambda, so the null pointer is not dereferenced below.
        ASSERT_NE(t, nullptr);
        // FindLarger gives the index of the first moment at or after the position, or the count if
        // there is none; FindSmaller gives the last at or before it, or -1. With steps 10, 20, 30,
        // position 15 lies between moments 0 and 1, 30 hits moment 2 both ways, and 31 gives 3 and
        // 2.
        const struct {
            double position;
            int32_t larger, smaller;
        } cases[] = {{15, 1, 0}, {30, 2, 2}, {31, 3, 2}, {9.5, 0, -1}, {10, 0, 0}, {-4, 0, -1}};
        for (const auto& c : cases) {
            EXPECT_EQ(t->FindLarger(c.position), c.larger) << c.position;
            EXPECT_EQ(t->FindSmaller(c.position), c.smaller) << c.position;
        }
        EXPECT_EQ(t->Find(20), 1);
        EXPECT_EQ(t->Find(25), -1);
        // Indices just outside the list answer 0 on either side, so a step of 0 alone does not
        // prove that the moment exists.
        EXPECT_EQ(t->GetStep(3), 0);
        EXPECT_EQ(t->GetEvent(-1), 0u);
        const CTimeLine* bare = TimeLine_Data(2);
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(bare->FindLarger(0), 0);
        EXPECT_EQ(bare->FindSmaller(0), -1);
    });
}

TEST(TimelineFunctions, BuildingAndChangingTimelinesFromCode)
{
    InGame(kGame, [](BuiltinCaller& calls) {
        RValue made = calls.Call("timeline_add", {});
        ASSERT_EQ(made.Kind(), VALUE_REF);
        EXPECT_EQ(uint32_t(uint64_t(made.v64) >> 32), kTimelineRef);
        // The new timeline goes behind the three loaded slots; the empty slot 1 is not reused.
        EXPECT_EQ(int32_t(made.v64), 3);
        EXPECT_EQ(calls.CallText("timeline_get_name", {Num(3)}), "__newtimeline3");
        // Added out of order on purpose: the moments must still end up sorted as 10, 20, 30.
        for (int step : {20, 10, 30}) calls.Call("timeline_moment_add_script", {Num(3), Num(step), Num(100000 + step)});
        EXPECT_EQ(calls.CallNumber("timeline_size", {Num(3)}), 3);
        // This pointer is fetched once and read again after later adds and clears, so those must
        // change the timeline in place rather than replace the object.
        const CTimeLine* t = TimeLine_Data(3);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetStep(0), 10);
        EXPECT_EQ(t->GetStep(2), 30);
        // A second script at a step replaces that moment's.
        calls.Call("timeline_moment_add_script", {Num(3), Num(20), Num(100007)});
        EXPECT_EQ(t->GetCount(), 3);
        // A script is stored as twice its number plus one, here 200015.
        EXPECT_EQ(t->GetEvent(1), 100007u * 2 + 1);
        // A new step goes in step order.
        calls.Call("timeline_moment_add_script", {Num(3), Num(25), Num(100001)});
        // The steps are now 10, 20, 25, 30: the insertion moved step 30 from index 2 to 3, so an
        // index kept across an add can go stale.
        EXPECT_EQ(t->GetStep(2), 25);
        EXPECT_EQ(t->GetStep(3), 30);
        EXPECT_EQ(calls.CallNumber("timeline_max_moment", {Num(3)}), 30);
        calls.Call("timeline_moment_clear", {Num(3), Num(10)});
        // No moment lies at step 11, so only the clear at 10 takes effect and the count drops from
        // 4 to 3.
        calls.Call("timeline_moment_clear", {Num(3), Num(11)});
        EXPECT_EQ(t->GetCount(), 3);
        EXPECT_EQ(t->GetStep(0), 20);
        EXPECT_EQ(t->GetEvent(0), 100007u * 2 + 1);
        // Loaded moments with compiled code are replaced and cleared too.
        calls.Call("timeline_moment_add_script", {Num(0), Num(20), Num(100002)});
        EXPECT_EQ(TimeLine_Data(0)->GetEvent(1), 100002u * 2 + 1);
        calls.Call("timeline_clear", {Num(0)});
        EXPECT_EQ(calls.CallNumber("timeline_size", {Num(0)}), 0);
        EXPECT_EQ(calls.CallNumber("timeline_max_moment", {Num(0)}), 0);
        // Deleted: missing from then on, its name no longer found.
        EXPECT_EQ(calls.CallNumber("timeline_delete", {Num(0)}), 1);
        EXPECT_EQ(calls.CallNumber("timeline_exists", {Num(0)}), 0);
        EXPECT_EQ(calls.CallNumber("timeline_size", {Num(0)}), -1);
        EXPECT_EQ(TimeLine_Find("intro"), -1);
        // Slot 0 is still inside the table, so adding to or clearing the deleted timeline is
        // silently ignored; only deleting it again raises an error.
        calls.Call("timeline_moment_add_script", {Num(0), Num(5), Num(100000)});
        calls.Call("timeline_clear", {Num(0)});
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
        calls.Call("timeline_delete", {Num(0)});
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{"Trying to delete non-existing timeline."});
        // Indices beyond the table and other kinds of reference are refused.
        const char* checked[] = {"timeline_size", "timeline_clear", "timeline_delete", "timeline_max_moment"};
        for (const char* f : checked) {
            // After timeline_add the table covers 0 to 3, which makes 4 the first index beyond it.
            calls.Call(f, {Num(4)});
            calls.Call(f, {Ref(kPathRef, 0)});
            // Errors() hands over only what was raised since it was last called; otherwise the
            // count of 2 would not hold for each function in turn.
            const auto errors = calls.Errors();
            ASSERT_EQ(errors.size(), 2u) << f;
            EXPECT_THAT(errors[0], HasSubstr("invalid reference to")) << f;
            EXPECT_THAT(errors[1], HasSubstr("incorrect type")) << f;
        }
        calls.Call("timeline_moment_add_script", {Num(-1), Num(1), Num(100000)});
        EXPECT_EQ(calls.Errors().size(), 1u);
    });
}

TEST(TimelineFunctions, DamagedChunksFailTheLoadWithTheReason)
{
    // The offset 0x7FFFFFF0 appears in the messages as 2147483632. Two moments at step 5 are
    // refused because steps must strictly increase, and code entry 7 because the table holds a
    // single entry.
    const struct {
        const char* what;
        std::string body;
        const char* reason;
    } cases[] = {
        {"no count", "chunk TMLN { u16 1 }", "The timeline chunk is too short to hold its count"},
        {"count beyond the chunk", "chunk TMLN { u32 3; u32 0 }", "The timeline chunk claims 3 timelines beyond its end"},
        {"record outside the file", "chunk TMLN { u32 1; u32 0x7FFFFFF0 }",
         "Timeline 0: its record at offset 2147483632 lies outside the game file"},
        {"name outside the file", "chunk TMLN { u32 1; offset r; label r; u32 0x7FFFFFF0; s32 0 }",
         "Timeline 0: its name at offset 2147483632 lies outside the game file"},
        {"moments past the end", "timelines { empty; timeline \"t\" { moment 1 none; count 1000000 } }",
         "Timeline 1: its 1000000 moments run past the end of the game file"},
        {"negative moment count", "timelines { timeline \"t\" { count -1 } }",
         "Timeline 0: its -1 moments run past the end of the game file"},
        {"event outside the file", "chunk TMLN { u32 1; offset r; label r; u32 0; s32 1; s32 4; u32 0x7FFFFFF0 }",
         "Timeline 0: the event of moment 0 at offset 2147483632 lies outside the game file"},
        {"steps out of order", "timelines { timeline \"t\" { moment 5 none; moment 5 none } }",
         "Timeline 0: moment 1 at step 5 does not follow the step before it"},
        {"code outside the table",
         "code { entry \"x\" { asm { exit } } }\ntimelines { timeline \"t\" { moment 1 7 } }",
         "Timeline 0: moment 0 names code entry 7, outside the 1 entries of the code table"},
    };
    for (const auto& c : cases) {
        solvane::harness::RunOptions options;
        options.frames = 1;
        const auto run = solvane::harness::RunDescription("header { version 17 }\n" + c.body, options);
        EXPECT_NE(run.exitStatus, 0) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains("Error on load")) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains(c.reason)) << c.what << "\n" << run.log;
        // The load must stop the game, not merely log the reason and carry on.
        EXPECT_FALSE(run.Contains("Entering main loop.")) << c.what;
    }
}

} // namespace
