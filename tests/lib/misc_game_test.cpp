// Debug output, alarms, game speed, extension options and the collector's
// functions as a player sees them: a packed game calls each of them and the
// log shows what they did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/Timing.h"
#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

// Assembles small games as text, runs them headless through the harness and checks the log they
// print. The helpers build up in layers: constants become arguments, arguments become calls, calls
// become statements or labelled prints, and these fill the code entries of a game description. A
// test runs that description on a script thread for a fixed number of frames and then searches the
// returned log by label. Expected blocks list consecutive printed lines, so labels and statement
// order in the game code are tied to the expectations below.
std::string Str(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v\n"; }
// The number stays text, so a spelling such as "0.5" or "1e300" reaches the assembler exactly as
// the test wrote it.
std::string Num(const std::string& number) { return "push.d " + number + "; conv.d.v\n"; }
std::string Int(int n) { return "pushi " + std::to_string(n) + "; conv.i.v\n"; }

// Assembly that calls a function with the arguments (each assembly pushing
// one value) and leaves its result on the stack.
std::string Call(const std::string& function, std::initializer_list<std::string> args = {})
{
    std::string code;
    // Arguments are pushed last to first, which leaves the first one on top of the stack.
    // Call("alarm_set", {Int(0), Int(2)}) gives pushi 2, pushi 0, then "call alarm_set, 2".
    for (auto arg = std::rbegin(args); arg != std::rend(args); ++arg) code += *arg;
    // A nested call counts as one argument, because it leaves exactly one result in place of its
    // own arguments.
    return code + "call " + function + ", " + std::to_string(args.size()) + "\n";
}
// Drops the result that a call leaves; otherwise it would stay on the stack beneath the statements
// that follow.
std::string Do(const std::string& call) { return call + "popnull.v\n"; }
// Prints "label: VALUE" for the value the assembly leaves.
std::string Say(const std::string& label, const std::string& value)
{
    // The value is the second argument, so its assembly runs before the label is pushed, and
    // anything it prints itself comes out ahead of the labelled line.
    return Do(Call("show_debug_message", {Str(label + ": {0}"), value}));
}

std::string Entry(const std::string& name, const std::string& code)
{
    // The code must end in a newline, as the helpers' output does, or "exit" would join the last
    // instruction.
    return "entry \"" + name + "\" { asm {\n" + code + "exit\n} }\n";
}

// One package after an empty table entry; its options hold "True", "true",
// "0.1" and "Hello" in Base64.
const char* const kExtensions = R"(
chunk "EXTN" {
  u32 2; u32 0; offset pkg
  label pkg; string "Ext"; string "pkg"; string "1.2.3"; string "PkgClass"; offset files; offset opts
  label files; u32 0
  label opts; u32 4; offset o1; offset o2; offset o3; offset o4
  label o1; string "flag"; string "VHJ1ZQ=="; u32 0
  label o2; string "lower"; string "dHJ1ZQ=="; u32 0
  label o3; string "speed"; string "MC4x"; u32 1
  label o4; string "title"; string "SGVsbG8="; u32 2
}
)";

