// The texts of a script error as the error struct will hold them: until
// script structs exist a QXQBLException carries these instead.
#pragma once

#include <string>
#include <vector>

struct QXErrorRecord {
    std::string message;
    std::string longMessage;  // the header, the position and a line end
    std::string script;
    int line = -1;
    std::vector<std::string> stacktrace;  // innermost first
};
