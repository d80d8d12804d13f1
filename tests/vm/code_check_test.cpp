// The load-time code check: it must accept what valid code does (constants
// that happen to name code positions included) and refuse code that would
// read the value stack below its frame or as items of another kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "InterpreterFixture.h"
#include "SemanticsFixture.h"
#include "harness/GameHarness.h"
#include "vm/CodeCheck.h"

namespace {

std::string Print(const std::string& text)
{
    return "push.s \"" + text + "\"; conv.s.v; call show_debug_message, 1; popnull.v\n";
}

// Calls of ordinary built-ins whose two constant arguments name instruction
// positions (or -1): the words are pushi B @0, conv @4, pushi A @8, conv @12,
// call @16, so 0, 4, 8, 12 and 16 are all positions; a check that took such a
// call for a try statement's hook followed made-up paths there.
TEST(CodeCheck, CallsOfTwoConstantsThatNamePositionsLoadAndRun)
{
    auto call = [](const std::string& push1, const std::string& push2, const std::string& function) {
        return push2 + "; conv.i.v; " + push1 + "; conv.i.v; call " + function + ", 2; ret.v\n";
    };
    semantics::Check({
        {"angle_difference(12, 0)", call("pushi 12", "pushi 0", "angle_difference"), {"= real 12"}},
        {"max(0, 4)", call("pushi 0", "pushi 4", "max"), {"= real 4"}},
        {"min(-1, 12)", call("pushi -1", "pushi 12", "min"), {"= real -1"}},
        {"power(4, 0)", call("pushi 4", "pushi 0", "power"), {"= real 1"}},
        {"max(16, 8) with 32-bit pushes", call("push.i 16", "push.i 8", "max"), {"= real 16"}},
        {"irandom_range(4, 4)", call("pushi 4", "pushi 4", "irandom_range"), {"= real 4"}},
    });
}

// A with-block's kind -9 takes the target value below it only where the
// code pushed the constant -9; a -9 computed at run time designates nothing
// and leaves the value for the code after the block.
TEST(CodeCheck, AWithKindOfMinusNineComputedAtRunTimeVisitsNothing)
{
    const std::string body = "pushenv pe\nbd:\n" + Print("body") + "pe: popenv bd\n";
    semantics::Check({
        {"constant -9 over a struct", "push.v arg.5; pushi -9\n" + body + Print("after"), {"body", "after"}},
        {"computed -9 over a struct",
         "push.v arg.5; pushi -10; pushi 1; add.i.i\n" + body + "popnull.v\n" + Print("after"), {"after"}},
        {"computed -9 over nothing", "pushi -10; pushi 1; add.i.i\n" + body + Print("after"), {"after"}},
    });
}

// Code the check refuses, naming the entry; beside each, words that load.
TEST(CodeCheck, CodeThatWouldReadBelowItsFrameIsRefused)
{
    const std::string hook = "pushi -1; conv.i.v; push.i @catch; conv.i.v; call \"@@try_hook@@\", 2; popnull.v\n";
    const std::string unhook = "call \"@@try_unhook@@\", 0; popnull.v\n";
    const std::string catchBlock = "catch: pop.v.v local.e\n" + unhook + "call \"@@finish_catch@@\", 0; popnull.v\n";
    struct Case {
        const char* name;
        std::string assembly;
        const char* message;  // empty: the code loads
    } cases[] = {
        {"a try block that falls into its catch", hook + Print("body") + catchBlock + "exit",
         "takes a variable the code cannot be shown to leave"},
        {"a try block left through its unhook", hook + Print("body") + unhook + "b done\n" + catchBlock + "done: exit",
         ""},
        {"a number one path never pushed", "pushi 0; bf skip; pushi 1; skip: popnull.i; exit",
         "at offset 12 takes a 4-byte number the code cannot be shown to leave"},
        {"a number both paths pushed", "pushi 0; bf skip; pushi 1; b join; skip: pushi 2; join: popnull.i; exit", ""},
        {"a copy of an empty stack", "dup.i 1; popnull.i; exit", "moves 4 bytes the code cannot be shown to leave"},
        {"a copy of what lies there", "pushi 1; dup.i 1; popnull.i; popnull.i; exit", ""},
        {"a number read as a string by a conversion to no type", "push.d 1; conv.s.p; exit",
         "takes a string where the code left a 8-byte number"},
        {"a string read by a conversion to no type", "push.s \"a\"; conv.s.p; exit", ""},
        // pop.v.v of kind -9 from the word: the target lies below the value;
        // with the instance-id bit the kind is 99991 and takes no target.
        {"a pop through a target with only its value stacked", "push.v self.x; word 0x4555FFF7 0xA0000004; exit",
         "takes a variable from an empty stack"},
        {"a pop into instance id 99991 with its value stacked", "push.v self.x; word 0x4555FFF7 0xE0000004; exit", ""},
        {"a with-block reached with -9 and with another kind",
         "push.v arg.5; pushi 0; bt other; pushi -9; b with; other: pushi -3\nwith: pushenv pe\nbd: pushi 0; popnull.i\npe: popenv bd\n"
         "exit",
         "the with-block at offset"},
    };
    for (const Case& c : cases) {
        const std::string game = "header { version 17 }\ncode {\n  entry \"good\" { asm { exit } }\n  entry \"bad\" { locals 2\nasm {\n" +
                                 c.assembly + "\n} }\n}\n";
        solvane::harness::RunOptions options;
        options.frames = 1;
        options.codeMayBeRefused = true;
        solvane::harness::RunResult r;
        vmtest::RunOnScriptThread([&] { r = solvane::harness::RunDescription(game, options); });
        if (!*c.message) {
            EXPECT_EQ(r.exitStatus, 0) << c.name << "\n" << r.log;
            EXPECT_FALSE(r.Contains("Code entry")) << c.name << "\n" << r.log;
            continue;
        }
        EXPECT_EQ(r.exitStatus, 1) << c.name << "\n" << r.log;
        EXPECT_TRUE(r.Contains("Code entry 1 (bad): ")) << c.name << "\n" << r.log;
        EXPECT_TRUE(r.Contains(c.message)) << c.name << "\n" << r.log;
        EXPECT_FALSE(r.Contains("Entering main loop.")) << c.name;
    }
}

// Straight-line code made from a model of the value stack: every word is
// encoded here from the instruction format, not by the assembler, and the
// items are followed by this model, not by the check.
class StraightLine {
public:
    explicit StraightLine(uint32_t seed) : m_random(seed) {}

