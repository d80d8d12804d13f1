// Every container's read function refuses bad text the same way: text cut
// short, text whose header names no version of the class, and another
// class's text all leave the container as it was, raise no script error
// and say so in one log line. The texts are built here from the byte layout, not by the code
// under test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

// Little-endian hexadecimal of a 32-bit word.
std::string Word(uint32_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 4; ++i, v >>= 8) {
        text += digits[(v >> 4) & 15];
        text += digits[v & 15];
    }
    return text;
}

// The number 7 and the number 2 as encoded values: kind 0, then the double.
const std::string kSeven = Word(0) + "0000000000001C40";
const std::string kTwo = Word(0) + "0000000000000040";

struct Kind {
    const char* name;      // ds_NAME_create, _read, _write
    std::string good;      // one entry, and what the container writes after a refused read
};

std::vector<Kind> Kinds()
{
    const std::string stack = Word(103) + Word(1) + kSeven;
    const std::string queue = Word(203) + Word(1) + Word(0) + Word(1) + kSeven;  // tail, head, entries
    const std::string list = Word(303) + Word(1) + kSeven;
    const std::string map = Word(403) + Word(1) + Word(1) + Word(1) + "6B" + kSeven;  // "k" -> 7
    const std::string priority = Word(503) + Word(1) + kTwo + kSeven;
    const std::string grid = Word(603) + Word(1) + Word(1) + kSeven;
    return {
        {"stack", stack},
        {"queue", queue},
        {"list", list},
        {"map", map},
        {"priority", priority},
        {"grid", grid},
    };
}

struct Damage {
    const char* name;
    std::string (*text)(const std::vector<Kind>& kinds, size_t k);
};

const Damage kDamages[] = {
    // The last value's double ends two bytes early.
    {"truncated", [](const std::vector<Kind>& kinds, size_t k) {
         return kinds[k].good.substr(0, kinds[k].good.size() - 4);
     }},
    // The same bytes under a header that is no version of any class.
    {"foreign header", [](const std::vector<Kind>& kinds, size_t k) { return Word(999) + kinds[k].good.substr(8); }},
    // A whole, sound text of the next class.
    {"wrong kind", [](const std::vector<Kind>& kinds, size_t k) { return kinds[(k + 1) % kinds.size()].good; }},
};

std::string Print(const std::string& value) { return value + "call show_debug_message, 1; popnull.v\n"; }
std::string Text(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v\n"; }

TEST(DsReadDamage, BadTextLeavesEveryKindAsItWasAndIsLogged)
{
    const std::vector<Kind> kinds = Kinds();
    std::string code;
    std::vector<std::string> expected;
    for (size_t k = 0; k < kinds.size(); ++k) {
        const std::string name = kinds[k].name;
        // Grids are made with a size; the others with nothing.
        code += name == "grid" ? "pushi 1; conv.i.v; pushi 1; conv.i.v; call ds_grid_create, 2\n"
                               : "call ds_" + name + "_create, 0\n";
        code += "pop.v.v global.c\n";
        const std::string read = "pushglobal c; call ds_" + name + "_read, 2; popnull.v\n";
        const std::string write = "pushglobal c; call ds_" + name + "_write, 1\n";
        code += Text(kinds[k].good) + read + Print(write);
        expected.push_back(kinds[k].good);
        for (const Damage& damage : kDamages) {
            // Filled again from sound text, then offered the bad one.
            code += Text(kinds[k].good) + read + Text(damage.text(kinds, k)) + read;
            code += Print(Text(name + " after " + damage.name + ":")) + Print(write);
            expected.push_back("ds_" + name + "_read :: the text is not this container's or is damaged; the container is unchanged");
            expected.push_back(name + " after " + damage.name + ":");
            expected.push_back(kinds[k].good);
        }
    }
    code += Print(Text("done"));
    expected.push_back("done");
    const std::string game = "header { version 17 }\nglobal_init { code \"init\" }\ncode {\n"
                             "entry \"init\" { asm {\n" + code + "exit\n} }\n}\n";

    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(game.c_str());
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf(kinds[0].good);
    ASSERT_GE(first, 0) << run.log;
    EXPECT_EQ(vmtest::PrintedLines(run, first, expected.size()), expected) << run.log;
}

} // namespace
