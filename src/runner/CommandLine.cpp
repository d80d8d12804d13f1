/*
 * Splits a command line into tokens and turns those found in a switch table into settings, held in
 * g_Switches, the GraphicsPerf flags and a few other globals. ProcessCommandLine resets the
 * per-run flags, then reads token by token; a matching entry takes its arguments from the tokens
 * that follow, and its handler stores them. Each read is given a position and returns the next
 * one, so a token taken as an argument is not looked up as a switch. Switches act in the order
 * written, and for some of them that order changes the result.
 */
#include "runner/CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/SystemLog.h"
#include "debug/GraphicsPerf.h"
#include "lib/DebugFunctions.h"
#include "vm/VM.h"


namespace {

// The list and the token buffer have fixed sizes on the platform; the host's
// own command line stays far below both, so longer input is cut, not overrun.
constexpr size_t kMaxTokenLength = 4095;
// Limits only the stored list. Tokens after the hundredth are still parsed and still act as
// switches.
constexpr size_t kMaxArguments = 100;

// Bytes are read as signed: space, control characters and every byte from
// 0x80 up separate tokens (outside quotes).
bool IsSeparator(char c) { return static_cast<signed char>(c) < 33; }

constexpr unsigned kOverlayAudio = 0x40000010;

// How many tokens after the switch belong to it.
enum class Arg { None, One, Two };

struct SwitchDef {
    const char* name;
    Arg arg;
    // A plain function pointer, so a handler cannot capture anything and works through globals and
    // these three parameters. Arguments that the switch does not take, or that the line does not
    // supply, arrive as empty strings.
    void (*apply)(const std::string& a, const std::string& b, bool gameSeen);
};

// Switch table in matching order. Switches marked "accepted" have no effect.
const SwitchDef kSwitches[] = {
    {"-debug", Arg::None, [](auto&, auto&, bool gameSeen) {
         // Only a -debug placed before -game turns the overlay on: "-debug -game a" does, "-game a
         // -debug" does not. The flags are assigned, not merged, so this also drops what an
         // earlier -audiodebug added, while a later -audiodebug adds to them.
         if (!gameSeen) {
             GraphicsPerf::ms_DisplayFlags = kOverlayDebug;
             GraphicsPerf::ms_MinimisedFlags = kOverlayDebug;
         }
     }},
    {"-trace", Arg::None, [](auto&, auto&, bool) { g_Switches.trace = true; }},
    {"-vmtrace", Arg::None, [](auto&, auto&, bool) { fVMTrace = true; }},
    {"-ext", Arg::None, [](auto&, auto&, bool) { g_Switches.extensionsDisabled = true; }},
    {"-noerrors", Arg::None, [](auto&, auto&, bool) { g_Switches.displayErrors = false; }},
    {"-oldexec", Arg::None, [](auto&, auto&, bool) {}},
    {"-noaudio", Arg::None, [](auto&, auto&, bool) { g_Switches.noAudio = true; }},
    {"-inawindow", Arg::None, [](auto&, auto&, bool) { g_Switches.inAWindow = true; }},
    {"-minidump", Arg::None, [](auto&, auto&, bool) {}},
    {"-fullminidump", Arg::None, [](auto&, auto&, bool) {}},
    {"-outputdebugstring", Arg::None, [](auto&, auto&, bool) { g_Switches.outputDebug = true; }},
    {"-minidumpdir", Arg::One, [](auto& a, auto&, bool) { g_Switches.minidumpDir = a; }},
    {"-game", Arg::One, [](auto& a, auto&, bool) { g_Switches.game = a; }},
    {"-exit", Arg::One, [](auto& a, auto&, bool) { g_Switches.exitGame = a; }},
    {"-dir", Arg::One, [](auto& a, auto&, bool) { g_Switches.dir = a; }},
    {"-qxdebugpath", Arg::One, [](auto& a, auto&, bool) { g_Switches.qxdebugPath = a; }},
    {"-record", Arg::One, [](auto& a, auto&, bool) {
         g_Switches.recording = true;
         g_Switches.recordFile = a;
     }},
    {"-steam", Arg::None, [](auto&, auto&, bool) { g_Switches.storeWorkshop = true; }},
    {"-software", Arg::None, [](auto&, auto&, bool) {}},
    {"-intel", Arg::None, [](auto&, auto&, bool) { g_Switches.manualClear = true; }},
    {"-audiodebug", Arg::None, [](auto&, auto&, bool) { GraphicsPerf::ms_DisplayFlags |= kOverlayAudio; }},
    {"-networkdebug", Arg::None, [](auto&, auto&, bool) { g_Switches.networkDebug = true; }},
    {"-vanillaGFX", Arg::None, [](auto&, auto&, bool) {}},
    {"-playback", Arg::One, [](auto& a, auto&, bool) {
         g_Switches.playback = true;
         g_Switches.playbackFile = a;
     }},
    {"-output", Arg::One, [](auto& a, auto&, bool) { g_Switches.output = a; }},
    {"-debugoutput", Arg::One, [](auto& a, auto&, bool) {
         g_Switches.debugOutput = true;
         g_Switches.debugOutputFile = a;
         g_pStartupConsole = &dbg_csol;
         // An empty name skips the opening of a file. If opening fails, only the message below
         // results: the switch, the name and the console chosen above stay set.
         if (!a.empty() && !SystemLog_SetFile(a.c_str())) {
             char reason[128];
             // Passing the result to %s needs the strerror_r that returns a char pointer, as the
             // GNU one does. That form may return a text of its own and leave the buffer unused,
             // so the result is printed and not the buffer.
             DebugConsoleOutput("Unable to open debug output file %s (%s)\n", a.c_str(),
                                strerror_r(errno, reason, sizeof reason));
         }
     }},
    {"-headless", Arg::None, [](auto&, auto&, bool) { g_Switches.headless = true; }},
    {"-profiledump", Arg::Two, [](auto& a, auto& b, bool) {
         g_Switches.profileDumpFile = a;
         // atoi gives 0 when the second argument is missing or is not a number.
         g_Switches.profileDumpInterval = atoi(b.c_str());
     }},
    {"-sleepmargin", Arg::One, [](auto& a, auto&, bool) { g_Switches.sleepMargin = atoi(a.c_str()); }},
    {"-multivb", Arg::None, [](auto&, auto&, bool) {}},
    {"-novb", Arg::None, [](auto&, auto&, bool) {}},
    {"-compresstextures", Arg::None, [](auto&, auto&, bool) {}},
    {"-manualvsync", Arg::None, [](auto&, auto&, bool) {}},
    {"-nodirectinput", Arg::None, [](auto&, auto&, bool) {}},
    {"-runTest", Arg::None, [](auto&, auto&, bool) {}},
    {"-nosteamrestart", Arg::None, [](auto&, auto&, bool) {}},
    {"-wallpaper", Arg::None, [](auto&, auto&, bool) { g_Switches.wallpaper = true; }},
    {"-monitor", Arg::One, [](auto& a, auto&, bool) { g_Switches.monitor = a; }},
};

} // namespace

