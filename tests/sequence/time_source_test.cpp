// Time sources driven step by step with chosen deltas (the expiry rules'
// worked examples: early and late expiry, carried remainders, overruns,
// clamped periods), the built-in roots' states, trees destroyed whole, the
// time-source functions' answers and refusals, and the argument counts
// checked before any argument is read.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "harness/GameHarness.h"
#include "sequence/TimeSource.h"
#include "sequence/TimeSourceModule.h"
#include "support/BuiltinCaller.h"
#include "support/GameCalls.h"

namespace {

using testsupport::ArrayOf;
using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::Ref;
using testsupport::Shown;
using testsupport::Str;
using testsupport::Undef;

constexpr uint32_t kTimeSourceRef = 8u << 24 | 5;

// A game with one script (call index 100000) that does nothing.
const char* kGame = R"(header { version 17; room_order 0 }
scripts { script "noop" code "noop" }
code { entry "noop" { asm { exit } } }
rooms { room "only" { size 64 64 } }
)";

// Runs check once, after the first frame of the game, and returns the run.
solvane::harness::RunResult InGame(const std::function<void(BuiltinCaller&)>& check)
{
    return testsupport::CallsAfterFirstFrame(kGame, check);
}

RValue Noop() { return Num(100000); }

// One frame as the loop runs it: time fed at the top, then the stage.
void Frame(int64_t delta)
{
    TimeSources_Tick(delta);
    TimeSources_HandleStep(delta);
}

TEST(TimeSourceExpiry, WorkedPeriodsFireAtTheirSteps)
{
    struct Case {
        const char* what;
        double period;
        int32_t units, expiry;
        int64_t delta;
        int steps;
        std::vector<int> fires;  // steps at which a repetition completed
        double remaining;        // seconds or frames left after the last step
    };
    // Worked by hand from the expiry rules: a seconds source expires when
    // elapsed reaches the period, or (nearest) one step early when the end
    // lies nearer to now than to the next step.
    const Case cases[] = {
        // 30 x 16,667 = 500,010: 10 carried over.
        {"0.5 s after", 0.5, 0, 1, 16667, 30, {30}, (500000 - 10) / 1e6},
        // Step 29: missing 16,657 is not nearer than the 10 beyond.
        {"0.5 s nearest", 0.5, 0, 0, 16667, 30, {30}, (500000 - 10) / 1e6},
        // Step 29: elapsed 483,343, missing 6,657 < 10,010: early, elapsed -6,657.
        {"0.49 s nearest", 0.49, 0, 0, 16667, 29, {29}, (490000 + 6657) / 1e6},
        {"0.49 s after", 0.49, 0, 1, 16667, 30, {30}, (490000 - 10010) / 1e6},
        // 2.7 frames count as 2.
        {"2.7 frames", 2.7, 1, 1, 16667, 7, {2, 4, 6}, 1},
        // One step of 3.5 periods fires once; 5,000 carried over.
        {"overrun", 0.01, 0, 1, 35000, 1, {1}, 0.005},
        // No period: the shortest, 1 microsecond, due every step.
        {"NaN seconds", std::nan(""), 0, 1, 16667, 3, {1, 2, 3}, 1e-6},
        {"below a frame", 0.25, 1, 1, 16667, 2, {1, 2}, 1},
    };
    InGame([&](BuiltinCaller&) {
        for (const Case& c : cases) {
            RValue callback = Noop();
            const int32_t id = TimeSource_Create(TIMESOURCE_GLOBAL, c.period, c.units, &callback, nullptr, -1, c.expiry);
            ASSERT_GE(id, 3) << c.what;
            TimeSource_Start(id);
            std::vector<int> fires;
            for (int step = 1; step <= c.steps; ++step) {
                const int64_t before = TimeSource_GetRepsCompleted(id);
                Frame(c.delta);
                if (TimeSource_GetRepsCompleted(id) != before) fires.push_back(step);
            }
            EXPECT_EQ(fires, c.fires) << c.what;
            EXPECT_NEAR(TimeSource_GetTimeRemaining(id), c.remaining, 1e-12) << c.what;
            TimeSource_Destroy(id);
            EXPECT_FALSE(TimeSource_Exists(id)) << c.what;
        }
    });
}

