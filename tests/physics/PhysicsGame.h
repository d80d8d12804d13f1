// Game code for the physics function tests: rows of calls, each run inside
// its own try block, printing "> TAG RESULT" or "> TAG ! MESSAGE" for the
// error it raised; the transcript of a run is every such line in order.
#pragma once

#include <string>
#include <vector>

#include "runner/LifeGame.h"

namespace physicsgame {

// One call: assembly leaving one value on the stack, and what the row
// prints. An expected text ending in "..." matches any line it begins.
struct Row {
    std::string tag;
    std::string call;
    std::string expected;
};

inline std::string Num(double v)
{
    char text[64];
    snprintf(text, sizeof text, "%.17g", v);
    return std::string("push.d ") + text + "; conv.d.v; ";
}
inline std::string Nan() { return "push.d nan; conv.d.v; "; }
inline std::string Text(const std::string& s) { return "push.s \"" + s + "\"; conv.s.v; "; }
inline std::string Global(const std::string& name) { return "push.v global." + name + "; "; }

// A call with its arguments in script order (they are pushed last first).
inline std::string Call(const std::string& name, const std::vector<std::string>& args)
{
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + "call " + name + ", " + std::to_string(args.size()) + "\n";
}

// The call's result also kept in global.NAME.
inline std::string Keep(const std::string& call, const std::string& name)
{
    return call + "dup.v; pop.v.v global." + name + "\n";
}

// Assembly running every row in a try block of its own (labels made from
// the prefix); needs two locals.
inline std::string TryRows(const std::vector<Row>& rows, const std::string& prefix)
{
    std::string out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string n = prefix + std::to_string(i);
        const std::string& tag = rows[i].tag;
        out += "pushi -1; conv.i.v; push.i @c" + n + "; conv.i.v; call \"@@try_hook@@\", 2; popnull.v\n" +
               rows[i].call + "pop.v.v local.r; push.s \"> " + tag +
               " \"; conv.s.v; push.v local.r; call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n"
               "call \"@@try_unhook@@\", 0; popnull.v\nb d" + n + "\nc" + n +
               ":\npop.v.v local.e\ncall \"@@try_unhook@@\", 0; popnull.v\n"
               "push.s \"> " + tag + " ! \"; conv.s.v; push.v local.e; push.v target.message; add.v.v; "
               "call show_debug_message, 1; popnull.v\n"
               "call \"@@finish_catch@@\", 0; popnull.v\nd" + n + ":\n";
    }
    return out;
}

// Code that runs the rows once, in the first step of its instance.
inline std::string FirstStepEntry(const std::string& name, const std::vector<Row>& rows)
{
    return "entry \"" + name + "\" { locals 2\nasm {\n" + lifetest::kCountUp +
           lifetest::WhenCount(1, TryRows(rows, name), "once_" + name) + "exit\n} }\n";
}

inline bool Matches(const std::string& line, const std::string& expected)
{
    if (expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0)
        return line.compare(0, expected.size() - 3, expected, 0, expected.size() - 3) == 0;
    return line == expected;
}

// Each row's line, in order, against the transcript.
inline void ExpectTranscript(const lifetest::Lines& printed, const std::vector<Row>& rows)
{
    size_t at = 0;
    for (const Row& row : rows) {
        const std::string want = row.tag + " " + row.expected;
        size_t found = at;
        while (found < printed.size() && printed[found].rfind(row.tag + " ", 0) != 0) ++found;
        if (found == printed.size()) {
            ADD_FAILURE() << "no line for " << row.tag << ", expected: " << want;
            continue;
        }
        at = found;
        EXPECT_TRUE(Matches(printed[at], want)) << printed[at] << "\n  expected: " << want;
        ++at;
    }
}

} // namespace physicsgame
