// JSON from game code: a packed game parses text with nested objects, arrays
// and the special strings through a script reviver, writes structs it built
// back as text, and moves maps and lists through json_decode and
// json_encode. What it logs is what a player's game would see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

const char* const kGame = R"(
header { version 17 }
global_init { code "init" }
scripts { script "reviver" code "qbl_Script_reviver" }
code {
  entry "qbl_Script_reviver" { args 2; asm {
    push.s "key "; conv.s.v; push.v arg.0; add.v.v; call show_debug_message, 1; popnull.v
    push.v arg.1; call is_real, 1; conv.v.b; bf keep
    push.v arg.1; pushi 10; mul.i.v; ret.v
  keep:
    push.v arg.1; ret.v
  } }
  entry "init" { locals 3; asm {
    push.s "--- parse"; conv.s.v; call show_debug_message, 1; popnull.v
    pushasset script reviver
    push.s "{\"list\":[1,{\"deep\":\"@@-infinity$$\"}],\"big\":\"@i64@4000000000000001$i64$\",\"t\":true}"; conv.s.v
    call json_parse, 2; pop.v.v local.parsed
    push.v local.parsed; call show_debug_message, 1; popnull.v
    push.s "big"; conv.s.v; push.v local.parsed; call variable_struct_get, 2; call typeof, 1; call show_debug_message, 1; popnull.v
    push.v local.parsed; call json_stringify, 1; call show_debug_message, 1; popnull.v

    push.s "--- stringify"; conv.s.v; call show_debug_message, 1; popnull.v
    call "@@NewObject@@", 0; pop.v.v local.s
    call "@@NewObject@@", 0; pop.v.v local.inner
    push.s "hero"; conv.s.v; push.v local.s; pop.v.v target.name
    push.d 0.5; conv.d.v; call sqrt, 1; push.v local.inner; pop.v.v target.root
    push.l 0x4000000000000001; conv.l.v; push.v local.inner; pop.v.v target.wide
    push.d 0; push.d 0; div.d.d; conv.d.v; push.s "x"; conv.s.v; call "@@NewQBLArray@@", 2; push.v local.inner; pop.v.v target.list
    push.v local.inner; push.v local.s; pop.v.v target.inner
    push.v local.s; push.v local.inner; pop.v.v target.back
    push.v local.s; call json_stringify, 1; call show_debug_message, 1; popnull.v

    pushasset script reviver; call json_stringify, 1; call show_debug_message, 1; popnull.v
    push.s "\"@ref script(reviver)\""; conv.s.v; call json_parse, 1; call show_debug_message, 1; popnull.v

    push.s "--- maps"; conv.s.v; call show_debug_message, 1; popnull.v
    push.s "{\"on\":true,\"items\":[3,{\"k\":\"v\"}]}"; conv.s.v; call json_decode, 1; pop.v.v local.parsed
    push.s "on"; conv.s.v; push.v local.parsed; call ds_map_find_value, 2; call show_debug_message, 1; popnull.v
    push.s "items"; conv.s.v; push.v local.parsed; call ds_map_find_value, 2; call ds_list_size, 1; call show_debug_message, 1; popnull.v
    push.v local.parsed; call json_encode, 1; call show_debug_message, 1; popnull.v
    push.s "[1,2]"; conv.s.v; call json_decode, 1; call json_encode, 1; call show_debug_message, 1; popnull.v
    push.s "--- end"; conv.s.v; call show_debug_message, 1; popnull.v
    exit
  } }
}
)";

TEST(JsonGame, GameCodeParsesWritesEncodesAndDecodes)
{
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(kGame);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("--- parse");
    const int last = run.LineOf("--- end");
    ASSERT_GE(first, 0) << run.log;
    ASSERT_GT(last, first) << run.log;
    const std::vector<std::string> printed = vmtest::PrintedLines(run, first, size_t(last - first + 1));
    const std::vector<std::string> expected = {
        "--- parse",
        // The reviver sees children before parents, arrays from the end.
        "key deep", "key 1", "key 0", "key list", "key big", "key t", "key ",
        // Members follow the struct's variable slots, not the text.
        "{ big : 4611686018427387905, t : 1, list : [ 10,{ deep : -inf } ] }",
        "int64",
        R"({"big":"@i64@4000000000000001$i64$","t":true,"list":[10.0,{"deep":"@@-infinity$$"}]})",
        "--- stringify",
        // The inner struct's way back to the outer one is a cycle: null.
        R"({"inner":{"back":null,"root":0.70710678118654757,"wide":"@i64@4000000000000001$i64$","list":["x","@@nan$$"]},"name":"hero"})",
        // Assets by name, read back to the same reference.
        "\"@ref script(reviver)\"",
        "ref script 100000",
        "--- maps",
        "1",
        "2",
        R"({"on":1.0,"items":[3.0,{"k":"v"}]})",
        R"({"default":[1.0,2.0]})",
        "--- end",
    };
    EXPECT_EQ(printed, expected) << run.log;
}

} // namespace
