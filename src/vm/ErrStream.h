// A growable text that formats like a console: each Output is cut at 16384
// bytes and appended. Error texts and stack lines are built in it.
#pragma once

#include <string>

#include "core/Console.h"

class TErrStreamConsole : public TConsole {
public:
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    const std::string& Text() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }

private:
    std::string m_text;
};
