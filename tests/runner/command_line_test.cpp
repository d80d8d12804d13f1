/*
 * Checks how the runner splits its command line into tokens and which switch settings result. The
 * token tests look at the argument list, g_CommandLineArgs, either by stepping GetNextCmd over a
 * line or through a full ProcessCommandLine. The switch tests parse a line and then read the
 * globals it sets: g_Switches, the GraphicsPerf display flags, fVMTrace and the startup console.
 * Because that state is global and outlives a test, lines are parsed through a helper that first
 * restores defaults, except where the test is about what a second parse leaves standing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Console.h"
#include "core/RunSwitches.h"
#include "debug/GraphicsPerf.h"
#include "runner/CommandLine.h"
#include "vm/VM.h"

namespace {

// GetNextCmd appends what it finds to g_CommandLineArgs, so a call that does not lengthen the list
// marks the end. An empty `token` could not serve as that mark, because a quoted empty string is a
// token too.
std::vector<std::string> Tokens(const std::string& line)
{
    g_CommandLineArgs.clear();
    std::string token;
    size_t pos = 0;
    for (;;) {
        size_t before = g_CommandLineArgs.size();
        pos = GetNextCmd(pos, line, token);
        if (g_CommandLineArgs.size() == before) break;
    }
    return g_CommandLineArgs;
}

// Starts from default switches and the dummy console, so what an earlier line set cannot satisfy a
// later check. The display flags and fVMTrace are not reset here: that is left to
// ProcessCommandLine.
void Parse(const std::string& line)
{
    g_Switches = RunnerSwitches{};
    g_pStartupConsole = &dummyConsole;
    ProcessCommandLine(line.c_str());
}

} // namespace

TEST(CommandLineTokens, QuotesSeparatorsAndHighBytes)
{
    // The literals with \x80 are written in two pieces because a hex escape takes in all hex
    // digits that follow, and the c and d of "cd" are hex digits.
    struct Case {
        std::string line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {}},
        {"   \t\n ", {}},
        {"-game a.ios", {"-game", "a.ios"}},
        {"-game \"/my games/game.ios\" -headless", {"-game", "/my games/game.ios", "-headless"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\" x", {"", "x"}},
        {"ab\x80" "cd", {"ab", "cd"}},        // a byte of 0x80 or more separates
        {"\"ab\x80" "cd\"", {"ab\x80" "cd"}},  // ... except inside quotes
        {"x\x01y", {"x", "y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.line), c.tokens) << "line: " << c.line;
}

TEST(CommandLineTokens, ArgumentListKeepsEveryTokenAndIsBounded)
{
    Parse("-game g.ios stray -noaudio");
    EXPECT_EQ(g_CommandLineArgs, (std::vector<std::string>{"-game", "g.ios", "stray", "-noaudio"}));

    // 150 tokens go in and 100 are kept; the rest are dropped without harming the parse.
    std::string many;
    for (int i = 0; i < 150; ++i) many += "t ";
    Parse(many);
    EXPECT_EQ(g_CommandLineArgs.size(), 100u);

    // An overlong token is cut to 4095 characters, and its remainder does not turn into a second
    // token. The count of 1 also shows that a new line replaces the earlier arguments.
    Parse(std::string(5000, 'x'));
    ASSERT_EQ(g_CommandLineArgs.size(), 1u);
    EXPECT_EQ(g_CommandLineArgs[0].size(), 4095u);
}

TEST(CommandLineSwitches, EverySwitchOfTheTable)
{
    // The checks capture nothing, so they fit a plain function pointer and read the globals after
    // the parse. In the table -debug works as the first switch but not after -game g, and the
    // display flags combine bit by bit: 0x40000002 with 0x40000010 gives 0x40000012.
    struct Case {
        const char* line;
        bool (*check)();
    } cases[] = {
        {"-debug -game g", [] { return GraphicsPerf::ms_DisplayFlags == 0x40000002u && GraphicsPerf::ms_MinimisedFlags == 0x40000002u; }},
        {"-game g -debug", [] { return GraphicsPerf::ms_DisplayFlags == 0u; }},
        {"-trace", [] { return g_Switches.trace; }},
        {"-ext", [] { return g_Switches.extensionsDisabled; }},
        {"-noerrors", [] { return !g_Switches.displayErrors; }},
        {"-noaudio", [] { return g_Switches.noAudio; }},
        {"-inawindow", [] { return g_Switches.inAWindow; }},
        {"-minidumpdir /d", [] { return g_Switches.minidumpDir == "/d"; }},
        {"-game \"a b.ios\"", [] { return g_Switches.game == "a b.ios"; }},
        {"-exit next.ios", [] { return g_Switches.exitGame == "next.ios"; }},
        {"-dir /x", [] { return g_Switches.dir == "/x"; }},
        {"-qxdebugpath /q", [] { return g_Switches.qxdebugPath == "/q"; }},
        {"-record rec.bin", [] { return g_Switches.recording && g_Switches.recordFile == "rec.bin"; }},
        {"-steam", [] { return g_Switches.storeWorkshop; }},
        {"-intel", [] { return g_Switches.manualClear; }},
        {"-audiodebug", [] { return GraphicsPerf::ms_DisplayFlags == 0x40000010u; }},
        {"-debug -audiodebug", [] { return GraphicsPerf::ms_DisplayFlags == 0x40000012u; }},
        {"-networkdebug", [] { return g_Switches.networkDebug; }},
        {"-playback p.bin", [] { return g_Switches.playback && g_Switches.playbackFile == "p.bin"; }},
        {"-output o.txt", [] { return g_Switches.output == "o.txt"; }},
        {"-debugoutput log.txt", [] { return g_Switches.debugOutput && g_pStartupConsole == &dbg_csol; }},
        {"-headless", [] { return g_Switches.headless; }},
        {"-profiledump prof.txt 30", [] { return g_Switches.profileDumpFile == "prof.txt" && g_Switches.profileDumpInterval == 30; }},
        {"-profiledump", [] { return g_Switches.profileDumpFile.empty() && g_Switches.profileDumpInterval == 0; }},
        {"-sleepmargin 7", [] { return g_Switches.sleepMargin == 7; }},
        {"-wallpaper", [] { return g_Switches.wallpaper; }},
        {"-monitor span", [] { return g_Switches.monitor == "span"; }},
        // Accepted switches with no effect leave every flag alone.
        {"-vmtrace", [] { return fVMTrace; }},
        {"-outputdebugstring", [] { return g_Switches.outputDebug; }},
        {"-oldexec -minidump -fullminidump -software -vanillaGFX -multivb -novb "
         "-compresstextures -manualvsync -nodirectinput -runTest -nosteamrestart",
         [] { return g_Switches.game.empty() && !g_Switches.headless && !g_Switches.trace; }},
        // Matching is exact and case-sensitive; a stray value is skipped.
        {"-Headless -headlessx -noaudio", [] { return !g_Switches.headless && g_Switches.noAudio; }},
        {"-HEADLESS -trace", [] { return !g_Switches.headless && g_Switches.trace; }},
    };
    for (const Case& c : cases) {
        Parse(c.line);
        EXPECT_TRUE(c.check()) << "line: " << c.line;
    }
    Parse("");  // no trace left for later tests
    g_pStartupConsole = &dummyConsole;
}

TEST(CommandLineSwitches, EmptyLineKeepsArgumentsAndResetsPerRunFlags)
{
    Parse("-noaudio -inawindow -vmtrace -game g");
    ASSERT_EQ(g_CommandLineArgs.size(), 5u);
    // Called directly, because Parse would reset g_Switches first and hide which settings the
    // empty line clears and which it keeps.
    ProcessCommandLine("");
    EXPECT_FALSE(g_Switches.noAudio);
    EXPECT_FALSE(g_Switches.inAWindow);
    EXPECT_FALSE(fVMTrace);
    EXPECT_EQ(g_Switches.game, "g");  // not a per-run flag
    EXPECT_EQ(g_CommandLineArgs.size(), 5u);
}
