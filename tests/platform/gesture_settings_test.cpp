// The gesture settings as game code reads and changes them: defaults at
// program start, times in seconds stored as whole microseconds, values
// kept unchecked, and a fresh program run back at the defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"

namespace {

using Asm = std::string;

// The text is pasted in unparsed, so "-2" or "0.0000015" reaches the assembler exactly as written;
// conv.d.v then turns the double into the variable type that calls take.
Asm Num(const std::string& n) { return "push.d " + n + "; conv.d.v\n"; }
Asm Say(const std::string& getter)
{
    // The label goes on the stack first, so add.v.v appends the getter's text to it. popnull.v
    // drops the result of show_debug_message and leaves the stack empty, which is what lets
    // snippets be joined one after another.
    return "push.s \"> " + getter + " \"; conv.s.v\ncall " + getter +
           ", 0; call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}
// The getter's value in microseconds: string() shows two decimals.
Asm SayMicros(const std::string& getter)
{
    // The scaling has to come before string(): 0.000001 s would print as 0.00, but multiplied by
    // 1000000 it prints as 1. The " us" in the label keeps this line apart from the one Say
    // prints.
    return "push.s \"> " + getter + " us \"; conv.s.v\ncall " + getter +
           ", 0; push.d 1000000; conv.d.v; mul.v.v; call string, 1; add.v.v; call show_debug_message, 1; "
           "popnull.v\n";
}
// The setter's own result is dropped, so only a getter can show what was stored.
Asm Set(const std::string& setter, const std::string& value) { return Num(value) + "call " + setter + ", 1\npopnull.v\n"; }

// Wraps the code in the create event of a single instance, runs that game and returns what it
// printed, in order. The code must not end the event itself, as "exit" is appended here.
std::vector<std::string> Printed(const Asm& code)
{
    const std::string game = "header { version 17; room_order 0 }\ncode {\nentry \"create\" { asm {\n" + code +
                             "exit\n} }\n}\nobjects { object \"o\" { event create 0 \"create\" } }\n"
                             "rooms { room \"only\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
    solvane::harness::RunOptions options;
    options.frames = 2;
    const solvane::harness::RunResult run = solvane::harness::RunDescription(game, options);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void;
    // after a failed run the caller still compares whatever was printed.
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    std::vector<std::string> out;
    // The "> " prefix separates the script's own output from the rest of the run's log, and is cut
    // off before comparing.
    for (const std::string& line : run.lines)
        if (line.rfind("> ", 0) == 0) out.push_back(line.substr(2));
    return out;
}

// Paired by index with kDefaults. A new getter needs its default at the same place there, since
// Defaults() takes its loop bound from this array alone.
const char* const kGetters[] = {"gesture_get_drag_time",          "gesture_get_drag_distance",
                                "gesture_get_flick_speed",        "gesture_get_double_tap_time",
                                "gesture_get_double_tap_distance", "gesture_get_pinch_distance",
                                "gesture_get_pinch_angle_towards", "gesture_get_pinch_angle_away",
                                "gesture_get_rotate_time",        "gesture_get_rotate_angle",
                                "gesture_get_tap_count"};
// Written as string() prints them: whole numbers bare, others with two decimals, so 0.1 is "0.10"
// and 2 is "2".
const char* const kDefaults[] = {"0.16", "0.10", "2", "0.10", "0.10", "0.10", "45", "45", "0.16", "5", "1"};

std::vector<std::string> Defaults()
{
    std::vector<std::string> out;
    for (size_t i = 0; i < std::size(kGetters); ++i) out.push_back(std::string(kGetters[i]) + " " + kDefaults[i]);
    return out;
}

} // namespace

TEST(GestureSettings, SettersStoreWhatGettersReadBack)
{
    Asm code;
    // These reads come before any setter in the same event, so they see the untouched values.
    for (const char* getter : kGetters) code += Say(getter);
    // Seconds become whole microseconds; nothing is range-checked.
    const struct {
        const char* setter;
        const char* value;
        const char* getter;
        const char* reads;
    } rows[] = {
        {"gesture_drag_time", "0.5", "gesture_get_drag_time", "0.50"},
        {"gesture_rotate_time", "-2", "gesture_get_rotate_time", "-2"},
        {"gesture_drag_distance", "-0.25", "gesture_get_drag_distance", "-0.25"},
        {"gesture_flick_speed", "7.5", "gesture_get_flick_speed", "7.50"},
        {"gesture_double_tap_distance", "0.25", "gesture_get_double_tap_distance", "0.25"},
        {"gesture_pinch_distance", "0.75", "gesture_get_pinch_distance", "0.75"},
        {"gesture_pinch_angle_towards", "30", "gesture_get_pinch_angle_towards", "30"},
        {"gesture_pinch_angle_away", "60", "gesture_get_pinch_angle_away", "60"},
        {"gesture_rotate_angle", "12", "gesture_get_rotate_angle", "12"},
        {"gesture_tap_count", "0", "gesture_get_tap_count", "0"},
    };
    std::vector<std::string> want = Defaults();
    // 0.0000015 s is 1.5 microseconds and reads back as 1: the fraction is dropped, where rounding
    // up would give 2. This setting has no row in the table because Say would show it as 0.00.
    code += Set("gesture_double_tap_time", "0.0000015") + SayMicros("gesture_get_double_tap_time");
    want.push_back("gesture_get_double_tap_time us 1");
    for (const auto& row : rows) {
        // Code and expectation grow in the same step, which keeps the printed order and the wanted
        // order aligned.
        code += Set(row.setter, row.value) + Say(row.getter);
        want.push_back(std::string(row.getter) + " " + row.reads);
    }
    // Compares 22 lines: 11 defaults, the microsecond line and 10 rows.
    EXPECT_EQ(Printed(code), want);
    // The next program run starts from the defaults again.
    Asm again;
    for (const char* getter : kGetters) again += Say(getter);
    // No setter runs in this second game, so any value carried over from the first would show up
    // as a mismatch.
    EXPECT_EQ(Printed(again), Defaults());
}