TEST(TimeSourceExpiry, PeriodsAreClampedAndTruncated)
{
    InGame([](BuiltinCaller&) {
        const struct {
            double period;
            int32_t units;
            double stored;
        } cases[] = {
            {1e300, 0, 9223372036854774784.0 / 1e6}, {1e300, 1, 9223372036854774784.0},
            {-5, 0, 1e-6},                           {-5, 1, 1},
            {2.7, 1, 2},                             {0.75, 0, 0.75},
        };
        for (const auto& c : cases) {
            RValue callback = Noop();
            const int32_t id = TimeSource_Create(TIMESOURCE_GAME, c.period, c.units, &callback, nullptr, 1, 1);
            EXPECT_EQ(TimeSource_GetPeriod(id), c.stored) << c.period << " " << c.units;
            TimeSource_Destroy(id);
        }
    });
}

TEST(TimeSourceTree, RootsRepetitionsAndWholeTrees)
{
    InGame([](BuiltinCaller&) {
        RValue callback = Noop();
        // A one-frame source under the game root, three times.
        const int32_t thrice = TimeSource_Create(TIMESOURCE_GAME, 1, 1, &callback, nullptr, 3, 1);
        TimeSource_Start(thrice);
        for (int i = 0; i < 5; ++i) Frame(16667);
        EXPECT_EQ(TimeSource_GetRepsCompleted(thrice), 3);
        EXPECT_EQ(TimeSource_GetRepsRemaining(thrice), 0);
        EXPECT_EQ(TimeSource_GetState(thrice), TIMESOURCE_STATE_STOPPED);
        // Starting the game root makes the finished source active without
        // a reset: it expires once more and stops again.
        TimeSource_Start(TIMESOURCE_GAME);
        EXPECT_EQ(TimeSource_GetState(thrice), TIMESOURCE_STATE_ACTIVE);
        Frame(16667);
        Frame(16667);
        EXPECT_EQ(TimeSource_GetRepsCompleted(thrice), 4);
        EXPECT_EQ(TimeSource_GetState(thrice), TIMESOURCE_STATE_STOPPED);

        // Pausing the root pauses the active; resuming resumes every paused
        // one, also one paused on its own before.
        const int32_t alone = TimeSource_Create(TIMESOURCE_GAME, 1, 1, &callback, nullptr, -1, 1);
        const int32_t idle = TimeSource_Create(TIMESOURCE_GAME, 1, 1, &callback, nullptr, -1, 1);
        TimeSource_Start(alone);
        TimeSource_Pause(alone);
        TimeSource_Pause(TIMESOURCE_GAME);
        EXPECT_EQ(TimeSource_GetState(TIMESOURCE_GAME), TIMESOURCE_STATE_PAUSED);
        TimeSource_Resume(TIMESOURCE_GAME);
        EXPECT_EQ(TimeSource_GetState(alone), TIMESOURCE_STATE_ACTIVE);
        EXPECT_EQ(TimeSource_GetState(idle), TIMESOURCE_STATE_INITIAL);

        // Counted: sources in the map and delayed calls, the roots left out.
        const int32_t later = CallLater(1, 1, &callback, true);
        EXPECT_FALSE(TimeSource_Exists(later));
        EXPECT_EQ(CountTimeSources(), 4);

        // A nested tree under the global root goes whole; the roots stay.
        const int32_t parent = TimeSource_Create(TIMESOURCE_GLOBAL, 1, 1, &callback, nullptr, 1, 1);
        const int32_t child = TimeSource_Create(parent, 1, 1, &callback, nullptr, 1, 1);
        const int32_t grandchild = TimeSource_Create(child, 1, 1, &callback, nullptr, 1, 1);
        EXPECT_EQ(TimeSource_GetParent(grandchild), child);
        TimeSource_DestroyTree(TIMESOURCE_GLOBAL);
        for (int32_t id : {parent, child, grandchild}) EXPECT_FALSE(TimeSource_Exists(id)) << id;
        EXPECT_TRUE(TimeSource_Exists(TIMESOURCE_GLOBAL));
        EXPECT_TRUE(TimeSource_Exists(TIMESOURCE_GAME));
        EXPECT_EQ(TimeSource_GetChildren(TIMESOURCE_GLOBAL)->size(), 0u);
        EXPECT_EQ(TimeSource_GetChildren(TIMESOURCE_GAME)->size(), 3u);
        // The delayed call is only reached through its own cancel.
        CallCancel(later);
        EXPECT_EQ(CountTimeSources(), 3);
    });
}

