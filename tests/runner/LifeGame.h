// Whole games for the life, command and input tests: event code prints
// "> ID TEXT" lines through show_debug_message, the test marks each frame in
// the log, and the transcript is every such line in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Console.h"
#include "harness/GameHarness.h"

namespace lifetest {

using Lines = std::vector<std::string>;

// Assembly that prints "> ID TEXT" for the instance the code runs on.
inline std::string Say(const std::string& text)
{
    return "push.s \"> \"; conv.s.v; push.v self.id; call string, 1; add.v.v; push.s \" " + text +
           "\"; conv.s.v; add.v.v; call show_debug_message, 1; popnull.v\n";
}

// Assembly that prints "> ID TEXT" followed by the value `value` leaves on
// the stack (assembly that pushes one value).
inline std::string SayValue(const std::string& text, const std::string& value)
{
    return "push.s \"> \"; conv.s.v; push.v self.id; call string, 1; add.v.v; push.s \" " + text +
           "\"; conv.s.v; add.v.v; " + value + "; call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}

// Assembly that prints "> TEXT" (code without an instance: room code).
inline std::string SayPlain(const std::string& text)
{
    return "push.s \"> " + text + "\"; conv.s.v; call show_debug_message, 1; popnull.v\n";
}

// Assembly that runs `body` only when self.count equals n (label: a name
// unique in its code entry).
inline std::string WhenCount(int n, const std::string& body, const std::string& label)
{
    return "push.v self.count; pushi " + std::to_string(n) + "; cmp.eq.i.v; bf " + label + "\n" + body + label +
           ":\n";
}

// Assembly that adds one to self.count.
inline const char* kCountUp = "push.v self.count; pushi 1; add.i.v; pop.v.v self.count\n";

// A code entry of the given assembly, ending in exit.
inline std::string Entry(const std::string& name, const std::string& assembly)
{
    return "entry \"" + name + "\" { asm {\n" + assembly + "exit\n} }\n";
}

// Runs the game for `frames` frames (-1: until it ends), printing
// "> frame N" before each tick; input may be injected by `input`.
inline solvane::harness::RunResult Run(const std::string& description, int frames,
                                       std::function<void(int64_t, HeadlessHost&)> input = {},
                                       std::function<void(int64_t)> afterTick = {})
{
    solvane::harness::RunOptions options;
    options.frames = frames;
    options.beforeTick = [input](int64_t frame, HeadlessHost& host) {
        DebugConsoleOutput("> frame %d\n", int(frame + 1));
        if (input) input(frame, host);
    };
    options.afterTick = std::move(afterTick);
    return solvane::harness::RunDescription(description, options);
}

// The "> " lines of a run without their marker, plus every line holding one
// of `also` as it is; trailing newlines stripped.
inline Lines Transcript(const solvane::harness::RunResult& run, const Lines& also = {})
{
    Lines out;
    for (std::string line : run.lines) {
        while (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.rfind("> ", 0) == 0) {
            line.erase(0, 2);
            // An id prints as an instance reference; the number is enough.
            if (line.rfind("ref instance ", 0) == 0) line.erase(0, 13);
            out.push_back(line);
            continue;
        }
        for (const std::string& text : also)
            if (line.find(text) != std::string::npos) {
                out.push_back(line);
                break;
            }
    }
    return out;
}

} // namespace lifetest
