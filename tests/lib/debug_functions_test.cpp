// show_debug_message: what it prints for each kind of value, templates filled
// from further values, how long texts are cut for the console, and the
// reader's error for values without text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Console.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptErrorLog.h"
#include "harness/GameHarness.h"
#include "lib/DebugFunctions.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"
#include "vm/InterpreterFixture.h"
#include "vm/VM.h"

namespace {

// Calls the registered routine directly and records what reaches the console. SetUp puts a
// recording function in place of pOutputFunc, Show runs one call and returns the recorded pieces,
// and TearDown puts the saved function back. Each console call becomes one entry, so the tests can
// check how a text is split as well as what it says.
class ShowDebugMessage : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitMiscFunctions();
        // Set before the recorder is installed, since the recorder writes through this pointer.
        s_out = &m_out;
        m_saved = pOutputFunc;
        pOutputFunc = [](const char* text) { s_out->push_back(text); };
    }
    void TearDown() override
    {
        // Without this, later output would go through s_out to the m_out of a fixture that no
        // longer exists.
        pOutputFunc = m_saved;
        FINALIZE_Code_Function();
    }
    // The console calls made while showing args.
    std::vector<std::string> Show(std::vector<RValue> args)
    {
        m_out.clear();
        RValue result;
        SetUndefined(&result);
        // The argument reader takes the function name in its errors from here. It is cleared after
        // the call, which the last test relies on to get "Unknown Function".
        pFunction = &g_pFunctions[Function_Find("show_debug_message")];
        g_pFunctions[Function_Find("show_debug_message")].f_routine(result, nullptr, nullptr, int(args.size()),
                                                                      args.data());
        pFunction = nullptr;
        for (RValue& v : args) RELEASE_RValue(&v);
        return m_out;
    }

    std::vector<std::string> m_out;

private:
    // Static because pOutputFunc is a plain function pointer: the lambda can capture nothing, not
    // even this.
    inline static std::vector<std::string>* s_out = nullptr;
    void (*m_saved)(const char*) = nullptr;
};

// The new string's reference passes to the caller; Show releases it along with the other
// arguments.
RValue Str(const std::string& text)
{
    RValue v;
    v.pRefString = RefString_Create(text.c_str());
    v.flags = 0;
    v.kind = VALUE_STRING;
    return v;
}
RValue Num(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

TEST_F(ShowDebugMessage, PrintsTheFirstArgument)
{
    RValue noText = Str("");
    // Str cannot be given a null pointer, so its empty string is released and replaced by one
    // created from null.
    RefString_Release(noText.pRefString);
    noText.pRefString = RefString_Create(nullptr);
    RValue undefined;
    SetUndefined(&undefined);
    struct Case {
        const char* name;
        std::vector<RValue> args;
        std::vector<std::string> out;
    };
    std::vector<Case> cases;
    cases.push_back({"number", {Num(5)}, {"5\n"}});
    cases.push_back({"fraction", {Num(2.5)}, {"2.50\n"}});
    cases.push_back({"string", {Str("hello")}, {"hello\n"}});
    cases.push_back({"further arguments ignored", {Num(5), Num(6)}, {"5\n"}});
    cases.push_back({"undefined", {undefined}, {"undefined\n"}});
    cases.push_back({"string without text", {noText}, {"\n"}});
    cases.push_back({"a % is not a format", {Str("100%s")}, {"100%s\n"}});
    for (Case& c : cases) EXPECT_EQ(Show(c.args), c.out) << c.name;
}

TEST_F(ShowDebugMessage, AStringWithFurtherValuesIsATemplate)
{
    struct Case {
        const char* name;
        std::vector<RValue> args;
        std::vector<std::string> out;
    };
    std::vector<Case> cases;
    cases.push_back({"numbers fill placeholders", {Str("{0}+{1}"), Num(1), Num(2)}, {"1+2\n"}});
    // Placeholders count the values after the template from 0: {1} takes 2.5 and prints 2.50, {0}
    // takes "a", and {2} has no value and stays as written.
    cases.push_back({"any order, unfilled ones kept", {Str("{1}{0}{2}"), Str("a"), Num(2.5)}, {"2.50a{2}\n"}});
    // Doubled braces become single ones and the 7 goes unused. The next case has no further value,
    // so its braces stay doubled.
    cases.push_back({"escaped braces", {Str("{{0}}"), Num(7)}, {"{0}\n"}});
    cases.push_back({"a lone string is not a template", {Str("{{0}}")}, {"{{0}}\n"}});
    cases.push_back({"a number first is no template", {Num(5), Str("{0}")}, {"5\n"}});
    for (Case& c : cases) EXPECT_EQ(Show(c.args), c.out) << c.name;
}

TEST(ShowDebugMessageGame, GameCodePrintsAFilledTemplate)
{
    // Arguments are pushed last first: "x" fills {1}, 5 fills {0}, and the template, pushed last,
    // is the first argument.
    const char* const game = R"(
header { version 17 }
global_init { code "init" }
code {
  entry "init" { asm {
    push.s "x"; conv.s.v; push.i 5; conv.i.v; push.s "a={0} b={1}"; conv.s.v
    call show_debug_message, 3; popnull.v
    exit
  } }
}
)";
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(game);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int line = run.LineOf("a=");
    ASSERT_GE(line, 0) << run.log;
    EXPECT_EQ(vmtest::PrintedLines(run, line, 1), std::vector<std::string>{"a=5 b=x"}) << run.log;
}

TEST_F(ShowDebugMessage, LongTextsGoOutInPiecesTheConsoleCanHold)
{
    // 1023 + 1023 + 454 is 2500 characters; the newline joins the last piece, making it 455.
    const std::string a(1023, 'a'), b(1023, 'b'), c(454, 'c');
    EXPECT_EQ(Show({Str(a + b + c)}), (std::vector<std::string>{a, b, c + "\n"}));
    // Nothing is cut off: the console holds 1023 characters per call.
    const std::string edge = a + "z";
    EXPECT_EQ(Show({Str(edge)}), (std::vector<std::string>{a, "z\n"}));
    // With its newline this is exactly 1023 characters, the longest text that still goes out in
    // one call.
    const std::string fits(1022, 'f');
    EXPECT_EQ(Show({Str(fits)}), std::vector<std::string>{fits + "\n"});
}

TEST_F(ShowDebugMessage, ValuesWithoutTextAreTheReadersError)
{
    ScriptErrorLog log;
    RValue null;
    SetUndefined(&null);
    null.kind = VALUE_NULL;
    // Whether anything is printed is left open here; the logged error is what counts.
    EXPECT_TRUE(Show({null}).size() <= 1);
    EXPECT_EQ(log.Take(),
              std::vector<std::string>{"show_debug_message argument 1 incorrect type (null) expecting a String (QXGS)"});

    // Outside a built-in the reader names no function.
    RValue array;
    SetUndefined(&array);
    array.kind = VALUE_VEC3;
    QXGetString(&array, 0);
    EXPECT_EQ(log.Take(),
              std::vector<std::string>{"Unknown Function argument 1 incorrect type (vec3) expecting a String (QXGS)"});
}

} // namespace
