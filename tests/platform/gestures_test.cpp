// Gestures from scripted touches: each row of the table is a finger script
// (frames 10 ms apart on the gesture clock) with the settings game code
// chose, against the gesture events the game's instances print. Expected
// values come from the recognizers' rules worked by hand (pixels at the
// 163 dots per inch of an x86 machine: 0.1 in is 16.3 px), angles from atan2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/utsname.h>

#include "harness/GameHarness.h"
#include "platform/Gestures.h"
#include "platform/headless/Host.h"

namespace {

using Asm = std::string;

Asm Str(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v\n"; }
Asm Num(const std::string& n) { return "push.d " + n + "; conv.d.v\n"; }
Asm Call(const std::string& name, std::vector<Asm> args = {})
{
    Asm out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + "call " + name + ", " + std::to_string(args.size()) + "\n";
}
Asm Found(const std::string& key) { return Call("ds_map_find_value", {"push.v self.event_data\n", Str(key)}); }
// Prints "> label v1 v2 ...", each value through string().
Asm Print(const std::string& label, const std::vector<Asm>& values)
{
    Asm out = Str("> " + label);
    for (const Asm& v : values) out += Str(" ") + "add.v.v\n" + v + "call string, 1; add.v.v\n";
    return out + "call show_debug_message, 1; popnull.v\n";
}

// The keys each instance event prints after the instance id.
std::vector<std::string> KeysOf(int subtype)
{
    if (subtype == 0) return {"rawposX", "rawposY", "posX", "posY", "tapcount"};
    if (subtype == 1) return {"rawposX", "rawposY"};
    if (subtype <= 3) return {"rawposX", "rawposY", "rawdiffX", "rawdiffY"};
    if (subtype == 4) return {"rawposX", "rawposY", "rawdiffX", "rawdiffY", "isflick"};
    if (subtype == 5) return {"rawposX", "rawposY", "rawdiffX", "rawdiffY"};
    if (subtype <= 9) return {"rawmidpointX", "rawmidpointY", "relativescale", "absolutescale"};
    return {"rawpivotX", "rawpivotY", "relativeangle", "absoluteangle"};
}

// A 320 x 240 window on a room of the same size, so window pixels are room
// pixels. Two 64 x 64 pads at (0, 0) and (100, 0) with every instance gesture
// event; a watcher without a sprite with every global one, whose create
// event runs the row's settings.
std::string GestureGame(const Asm& settings)
{
    std::string code = "code {\nentry \"setup\" { asm {\n" + Call("device_mouse_dbclick_enable", {Num("0")}) +
                       "popnull.v\n" + settings + "exit\n} }\n";
    std::string padEvents, watchEvents;
    for (int s = 0; s < GESTURE_SUBTYPE_COUNT; ++s) {
        std::vector<Asm> values = {"push.v self.id\n"};
        for (const std::string& key : KeysOf(s)) values.push_back(Found(key));
        code += "entry \"i" + std::to_string(s) + "\" { asm {\n" + Print("i" + std::to_string(s), values) +
                "exit\n} }\n";
        code += "entry \"g" + std::to_string(s) + "\" { asm {\n" +
                Print("g" + std::to_string(s), {Found("gesture")}) + "exit\n} }\n";
        padEvents += "event gesture " + std::to_string(s) + " \"i" + std::to_string(s) + "\"; ";
        watchEvents += "event gesture " + std::to_string(s + GESTURE_GLOBAL_OFFSET) + " \"g" + std::to_string(s) +
                       "\"; ";
    }
    code += "}\n";
    return "header { version 17; room_order 0; max_instance_id 100100; window 320 240 }\n"
           "sprites { sprite \"pad\" { size 64 64; origin 0 0; bbox 0 0 63 63; bbox_mode manual; collision box; "
           "frames 1 } }\n" +
           code + "objects {\n  object \"pad\" { sprite 0; " + padEvents +
           "}\n  object \"watch\" { event create 0 \"setup\"; " + watchEvents +
           "}\n}\n"
           "rooms { room \"only\" { size 320 240\n"
           "  instance { object 0; id 100001; at 0 0 }\n"
           "  instance { object 0; id 100002; at 100 0 }\n"
           "  instance { object 1; id 100003 }\n"
           "  creation_order 100003 100001 100002\n"
           "  layer \"Things\" { id 1; depth 0; instances 100001 100002 100003 }\n} }\n";
}

struct Touch {
    int frame;
    char what;  // 'd' down, 'm' move, 'u' up
    int finger, x, y;
};

int64_t s_now = 0;
int64_t GestureClock() { return s_now; }
constexpr int64_t kFrameMicros = 10000;

// The printed gesture lines of the run ("> i..." and "> g..."), with the
// number of frames run.
std::vector<std::string> RunScript(const Asm& settings, const std::vector<Touch>& script, int frames)
{
    solvane::harness::RunOptions options;
    options.frames = frames;
    options.beforeTick = [&](int64_t frame, HeadlessHost& host) {
        s_now = frame * kFrameMicros;
        for (const Touch& t : script) {
            if (t.frame != frame) continue;
            if (t.what == 'd') host.InjectTouchDown(t.finger, t.x, t.y);
            if (t.what == 'm') host.InjectTouchMove(t.finger, t.x, t.y);
            if (t.what == 'u') host.InjectTouchUp(t.finger);
        }
    };
    Gesture_SetClock(GestureClock);
    const solvane::harness::RunResult run = solvane::harness::RunDescription(GestureGame(settings), options);
    Gesture_SetClock(nullptr);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    std::vector<std::string> out;
    for (const std::string& line : run.lines)
        if (line.rfind("> ", 0) == 0) out.push_back(line.substr(2));
    return out;
}

// One expected event: the instance subtype, then per instance its id and
// printed values (numbers, or "undefined"); the global event follows each.
struct Expected {
    int subtype;
    int id;
    std::vector<std::string> values;
};

// Lines equal when their words are, numbers within 0.011 (string() prints
// two decimals).
bool SameLine(const std::string& got, const std::string& want)
{
    std::istringstream a(got), b(want);
    std::string x, y;
    while (true) {
        const bool ga = bool(a >> x), gb = bool(b >> y);
        if (ga != gb) return false;
        if (!ga) return true;
        if (x == y) continue;
        char* endX;
        char* endY;
        const double dx = std::strtod(x.c_str(), &endX), dy = std::strtod(y.c_str(), &endY);
        if (*endX || *endY || std::fabs(dx - dy) > 0.011) return false;
    }
}

struct Case {
    const char* name;
    Asm settings;
    std::vector<Touch> script;
    int frames;
    std::set<int> watched;  // the subtypes whose events are compared
    std::vector<Expected> expected;
};

std::string Num2(double v)
{
    std::ostringstream o;
    o << v;
    return o.str();
}

// Degrees the line from a to b turned going from b0 to b1 (a fixed), by
// atan2 in screen coordinates (y down), as a finger pair on screen turns.
double Turn(double ax, double ay, double b0x, double b0y, double b1x, double b1y)
{
    const double before = std::atan2(b0x - ax, b0y - ay), after = std::atan2(b1x - ax, b1y - ay);
    return (after - before) * 180.0 / 3.14159265358979;
}

std::vector<Case> Cases()
{
    const std::string u = "undefined";
    const Asm tapCountOff = Call("gesture_tap_count", {Num("0")}) + "popnull.v\n";
    auto set = [](const char* fn, const char* v) { return Call(fn, {Num(v)}) + "popnull.v\n"; };
    const double turn1 = Turn(20, 30, 60, 30, 59, 37);
    const double turn2 = Turn(20, 30, 59, 37, 57, 44);
    const double turn3 = Turn(40, 20, 33, 59, 47, 59);
    std::vector<Case> cases = {
        {"quick tap", "", {{1, 'd', 0, 20, 20}, {3, 'u', 0, 0, 0}}, 20, {0, 1}, {{0, 100001, {"20", "20", "20", "20", "1"}}}},
        {"double tap counted",
         "",
         {{1, 'd', 0, 20, 20}, {3, 'u', 0, 0, 0}, {5, 'd', 0, 22, 20}, {7, 'u', 0, 0, 0}},
         25,
         {0, 1},
         {{0, 100001, {"20", "20", "20", "20", "1"}}, {0, 100001, {"22", "20", "22", "20", "2"}}, {1, 100001, {"22", "20"}}}},
        // Tap count off: only the double tap; a lone tap waits out the
        // double-tap time.
        {"double tap uncounted",
         tapCountOff,
         {{1, 'd', 0, 20, 20}, {3, 'u', 0, 0, 0}, {5, 'd', 0, 22, 20}, {7, 'u', 0, 0, 0}},
         25,
         {0, 1},
         {{1, 100001, {"22", "20"}}}},
        {"lone tap uncounted", tapCountOff, {{1, 'd', 0, 120, 20}, {3, 'u', 0, 0, 0}}, 20, {0, 1},
         {{0, 100002, {"120", "20", "120", "20", "1"}}}},
        // The second press lands 5 frames after the release: not later
        // than a 0.05 s double-tap time, later than 0.04 s.
        {"second press at the double-tap time",
         set("gesture_double_tap_time", "0.05"),
         {{1, 'd', 0, 20, 20}, {3, 'u', 0, 0, 0}, {8, 'd', 0, 20, 20}, {10, 'u', 0, 0, 0}},
         30,
         {0, 1},
         {{0, 100001, {"20", "20", "20", "20", "1"}}, {0, 100001, {"20", "20", "20", "20", "2"}}, {1, 100001, {"20", "20"}}}},
        {"second press past the double-tap time",
         set("gesture_double_tap_time", "0.04"),
         {{1, 'd', 0, 20, 20}, {3, 'u', 0, 0, 0}, {8, 'd', 0, 20, 20}, {10, 'u', 0, 0, 0}},
         30,
         {0, 1},
         {{0, 100001, {"20", "20", "20", "20", "1"}}, {0, 100001, {"20", "20", "20", "20", "1"}}}},
        // The second press further than the double-tap distance (0.1 in).
        {"second press too far", "",
         {{1, 'd', 0, 20, 20}, {3, 'u', 0, 0, 0}, {5, 'd', 0, 40, 20}, {7, 'u', 0, 0, 0}},
         25,
         {0, 1},
         {{0, 100001, {"20", "20", "20", "20", "1"}}, {0, 100001, {"40", "20", "40", "20", "1"}}}},
        // Held exactly the drag time (16 frames): a tap; one frame more: a
        // drag that ends without a flick.
        {"held the drag time", "", {{1, 'd', 0, 20, 20}, {18, 'u', 0, 0, 0}}, 25, {0, 2, 3, 4, 5},
         {{0, 100001, {"20", "20", "20", "20", "1"}}}},
        {"held past the drag time", "", {{1, 'd', 0, 20, 20}, {19, 'u', 0, 0, 0}}, 25, {0, 2, 3, 4, 5},
         {{2, 100001, {"20", "20", "0", "0"}}, {4, 100001, {"20", "20", "0", "0", "0"}}}},
        // Held, then moved slowly: dragging only in steps that moved.
        {"slow drag",
         "",
         {{1, 'd', 0, 20, 20}, {25, 'm', 0, 30, 20}, {26, 'm', 0, 40, 20}, {30, 'u', 0, 0, 0}},
         35,
         {0, 2, 3, 4, 5},
         {{2, 100001, {"20", "20", "0", "0"}},
          {3, 100001, {"30", "20", "10", "0"}},
          {3, 100001, {"40", "20", "10", "0"}},
          {4, 100001, {"40", "20", "0", "0", "0"}}}},
        // A 26 px step (0.16 in) starts a drag; released moving 5000 px/s
        // (30.7 in/s): a flick, which also reaches the pad under the end
        // point.
        {"flick across pads",
         "",
         {{1, 'd', 0, 50, 20}, {3, 'm', 0, 76, 20}, {4, 'm', 0, 102, 20}, {5, 'm', 0, 152, 20}, {6, 'u', 0, 0, 0}},
         12,
         {0, 2, 3, 4, 5},
         {{2, 100001, {"50", "20", "0", "0"}},
          {3, 100001, {"102", "20", "26", "0"}},
          {3, 100001, {"152", "20", "50", "0"}},
          {4, 100001, {"152", "20", "50", "0", "1"}},
          {5, 100001, {"152", "20", "50", "0"}},
          {5, 100002, {"152", "20", "50", "0"}}}},
        // Flick speed exactly the release speed (a 163 px step in 10 ms,
        // 100 in/s): no flick.
        {"release at the flick speed",
         set("gesture_flick_speed", "100"),
         {{1, 'd', 0, 20, 20}, {3, 'm', 0, 40, 20}, {4, 'm', 0, 203, 20}, {5, 'u', 0, 0, 0}},
         10,
         {2, 3, 4, 5},
         {{2, 100001, {"20", "20", "0", "0"}},
          {3, 100001, {"203", "20", "163", "0"}},
          {4, 100001, {"203", "20", "163", "0", "0"}}}},
        // A larger drag distance (0.16 in): a 25 px step (0.153 in), which
        // drags at the default, no longer does, and the release makes a tap
        // where the finger was.
        {"step within a larger drag distance",
         set("gesture_drag_distance", "0.16"),
         {{1, 'd', 0, 20, 20}, {3, 'm', 0, 45, 20}, {4, 'u', 0, 0, 0}},
         20,
         {0, 2, 3, 4, 5},
         {{0, 100001, {"45", "20", "45", "20", "1"}}}},
        // One finger still, the other moves away along the line: a pinch
        // once it is 20 px from where it landed (the moving finger's steps
        // stay under the drag distance).
        {"pinch out and in",
         "",
         {{1, 'd', 0, 10, 30},
          {1, 'd', 1, 50, 30},
          {3, 'm', 1, 60, 30},
          {5, 'm', 1, 70, 30},
          {7, 'm', 1, 84, 30},
          {9, 'm', 1, 76, 30},
          {11, 'u', 1, 0, 0}},
         14,
         {6, 7, 8, 9},
         {{6, 100001, {"40", "30", "1", "1"}},
          {8, 100001, {"40", "30", Num2(74.0 / 60), Num2(74.0 / 60)}},
          {7, 100001, {"40", "30", Num2(66.0 / 74), Num2(66.0 / 60)}},
          {9, 100001, {"40", "30", "1", "1"}}}},
        // Both fingers the same way, each 20 px from where it landed: a
        // two-finger drag, no pinch.
        {"two fingers together",
         "",
         {{1, 'd', 0, 10, 30},
          {1, 'd', 1, 50, 30},
          {3, 'm', 0, 20, 30},
          {3, 'm', 1, 60, 30},
          {5, 'm', 0, 30, 30},
          {5, 'm', 1, 70, 30},
          {7, 'u', 0, 0, 0},
          {7, 'u', 1, 0, 0}},
         10,
         {6, 7, 8, 9},
         {}},
        // Held 19 frames, then the line turns 10 degrees in one step: a
        // rotation; one more turn, then a finger lifts.
        {"rotate",
         "",
         {{1, 'd', 0, 20, 30}, {1, 'd', 1, 60, 30}, {20, 'm', 1, 59, 37}, {23, 'm', 1, 57, 44}, {25, 'u', 1, 0, 0}},
         28,
         {10, 11, 12},
         {{10, 100001, {"39.50", "33.50", "0", "0"}},
          {11, 100001, {"39.50", "33.50", Num2(turn2), Num2(turn2)}},
          {12, 100001, {"39.50", "33.50", "0", Num2(turn2)}}}},
        // The line turns back across the downward axis (from 349.8 to 10.2
        // degrees): one turn of 20.4 degrees, not of -339.6.
        {"rotate across the downward axis",
         "",
         {{1, 'd', 0, 40, 20}, {1, 'd', 1, 40, 60}, {20, 'm', 1, 33, 59}, {23, 'm', 1, 47, 59}, {25, 'u', 1, 0, 0}},
         28,
         {10, 11, 12},
         {{10, 100001, {"36.50", "39.50", "0", "0"}},
          {11, 100001, {"36.50", "39.50", Num2(turn3), Num2(turn3)}},
          {12, 100001, {"36.50", "39.50", "0", Num2(turn3)}}}},
        // A turn under the rotate angle starts nothing.
        {"turn under the rotate angle",
         set("gesture_rotate_angle", "12"),
         {{1, 'd', 0, 20, 30}, {1, 'd', 1, 60, 30}, {20, 'm', 1, 59, 37}, {25, 'u', 1, 0, 0}},
         28,
         {10, 11, 12},
         {}},
    };
    EXPECT_GT(std::fabs(turn1), 10.0);  // the first turn is the 10 degrees the rows assume
    return cases;
}

} // namespace

TEST(Gestures, ScriptedTouchesRaiseTheirEvents)
{
    utsname machine;
    if (uname(&machine) != 0 || (std::string(machine.machine) != "x86_64" && std::string(machine.machine) != "i386"))
        GTEST_SKIP() << "the rows are worked for the 163 dots per inch of an x86 machine";
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> want;
        for (const Expected& e : c.expected) {
            std::string line = "i" + std::to_string(e.subtype) + " ref instance " + std::to_string(e.id);
            for (const std::string& v : e.values) line += " " + v;
            want.push_back(line);
            // The global event follows the last instance of its event.
        }
        std::vector<std::string> got;
        std::vector<std::string> globals;
        for (const std::string& line : RunScript(c.settings, c.script, c.frames)) {
            const int subtype = std::atoi(line.c_str() + 1);
            if (!c.watched.count(subtype)) continue;
            if (line[0] == 'i') got.push_back(line);
            else globals.push_back(line.substr(0, line.find(' ')));
        }
        ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(SameLine(got[i], want[i])) << got[i] << " vs " << want[i];
        // Each event reaches the global watcher once.
        std::vector<std::string> wantGlobals;
        for (size_t i = 0; i < c.expected.size(); ++i)
            if (i + 1 == c.expected.size() || c.expected[i + 1].subtype != c.expected[i].subtype ||
                c.expected[i + 1].id <= c.expected[i].id)
                wantGlobals.push_back("g" + std::to_string(c.expected[i].subtype));
        EXPECT_EQ(globals, wantGlobals);
    }
}
