// Runs a shell command the way a player starts the program.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The command's exit status (-1 when it did not exit), with every line it
// printed added to output.
inline int RunCommand(const std::string& command, std::string& output)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a program of that name is on the PATH.
inline bool OnPath(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Text placed inside a double-quoted shell word (sh -c "..."): quotes,
// dollars and backslashes are escaped.
inline std::string ShellDoubleQuoted(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '"' || c == '$' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}
