// What the extension tests share: game code written as assembly, records
// of the "EXTN" chunk, the test library's bytes, and the file in which the
// library writes down its calls.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "harness/GameHarness.h"

namespace extension_test {

using Asm = std::string;

inline Asm Str(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v\n"; }
inline Asm Num(const std::string& n) { return "push.d " + n + "; conv.d.v\n"; }
inline Asm Call(const std::string& name, std::vector<Asm> args = {})
{
    Asm out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + "call " + name + ", " + std::to_string(args.size()) + "\n";
}
inline Asm Say(const std::string& label, const Asm& value)
{
    return Str("> " + label + " ") + value + "call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}

// One function record of the EXTN chunk: name, id, kind, return type,
// external name and argument types (1 string, 2 number).
inline std::string Function(const std::string& label, const std::string& name, int id, int kind, int returns,
                     const std::string& external, const std::vector<int>& types)
{
    std::string out = "label " + label + "; string \"" + name + "\"; u32 " + std::to_string(id) + "; u32 " +
                      std::to_string(kind) + "; u32 " + std::to_string(returns) + "; string \"" + external +
                      "\"; u32 " + std::to_string(types.size());
    for (int type : types) out += "; u32 " + std::to_string(type);
    return out + "\n";
}

inline std::string LibraryBytes()
{
    std::ifstream in(SOLVANE_TEST_EXTENSION, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::vector<std::string> Lines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> From(const solvane::harness::RunResult& run, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : run.lines)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// The library's own record of its calls, in a file of this test's.
class TraceFile {
public:
    TraceFile()
        : m_path(std::filesystem::temp_directory_path() /
                 ("solvane_extension_trace_" + std::to_string(::getpid()) + ".txt"))
    {
        std::filesystem::remove(m_path);
        ::setenv("SOLVANE_EXTENSION_TRACE", m_path.c_str(), 1);
    }
    ~TraceFile()
    {
        ::unsetenv("SOLVANE_EXTENSION_TRACE");
        std::filesystem::remove(m_path);
    }
    std::vector<std::string> Read() const { return Lines(m_path); }

private:
    std::filesystem::path m_path;
};

} // namespace extension_test
