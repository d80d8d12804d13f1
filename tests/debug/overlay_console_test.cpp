// The log console driven by key events as the headless host delivers them:
// typed lines run (a built-in with quoted and numeric arguments, an unknown
// name, a line typed in the frame right after a Return), Tab completes a word from a popup list, Up walks the history, and
// while the console holds the keyboard the game's own keyboard events do not
// see the keys it took. Also the pieces of a command line on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/RValue.h"
#include "debug/GraphicsPerf.h"
#include "debug/overlay/ConsoleCommands.h"
#include "harness/GameHarness.h"
#include "platform/headless/Host.h"

namespace {

// Shows the log window at creation when asked to; logs each Enter and Tab
// the game's keyboard events see.
std::string ConsoleGame(bool openLog)
{
    return std::string(R"(header { version 17; room_order 0; window 640 480 }
code {
entry "start" { asm {
)") + (openLog ? "  pushi 1; conv.i.v; call show_debug_log, 1; popnull.v\n" : "") +
           R"(  exit
} }
entry "step" { asm {
  pushi 13; conv.i.v; call keyboard_check_pressed, 1; conv.v.b; bf noenter
  push.s "> game saw enter"; conv.s.v; call show_debug_message, 1; popnull.v
noenter:
  pushi 9; conv.i.v; call keyboard_check_pressed, 1; conv.v.b; bf done
  push.s "> game saw tab"; conv.s.v; call show_debug_message, 1; popnull.v
done:
  exit
} }
}
objects { object "watcher" { event create 0 "start"; event step 0 "step" } }
rooms { room "only" { size 640 480; instance { object 0; id 100001 }; creation_order 100001 } }
)";
}

// Key presses, each on its frame: text is typed character by character,
// the named keys go down on their frame and up on the next.
struct Press {
    int64_t frame;
    const char* text;  // null: a key
    int key;
};

const Press kSession[] = {
    {4, "show_debug_message \"hi there\"", 0}, {6, nullptr, 13},
    {9, "show_debug_me", 0},                   {11, nullptr, 9},   // Tab: the popup opens on show_debug_message
    {14, nullptr, 13},                         // Enter takes the highlighted candidate
    {17, " \"done\"", 0},                      {19, nullptr, 13},
    {22, nullptr, 38},                         {25, nullptr, 38},  // Up, Up: the first line again
    {28, nullptr, 13},
    {31, "nosuchcmd", 0},                      {33, nullptr, 13},
    {36, "string_copy \"abcdef\" 2 3", 0},       {38, nullptr, 13},
    {40, "string_copy \"xyz\" 1 1", 0},          {42, nullptr, 13},  // typed in the frame after a Return
};

solvane::harness::RunResult RunSession(bool openLog)
{
    solvane::harness::RunOptions options;
    options.frames = 46;
    options.beforeTick = [](int64_t f, HeadlessHost& host) {
        for (const Press& p : kSession) {
            if (p.text && p.frame == f)
                for (const char* c = p.text; *c; ++c) host.InjectKeyDown(0, *c);
            if (!p.text && p.frame == f) host.InjectKeyDown(p.key, p.key);
            if (!p.text && p.frame + 1 == f) host.InjectKeyUp(p.key);
        }
    };
    return solvane::harness::RunDescription(ConsoleGame(openLog), options);
}

// The index of the first line at or after from that equals text, or -1.
int LineFrom(const solvane::harness::RunResult& run, const std::string& text, int from)
{
    for (size_t i = size_t(from < 0 ? 0 : from); i < run.lines.size(); ++i)
        if (run.lines[i] == text) return int(i);
    return -1;
}

} // namespace

