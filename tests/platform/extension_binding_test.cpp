// Extension functions bound to a native library the game's bundle carries:
// every mix of argument and result types arrives converted, the files'
// init functions run before the first room and the final ones when the
// game ends, and what cannot be bound or called safely is named in the log
// and never reaches the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ExtensionGame.h"
#include "harness/GameHarness.h"

namespace {

using namespace extension_test;

// The package: the library's functions (one whose symbol the library lacks,
// one called by another name than its symbol's), then a script file whose
// init function is a game script.
std::string Extn(const std::string& library, const std::string& folder, const std::string& init, int addId)
{
    const std::vector<int> sixteen(16, 2);
    std::string out = "u32 1; offset pkg\n"
                      "label pkg; string \"" + folder + "\"; string \"native\"; string \"1.0\"; string \"NativeClass\"; "
                      "offset files; u32 0\n"
                      "label files; u32 2; offset lib; offset qbl\n"
                      "label lib; string \"" + library + "\"; string \"ext_final\"; string \"" + init + "\"; u32 1; u32 11; "
                      "offset f1; offset f2; offset f3; offset f4; offset f5; offset f6; offset f7; offset f8; "
                      "offset f9; offset f10; offset f11\n"
                      "label qbl; string \"helpers.qbl\"; string none; string \"start\"; u32 2; u32 0\n";
    out += Function("f1", "ext_add", addId, 11, 2, "ext_add", {2, 2});
    out += Function("f2", "ext_repeat", 2, 11, 1, "ext_repeat", {1, 2});
    out += Function("f3", "ext_length", 3, 11, 2, "ext_length", {1});
    out += Function("f4", "ext_join4", 4, 11, 1, "ext_join4", {1, 2, 1, 2});
    out += Function("f5", "ext_weigh6", 5, 11, 2, "ext_weigh6", {2, 2, 2, 2, 2, 2});
    out += Function("f6", "ext_digits16", 6, 11, 1, "ext_digits16", sixteen);
    out += Function("f7", "ext_nothing", 7, 11, 1, "ext_nothing", {});
    out += Function("f8", "double_it", 8, 12, 2, "ext_twice", {2});
    out += Function("f9", "ext_absent", 9, 11, 2, "ext_absent", {1});
    out += Function("f10", "ext_init", 10, 11, 2, "ext_init", {});
    out += Function("f11", "ext_final", 11, 11, 2, "ext_final", {});
    return out;
}

// A call of every function, each result printed, then the game's end.
Asm EveryCall()
{
    std::vector<Asm> digits;
    for (int i = 0; i < 16; ++i) digits.push_back(Num(std::to_string(i)));
    const Asm create =
        Say("add", Call("ext_add", {Num("1.5"), Num("2.25")})) +
        Say("repeat", Call("ext_repeat", {Str("ab"), Num("3")})) +
        Say("length", Call("ext_length", {Str("hello")})) +
        Say("join4", Call("ext_join4", {Str("x"), Num("2"), Str("y"), Num("4.5")})) +
        Say("weigh6", Call("ext_weigh6", {Num("1"), Num("2"), Num("3"), Num("4"), Num("5"), Num("6")})) +
        Say("digits16", Call("ext_digits16", digits)) +
        Say("nothing", Str("[") + Call("ext_nothing") + "add.v.v\n" + Str("]") + "add.v.v\n") +
        Say("nothing kind", Call("typeof", {Call("ext_nothing")})) +
        Say("double_it", Call("double_it", {Num("21")})) +
        Say("absent", Call("ext_absent", {Str("q")})) +
        Say("length of a number", Call("ext_length", {Num("5")})) +
        Say("add of a string", Call("ext_add", {Str("1"), Num("2")})) +
        Say("add with one", Call("ext_add", {Num("1")})) +
        // A method value made for the function's call index (500000 + id).
        Say("method add", Num("4") + Num("3") + "pushi -1; conv.i.v\n" +
                              Call("method", {Num("-16"), Num("500001")}) + "callv 2\n") +
        Call("game_end") + "popnull.v\n";
    return create;
}

std::string Game(const std::string& library, const Asm& create, const std::string& folder = "Ext",
                 const std::string& init = "ext_init", int addId = 1)
{
    return "header { version 17; room_order 0 }\ncode {\n"
           "entry \"qbl_Script_start\" { asm {\n" + Call("ext_add", {Num("100"), Num("1")}) + "popnull.v\nexit\n} }\n"
           "entry \"create\" { asm {\n" + create + "exit\n} }\n"
           "}\nscripts { script \"start\" code \"qbl_Script_start\" }\n"
           "chunk \"EXTN\" {\n" + Extn(library, folder, init, addId) + "}\n"
           "objects { object \"o\" { event create 0 \"create\" } }\n"
           "rooms { room \"only\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
}

// Runs the game for three frames with the test library in its bundle.
solvane::harness::RunResult RunWithLibrary(const std::string& game)
{
    solvane::harness::RunOptions options;
    options.frames = 3;
    options.bundleFiles = {{"test_extension.so", LibraryBytes()}};
    return solvane::harness::RunDescription(game, options);
}

} // namespace