    std::vector<uint8_t> Make()
    {
        m_words.clear();
        m_stack.clear();
        const int steps = Pick(1, 40);
        for (int i = 0; i < steps; ++i) Step();
        while (!m_stack.empty()) {
            Word(30u << 24 | m_stack.back() << 16);  // popnull of the top's type
            m_stack.pop_back();
        }
        Word(29u << 24);  // exit
        std::vector<uint8_t> bytes(m_words.size() * 4);
        memcpy(bytes.data(), m_words.data(), bytes.size());
        return bytes;
    }

    static constexpr int32_t kTryHook = 17;
    static constexpr int32_t kThrow = 18;

private:
    static constexpr uint32_t kOperand = 1u << 30;

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    void Word(uint32_t w) { m_words.push_back(w); }
    static bool Number(uint32_t type) { return type == 0 || type == 2 || type == 3; }

    // A constant that often names an instruction already written (or -1).
    int32_t Constant()
    {
        switch (Pick(0, 3)) {
        case 0: return -1;
        case 1: return int32_t(uint32_t(Pick(0, int(m_words.size()))) * 4);
        case 2: return Pick(-9, 40);
        default: return Pick(-100000, 100000);
        }
    }

    void PushConstant(uint32_t type)
    {
        switch (type) {
        case 0: Word(kOperand | 0u << 16); Word(0); Word(0x40000000); break;  // double 2.0
        case 1: Word(kOperand | 1u << 16); Word(0x3FC00000); break;          // float 1.5
        case 2:
            if (Pick(0, 1)) {
                Word(kOperand | 2u << 16);
                Word(uint32_t(Constant()));
            } else {
                Word(4u << 24 | 2u << 16 | (uint32_t(Constant()) & 0xFFFF));  // pushi
            }
            break;
        case 3: Word(kOperand | 3u << 16); Word(uint32_t(Constant())); Word(0); break;
        case 4: Word(kOperand | 4u << 16); Word(uint32_t(Pick(0, 1))); break;
        case 5: Word(kOperand | 5u << 16 | 0xFFFF); Word(0xA0000000u | uint32_t(Pick(0, 9))); break;  // self.x
        case 6: Word(kOperand | 6u << 16); Word(0); break;  // string 0
        case 15: Word(15u << 16 | (uint32_t(Constant()) & 0xFFFF)); break;
        }
        m_stack.push_back(type == 15 ? 2 : type);
    }