TEST(TimeSourceTree, IdsCountOnPastTheLargest)
{
    InGame([](BuiltinCaller&) {
        RValue callback = Noop();
        const int32_t saved = g_TimeSourceNextId;
        g_TimeSourceNextId = std::numeric_limits<int32_t>::max();
        const int32_t last = TimeSource_Create(TIMESOURCE_GLOBAL, 1, 1, &callback, nullptr, 1, 1);
        const int32_t next = TimeSource_Create(TIMESOURCE_GLOBAL, 1, 1, &callback, nullptr, 1, 1);
        EXPECT_EQ(last, std::numeric_limits<int32_t>::max());
        EXPECT_EQ(next, 3);
        TimeSource_DestroyTree(TIMESOURCE_GLOBAL);
        g_TimeSourceNextId = saved;
    });
}

TEST(TimeSourceFunctions, AnswersOfTheGettersAndConversions)
{
    const auto run = InGame([](BuiltinCaller& calls) {
        RValue made = calls.Call("time_source_create", {Num(0), Num(2.7), Num(1), Noop()});
        ASSERT_EQ(made.Kind(), VALUE_REF);
        EXPECT_EQ(uint32_t(uint64_t(made.v64) >> 32), kTimeSourceRef);
        const int32_t id = int32_t(made.v64);
        RValue endless = calls.Call("time_source_create", {Num(1), Num(0.25), Num(0), Noop(), ArrayOf({}), Num(-1)});
        RValue later = calls.Call("call_later", {Num(1), Num(1), Noop()});
        const struct {
            const char* function;
            RValue arg;
            std::string shown;
        } cases[] = {
            {"time_source_get_state", Ref(kTimeSourceRef, id), "number 0"},
            {"time_source_get_state", Num(0), "undefined undefined"},
            {"time_source_get_state", Num(1), "number 1"},
            {"time_source_get_period", Num(id), "number 2"},
            {"time_source_get_units", Num(id), "number 1"},
            {"time_source_get_time_remaining", Num(id), "number 2"},
            {"time_source_get_reps_completed", Num(id), "number 0"},
            {"time_source_get_reps_remaining", Num(id), "number 1"},
            {"time_source_get_reps_remaining", endless, "undefined undefined"},
            {"time_source_get_units", endless, "number 0"},
            {"time_source_get_parent", Num(id), "number 0"},
            {"time_source_get_parent", endless, "number 1"},
            {"time_source_get_period", Num(1), "undefined undefined"},
            {"time_source_get_children", Num(id), "array [  ]"},
            {"time_source_get_children", Num(99), "undefined undefined"},
            {"time_source_exists", made, "bool 1"},
            {"time_source_exists", later, "bool 0"},
            {"time_source_exists", Undef(), "bool 0"},
            {"time_source_exists", Ref(1u << 24 | 5, id), "bool 0"},
            {"time_seconds_to_bpm", Num(0.5), "number 120"},
            {"time_bpm_to_seconds", Num(120), "number 0.50"},
            {"time_bpm_to_seconds", Num(0), "number inf"},
            {"time_seconds_to_bpm", Num(-2), "number inf"},
        };
        for (const auto& c : cases) {
            RValue r = calls.Call(c.function, {c.arg});
            EXPECT_EQ(Shown(r), c.shown) << c.function << " " << Shown(c.arg);
            RELEASE_RValue(&r);
        }
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
        // The game root's children in creation order.
        RValue children = calls.Call("time_source_get_children", {Num(1)});
        EXPECT_EQ(Shown(children), "array [ " + std::to_string(id + 1) + " ]");
        RELEASE_RValue(&children);
        calls.Call("time_source_pause", {Num(1)});
        EXPECT_EQ(calls.CallNumber("time_source_get_state", {Num(1)}), 2);
        calls.Call("time_source_resume", {Num(1)});
    });
    EXPECT_TRUE(run.Contains("Error: Index 99 does not correspond to an existing time source")) << run.log;
}