TEST(ExtensionBinding, NativeCallsConvertEveryTypeAndInitAndFinalRunInOrder)
{
    TraceFile trace;
    const auto run = RunWithLibrary(Game("test_extension.so", EveryCall()));
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(From(run, "> "), (std::vector<std::string>{
                                   "> add 3.75",
                                   "> repeat ababab",
                                   "> length 5",
                                   "> join4 x|2|y|4.5",
                                   "> weigh6 654321",
                                   "> digits16 0123456789012345",
                                   "> nothing []",
                                   "> nothing kind string",
                                   "> double_it 42",
                                   "> absent undefined",
                                   "> length of a number 0",
                                   "> add of a string 0",
                                   "> add with one 0",
                                   "> method add 7",
                               }))
        << run.log;
    // The native init, then the script init (which calls the library),
    // the game's calls, and the final function at the end; refused calls
    // never reach the library.
    EXPECT_EQ(trace.Read(), (std::vector<std::string>{"init", "add 100 1", "add 1.5 2.25", "repeat ab 3",
                                                      "length hello", "join4 x|2|y|4.5", "weigh6",
                                                      "digits16 0123456789012345", "nothing", "nothing", "add 3 4",
                                                      "final"}));
    EXPECT_GE(run.LineOf("Could not find function \"ext_absent\" in \""), 0) << run.log;
    EXPECT_GE(run.LineOf("Extension function ext_length: argument 0 should be a string"), 0) << run.log;
    EXPECT_GE(run.LineOf("Extension function ext_add: argument 0 should be a number"), 0) << run.log;
    EXPECT_GE(run.LineOf("Extension function ext_add takes 2 arguments, not 1"), 0) << run.log;
}

TEST(ExtensionBinding, ALibraryMissingOrOutsideTheBundleIsNamedAndBindsNothing)
{
    const struct Case {
        const char* library;
        const char* report;
    } cases[] = {
        {"absent.so", "Extension library \"absent.so\" could not be loaded: "},
        {"../test_extension.so", "Extension library \"../test_extension.so\" refused: it is not inside the game's bundle"},
        {"/tmp/test_extension.so", "Extension library \"/tmp/test_extension.so\" refused: it is not inside the game's bundle"},
    };
    const Asm onlyAdd = Say("add", Call("ext_add", {Num("1"), Num("2")})) + Call("game_end") + "popnull.v\n";
    for (const Case& c : cases) {
        TraceFile trace;
        const auto run = RunWithLibrary(Game(c.library, onlyAdd));
        ASSERT_EQ(run.exitStatus, 0) << c.library << "\n" << run.log;
        EXPECT_GE(run.LineOf(c.report), 0) << c.library << "\n" << run.log;
        // Unbound, every call gives undefined and the library is never entered.
        EXPECT_EQ(From(run, "> add "), std::vector<std::string>{"> add undefined"}) << c.library;
        EXPECT_TRUE(trace.Read().empty()) << c.library;
    }
}

// The package of the folder "TamloGames" binds nothing, though its files'
// init functions are still looked for; an init function found nowhere is
// an error that stops the game before its first room.
TEST(ExtensionBinding, UnboundPackagesAndMissingInitFunctions)
{
    const struct Case {
        const char* name;
        const char* folder;
        const char* init;
        std::vector<std::string> said;
        std::vector<std::string> traced;
        const char* error;  // a line of the log, or null
    } cases[] = {
        {"TamloGames", "TamloGames", "ext_init", {"> add undefined"}, {}, nullptr},
        {"an unknown init", "Ext", "nowhere", {}, {}, "Could not locate initialization function nowhere"},
    };
    const Asm onlyAdd = Say("add", Call("ext_add", {Num("1"), Num("2")})) + Call("game_end") + "popnull.v\n";
    for (const Case& c : cases) {
        TraceFile trace;
        const auto run = RunWithLibrary(Game("test_extension.so", onlyAdd, c.folder, c.init));
        EXPECT_EQ(From(run, "> "), c.said) << c.name << "\n" << run.log;
        EXPECT_EQ(trace.Read(), c.traced) << c.name;
        if (c.error) {
            EXPECT_GE(run.LineOf(c.error), 0) << c.name << "\n" << run.log;
        }
    }
}

// A damaged file's function id far past any real count stays unbound (the
// binding tables are indexed by id) while the package's others bind.
TEST(ExtensionBinding, AnIdPastTheBindableRangeLeavesOnlyThatFunctionUnbound)
{
    const struct Case {
        int id;
        std::vector<std::string> said;
        bool refused;
    } cases[] = {
        {2000000000, {"> add undefined", "> repeat ababab"}, true},
        {1048576, {"> add undefined", "> repeat ababab"}, true},
        {1048575, {"> add 3", "> repeat ababab"}, false},
    };
    const Asm calls = Say("add", Call("ext_add", {Num("1"), Num("2")})) +
                      Say("repeat", Call("ext_repeat", {Str("ab"), Num("3")})) + Call("game_end") + "popnull.v\n";
    for (const Case& c : cases) {
        TraceFile trace;
        const auto run = RunWithLibrary(Game("test_extension.so", calls, "Ext", "ext_init", c.id));
        ASSERT_EQ(run.exitStatus, 0) << c.id << "\n" << run.log;
        EXPECT_EQ(From(run, "> "), c.said) << c.id << "\n" << run.log;
        const std::string line = "Extension function ext_add has id " + std::to_string(c.id) +
                                 ", past the highest bindable (1048575): left unbound";
        EXPECT_EQ(run.LineOf(line) >= 0, c.refused) << c.id << "\n" << run.log;
    }
}
