// The game's unhandled-exception function: "exception_unhandled_handler"
// sets it and answers the previous one; an error that leaves script code
// goes to it with the error struct, and its result is the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../runner/LifeGame.h"
#include "InterpreterFixture.h"
#include "SemanticsFixture.h"

namespace {

// Prints "> TEXT" followed by the value `value` pushes.
std::string SayValue(const std::string& text, const std::string& value)
{
    return "push.s \"> " + text + "\"; conv.s.v; " + value +
           "; call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}
// Sets the handler to the value `value` pushes; leaves the previous one in
// local.old.
std::string SetHandler(const std::string& value)
{
    return value + "; call exception_unhandled_handler, 1; pop.v.v local.old\n";
}
const std::string kFirstScript = "push.i 100000; conv.i.v";
const std::string kSecondScript = "push.i 100001; conv.i.v";
// Undefined: what "@@delete@@" answers.
const std::string kUndefined = "pushi 0; conv.i.v; call \"@@delete@@\", 1";

struct Game {
    std::string create;  // the driver's create event
    std::string step;    // its step event, which fails
    std::string first, second;  // the scripts 100000 and 100001
};

solvane::harness::RunResult RunGame(const Game& game)
{
    auto entry = [](const std::string& name, const std::string& code) {
        return "entry \"" + name + "\" { locals 2\nasm {\n" + code + "exit\n} }\n";
    };
    const std::string description = "header { version 17; room_order 0 }\ncode {\n" +
                                    entry("driver_create", game.create) + entry("driver_step", game.step) +
                                    entry("first", game.first) + entry("second", game.second) + R"(}
scripts { script "first" code "first"; script "second" code "second" }
objects { object "driver" { event create 0 "driver_create"; event step 0 "driver_step" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001
  layer "L" { id 1; depth 0; instances 100001 } } }
)";
    solvane::harness::RunOptions options;
    options.frames = 3;
    solvane::harness::RunResult run;
    vmtest::RunOnScriptThread([&] { run = solvane::harness::RunDescription(description, options); });
    return run;
}

const std::string kFail = "push.s \"a\"; conv.s.v; pushi 1; add.i.v; popnull.v\n";
const std::string kThrow = "pushi 5; conv.i.v; call \"@@throw@@\", 1; popnull.v\n";
const std::string kReport = SayValue("handled ", "push.v arg.0; push.v target.message");
std::string Returns(int status) { return "push.i " + std::to_string(status) + "; conv.i.v; ret.v\n"; }

// What ends the game: the handler's status and lines, or the error's own
// report when there is no handler or it fails itself.
TEST(UnhandledHandler, TakesWhatLeavesScriptCodeAndGivesTheExitStatus)
{
    struct Case {
        const char* name;
        Game game;
        int status;
        lifetest::Lines lines;
        bool reported;  // the error's own framed report is shown
    };
    const std::vector<Case> cases = {
        {"a script error", {SetHandler(kFirstScript), kFail, kReport + Returns(7), ""}, 7,
         {"handled DoAdd :: Execution Error"}, false},
        {"a thrown value nobody catches", {SetHandler(kFirstScript), kThrow, kReport + Returns(3), ""}, 3,
         {"handled Unable to find a handler for exception 5"}, false},
        {"a handler that returns nothing", {SetHandler(kFirstScript), kFail, kReport, ""}, 1,
         {"handled DoAdd :: Execution Error"}, false},
        {"a handler that returns 0", {SetHandler(kFirstScript), kFail, Returns(0), ""}, 0, {}, false},
        {"the later handler replaces the first",
         {SetHandler(kFirstScript) + SetHandler(kSecondScript), kFail, Returns(4), Returns(6)}, 6, {}, false},
        {"a cleared handler", {SetHandler(kFirstScript) + SetHandler(kUndefined), kFail, Returns(4), ""},
         1, {}, true},
        {"a handler that fails itself", {SetHandler(kFirstScript), kFail, kReport + kFail + Returns(4), ""}, 1,
         {"handled DoAdd :: Execution Error"}, true},
        // (A variable named, so that errors are raised rather than shown.)
        {"no handler", {"pushi 0; conv.i.v; pop.v.v local.old\n", kFail, "", ""}, 1, {}, true},
    };
    for (const Case& c : cases) {
        const auto run = RunGame(c.game);
        EXPECT_EQ(run.exitStatus, c.status) << c.name << "\n" << run.log;
        EXPECT_EQ(lifetest::Transcript(run), c.lines) << c.name << "\n" << run.log;
        EXPECT_EQ(run.Contains("ERROR!!! :: " + std::string(92, '#') + "\nERROR in action number 1\nof  Step Event0"),
                  c.reported)
            << c.name << "\n" << run.log;
    }
}

// The first call answers undefined, each later one the handler it replaces;
// what cannot be called is refused.
TEST(UnhandledHandler, AnswersThePreviousHandlerAndRefusesWhatCannotBeCalled)
{
    semantics::Setting setting;
    setting.scripts = {{"first", Returns(1)}, {"second", Returns(2)}};
    const std::string typeOfOld = "push.v local.old; call \"@@typeof@@\", 1; call show_debug_message, 1; popnull.v\n";
    const std::string indexOfOld = "push.v local.old; call method_get_index, 1; call string, 1; "
                                   "call show_debug_message, 1; popnull.v\n";
    const std::string clear = "push.v arg.4";
    semantics::Check(
        {
            {"first, then later calls",
             SetHandler(kFirstScript) + typeOfOld + SetHandler(kSecondScript) + typeOfOld + indexOfOld +
                 SetHandler(clear) + indexOfOld + SetHandler(clear) + typeOfOld,
             {"undefined", "function", "ref script first", "ref script second", "undefined"}},
            {"a method value", SetHandler(clear) + SetHandler("push.v arg.8") + SetHandler(clear) + indexOfOld,
             {"ref script first"}},
            {"a function that does not exist", SetHandler("push.i 99999; conv.i.v"),
             {"! attempting to call invalid function with script index 99999"}},
            {"a string", SetHandler("push.s \"first\"; conv.s.v"), {"! argument needs to be callable"}},
            {"a struct that is no method", SetHandler("push.v arg.5"), {"! argument needs to be callable"}},
            {"null", SetHandler("push.v arg.7"), {"! argument needs to be callable"}},
            {"an array", SetHandler("push.v arg.3"), {"! unhandled type for JS_IsCallable 2"}},
        },
        setting);
}

} // namespace
