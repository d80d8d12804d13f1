// external_define, external_call and external_free: the argument checks of a
// definition, the refusal of every native library, calls and frees that
// reach nothing, and the header flag that keeps all three out of a game.
#include <gtest/gtest.h>

#include <iterator>

#include <string>
#include <vector>

#include "core/GameFile.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptErrorLog.h"
#include "harness/GameHarness.h"
#include "lib/MiscFamilies.h"
#include "vm/FunctionTable.h"
#include "vm/InterpreterFixture.h"
#include "vm/VM.h"

namespace {

// Registers the event and external functions under chosen window flags and calls them through the
// function table, collecting script errors in a log. Registration reads the flags, so they have to
// be set before AddEventFunctions runs, and the table is emptied before it is filled again. The
// flags and the table are global, so the fixture saves the flags and restores them afterwards. The
// last two tests run whole games on the script thread instead of using the fixture.
constexpr uint32_t kWorkshopFlag = 0x1000;

RValue N(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}
// The value holds a reference to a new string, which Call releases.
RValue S(const char* text)
{
    RValue v;
    v.pRefString = RefString_Create(text);
    v.flags = 0;
    v.kind = VALUE_STRING;
    return v;
}

class ExternalFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before being cleared, so that every fixture test starts with all three external
        // names registered, whatever the flags were.
        m_flags = g_Header.windowFlags;
        g_Header.windowFlags = 0;
        AddEventFunctions();
    }
    void TearDown() override
    {
        FINALIZE_Code_Function();
        g_Header.windowFlags = m_flags;
    }
    // Runs a registered routine by name and releases the arguments, even when the name is not
    // found; in that case the test fails and the result stays undefined. The result itself is not
    // released here.
    static RValue Call(const char* name, std::vector<RValue> args)
    {
        RValue result;
        SetUndefined(&result);
        const int index = Function_Find(name);
        EXPECT_GE(index, 0) << name;
        if (index >= 0) {
            pFunction = &g_pFunctions[index];
            g_pFunctions[index].f_routine(result, nullptr, nullptr, int(args.size()), args.data());
            pFunction = nullptr;
        }
        for (RValue& v : args) RELEASE_RValue(&v);
        return result;
    }

private:
    uint32_t m_flags = 0;
};

TEST_F(ExternalFunctions, DefineChecksItsArgumentsThenRefusesEveryLibrary)
{
    const std::string wrongCount = "Wrong number of arguments to external_define()";
    const std::string refused = "Error defining an external function.";
    // The fifth argument states how many argument kinds follow, 0 for a number and 1 for a string.
    // It is given apart from the list so that the two can disagree: define(1, {}) states one kind
    // but passes none. The library and function names are real ones on Linux, so the refusal does
    // not come from a missing library.
    auto define = [](int count, std::vector<int> kinds) {
        std::vector<RValue> args = {S("libc.so.6"), S("system"), N(0), N(0), N(count)};
        for (int k : kinds) args.push_back(N(k));
        return args;
    };
    struct Case {
        const char* name;
        std::vector<RValue> args;
        std::string error;
    };
    std::vector<Case> cases;
    cases.push_back({"four arguments", {S("lib"), S("f"), N(0), N(0)}, wrongCount});
    cases.push_back({"count 1 without its kind", define(1, {}), wrongCount});
    cases.push_back({"negative count", define(-1, {}), wrongCount});
    cases.push_back({"one kind too many", define(1, {0, 0}), wrongCount});
    // Seventeen kinds match the stated count, so the count check passes and the limit of 16 is
    // what stops the call.
    cases.push_back(
        {"seventeen arguments", define(17, std::vector<int>(17, 0)), "DLL functions can have at most 16 arguments"});
    cases.push_back({"a string among five", define(5, {0, 0, 1, 0, 0}),
                     "DLL functions with more than 4 arguments cannot have string arguments"});
    // These three pass every argument check and get as far as the refusal. Four strings are still
    // allowed, as the string rule starts at five arguments, and sixteen numbers are the most a
    // definition may have.
    cases.push_back({"no arguments", define(0, {}), refused});
    cases.push_back({"four strings", define(4, {1, 1, 1, 1}), refused});
    cases.push_back({"sixteen numbers", define(16, std::vector<int>(16, 0)), refused});

    ScriptErrorLog log;
    for (Case& c : cases) {
        Call("external_define", std::move(c.args));
        // Comparing the whole list also shows that each call logs one error and no second one.
        EXPECT_EQ(log.Take(), std::vector<std::string>{c.error}) << c.name;
    }
}

