// Extension functions answered by extension classes: a class that a library
// of the game's bundle offers (the test library's TestClass) and the
// runtime's own haptics and web-view classes. The options list the classes;
// each call goes to the method that fits the external name and the declared
// types, with every argument and result converted by the method's codes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ExtensionGame.h"
#include "harness/GameHarness.h"

namespace {

using namespace extension_test;
namespace fs = std::filesystem;

// One declared function. The name serves as both the function's own name and its external one, and
// its place in the list decides its id and label, so reordering a list changes the ids.
struct Fn {
    const char* name;
    int returns;  // 1 string, 2 number
    // Same codes as the result: 1 for a string, 2 for a number. The length is the declared
    // argument count, which a call has to match: echo_d declares one type, so calling it with
    // nothing is refused and gives 0.
    std::vector<int> types;
};

// One package of class `className` whose file is not a library (so its
// functions are the class's), with its init and final functions.
std::string ClassPackage(const std::string& label, const std::string& className, const std::vector<Fn>& functions,
                         int firstId, const std::string& init, const std::string& final)
{
    // The strings and words follow the table's layout, so their order matters: the package's
    // folder, name, version and class, then its file list and a zero for no options. In the file
    // record the final function comes before the init function, the reverse of this helper's last
    // two parameters. The function count closes this part because the offsets have to follow it
    // directly.
    std::string out = "label " + label + "; string \"Ext\"; string \"" + label + "\"; string \"1.0\"; string \"" +
                      className + "\"; offset " + label + "_files; u32 0\n" + "label " + label +
                      "_files; u32 1; offset " + label + "_file\n" + "label " + label + "_file; string \"" + className +
                      ".ext\"; string \"" + final + "\"; string \"" + init + "\"; u32 1; u32 " +
                      std::to_string(functions.size());
    // All offsets are written before any function record, since they form one array right after
    // the count. They can name labels that are defined further down.
    for (size_t i = 0; i < functions.size(); ++i) out += "; offset " + label + "_f" + std::to_string(i);
    out += "\n";
    // Builds the same label text as the loop above, so each offset finds its record. Ids run on
    // from firstId: with firstId 1, the third function gets id 3.
    for (size_t i = 0; i < functions.size(); ++i)
        out += Function(label + "_f" + std::to_string(i), functions[i].name, firstId + int(i), 11,
                        functions[i].returns, functions[i].name, functions[i].types);
    return out;
}

// Wraps a package table and a create event in a game with one object and one room. extraCode lands
// inside the code block and extraEvents inside the braces of object o, so an added event can name
// an added code entry.
std::string ClassGame(const std::string& extn, const Asm& create, const std::string& extraCode = "",
                 const std::string& extraEvents = "")
{
    return "header { version 17; room_order 0 }\ncode {\n"
           "entry \"create\" { asm {\n" + create + "exit\n} }\n" + extraCode +
           "}\nchunk \"EXTN\" {\n" + extn + "}\n"
           "objects { object \"o\" { event create 0 \"create\"" + extraEvents + " } }\n"
           "rooms { room \"only\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
}

// Writes the class list the runtime reads at start: a count, then one key per class numbered from
// 0. Two names give a count of "2" and the keys QXExtensionClass0 and QXExtensionClass1.
std::string ClassOptions(const std::vector<std::string>& classes)
{
    std::string out = "[iOS]\nQXNumExtensionClasses=\"" + std::to_string(classes.size()) + "\"\n";
    for (size_t i = 0; i < classes.size(); ++i)
        out += "QXExtensionClass" + std::to_string(i) + "=\"" + classes[i] + "\"\n";
    return out;
}

} // namespace