namespace {

// Reads one token from pos on and returns the position just behind it, where the next call
// continues. The found flag is separate from the token's text because a quoted empty token is a
// real token, while the end of the text is not.
size_t ReadToken(size_t pos, const std::string& text, std::string& token, bool& found)
{
    token.clear();
    found = false;
    const size_t n = text.size();
    while (pos < n && text[pos] != '\0' && IsSeparator(text[pos])) ++pos;
    if (pos >= n || text[pos] == '\0') return pos;
    found = true;

    bool quoted = false;
    while (pos < n && text[pos] != '\0') {
        char c = text[pos];
        if (c == '"') {
            // Quotes are dropped and may open or close in the middle of a token, so a"b c"d gives
            // ab cd. Without a closing quote the token runs to the end of the text.
            quoted = !quoted;
        } else if (!quoted && IsSeparator(c)) {
            break;
        } else if (token.size() < kMaxTokenLength) {
            // Characters beyond the limit are dropped, but pos still moves over them, so the rest
            // of a long token does not come back as a new one.
            token.push_back(c);
        }
        ++pos;
    }
    // Arguments of switches are read through here too, so the list holds them in line order
    // together with the switches.
    if (g_CommandLineArgs.size() < kMaxArguments) g_CommandLineArgs.push_back(token);
    return pos;
}

} // namespace

size_t GetNextCmd(size_t pos, const std::string& text, std::string& token)
{
    bool found;
    // The found flag is dropped, so a caller cannot tell a missing token from a quoted empty one.
    return ReadToken(pos, text, token, found);
}

void ProcessCommandLine(const char* text)
{
    DebugConsoleOutput("\n***************************************\n"
                       " *     Solvane v%d.%d.%d.%d    *\n"
                       "***************************************\n",
                       2024, 0, 0, 32908);

    // Per-run flags that the switches set start from their defaults.
    DebugSwitches_Reset();
    // These resets stand before the check for empty text, so they also happen when no command line
    // is given. The overlay flags must start at 0 because -audiodebug only adds bits.
    GraphicsPerf::ms_DisplayFlags = 0;
    GraphicsPerf::ms_MinimisedFlags = 0;
    // options.ini may turn tracing on for one run.
    g_Switches.trace = false;
    g_Switches.extensionsDisabled = false;
    g_Switches.recording = false;
    g_Switches.playback = false;
    g_Switches.noAudio = false;
    g_Switches.inAWindow = false;

    // Leaves before the list is cleared, so a null or empty text keeps the arguments of an earlier
    // call.
    if (!text || !*text) return;
    g_CommandLineArgs.clear();

    const std::string line(text);
    std::string token, a, b;
    bool gameSeen = false;
    size_t pos = 0;
    bool found;
    for (;;) {
        pos = ReadToken(pos, line, token, found);
        // Tests the flag and not the token's length, so a quoted empty token in the middle of the
        // line does not end the parsing.
        if (!found) break;
        for (const SwitchDef& sw : kSwitches) {
            // The whole token must match, including case. A token that matches no entry changes no
            // setting and remains only in the argument list.
            if (token != sw.name) continue;
            a.clear();
            b.clear();
            // The next token is taken whatever it looks like: "-game -debug" stores -debug as the
            // game and does not run the -debug switch.
            if (sw.arg != Arg::None) pos = GetNextCmd(pos, line, a);
            if (sw.arg == Arg::Two) pos = GetNextCmd(pos, line, b);
            sw.apply(a, b, gameSeen);
            // Set after the handler has run, so it affects only the switches that follow.
            if (strcmp(sw.name, "-game") == 0) gameSeen = true;
            break;
        }
    }
}