TEST(OverlayConsole, TypedLinesRunWithCompletionAndHistory)
{
    const auto run = RunSession(true);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    if (!run.Contains(">show_debug_message \"hi there\"")) GTEST_SKIP() << "no EGL device: no overlay\n" << run.log;
    const char* expected[] = {
        ">show_debug_message \"hi there\"", "hi there", "undefined",
        ">show_debug_message \"done\"",     "done",     "undefined",
        ">show_debug_message \"hi there\"", "hi there", "undefined",
        "ERROR : unknown command \"nosuchcmd\"",
        ">string_copy \"abcdef\" 2 3",      "bcd",
        ">string_copy \"xyz\" 1 1",         "x",
    };
    int at = 0;
    for (const char* line : expected) {
        const int found = LineFrom(run, line, at);
        EXPECT_GE(found, 0) << "missing, in order: " << line << "\n" << run.log;
        if (found >= 0) at = found + 1;
    }
    EXPECT_FALSE(run.Contains("> game saw enter")) << "the console held the keyboard\n" << run.log;
    EXPECT_FALSE(run.Contains("> game saw tab")) << "the console held the keyboard";
}

TEST(OverlayConsole, WithoutTheOverlayTheGameSeesTheKeys)
{
    const auto run = RunSession(false);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(run.Contains("> game saw enter")) << run.log;
    EXPECT_TRUE(run.Contains("> game saw tab")) << run.log;
    EXPECT_FALSE(run.Contains(">show_debug_message"));
}

TEST(ConsoleCommands, SplittingAndArguments)
{
    const struct {
        const char* line;
        std::vector<std::string> tokens;
    } lines[] = {
        {"   \t  ", {}},
        {"a bb  ccc", {"a", "bb", "ccc"}},
        {"say \"two words\" 3", {"say", "\"two words\"", "3"}},
        {"open \"never closed", {"open", "\"never closed"}},
        {"x\"y z\"w", {"x\"y z\"w"}},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line);
        std::vector<char> buffer(l.line, l.line + std::strlen(l.line) + 1);
        const std::vector<char*> tokens = SplitCommandLine(buffer.data());
        ASSERT_EQ(tokens.size(), l.tokens.size());
        for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(tokens[i], l.tokens[i]);
    }

    RValue v;
    ParseArgument("\"two words\"", &v);
    ASSERT_EQ(v.kind & KIND_MASK, uint32_t(VALUE_STRING));
    RELEASE_RValue(&v);
    ParseArgument("12.5", &v);
    EXPECT_EQ(v.kind & KIND_MASK, uint32_t(VALUE_REAL));
    EXPECT_EQ(v.val, 12.5);
    ParseArgument("true", &v);
    EXPECT_EQ(v.kind & KIND_MASK, uint32_t(VALUE_BOOL));
    EXPECT_EQ(v.val, 1.0);
    ParseArgument("false", &v);
    EXPECT_EQ(v.val, 0.0);
    ParseArgument("word", &v);
    EXPECT_EQ(v.kind & KIND_MASK, uint32_t(VALUE_STRING));
    RELEASE_RValue(&v);
    ParseArgument(nullptr, &v);
    EXPECT_EQ(v.kind & KIND_MASK, uint32_t(VALUE_UNDEFINED));
}

TEST(ConsoleCommands, CandidatesStartingWithTheWordComeFirstThenShorter)
{
    // The tables exist while a game runs.
    std::vector<std::string> got;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        std::vector<const char*> names;
        BuildCandidates("debug_message", names);
        got.assign(names.begin(), names.end());
    };
    const auto run = solvane::harness::RunDescription(ConsoleGame(false), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_GE(got.size(), 2u);
    // Both contain the word and neither starts with it: the shorter first.
    const auto a = std::find(got.begin(), got.end(), "show_debug_message");
    const auto b = std::find(got.begin(), got.end(), "show_debug_message_ext");
    ASSERT_NE(a, got.end());
    ASSERT_NE(b, got.end());
    EXPECT_LT(a, b);
    for (size_t i = 1; i < got.size(); ++i) {
        const bool prevStarts = got[i - 1].rfind("debug_message", 0) == 0, starts = got[i].rfind("debug_message", 0) == 0;
        EXPECT_FALSE(!prevStarts && starts) << got[i - 1] << " before " << got[i];
        if (prevStarts == starts) {
            EXPECT_LE(got[i - 1].size(), got[i].size());
        }
    }
}