TEST_F(ExternalFunctions, CallsAndFreesReachNothing)
{
    ScriptErrorLog log;
    EXPECT_EQ(Call("external_call", {N(-1)}).val, -1);
    EXPECT_EQ(Call("external_call", {}).val, -1);
    // A handle of 0 answers the number 0, unlike the -1 given above for a negative handle or no
    // arguments.
    const RValue result = Call("external_call", {N(0), N(1), S("text")});
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(result.val, 0);
    EXPECT_EQ(Call("external_free", {S("libc.so.6")}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(ExternalFunctions, TheWorkshopFlagLeavesThemOut)
{
    const char* const names[] = {"external_define", "external_call", "external_free"};
    // The second row sets every bit except the flag and the last adds another bit to it, so the
    // outcome must depend on that one bit alone.
    const struct {
        uint32_t flags;
        bool present;
    } cases[] = {{0, true}, {~kWorkshopFlag, true}, {kWorkshopFlag, false}, {kWorkshopFlag | 1, false}};
    for (const auto& c : cases) {
        // The names registered by SetUp or by the previous row have to go first, or they could
        // still be found.
        FINALIZE_Code_Function();
        g_Header.windowFlags = c.flags;
        AddEventFunctions();
        for (const char* name : names) EXPECT_EQ(Function_Find(name) >= 0, c.present) << name << " " << c.flags;
    }
    // The last row left the three names out, so the table is built again with the flags clear
    // before its order is checked.
    FINALIZE_Code_Function();
    g_Header.windowFlags = 0;
    AddEventFunctions();
    // The event functions come first, then the three external names.
    const struct {
        const char* name;
        int argc;
    } order[] = {{"event_inherited", 0}, {"event_perform", 2}, {"event_perform_async", 2}, {"event_user", 1},
                 {"event_perform_object", 3},
                 {"external_define", -1}, {"external_call", -1}, {"external_free", 1}};
    // An assertion rather than an expectation, because the loop runs to g_FunctionCount and a
    // larger count would read past the end of order.
    ASSERT_EQ(g_FunctionCount, int(std::size(order)));
    for (int i = 0; i < g_FunctionCount; ++i) {
        EXPECT_STREQ(g_pFunctions[i].f_name, order[i].name);
        EXPECT_EQ(g_pFunctions[i].f_argnumb, order[i].argc) << order[i].name;
    }
}

// The flag comes from the game's header when a game starts.
TEST(ExternalFunctionsInAGame, AbsentWhenTheHeaderSetsTheWorkshopFlag)
{
    for (bool workshop : {false, true}) {
        // Neither an index nor the -1 of a missing name, so both checks below fail if the callback
        // never runs.
        int found = -2;
        solvane::harness::RunResult run;
        vmtest::RunOnScriptThread([&] {
            solvane::harness::RunOptions options;
            options.frames = 1;
            // Looked up from the tick callback, so it sees the table that the running game has
            // built from its own header.
            options.afterTick = [&](int64_t) { found = Function_Find("external_call"); };
            run = solvane::harness::RunDescription(
                std::string("header { version 17; window_flags ") + (workshop ? "workshop" : "0") + " }", options);
        });
        ASSERT_EQ(run.exitStatus, 0) << run.log;
        if (workshop)
            EXPECT_EQ(found, -1);
        else
            EXPECT_GE(found, 0);
    }
}

} // namespace

namespace {

// A user event number near the integer limit names no event: the call does
// nothing and the code goes on.
TEST(EventFunctionsInAGame, AUserEventNumberAtTheLimitNamesNoEvent)
{
    // User event n is the "other" event 10 + n, so the object defines user event 0. For 2147483647
    // that sum does not fit in 32 bits. The handler prints a line so that a call reaching it by
    // mistake would show.
    const char* game = R"(
header { version 17; room_order 0 }
code {
  entry "create" { asm {
    push.d 2147483647; conv.d.v; call event_user, 1; popnull.v
    push.s "after"; conv.s.v; call show_debug_message, 1; popnull.v
    exit
  } }
  entry "user" { asm { push.s "user event"; conv.s.v; call show_debug_message, 1; popnull.v; exit } }
}
objects { object "o" { event create 0 "create"; event other 10 "user" } }
rooms { room "r" { instance { object 0; id 100001 }; creation_order 100001 } }
)";
    solvane::harness::RunResult run;
    vmtest::RunOnScriptThread([&] {
        solvane::harness::RunOptions options;
        options.frames = 1;
        run = solvane::harness::RunDescription(game, options);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    // Shows that the create code ran past the call; without it, the check below would also pass if
    // the code had never run.
    EXPECT_TRUE(run.Contains("after")) << run.log;
    EXPECT_FALSE(run.Contains("user event")) << run.log;
}

} // namespace
