// A native library that exports RegisterCallbacks is handed the runtime's
// functions when the extension binds it, and can then raise asynchronous
// events with maps it builds; a library whose package does not declare it
// gets nothing, and its call back into the runtime fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExtensionGame.h"
#include "harness/GameHarness.h"

namespace {

using namespace extension_test;

std::string Extn(bool declaresRegister)
{
    std::string out = "u32 1; offset pkg\n"
                      "label pkg; string \"Ext\"; string \"native\"; string \"1.0\"; string \"NativeClass\"; "
                      "offset files; u32 0\n"
                      "label files; u32 1; offset lib\n"
                      "label lib; string \"test_extension.so\"; string \"\"; string \"\"; u32 1; ";
    out += declaresRegister ? "u32 2; offset f1; offset f2\n" : "u32 1; offset f2\n";
    out += Function("f1", "RegisterCallbacks", 1, 11, 2, "RegisterCallbacks", {2, 2, 2, 2});
    out += Function("f2", "cb_raise", 2, 11, 2, "cb_raise", {1, 2, 2});
    return out;
}

Asm Found(const std::string& key) { return Call("ds_map_find_value", {"push.v self.async_load\n", Str(key)}); }

// The library raises event 70 from the create event; the event prints its map.
std::string Game(bool declaresRegister)
{
    const Asm create = Say("raise", Call("cb_raise", {Str("hi"), Num("7"), Num("70")}));
    const Asm event = Str("> event ") + Found("text") + "add.v.v\n" + Str(" ") + "add.v.v\n" +
                      Call("string", {Found("number")}) + "add.v.v\n" + Str(" ") + "add.v.v\n" +
                      Call("string", {Found("twice")}) + "add.v.v\n" + Str(" ") + "add.v.v\n" + Found("shout") +
                      "add.v.v\ncall show_debug_message, 1; popnull.v\n";
    return "header { version 17; room_order 0 }\ncode {\n"
           "entry \"create\" { asm {\n" + create + "exit\n} }\n"
           "entry \"event\" { asm {\n" + event + "exit\n} }\n"
           "}\n"
           "chunk \"EXTN\" {\n" + Extn(declaresRegister) + "}\n"
           "objects { object \"o\" { event create 0 \"create\"; event other 70 \"event\" } }\n"
           "rooms { room \"only\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
}

} // namespace

TEST(ExtensionCallbacks, ALibraryDeclaringRegisterCallbacksRaisesEventsWithItsMaps)
{
    const struct Case {
        bool declaresRegister;
        std::vector<std::string> said;
        std::vector<std::string> traced;
    } cases[] = {
        {true, {"> raise 1", "> event hi 7 14 HI"}, {"callbacks"}},
        {false, {"> raise -1"}, {}},
    };
    for (const Case& c : cases) {
        TraceFile trace;
        solvane::harness::RunOptions options;
        options.frames = 3;
        options.bundleFiles = {{"test_extension.so", LibraryBytes()}};
        const auto run = solvane::harness::RunDescription(Game(c.declaresRegister), options);
        ASSERT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_EQ(From(run, "> "), c.said) << "declared: " << c.declaresRegister << "\n" << run.log;
        // Handed over once, when the function was bound.
        EXPECT_EQ(trace.Read(), c.traced) << "declared: " << c.declaresRegister;
    }
}