    void Step()
    {
        static constexpr uint32_t kPushTypes[] = {0, 1, 2, 3, 4, 5, 6, 15};
        switch (Pick(0, 7)) {
        case 0:
        case 1: PushConstant(kPushTypes[Pick(0, 7)]); return;
        case 2:  // a local, global or built-in variable
            Word(uint32_t(Pick(1, 3)) << 24 | kOperand | 5u << 16 | 0xFFF9);
            Word(0xA0000000u | uint32_t(Pick(0, 9)));
            m_stack.push_back(5);
            return;
        case 3: Convert(); return;
        case 4: Arithmetic(); return;
        case 5:
        case 6: Call(); return;
        default:
            if (!m_stack.empty() && (m_stack.back() == 2 || m_stack.back() == 4 || m_stack.back() == 5)) {
                const uint32_t type = m_stack.back();
                Word(6u << 24 | type << 16);  // dup of the top item
                m_stack.push_back(type);
            }
            return;
        }
    }

    void Convert()
    {
        static constexpr uint32_t kTypes[] = {0, 2, 3, 4, 5, 6};
        if (m_stack.empty()) return;
        const uint32_t from = m_stack.back();
        if (from == 1) return;
        uint32_t to = kTypes[Pick(0, 5)];
        if (from != 5 && to == 6) to = 5;  // only a variable converts to a string here
        if (from == 6 && to != 5) to = 5;
        Word(7u << 24 | to << 20 | from << 16);
        m_stack.back() = to;
    }

    void Arithmetic()
    {
        if (m_stack.size() < 2) return;
        const uint32_t right = m_stack[m_stack.size() - 1], left = m_stack[m_stack.size() - 2];
        const bool variable = right == 5 || left == 5;
        uint32_t result;
        uint32_t op;
        if (variable && (Number(right) || right == 5) && (Number(left) || left == 5)) {
            op = uint32_t(Pick(8, 13));
            result = 5;
        } else if (Number(left) && Number(right)) {
            op = Pick(0, 3) ? uint32_t(Pick(8, 13)) : 21u;
            result = op == 21 ? 4 : left == 2 && right == 2 ? 2 : 0;
        } else if (left == 4 && right == 4) {
            op = uint32_t(Pick(14, 16));
            result = 4;
        } else if (left == 6 && right == 6) {
            op = 12;
            result = 6;
        } else {
            return;
        }
        Word(op << 24 | left << 20 | right << 16 | (op == 21 ? uint32_t(Pick(1, 6)) << 8 : 0));
        m_stack.pop_back();
        m_stack.back() = result;
    }

    // A call with 0-4 arguments, constants made variables or variables,
    // of a function that is neither the hook nor the throw.
    void Call()
    {
        const int count = Pick(0, 4);
        for (int i = 0; i < count; ++i) {
            if (Pick(0, 2)) {
                PushConstant(Pick(0, 3) ? 2 : 15);
                Word(7u << 24 | 5u << 20 | 2u << 16);
                m_stack.back() = 5;
            } else {
                PushConstant(5);
            }
        }
        int32_t function;
        do function = Pick(0, 40);
        while (function == kTryHook || function == kThrow);
        Word(25u << 24 | kOperand | 2u << 16 | uint32_t(count));
        Word(uint32_t(function));
        m_stack.resize(m_stack.size() - size_t(count));
        m_stack.push_back(5);
    }

    std::mt19937 m_random;
    std::vector<uint32_t> m_words;
    std::vector<uint32_t> m_stack;  // the type of each item, the top last
};

TEST(CodeCheck, EveryStraightLineValidCodeIsAccepted)
{
    VMCheckCalls calls;
    calls.tryHook = StraightLine::kTryHook;
    calls.throwValue = StraightLine::kThrow;
    StraightLine maker(20261216);
    int accepted = 0;
    std::string firstRefusal;
    for (int i = 0; i < 10000; ++i) {
        const std::vector<uint8_t> code = maker.Make();
        char why[256] = "";
        if (VM_CheckCode(code.data(), uint32_t(code.size()), nullptr, 0, calls, why, sizeof why))
            ++accepted;
        else if (firstRefusal.empty())
            firstRefusal = "program " + std::to_string(i) + ": " + why;
    }
    VM_ForgetCheckedCode();
    EXPECT_EQ(accepted, 10000) << firstRefusal;
}

} // namespace
