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
  entry "init" { locals 4; asm {
    push.s "--- parse"; conv.s.v; call show_debug_message, 1; popnull.v
    pushasset script reviver
    push.s "{\"list\":[1,{\"deep\":\"@@-infinity$$\"},\"@i64@4000000000000001$i64$\",true]}"; conv.s.v
    call json_parse, 2; pop.v.v local.parsed
    push.v local.parsed; call show_debug_message, 1; popnull.v
    push.s "list"; conv.s.v; push.v local.parsed; call variable_struct_get, 2; pop.v.v local.s
    push.i 2; conv.i.v; push.v local.s; call array_get, 2; call typeof, 1; call show_debug_message, 1; popnull.v
    push.v local.parsed; call json_stringify, 1; call show_debug_message, 1; popnull.v

    push.s "--- stringify"; conv.s.v; call show_debug_message, 1; popnull.v
    call "@@NewObject@@", 0; pop.v.v local.s
    call "@@NewObject@@", 0; pop.v.v local.inner
    push.v local.s; push.d 0; push.d 0; div.d.d; conv.d.v; push.s "x"; conv.s.v
    push.l 0x4000000000000001; conv.l.v; push.d 0.5; conv.d.v; call sqrt, 1
    call "@@NewQBLArray@@", 5; push.v local.inner; pop.v.v target.list
    push.v local.inner; push.v local.s; pop.v.v target.inner
    push.v local.s; call json_stringify, 1; call show_debug_message, 1; popnull.v
    pushasset script reviver; call json_stringify, 1; call show_debug_message, 1; popnull.v
    push.s "\"@ref script(reviver)\""; conv.s.v; call json_parse, 1; call show_debug_message, 1; popnull.v

    push.s "--- maps"; conv.s.v; call show_debug_message, 1; popnull.v
    push.s "{\"on\":true,\"items\":[3,{\"k\":\"v\"}]}"; conv.s.v; call json_decode, 1; pop.v.v local.parsed
    push.s "on"; conv.s.v; push.v local.parsed; call ds_map_find_value, 2; call show_debug_message, 1; popnull.v
    push.s "items"; conv.s.v; push.v local.parsed; call ds_map_find_value, 2; call ds_list_size, 1; call show_debug_message, 1; popnull.v
    push.v local.parsed; call json_encode, 1; call show_debug_message, 1; popnull.v
    push.s "[1,2]"; conv.s.v; call json_decode, 1; call json_encode, 1; call show_debug_message, 1; popnull.v

    push.s "--- deep"; conv.s.v; call show_debug_message, 1; popnull.v
    call "@@NewObject@@", 0; pop.v.v local.s
    pushi 0; conv.i.v; pop.v.v local.i
  grow:
    push.v local.i; push.i 5000; conv.i.v; cmp.lt.v.v; bf grown
    call "@@NewObject@@", 0; pop.v.v local.inner
    push.v local.s; push.v local.inner; pop.v.v target.next
    push.v local.inner; pop.v.v local.s
    push.v local.i; pushi 1; add.i.v; pop.v.v local.i
    b grow
  grown:
    push.v local.s; call json_stringify, 1; call string_length, 1; call show_debug_message, 1; popnull.v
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
        "key 3", "key 2", "key deep", "key 1", "key 0", "key list", "key ",
        "{ list : [ 10,{ deep : -inf },4611686018427387905,1 ] }",
        "int64",
        R"({"list":[10.0,{"deep":"@@-infinity$$"},"@i64@4000000000000001$i64$",true]})",
        "--- stringify",
        // The last element leads back to the outer struct: a cycle, null.
        R"({"inner":{"list":[0.70710678118654757,"@i64@4000000000000001$i64$","x","@@nan$$",null]}})",
        // Assets by name, read back to the same reference.
        "\"@ref script(reviver)\"",
        "ref script reviver",
        "--- maps",
        "1",
        "2",
        R"({"on":1.0,"items":[3.0,{"k":"v"}]})",
        R"({"default":[1.0,2.0]})",
        // 5001 structs in a chain: the first 1000 are written, null below.
        "--- deep",
        "9004",
        "--- end",
    };
    EXPECT_EQ(printed, expected) << run.log;
}

} // namespace