// One run covers conversion, choice of method and refusal. The printed lines show what the game
// got back, and the trace shows what the class received. Both are needed, because a result of 0
// alone does not tell a refused call from a method that ran and whose result could not be
// converted.
TEST(ExtensionClasses, EveryTypeConvertsBothWaysAndTheRightMethodAnswers)
{
    TraceFile trace;
    // All the echo functions declare a plain number, so the narrowing seen below comes from the
    // method's own type codes, not from this table. The position in the list gives the id, from 1
    // for echo_d to 21 for missing. notext declares a string result, yet its expected output is 0.
    const std::vector<Fn> functions = {
        {"echo_d", 2, {2}}, {"echo_f", 2, {2}}, {"echo_c", 2, {2}},     {"echo_C", 2, {2}},  {"echo_s", 2, {2}},
        {"echo_S", 2, {2}}, {"echo_i", 2, {2}}, {"echo_I", 2, {2}},     {"echo_l", 2, {2}},  {"echo_L", 2, {2}},
        {"upper", 1, {1}},  {"wrap", 1, {1}},   {"mix", 1, {2, 1, 2}},  {"flag", 2, {}},     {"quad", 2, {}},
        {"notext", 1, {}},  {"poke", 2, {}},    {"show", 2, {2}},       {"foo", 2, {2}},     {"odd", 2, {2, 2}},
        {"missing", 2, {}},
    };
    // Most numbers are picked to fall outside or between the values of their type. As a signed
    // char 200 becomes 200 - 256 = -56, while -1 as an unsigned one becomes 255. 70000 as a short
    // keeps 70000 - 65536 = 4464, and -2 as an unsigned short gives 65534. As an int, -3.9 is cut
    // toward zero to -3, but 1e300 stops at 2147483647 instead of wrapping. In mix the 300 arrives
    // as 300 - 256 = 44.
    const Asm create =
        Say("d", Call("echo_d", {Num("2.5")})) + Say("f", Call("echo_f", {Num("0.5")})) +
        Say("c", Call("echo_c", {Num("200")})) + Say("C", Call("echo_C", {Num("-1")})) +
        Say("s", Call("echo_s", {Num("70000")})) + Say("S", Call("echo_S", {Num("-2")})) +
        Say("i", Call("echo_i", {Num("-3.9")})) + Say("I", Call("echo_I", {Num("4000000000")})) +
        Say("l", Call("echo_l", {Num("-5000000000")})) + Say("L", Call("echo_L", {Num("10000000000")})) +
        Say("i of a huge number", Call("echo_i", {Num("1e300")})) + Say("f of a tenth", Call("echo_f", {Num("0.1")})) +
        Say("upper", Call("upper", {Str("abc")})) + Say("wrap", Call("wrap", {Str("x")})) +
        Say("mix", Call("mix", {Num("1.5"), Str("t"), Num("300")})) + Say("flag", Call("flag")) +
        Say("quad", Call("quad")) + Say("notext", Call("notext")) + Say("poke", Call("poke")) +
        Say("show", Call("show", {Num("5")})) + Say("foo", Call("foo", {Num("1")})) +
        Say("odd", Call("odd", {Num("1"), Num("9")})) + Say("missing", Call("missing")) +
        Say("upper of a number", Call("upper", {Num("5")})) + Say("d of nothing", Call("echo_d")) +
        Call("game_end") + "popnull.v\n";
    solvane::harness::RunOptions options;
    options.frames = 3;
    // The library's file name has to be the class name plus ".so", as that is the name the runtime
    // looks for. Of the three listed classes only TestClass can be made: NoSuchClass has no file,
    // and the name with a path in it is refused. Neither failure keeps the first class from
    // working.
    options.bundleFiles = {{"TestClass.so", LibraryBytes()},
                           {"games/options.ini", ClassOptions({"TestClass", "NoSuchClass", "../TestClass"})}};
    // poke is the file's init function, its final function and an ordinary call in the create
    // event, so the trace holds "class poke" three times: before the first echo, among the calls,
    // and just before the class is destroyed.
    const auto run = solvane::harness::RunDescription(
        ClassGame("u32 1; offset pkg\n" + ClassPackage("pkg", "TestClass", functions, 1, "poke", "poke"), create), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The zeros have different causes. flag and quad are entered, but their result types are
    // unknown. foo and missing find no method, and the last two calls are refused for their
    // arguments, so these four leave nothing in the trace. odd is entered with 0 in place of its
    // first argument, whose type is unknown, and still answers with its second, 9.
    EXPECT_EQ(From(run, "> "), (std::vector<std::string>{
                                   "> d 2.50",
                                   "> f 0.50",
                                   "> c -56",
                                   "> C 255",
                                   "> s 4464",
                                   "> S 65534",
                                   "> i -3",
                                   "> I 4000000000",
                                   "> l -5000000000",
                                   "> L 10000000000",
                                   "> i of a huge number 2147483647",
                                   "> f of a tenth 0.10",
                                   "> upper ABC",
                                   "> wrap [x]",
                                   "> mix 1.5/t/44/1",
                                   "> flag 0",
                                   "> quad 0",
                                   "> notext 0",
                                   "> poke 0",
                                   "> show 1",
                                   "> foo 0",
                                   "> odd 9",
                                   "> missing 0",
                                   "> upper of a number 0",
                                   "> d of nothing 0",
                               }))
        << run.log;
    // What the class saw, in order: made, launched, the file's init, each
    // call that found its method, the final function, and its end.
    EXPECT_EQ(trace.Read(), (std::vector<std::string>{
                                "class create", "class onLaunch []", "class Init", "class poke", "class d 2.5",
                                "class f 0.5", "class c -56", "class C 255", "class s 4464", "class S 65534",
                                "class i -3", "class I 4000000000", "class l -5000000000", "class L 10000000000",
                                "class i 2147483647", "class f 0.10000000149011612", "class upper abc", "class wrap x",
                                "class mix 1.5/t/44/1", "class flag", "class quad", "class notext", "class poke",
                                "class show: 5", "class odd 0 9", "class poke", "class destroy"}))
        << run.log;
    // Only the presence of each line is checked here, not its order. LineOf gives a negative
    // number when no line matches.
    for (const char* line : {
             "Extension library \"NoSuchClass.so\" could not be loaded: ",
             "Unable to create extension class NoSuchClass",
             "Extension class name \"../TestClass\" refused",
             "Unable to create extension class ../TestClass",
             "Extension class TestClass has no method missing taking 0 arguments",
             "Extension class TestClass has no method foo taking 1 arguments",
             "Extension function returning unknown type B",
             "Extension function returning unknown type q",
             "Unable to find extension method foo on class TestClass",
             "Unknown argument type B",
             "Extension function upper: argument 0 should be a string",
             "Extension function echo_d takes 1 arguments, not 0",
         })
        EXPECT_GE(run.LineOf(line), 0) << line << "\n" << run.log;
    // The bind-time report comes before the game's first call.
    EXPECT_LT(run.LineOf("has no method missing"), run.LineOf("> d "));
}

// Without classes in the options, a call is logged and gives 0; a library
// that lacks the class's symbol is named.
TEST(ExtensionClasses, NoObjectsOrNoSymbol)
{
    // files is the whole bundle of a case. The first has neither a library nor options; the second
    // ships the test library under the name Other.so, so it loads but lacks the symbol built from
    // the class name.
    const struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> lines;
    } cases[] = {
        {"no options", {}, {"Attempting to call extension function without any extensions"}},
        {"no symbol",
         {{"Other.so", LibraryBytes()}, {"games/options.ini", ClassOptions({"Other"})}},
         {"Extension library \"Other.so\" has no symbol solvane_extension_class_Other",
          "Unable to create extension class Other",
          "Extension function poke: no object of extension class Other was made",
          "Unable to find extension class for Other"}},
    };
    for (const Case& c : cases) {
        TraceFile trace;
        solvane::harness::RunOptions options;
        options.frames = 3;
        options.bundleFiles = c.files;
        const auto run = solvane::harness::RunDescription(
            ClassGame("u32 1; offset pkg\n" + ClassPackage("pkg", "Other", {{"poke", 2, {}}}, 1, "", ""),
                 Say("poke", Call("poke")) + Call("game_end") + "popnull.v\n"),
            options);
        // Leaves the whole test on failure, so a later case does not run once an earlier one has
        // ended badly.
        ASSERT_EQ(run.exitStatus, 0) << c.name << "\n" << run.log;
        // In both cases the call gives 0 and the game goes on, unlike an unbound function of a
        // plain library, which gives undefined.
        EXPECT_EQ(From(run, "> "), std::vector<std::string>{"> poke 0"}) << c.name << "\n" << run.log;
        for (const std::string& line : c.lines) EXPECT_GE(run.LineOf(line), 0) << c.name << ": " << line << "\n" << run.log;
        EXPECT_TRUE(trace.Read().empty()) << c.name;
    }
}