TEST(TimeSourceFunctions, MisuseIsRefusedWithItsMessage)
{
    const auto run = InGame([](BuiltinCaller& calls) {
        // Settings that cannot work raise script errors, in check order.
        const struct {
            std::vector<RValue> args;
            const char* error;
        } errors[] = {
            {{Num(0), Num(1), Num(2), Noop()}, "Illegal time source unit type: 2"},
            {{Num(0), Num(1), Num(0), Str("noop")}, "Time source callback must be a method or function"},
            {{Num(0), Num(1), Num(0), Num(-7)}, "Time source callback must be a method or function"},
            {{Num(0), Num(1), Num(0), Noop(), Num(5)}, "Time source callback arguments must be an array"},
            {{Num(0), Num(1), Num(0), Noop(), Undef()}, "Time source callback arguments must be an array"},
            {{Num(0), Num(1), Num(0), Noop(), ArrayOf({}), Num(0)}, "Illegal time source repetition value: 0"},
            {{Num(0), Num(1), Num(0), Noop(), ArrayOf({}), Num(-2)}, "Illegal time source repetition value: -2"},
            {{Num(0), Num(1), Num(0), Noop(), ArrayOf({}), Num(1), Num(2)}, "Illegal time source expiry type: 2"},
            {{Num(0), Num(1), Num(0), Noop(), ArrayOf({}), Num(1), Num(1), Num(0)},
             "time_source_create: 4-7 arguments are required"},
            {{Undef(), Num(1), Num(0), Noop()}, "time_source"},
        };
        for (const auto& e : errors) {
            RValue r = calls.Call("time_source_create", e.args);
            const std::vector<std::string> raised = calls.Errors();
            ASSERT_EQ(raised.size(), 1u) << e.error;
            EXPECT_NE(raised[0].find(e.error), std::string::npos) << raised[0];
            RELEASE_RValue(&r);
        }
        // The module's refusals are console lines; the calls change nothing.
        calls.Call("time_source_start", {Num(0)});
        calls.Call("time_source_destroy", {Num(1)});
        calls.Call("time_source_stop", {Num(0)});
        calls.Call("time_source_reset", {Num(1)});
        calls.Call("call_cancel", {Num(0)});
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
        EXPECT_TRUE(TimeSource_Exists(0) && TimeSource_Exists(1));
    });
    for (const char* line : {"Error: Cannot change the state of a stateless built-in time source",
                             "Error: Cannot destroy a built-in time source", "Error: Cannot stop a built-in time source",
                             "Error: Cannot reset a built-in time source",
                             "Error: Index 0 does not correspond to an existing time source"})
        EXPECT_TRUE(run.Contains(line)) << line << "\n" << run.log;
}

// Calls whose count is wrong are refused before any argument is read (the
// caller hands over exactly the arguments given, so a read past them is an
// out-of-bounds read under the address sanitizer).
TEST(TimeSourceFunctions, CountsAreCheckedBeforeArgumentsAreRead)
{
    InGame([](BuiltinCaller& calls) {
        const struct {
            const char* function;
            size_t count;
            const char* error;
        } cases[] = {
            {"call_later", 0, "call_later: 3-4 arguments are required"},
            {"call_later", 2, "call_later: 3-4 arguments are required"},
            {"call_later", 5, "call_later: 3-4 arguments are required"},
            {"time_source_create", 0, "time_source_create: 4-7 arguments are required"},
            {"time_source_create", 3, "time_source_create: 4-7 arguments are required"},
            {"time_source_reconfigure", 1, "time_source_reconfigure: 4-7 arguments are required"},
            {"time_source_reconfigure", 3, "time_source_reconfigure: 4-7 arguments are required"},
            {"time_source_destroy", 0, "time_source_destroy: 1-2 arguments are required"},
        };
        for (const auto& c : cases) {
            std::vector<RValue> args(c.count, Num(1));
            RValue r = calls.Call(c.function, std::move(args));
            EXPECT_EQ(calls.Errors(), std::vector<std::string>{c.error}) << c.function << " " << c.count;
            RELEASE_RValue(&r);
        }
    });
}

// With script errors suppressed the settings are clamped and the source is
// made; an array whose length promises elements it has no storage for is
// taken as no arguments rather than read.
TEST(TimeSourceFunctions, SuppressedErrorsBuildAUsableSource)
{
    InGame([](BuiltinCaller&) {
        RValue callback = Noop();
        RValue hollow;
        hollow.pRefArray = ARRAY_RefAlloc();
        hollow.flags = 0;
        hollow.kind = VALUE_ARRAY;
        hollow.pRefArray->m_length = 3;
        RValue text = Str("not callable");
        fSuppressErrors = true;
        const int32_t id = TimeSource_Create(TIMESOURCE_GLOBAL, 1, 1, &callback, &hollow, 0, 7);
        const int32_t mute = TimeSource_Create(TIMESOURCE_GLOBAL, 1, 1, &text, nullptr, 1, 1);
        fSuppressErrors = false;
        hollow.pRefArray->m_length = 0;
        RELEASE_RValue(&hollow);
        RELEASE_RValue(&text);
        ASSERT_TRUE(TimeSource_Exists(id));
        TimeSource_Start(id);
        TimeSource_Start(mute);
        Frame(16667);
        EXPECT_EQ(TimeSource_GetRepsCompleted(id), 1);
        EXPECT_EQ(TimeSource_GetRepsCompleted(mute), 1);
        TimeSource_DestroyTree(TIMESOURCE_GLOBAL);
    });
}

} // namespace
