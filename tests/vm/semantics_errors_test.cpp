// Script errors of assembled code in a running game, where the other tests
// do not reach: an uncaught error raised two script frames deep (its framed
// text and call stack, the exit status), and errors raised while the game
// has no variable tables, which are shown instead of raised.
#include <gtest/gtest.h>

#include <string>

#include "InterpreterFixture.h"
#include "runner/FrameLoop.h"

namespace {

// The game's code entry 0 runs once in the step of the second frame, with
// entry 1 as script 0 (call 100000). Code objects go before their game does.
bool g_pending = false;

void RunEntryZero(DefaultSteps&)
{
    if (!g_pending) return;
    g_pending = false;
    CCode code(0, false);
    CCode scriptCode(1, false);
    CScript script;
    script.m_pCode = &scriptCode;
    script.m_pName = scriptCode.m_pName;
    Script_RegisterForTests(0, &script);
    struct Unregister {
        ~Unregister() { Script_RegisterForTests(0, nullptr); }
    } unregister;
    RValue result;
    SetUndefined(&result);
    Code_Execute(nullptr, nullptr, &code, &result, 0);
    RELEASE_RValue(&result);
}

solvane::harness::RunResult RunGame(const std::string& game)
{
    solvane::harness::RunResult r;
    vmtest::RunOnScriptThread([&] {
        solvane::harness::RunOptions options;
        options.frames = 3;
        options.afterTick = [](int64_t frame) {
            if (frame != 1) return;
            g_pending = true;
            SetStepFunction(RunEntryZero);
        };
        r = solvane::harness::RunDescription(game, options);
    });
    return r;
}

const std::string kRule(92, '#');

TEST(SemanticsErrors, UncaughtErrorTwoFramesDeepIsFramedWithItsCallStack)
{
    const auto r = RunGame(R"(
        header { version 17 }
        variables { global "unused" }
        code {
          entry "qbl_Script_outer" { asm { pushi 1; conv.i.v; call 100000, 1; popnull.v } }
          entry "qbl_Script_inner" { args 1; asm { pushi 1; pushi 0; div.i.i; ret.i } }
        }
    )");
    EXPECT_EQ(r.exitStatus, 1) << r.log;
    EXPECT_TRUE(r.Contains("ERROR!!! :: " + kRule +
                           "\nERROR in action number 1\nof Create Event for object <undefined>:\nDoDiv :: Divide by zero\n"
                           "at qbl_Script_inner\n" +
                           kRule + "\nqbl_Script_inner (line -1)\nqbl_Script_outer\n"))
        << r.log;
}

TEST(SemanticsErrors, WithoutVariableTablesErrorsAreShownNotRaised)
{
    // No variable chunk: the variable tables are not set up.
    const char* const header = "header { version 17 }\ncode {\n  entry \"qbl_Script_main\" { asm {\n";
    const char* const footer = "\n  } }\n  entry \"qbl_Script_unused\" { asm { exit } }\n}\n";
    struct Case {
        const char* name;
        const char* code;
        int status;
        const char* shown;
        bool printsAfter;
    } cases[] = {
        // A raised error is shown and the code goes on; the shown error then
        // ends the game.
        {"an error raised by a built-in", "push.s \"boom\"; conv.s.v; call \"$ERROR\", 1; popnull.v", 1, "boom", true},
        // An interpreter error is shown and ends the process with -1.
        {"an interpreter error", "pushi 1; pushi 0; div.i.i; popnull.i", -1, "DoDiv :: Divide by zero", false},
    };
    for (const Case& c : cases) {
        const std::string game = std::string(header) + c.code +
                                 "\npush.s \"after\"; conv.s.v; call show_debug_message, 1; popnull.v" + footer;
        const auto r = RunGame(game);
        EXPECT_EQ(r.exitStatus, c.status) << c.name << "\n" << r.log;
        EXPECT_TRUE(r.Contains(std::string("ERROR!!! :: ERROR in action number 1\nof Create Event for object "
                                           "<undefined>:\n") +
                               c.shown + "\nat qbl_Script_main\n"))
            << c.name << "\n" << r.log;
        EXPECT_EQ(r.LineOf("after") >= 0, c.printsAfter) << c.name << "\n" << r.log;
    }
}

} // namespace
