// The built-in classes whose objects share one prototype per class
// (sequences, their tracks, keyframes and keyframe data, animation curves,
// their channels and points, audio buses and effects) reach the standard
// struct prototype through it: game code finds "toString" on each of them
// and prints them as structs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "runner/LifeGame.h"

namespace {

// The double is converted to a variable value because built-in calls take their arguments in that
// form.
std::string Number(int n) { return "push.d " + std::to_string(n) + "; conv.d.v\n"; }

// Each argument is itself assembly that must leave exactly one value on the stack, and the call's
// result stays there for the code that follows. Call("animcurve_create", {}) becomes just "call
// animcurve_create, 0".
std::string Call(const std::string& function, const std::vector<std::string>& args)
{
    std::string out;
    // Arguments go on the stack last to first, so that the first one ends up on top, where the
    // call expects it.
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + "call " + function + ", " + std::to_string(args.size()) + "\n";
}

// Prints "> LABEL TEXT" with the value the assembly leaves on the stack.
std::string Print(const std::string& label, const std::string& value)
{
    // The label is pushed before the value so that it becomes the left side of the addition.
    // Passing the value through string first makes add.v.v join two texts whatever the value's
    // type. The final popnull drops the result of show_debug_message, leaving the stack as it was
    // before the print.
    return "push.s \"> " + label + " \"; conv.s.v\n" + value +
           "call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}

// Each maker leaves one object of a class on the stack.
const std::vector<std::pair<std::string, std::string>> kMakers = {
    {"sequence_get", Call("sequence_get", {Number(0)})},
    {"sequence_create", Call("sequence_create", {})},
    {"track_graphic", Call("sequence_track_new", {Number(1)})},
    {"track_real", Call("sequence_track_new", {Number(3)})},
    {"track_colour", Call("sequence_track_new", {Number(4)})},
    {"track_clipmask", Call("sequence_track_new", {Number(8)})},
    {"track_audioeffect", Call("sequence_track_new", {Number(19)})},
    {"keyframe", Call("sequence_keyframe_new", {Number(1)})},
    {"data_graphic", Call("sequence_keyframedata_new", {Number(1)})},
    {"data_audio", Call("sequence_keyframedata_new", {Number(2)})},
    {"data_real", Call("sequence_keyframedata_new", {Number(3)})},
    {"data_colour", Call("sequence_keyframedata_new", {Number(4)})},
    {"data_bool", Call("sequence_keyframedata_new", {Number(5)})},
    {"data_string", Call("sequence_keyframedata_new", {Number(6)})},
    {"data_sequence", Call("sequence_keyframedata_new", {Number(7)})},
    {"data_spriteframes", Call("sequence_keyframedata_new", {Number(13)})},
    {"data_instance", Call("sequence_keyframedata_new", {Number(14)})},
    {"data_text", Call("sequence_keyframedata_new", {Number(17)})},
    {"data_particle", Call("sequence_keyframedata_new", {Number(18)})},
    {"curve", Call("animcurve_create", {})},
    {"channel", Call("animcurve_channel_new", {})},
    {"point", Call("animcurve_point_new", {})},
    {"bus", Call("audio_bus_create", {})},
    {"effect_bitcrusher", Call("audio_effect_create", {Number(0)})},
    {"effect_gain", Call("audio_effect_create", {Number(2)})},
    {"effect_compressor", Call("audio_effect_create", {Number(11)})},
};

std::string Game()
{
    std::string create;
    for (const auto& [label, make] : kMakers) {
        // The object is kept in a global because both prints below read it; the next maker
        // overwrites it.
        create += make + "pop.v.v global.x\n";
        // The two pushes form a single argument: the second takes the object off the stack and
        // leaves its toString member, so typeof is called with a count of 1.
        create += Print(label + " toString", Call("typeof", {"push.v global.x\npush.v target.toString\n"}));
        create += Print(label + " text", Call("string", {"push.v global.x\n"}));
    }
    // The sequence "walk" is there for the sequence_get maker, which asks for index 0. The room's
    // one instance runs the generated code in its create event.
    return "header { version 17; room_order 0 }\ncode {\n" + lifetest::Entry("ctl_create", create) +
           "}\n"
           "objects { object \"ctl\" { event create 0 \"ctl_create\" } }\n"
           "sequences { sequence \"walk\" { length 5 } }\n"
           "rooms { room \"only\" { size 16 16\n"
           "  instance { at 0 0; object 0; id 100001 }\n"
           "  creation_order 100001\n"
           "  layer \"Things\" { id 1; depth 0; instances 100001 }\n"
           "} }\n";
}

TEST(ClassPrototypes, EveryClassFindsToStringAndPrintsAsAStruct)
{
    const auto run = lifetest::Run(Game(), 1);
    // A failed run stops here, so that it isn't reported again for every missing line.
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const lifetest::Lines lines = lifetest::Transcript(run);
    for (const auto& [label, make] : kMakers) {
        // typeof gives "method" for a function found through the prototype, so the whole line must
        // match, for example "keyframe toString method".
        const std::string method = label + " toString method";
        EXPECT_NE(std::find(lines.begin(), lines.end(), method), lines.end()) << method << "\n" << run.log;
        // Only the start is compared, up to the opening brace that marks a struct's text, since
        // the members after it differ from class to class.
        const std::string text = label + " text {";
        const bool printed = std::any_of(lines.begin(), lines.end(),
                                         [&](const std::string& line) { return line.rfind(text, 0) == 0; });
        EXPECT_TRUE(printed) << text << "\n" << run.log;
    }
}

} // namespace
