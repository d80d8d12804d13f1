// References to every kind of asset a game file holds today, from game
// code: each kind's references read back from their text by name and by
// index, print the asset's name, survive a JSON round trip, and an index or
// name that names no asset of the kind gives -1. The expected lines come
// from the table of assets below, not from the runtime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

const char* const kAssets = R"(
header { version 17 }
global_init { code "init" }
scripts { script "scr_a" code "qbl_Script_scr_a"; script "scr_b" code "qbl_Script_scr_b" }
objects { object "obj_a" { }; object "obj_b" { } }
sprites { sprite "twin" { size 4 4; frames 1 }; sprite "spr_b" { size 4 4; frames 1 } }
rooms { room "rm_a" { }; room "rm_b" { } }
paths {
  path "pth_a" { point 0 0; point 8 0 }
  path "twin" { point 0 0; point 0 8 }
  path none { point 0 0; point 8 8 }
}
fonts { font "fnt_a" { glyph "A" 0 0 4 4 5 0 0 }; font "fnt_b" { glyph "B" 0 0 4 4 5 0 0 } }
shaders {
  shader "sh_a" { vertex "void main() { gl_Position = vec4(0.0); }"; fragment "void main() { gl_FragColor = vec4(1.0); }" }
  shader "sh_b" { vertex "void main() { gl_Position = vec4(0.0); }"; fragment "void main() { gl_FragColor = vec4(0.5); }" }
}
backgrounds { tileset "ts_a" { size 4 4 }; tileset "ts_b" { size 4 4 } }
)";

// One kind of asset: its reference type name, the asset type that
// pushasset takes, the first index, and its assets' names in index order
// ("" for an asset without a name). Sprite 0 and path 1 share a name.
struct Kind {
    const char* type;
    int item;
    int first;
    std::vector<std::string> names;
};

const std::vector<Kind> kKinds = {
    {"object", 0, 0, {"obj_a", "obj_b"}},
    {"sprite", 1, 0, {"twin", "spr_b"}},
    {"room", 3, 0, {"rm_a", "rm_b"}},
    {"path", 4, 0, {"pth_a", "twin", ""}},
    {"script", 5, 100000, {"scr_a", "scr_b"}},
    {"font", 6, 0, {"fnt_a", "fnt_b"}},
    {"shader", 8, 0, {"sh_a", "sh_b"}},
    {"tileset", 13, 0, {"ts_a", "ts_b"}},
};

// Game code that shows, for the reference in global.r, its text, its JSON,
// the text of the JSON read back, and the text of its text read back by
// handle_parse, joined by "|".
std::string ShowReference()
{
    return "  push.s \"> \"; conv.s.v; push.v global.r; call string, 1; add.v.v\n"
           "  push.s \"|\"; conv.s.v; add.v.v; push.v global.r; call json_stringify, 1; add.v.v\n"
           "  push.s \"|\"; conv.s.v; add.v.v; push.v global.r; call json_stringify, 1; call json_parse, 1;"
           " call string, 1; add.v.v\n"
           "  push.s \"|\"; conv.s.v; add.v.v; push.v global.r; call string, 1; call handle_parse, 1;"
           " call string, 1; add.v.v\n"
           "  call show_debug_message, 1; popnull.v\n";
}

std::string Parse(const std::string& text)
{
    return "  push.s \"" + text + "\"; conv.s.v; call handle_parse, 1; pop.v.v global.r\n" + ShowReference();
}

// The line a reference to index of the kind shows: a named asset by its
// name throughout; an asset without a name by its index, and -1 in JSON,
// which names assets only by name; no asset -1 everywhere.
std::string Expected(const Kind& kind, int index)
{
    const int slot = index - kind.first;
    const bool exists = slot >= 0 && slot < int(kind.names.size());
    const std::string name = exists ? kind.names[size_t(slot)] : "";
    const std::string type = kind.type;
    const std::string text = "ref " + type + " " + (!name.empty() ? name : exists ? std::to_string(index) : "-1");
    const std::string json = "\"@ref " + type + "(" + (name.empty() ? "-1" : name) + ")\"";
    const std::string fromJson = "ref " + type + " " + (name.empty() ? "-1" : name);
    return "> " + text + "|" + json + "|" + fromJson + "|" + text;
}

TEST(AssetReferenceGame, EveryKindParsesPrintsAndRoundTrips)
{
    std::string code;
    std::vector<std::string> expected;
    for (const Kind& kind : kKinds) {
        const std::string prefix = std::string("ref ") + kind.type + " ";
        for (size_t slot = 0; slot < kind.names.size(); ++slot) {
            const int index = kind.first + int(slot);
            code += Parse(prefix + std::to_string(index));
            expected.push_back(Expected(kind, index));
            if (!kind.names[slot].empty()) {
                code += Parse(prefix + kind.names[slot]);
                expected.push_back(Expected(kind, index));
            }
            // A reference made by the code itself.
            code += "  pushasset " + std::to_string(kind.item) + " " + std::to_string(index) + "; pop.v.v global.r\n" +
                    ShowReference();
            expected.push_back(Expected(kind, index));
        }
        // An index and a name that no asset of the kind has (the runner
        // adds an object of its own after the game's).
        code += Parse(prefix + std::to_string(kind.first + 99));
        expected.push_back(Expected(kind, -1));
        code += Parse(prefix + "nothing_here");
        expected.push_back(Expected(kind, -1));
    }
    // Built-in functions are script references below 100000, named too.
    code += Parse("ref script show_debug_message");
    expected.push_back(
        "> ref script show_debug_message|\"@ref script(show_debug_message)\"|ref script show_debug_message|"
        "ref script show_debug_message");
    // A JSON name is looked up among the assets of its own kind.
    code += "  push.s \"\\\"@ref path(twin)\\\"\"; conv.s.v; call json_parse, 1; pop.v.v global.r\n" + ShowReference();
    expected.push_back(Expected(kKinds[3], 1));

    const std::string game = std::string(kAssets) + "code {\n  entry \"qbl_Script_scr_a\" { asm { exit } }\n" +
                             "  entry \"qbl_Script_scr_b\" { asm { exit } }\n" +
                             "  entry \"init\" { asm {\n  push.s \"--- start\"; conv.s.v; call show_debug_message, 1;"
                             " popnull.v\n" +
                             code + "  exit\n} } }\n";
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(game.c_str());
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("--- start");
    ASSERT_GE(first, 0) << run.log;
    EXPECT_EQ(vmtest::PrintedLines(run, first + 1, expected.size()), expected) << run.log;
}

} // namespace
