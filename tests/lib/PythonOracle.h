// Runs a reference computation in python3: the test writes the program
// (usually a table of cases and the reference formulas) and reads back one
// line per case. Doubles travel as hexadecimal floats so no digit is lost.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace mathtest {

inline bool PythonAvailable()
{
    return std::system("command -v python3 >/dev/null 2>&1") == 0;
}

// The program's output lines, or false when it could not run or failed.
inline bool RunPython(const std::string& program, std::vector<std::string>* lines)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("solvane_oracle_" + std::to_string(getpid()) + ".py");
    {
        std::ofstream out(file);
        out << program;
    }
    const std::string command = "python3 '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string line;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            lines->push_back(line);
            line.clear();
        }
    }
    const int status = pclose(pipe);
    std::filesystem::remove(file);
    return status == 0;
}

// A double as a Python expression that reproduces it exactly.
inline std::string PyFloat(double d)
{
    char text[64];
    std::snprintf(text, sizeof text, "float.fromhex('%a')", d);
    return text;
}

// A line printed by Python's float.hex() (or "nan", "inf", "-inf").
inline double FromPyHex(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

} // namespace mathtest