// Builds the game of the first test. The init entry runs as global init and prints most of the
// log; the one instance then arms its alarm in the create event, and the alarm event prints the
// rest in a later frame.
std::string Game()
{
    const std::string init =
        // Debug output and the overlay.
        Do(Call("show_debug_message_ext", {Str("ext {0}+{1}"), Call("array_create", {Int(2), Int(7)})})) +
        Say("overlay open", Call("is_debug_overlay_open")) +
        Say("kinds", Call("is_bool", {Call("is_debug_overlay_open")})) +
        Say("kinds", Call("is_real", {Call("gc_is_enabled")})) +
        Say("kinds", Call("is_int64", {Call("gc_get_target_frame_time")})) +
        Do(Call("show_debug_overlay", {Int(1), Int(0), Num("10"), Num("0.5")})) +
        Say("overlay open", Call("is_debug_overlay_open")) + Do(Call("show_debug_log", {Int(1)})) +
        Do(Call("show_debug_overlay", {Int(0)})) + Say("overlay open", Call("is_debug_overlay_open")) +
        Say("used", Call("debug_event", {Str("GetUsedMem")})) +
        Say("unknown", Call("debug_event", {Str("Dump")})) +
        Do(Call("debug_event", {Str("DumpMemory")})) +
        // The collector.
        Say("gc enabled", Call("gc_is_enabled")) + Do(Call("gc_enable", {Int(1)})) +
        Say("gc enabled", Call("gc_is_enabled")) + Say("gc budget", Call("gc_get_target_frame_time")) +
        Do(Call("gc_target_frame_time", {Int(250)})) + Say("gc budget", Call("gc_get_target_frame_time")) +
        Do(Call("gc_collect")) +
        // The game speed in both units.
        Say("fps", Call("game_get_speed", {Int(0)})) + Do(Call("game_set_speed", {Int(30), Int(0)})) +
        Say("fps", Call("game_get_speed", {Int(0)})) + Say("us", Call("game_get_speed", {Int(1)})) +
        Say("room_speed", "push.v builtin.room_speed\n") +
        Do(Call("game_set_speed", {Int(16666), Int(1)})) + Say("fps", Call("game_get_speed", {Int(0)})) +
        Do(Call("game_set_speed", {Int(30), Int(2)})) + Say("fps", Call("game_get_speed", {Int(0)})) +
        // Extension packages and their options.
        Say("exists", Call("extension_exists", {Str("pkg")})) +
        Say("exists", Call("extension_exists", {Str("Pkg")})) +
        Say("version", Call("extension_get_version", {Str("pkg")})) +
        Say("version", Call("extension_get_version", {Str("none")})) +
        Say("count", Call("extension_get_option_count", {Str("pkg")})) +
        Say("names", Call("extension_get_option_names", {Str("pkg")})) +
        Say("speed", Call("extension_get_option_value", {Str("pkg"), Str("speed")})) +
        Say("missing", Call("extension_get_option_value", {Str("pkg"), Str("nope")})) +
        Say("options", Call("extension_get_options", {Str("pkg")}));
    // Sets and reads back two alarms: 0 keeps its 2, while 12 reads -1 even after being set to 5.
    const std::string create = Do(Call("alarm_set", {Int(0), Int(2)})) + Do(Call("alarm_set", {Int(12), Int(5)})) +
                               Say("alarm 0", Call("alarm_get", {Int(0)})) +
                               Say("alarm 12", Call("alarm_get", {Int(12)}));
    // This event runs after the gc_collect of the init entry, so the statistics have a finished
    // collection to show. The buffer has to be made before the resource counts are asked for, or
    // they would list none.
    const std::string alarm = Say("alarm fired, now", Call("alarm_get", {Int(0)})) +
                              Say("stats", Call("gc_get_stats")) + Do(Call("debug_event", {Str("DumpInstances")})) +
                              Do(Call("buffer_create", {Int(16), Int(1), Int(1)})) +
                              Do(Call("debug_event", {Str("ResourceCountsPlease")}));
    // The entry names passed here must match those that global_init and the object's events use,
    // and room_order 0 and object 0 refer to the first room and object listed.
    return std::string("header { version 17; room_order 0 }\n") + kExtensions + "code {\n" + Entry("init", init) +
           Entry("timer_create", create) + Entry("timer_alarm", alarm) + R"(}
global_init { code "init" }
objects { object "timer" { event create 0 "timer_create"; event alarm 0 "timer_alarm" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";
}

std::vector<std::string> Printed(const solvane::harness::RunResult& run, const std::string& from, size_t count)
{
    const int first = run.LineOf(from);
    // A label that was never printed gives an empty list, so the comparison fails and shows the
    // log instead of reading from a negative line.
    if (first < 0) return {};
    return vmtest::PrintedLines(run, first, count);
}

TEST(MiscGame, GameCodeSeesDebugOutputAlarmsSpeedExtensionsAndTheCollector)
{
    solvane::harness::RunResult run;
    double rate = 0;
    // The lambda fills run and rate by reference; they are read only after this call has returned.
    vmtest::RunOnScriptThread([&] {
        solvane::harness::RunOptions options;
        // Four frames give the alarm armed at 2 time to count down and fire.
        options.frames = 4;
        // Overwritten after every tick, so the value checked below is the rate after the last one.
        options.afterTick = [&](int64_t) { rate = g_GameTimer.GetFrameRate(); };
        run = solvane::harness::RunDescription(Game(), options);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // array_create(2, 7) fills both placeholders, hence "ext 7+7". The three "kinds" lines show a
    // bool, a real and an int64 result in turn, and an unknown debug event still returns a struct,
    // an empty one.
    EXPECT_EQ(Printed(run, "ext ", 9),
              (std::vector<std::string>{"ext 7+7", "overlay open: 0", "kinds: 1", "kinds: 1", "kinds: 1",
                                        "overlay open: 1", "overlay open: 0", "used: { usedMem : -1 }",
                                        "unknown: {  }"}))
        << run.log;
    // The amount varies between runs, so only the presence of the line is checked.
    EXPECT_GE(run.LineOf("Total memory used = "), 0) << run.log;
    // The budget starts at 100 and reads 250 once set. gc_collect prints nothing, so the first
    // speed line follows directly.
    EXPECT_EQ(Printed(run, "gc enabled", 5),
              (std::vector<std::string>{"gc enabled: 0", "gc enabled: 1", "gc budget: 100", "gc budget: 250",
                                        "fps: 60"}))
        << run.log;
    // 30 frames per second is 1000000 / 30 = 33333.33 microseconds a frame, and room_speed follows
    // the setting. 16666 microseconds gives 1000000 / 16666 = 60.0024, printed as 60.00. The
    // second 60.00 shows that a call with unit 2 changes nothing, although it passes 30.
    EXPECT_EQ(Printed(run, "fps: 30", 6),
              (std::vector<std::string>{"fps: 30", "us: 33333.33", "room_speed: 30", "fps: 60.00", "fps: 60.00",
                                        "exists: 1"}))
        << run.log;
    // The narrow tolerance tells 60.0024 from a rate rounded to 60.
    EXPECT_NEAR(rate, 1000000.0 / 16666, 1e-9) << "the frame timer paces at the rate set";
    // Starts at the lookup of "Pkg", which fails because package names are matched by case. An
    // unknown package or option gives undefined, and "speed" arrives as a number, printed with two
    // decimals.
    EXPECT_EQ(Printed(run, "exists: 0", 7),
              (std::vector<std::string>{"exists: 0", "version: 1.2.3", "version: undefined", "count: 4",
                                        "names: [ \"flag\",\"lower\",\"speed\",\"title\" ]", "speed: 0.10",
                                        "missing: undefined"}))
        << run.log;
    // Only the exact text "True" is true.
    const int options = run.LineOf("options: {");
    // A missing line would be a negative index, so the test must stop before the lookup below.
    ASSERT_GE(options, 0) << run.log;
    // Members are searched one by one, which leaves their order in the printed struct open.
    for (const char* member : {"flag : 1", "lower : 0", "speed : 0.10", "title : \"Hello\""})
        EXPECT_NE(run.lines[size_t(options)].find(member), std::string::npos) << member << "\n" << run.lines[size_t(options)];
    EXPECT_EQ(Printed(run, "alarm 0:", 2), (std::vector<std::string>{"alarm 0: 2", "alarm 12: -1"})) << run.log;
    // The alarm already reads 0 inside its own event.
    EXPECT_EQ(Printed(run, "alarm fired", 1), std::vector<std::string>{"alarm fired, now: 0"}) << run.log;
    // The forced collection of the first frame, as the next frame sees it.
    const int stats = run.LineOf("stats: {");
    ASSERT_GE(stats, 0) << run.log;
    // Members with a number here are fixed by this run; the object counts and times can differ, so
    // only their names are looked for.
    for (const char* member : {"num_generations : 5", "gc_frame : 1", "generation_collected : 3",
                               "num_objects_in_generation : [ ", "objects_touched : ", "objects_collected : ",
                               "traversal_time : ", "collection_time : "})
        EXPECT_NE(run.lines[size_t(stats)].find(member), std::string::npos) << member << "\n" << run.lines[size_t(stats)];
    // The dump lists the single instance, and since buffer_create prints nothing, the heading of
    // the resource counts comes next.
    EXPECT_EQ(Printed(run, "Instance 0", 2), (std::vector<std::string>{"Instance 0 of type timer", "Resource Counts"}))
        << run.log;
    EXPECT_EQ(Printed(run, "Buffers : ", 1), (std::vector<std::string>{"Buffers : 1 (Max Index 0 Allocated Size 32)"}))
        << run.log;
    EXPECT_EQ(Printed(run, "Rooms: ", 3),
              (std::vector<std::string>{"Rooms: 1", "Timelines: 0", "Instances: 1"}))
        << run.log;
}

// The integer that follows "KEY : " in a printed struct, or -1000 when the
// member is missing.
int Member(const std::string& text, const std::string& key)
{
    // The leading space keeps a key from matching the tail of a longer name.
    const size_t at = text.find(" " + key + " : ");
    // The 4 skips that leading space and the three characters of " : ". For "pathCount" the number
    // starts 9 + 4 = 13 characters after the match, and atoi stops at the first character that is
    // not a digit.
    return at == std::string::npos ? -1000 : std::atoi(text.c_str() + at + key.size() + 4);
}

// Every count of "ResourceCounts" reads its table: the game has paths and
// fonts in its data (with an empty slot each) and makes motion grids and
// surfaces, freeing one of each.
TEST(MiscGame, ResourceCountsReadEveryTable)
{
    // These strings are assembly, not handles: every use in the init code below makes another grid
    // or surface.
    const std::string grid = Call("mp_grid_create", {Int(0), Int(0), Int(2), Int(2), Int(8), Int(8)});
    const std::string surface = Call("surface_create", {Int(8), Int(8)});
    // Three grids are made and number 0 is destroyed. The first surface goes into global.s instead
    // of being dropped, so that it can be freed after two more are made. With the extra argument 1
    // debug_event returns the counts as a struct; the last call, without it, prints them as lines.
    const std::string init =
        Say("before", Call("debug_event", {Str("ResourceCounts"), Int(1)})) +
        Do(grid) + Do(grid) + Do(grid) + Do(Call("mp_grid_destroy", {Int(0)})) + surface +
        "pop.v.v global.s\n" + Do(surface) + Do(surface) + Do(Call("surface_free", {"push.v global.s\n"})) +
        Say("after", Call("debug_event", {Str("ResourceCounts"), Int(1)})) + Do(Call("debug_event", {Str("ResourceCounts")}));
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" + Entry("init", init) + R"(}
global_init { code "init" }
paths { path "p0" { point 0 0; point 8 8 }; empty; path "p2" { point 0 0; point 4 4 } }
fonts { font "f0" { }; empty; font "f2" { }; font "f3" { } }
rooms { room "only" { } }
)";
    solvane::harness::RunResult run;
    vmtest::RunOnScriptThread([&] {
        solvane::harness::RunOptions options;
        // Global init does all the work, so one frame is enough.
        options.frames = 1;
        run = solvane::harness::RunDescription(game, options);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int before = run.LineOf("before: {");
    const int after = run.LineOf("after: {");
    ASSERT_GE(before, 0) << run.log;
    ASSERT_GE(after, 0) << run.log;
    const std::string& counts = run.lines[size_t(after)];
    // Grids 1 and 2 remain: two in use, highest index 2, in a table that still has three slots.
    EXPECT_EQ(Member(counts, "mpGridCount"), 2) << counts;
    EXPECT_EQ(Member(counts, "mpGridMaxIndex"), 2) << counts;
    EXPECT_EQ(Member(counts, "mpGridArrayAllocatedSize"), 3) << counts;
    EXPECT_EQ(Member(counts, "pathCount"), 2) << counts;
    EXPECT_EQ(Member(counts, "fontCount"), 3) << counts;
    // Taken as a difference, 3 made less 1 freed, so surfaces that existed before the init code's
    // own calls do not matter. If both members were missing the difference would be 0 and the
    // check would still fail.
    EXPECT_EQ(Member(counts, "surfaceCount") - Member(run.lines[size_t(before)], "surfaceCount"), 2) << counts;
    // Game code cannot make vertex buffers or timelines yet.
    EXPECT_EQ(Member(counts, "vertexBufferCount"), 0) << counts;
    EXPECT_EQ(Member(counts, "timelineCount"), 0) << counts;
    // The printed form must agree with the struct: the same two grids, two paths and three fonts.
    EXPECT_EQ(Printed(run, "MPGrids : ", 1), std::vector<std::string>{"MPGrids : 2 (Max Index 2 Allocated Size 3)"})
        << run.log;
    EXPECT_EQ(Printed(run, "Paths: ", 2), (std::vector<std::string>{"Paths: 2", "Fonts: 3"})) << run.log;
}

// Settings at the ends of their ranges leave the frame loop and the
// collector's steps running (the budget and pacing sums stay in range).
// Each game starts with the default budget, whatever the one before it set.
TEST(MiscGame, ExtremeSpeedsAndBudgetsKeepTheGameRunning)
{
    // Each case gives code to run and the speed line expected after it. A frame of 1e300
    // microseconds means 1e-294 frames per second, which prints as 0.00. For a rate of 1e300 the
    // expected text is only the beginning of the printed number, whose later digits come from the
    // nearest double.
    const struct Case {
        const char* name;
        std::string code;
        const char* speed;
    } cases[] = {
        {"largest budget", Do(Call("gc_target_frame_time", {Num("1e300")})), "fps: 60"},
        {"most negative budget", Do(Call("gc_target_frame_time", {Num("-1e300")})), "fps: 60"},
        {"frames lasting ages, adaptive budget",
         Do(Call("gc_target_frame_time", {Int(-100)})) + Do(Call("game_set_speed", {Num("1e300"), Int(1)})),
         "fps: 0.00"},
        {"a rate beyond every integer", Do(Call("game_set_speed", {Num("1e300"), Int(0)})),
         "fps: 10000000000000000525047602552"},
    };
    for (const Case& c : cases) {
        // The budget is printed before the case changes it, which is what shows that a setting
        // from the previous game is gone. The collector starts disabled, so it must be switched on
        // for the budget to have any effect on its steps.
        const std::string init = Say("budget at start", Call("gc_get_target_frame_time")) +
                                 Do(Call("gc_enable", {Int(1)})) + c.code + Say("fps", Call("game_get_speed", {Int(0)}));
        const std::string game = "header { version 17; room_order 0 }\ncode {\n" + Entry("init", init) + R"(}
global_init { code "init" }
rooms { room "only" { } }
)";
        solvane::harness::RunResult run;
        vmtest::RunOnScriptThread([&] {
            solvane::harness::RunOptions options;
            options.frames = 3;
            run = solvane::harness::RunDescription(game, options);
        });
        // Expectations rather than assertions, so one failing case does not hide the others.
        EXPECT_EQ(run.exitStatus, 0) << c.name << "\n" << run.log;
        EXPECT_GE(run.LineOf(c.speed), 0) << c.name << "\n" << run.log;
        EXPECT_EQ(Printed(run, "budget at start", 1), std::vector<std::string>{"budget at start: 100"}) << c.name;
        // This line shows that the loop reached its frame limit instead of ending early or
        // hanging.
        EXPECT_GE(run.LineOf("Stopped after 3 frames."), 0) << c.name << "\n" << run.log;
    }
}

} // namespace
