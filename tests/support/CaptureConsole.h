// A console that keeps every line written to it, for tests that read what
// the runtime logged.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/Console.h"

class CaptureConsole : public TConsole {
public:
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char line[2048];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
    std::string text;
};
