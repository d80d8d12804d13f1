// Time sources in a running game, fed a fixed 16,667 microseconds a frame:
// periods in seconds (expiring after the period or at the nearest step) and
// in frames, repetitions, pausing and resuming the game source, a paused
// parent and a child started under it, a parent destroyed alone (refused)
// and with its tree, reconfiguring, restarting a finished source, and
// delayed calls (one-shot, and looping until it cancels itself), as a
// logged transcript. Every firing is worked out by hand in the comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/LifeGame.h"
#include "sequence/TimeSourceModule.h"

namespace {

using lifetest::Entry;
using lifetest::WhenCount;

std::string Text(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v\n"; }
std::string Number(const std::string& number) { return "push.d " + number + "; conv.d.v\n"; }
std::string Global(const std::string& name) { return "push.v global." + name + "\n"; }

// Calls a built-in with the arguments (each assembly pushing one value),
// leaving its result on the stack.
std::string Call(const std::string& function, const std::vector<std::string>& args)
{
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + "call " + function + ", " + std::to_string(args.size()) + "\n";
}
std::string Do(const std::string& function, const std::vector<std::string>& args)
{
    return Call(function, args) + "popnull.v\n";
}
std::string Keep(const std::string& name, const std::string& function, const std::vector<std::string>& args)
{
    return Call(function, args) + "pop.v.v global." + name + "\n";
}
// Prints "> LABEL VALUE".
std::string Print(const std::string& label, const std::string& value)
{
    return "push.s \"> " + label + " \"; conv.s.v\n" + value +
           "call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}
std::string OneOf(const std::string& label) { return Call("array_create", {Number("1"), Text(label)}); }

// The callbacks, by call index: say (100000) prints its argument, later
// (100001) and loop (100002) are delayed calls; loop cancels itself on its
// second run.
const std::string kSay = "push.s \"> \"; conv.s.v; push.v arg.0; call string, 1; add.v.v; "
                         "call show_debug_message, 1; popnull.v\n";
const std::string kSayScript = Number("100000");
const std::string kLaterScript = Number("100001");
const std::string kLoopScript = Number("100002");

std::string Create(const std::string& name, const std::string& parent, const std::string& period, int units,
                   const std::string& label, const std::vector<std::string>& more = {})
{
    std::vector<std::string> args = {parent, Number(period), Number(std::to_string(units)), kSayScript, OneOf(label)};
    args.insert(args.end(), more.begin(), more.end());
    return Keep(name, "time_source_create", args);
}

std::string Game()
{
    const std::string create =
        // A: 0.05 s under the game source, three times.
        Create("A", Number("1"), "0.05", 0, "A", {Number("3"), Number("1")}) +
        Do("time_source_start", {Global("A")}) +
        // P: a long frame period under the global source; Q its child, every 2 frames.
        Create("P", Number("0"), "100", 1, "P") + Create("Q", Global("P"), "2", 1, "Q", {Number("-1")}) +
        Do("time_source_start", {Global("P")}) +
        // B: 2.7 frames (warned, taken as 2), endless.
        Create("B", Number("0"), "2.7", 1, "B", {Number("-1")}) + Do("time_source_start", {Global("B")}) +
        // C and C1: 0.04 s twice, expiring at the nearest step and after.
        Create("C", Number("0"), "0.04", 0, "C", {Number("2"), Number("0")}) +
        Create("C1", Number("0"), "0.04", 0, "C1", {Number("2"), Number("1")}) +
        Do("time_source_start", {Global("C")}) + Do("time_source_start", {Global("C1")}) +
        // D: once after 4 frames; L: every 0.05 s.
        Keep("D", "call_later", {Number("4"), Number("1"), kLaterScript}) +
        Keep("L", "call_later", {Number("0.05"), Number("0"), kLoopScript, Number("1")}) +
        Print("D known", Call("time_source_exists", {Global("D")})) +
        "pushi 0; pop.v.i global.loops; pushi 0; pop.v.i self.count\n";

    const std::string step =
        std::string(lifetest::kCountUp) +
        WhenCount(4,
                  Do("time_source_pause", {Number("1")}) +
                      Do("time_source_reconfigure",
                         {Global("B"), Number("3"), Number("1"), kSayScript, OneOf("B2"), Number("2")}) +
                      Print("B state", Call("time_source_get_state", {Global("B")})),
                  "c4") +
        WhenCount(5, Do("time_source_pause", {Global("P")}) + Do("time_source_start", {Global("B")}), "c5") +
        WhenCount(7, Do("time_source_resume", {Number("1")}) + Do("time_source_start", {Global("Q")}), "c7") +
        WhenCount(10, Do("time_source_destroy", {Global("P")}), "c10") +
        WhenCount(12,
                  Do("time_source_destroy", {Global("P"), Number("1")}) +
                      Print("Q known", Call("time_source_exists", {Global("Q")})),
                  "c12") +
        WhenCount(13,
                  Print("A state", Call("time_source_get_state", {Global("A")})) +
                      Print("A done", Call("time_source_get_reps_completed", {Global("A")})) +
                      Print("A left", Call("time_source_get_reps_remaining", {Global("A")})) +
                      Do("time_source_start", {Global("A")}),
                  "c13") +
        WhenCount(17, Print("A done", Call("time_source_get_reps_completed", {Global("A")})), "c17");

    const std::string loop = "push.v global.loops; pushi 1; add.i.v; pop.v.v global.loops\n" +
                             Print("loop", Global("loops")) + "push.v global.loops; pushi 2; cmp.eq.i.v; bf keep\n" +
                             Do("call_cancel", {Global("L")}) + Print("loop", Text("cancelled")) + "keep:\n";

    return "header { version 17; room_order 0 }\n"
           "scripts { script \"say\" code \"say\"; script \"later\" code \"later\"; script \"loop\" code \"loop\" }\n"
           "code {\n"
           "entry \"say\" { args 1; asm {\n" +
           kSay + "exit\n} }\n" + Entry("later", Print("later", Text("ran"))) + Entry("loop", loop) +
           Entry("ctl_create", create) + Entry("ctl_step", step) +
           "}\n"
           "objects { object \"ctl\" { event create 0 \"ctl_create\"; event step 0 \"ctl_step\" } }\n"
           "rooms { room \"only\" { size 64 64\n"
           "  instance { at 0 0; object 0; id 100001 }\n"
           "  creation_order 100001\n"
           "  layer \"Things\" { id 1; depth 0; instances 100001 }\n"
           "} }\n";
}

// Feeds the time sources a fixed step for the life of the object.
struct FixedFeed {
    explicit FixedFeed(int64_t micros) { g_TimeSourceFixedFeed = micros; }
    ~FixedFeed() { g_TimeSourceFixedFeed = 0; }
};

TEST(TimeSourceGame, TranscriptOfPeriodsPausesTreesAndDelayedCalls)
{
    FixedFeed feed(16667);
    const auto run = lifetest::Run(Game(), 17);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The room starts before the first frame. Ids in creation order: A 3, P 4, Q 5, B 6, C 7, C1 8, D 9, L 10.
    // Sources are checked in tree order: the global source's (P with Q, B,
    // C, C1), the delayed calls (D, L), then the game source's (A). The
    // step event runs after the time-source stage, so what it changes in
    // frame N shows from frame N + 1.
    // A: 16,667 a frame reaches 50,000 in 3 frames (50,001, 1 left over);
    //    the game source is paused for frames 5-7, so A fires at 3, 9
    //    (1 + 16,667 + 33,334 = 50,002) and 12 (50,003), then stops with
    //    3 done and 0 left; started again at 13 it starts over: 16.
    // Q: every 2 frames: 2, 4; paused with P for 6-7; started alone at 7
    //    while P stays paused, it counts on (1 left from frame 5): 8, 10, 12.
    // B: 2.7 frames act as 2: 2, 4; reconfigured at 4 (state 0) to 3
    //    frames twice with "B2", started at 5: 8, 11.
    // C: 0.04 s at the nearest step: in frame 2 elapsed is 33,334, missing
    //    6,666 is nearer than the next step (10,001 beyond it): early, elapsed
    //    -6,666; frame 4 (26,668, missing 13,332 against 3,335) is not
    //    nearer, frame 5 (43,335) fires. C1 expiring after: 3 (50,001) and 5.
    // D: 4 frames: 4. L: 0.05 s: 3 and 6, cancelling itself in its second run.
    const std::vector<std::string> expected = {
        "D known 0", "frame 1",
        "frame 2", "Q", "B", "C",
        "frame 3", "C1", "loop 1", "A",
        "frame 4", "Q", "B", "later ran", "B state 0",
        "frame 5", "C", "C1",
        "frame 6", "loop 2", "loop cancelled",
        "frame 7",
        "frame 8", "Q", "B2",
        "frame 9", "A",
        "frame 10", "Q",
        "Error: Cannot destroy the time source (index 4) until its children have been destroyed",
        "frame 11", "B2",
        "frame 12", "Q", "A", "Q known 0",
        "frame 13", "A state 3", "A done 3", "A left 0",
        "frame 14",
        "frame 15",
        "frame 16", "A",
        "frame 17", "A done 4",
    };
    EXPECT_EQ(lifetest::Transcript(run, {"Error: Cannot destroy"}), expected) << run.log;
    // The frame period that is not whole was warned of once, at creation.
    int warnings = 0;
    for (const std::string& line : run.lines)
        warnings += line.rfind("Warning: Non-integral period for a frame-based time source will be converted to an "
                               "integer.",
                               0) == 0;
    EXPECT_EQ(warnings, 1) << run.log;
}

} // namespace

namespace {

// Callbacks that change their own sources: one destroys its own source,
// one destroys the tree it runs in, one reconfigures and restarts its own
// source; a method callback with arguments changed by the script after the
// source was made; and a restarted game hands out id 3 again.
std::string CallbackGame()
{
    using namespace std::string_literals;
    const std::string create =
        "pushi 0; pop.v.i self.count\n" +
        Keep("S1", "time_source_create", {Number("0"), Number("1"), Number("1"), Number("100001"), Call("array_create", {Number("0")}), Number("-1")}) +
        Print("S1 is", Global("S1")) + Do("time_source_start", {Global("S1")}) +
        // The method and the argument array are held by the source alone.
        Keep("arr", "array_create", {Number("1"), Text("first")}) +
        Keep("M", "time_source_create",
             {Number("0"), Number("2"), Number("1"), Call("method", {"call \"@@NewObject@@\", 0\n"s, kSayScript}),
              Global("arr")}) +
        Do("array_set", {Global("arr"), Number("0"), Text("changed")}) + "pushi 0; pop.v.i global.arr\n" +
        Do("time_source_start", {Global("M")}) + Do("gc_collect", {}) +
        Create("T", Number("0"), "100", 1, "T") +
        Keep("U", "time_source_create", {Global("T"), Number("1"), Number("1"), Number("100002"), Call("array_create", {Number("0")}), Number("-1")}) +
        Do("time_source_start", {Global("T")}) +
        Keep("R", "time_source_create", {Number("0"), Number("1"), Number("1"), Number("100003")}) +
        Do("time_source_start", {Global("R")});
    const std::string selfDestroy = Print("self", Text("in")) + Do("time_source_destroy", {Global("S1")}) +
                                    Print("self known", Call("time_source_exists", {Global("S1")})) +
                                    Print("self", Text("out"));
    const std::string treeKill = Print("tree", Text("in")) + Do("time_source_destroy", {Global("T"), Number("1")}) +
                                 Print("tree known", Call("time_source_exists", {Global("U")})) +
                                 Print("tree", Text("out"));
    const std::string reconfigure =
        Print("reconf", Text("ran")) +
        Do("time_source_reconfigure", {Global("R"), Number("2"), Number("1"), kSayScript, OneOf("R2")}) +
        Print("reconf state", Call("time_source_get_state", {Global("R")})) + Do("time_source_start", {Global("R")});
    const std::string step =
        std::string(lifetest::kCountUp) + Do("gc_collect", {}) +
        WhenCount(3,
                  Print("global children",
                        Call("array_length", {Call("time_source_get_children", {Number("0")})})) +
                      Do("game_end", {}),
                  "c3");
    return "header { version 17; room_order 0 }\n"
           "scripts { script \"say\" code \"say\"; script \"selfdestroy\" code \"selfdestroy\"; "
           "script \"treekill\" code \"treekill\"; script \"reconf\" code \"reconf\" }\n"
           "code {\n"
           "entry \"say\" { args 1; asm {\n" +
           kSay + "exit\n} }\n" + Entry("selfdestroy", selfDestroy) + Entry("treekill", treeKill) +
           Entry("reconf", reconfigure) + Entry("ctl_create", create) + Entry("ctl_step", step) +
           "}\n"
           "objects { object \"ctl\" { event create 0 \"ctl_create\"; event step 0 \"ctl_step\" } }\n"
           "rooms { room \"only\" { size 64 64\n"
           "  instance { at 0 0; object 0; id 100001 }\n"
           "  creation_order 100001\n"
           "  layer \"Things\" { id 1; depth 0; instances 100001 }\n"
           "} }\n";
}

TEST(TimeSourceGame, CallbacksThatChangeTheirOwnSources)
{
    FixedFeed feed(16667);
    // The game ends in its third frame and the runner starts it again.
    solvane::harness::RunOptions options;
    options.frames = 4;
    options.exitOnGameEnd = false;
    options.beforeTick = [](int64_t frame, HeadlessHost&) { DebugConsoleOutput("> frame %d\n", int(frame + 1)); };
    const auto run = solvane::harness::RunDescription(CallbackGame(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Frame 1: S1 destroys itself from its callback: it is out of the map
    // at once, its callback runs to its end, and it never runs again. U
    // destroys the tree of its parent T: both go once the check pass is
    // back from the callback. R, finished, is reconfigured (state 0) and
    // started from its own callback: it runs as "R2" two frames later.
    // Frame 2: M's method, held by nothing else and collected around every
    // frame, runs with the array as it was when M was made.
    // Frame 3: M and R remain under the global root; the game ends, and
    // the started-again game numbers its first source 3 again.
    const std::vector<std::string> once = {
        "self in",  "self known 0", "self out", "tree in", "tree known 0", "tree out", "reconf ran", "reconf state 0",
    };
    std::vector<std::string> expected = {"S1 is ref time_source 3", "frame 1"};
    expected.insert(expected.end(), once.begin(), once.end());
    for (const char* line : {"frame 2", "first", "frame 3", "R2", "global children 2", "S1 is ref time_source 3",
                             "frame 4"})
        expected.push_back(line);
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(lifetest::Transcript(run), expected) << run.log;
}

} // namespace

namespace {

// A restarted game keeps the sources scripts made but none of the delayed
// calls: the call made before the restart names a method of an instance
// that the restart destroyed.
std::string RestartGame()
{
    using namespace std::string_literals;
    const std::string firstRun =
        "pushi 0; pop.v.i global.restarts\n" +
        Keep("D", "call_later", {Number("2"), Number("1"), Call("method", {"push.v self.id\n"s, Number("100001")})}) +
        Keep("K", "time_source_create", {Number("0"), Number("3"), Number("1"), kSayScript, OneOf("kept")}) +
        Do("time_source_start", {Global("K")});
    const std::string create = "pushi 5; pop.v.i self.hp; pushi 0; pop.v.i self.count\n" + Print("create", Text("ran")) +
                               Call("variable_global_exists", {Text("restarts")}) + "conv.v.b; bt again\n" + firstRun +
                               "b done\nagain:\n" +
                               Print("K known", Call("time_source_exists", {Global("K")})) + "done:\n";
    const std::string step =
        std::string(lifetest::kCountUp) +
        WhenCount(1,
                  "push.v global.restarts; pushi 0; cmp.eq.i.v; bf norestart\n"
                  "pushi 1; pop.v.i global.restarts\n" +
                      Do("game_restart", {}) + "norestart:\n",
                  "c1");
    return "header { version 17; room_order 0 }\n"
           "scripts { script \"say\" code \"say\"; script \"later\" code \"later\" }\n"
           "code {\n"
           "entry \"say\" { args 1; asm {\n" +
           kSay + "exit\n} }\n" + Entry("later", Print("later hp", "push.v self.hp\n")) +
           Entry("ctl_create", create) + Entry("ctl_step", step) +
           "}\n"
           "objects { object \"ctl\" { event create 0 \"ctl_create\"; event step 0 \"ctl_step\" } }\n"
           "rooms { room \"only\" { size 64 64\n"
           "  instance { at 0 0; object 0; id 100001 }\n"
           "  creation_order 100001\n"
           "  layer \"Things\" { id 1; depth 0; instances 100001 }\n"
           "} }\n";
}

TEST(TimeSourceGame, RestartDropsDelayedCallsAndKeepsScriptSources)
{
    FixedFeed feed(16667);
    const auto run = lifetest::Run(RestartGame(), 4);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Frame 1 restarts the game. The delayed call (due in frame 2) is gone
    // with the game that made it; K, made by the script under the global
    // source, still fires in frame 3.
    const std::vector<std::string> expected = {
        "create ran", "frame 1", "create ran", "K known 1", "frame 2", "frame 3", "kept", "frame 4",
    };
    EXPECT_EQ(lifetest::Transcript(run), expected) << run.log;
    for (const std::string& line : run.lines) EXPECT_EQ(line.find("not set before reading"), std::string::npos) << line;
}

} // namespace
