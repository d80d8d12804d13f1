/*
 * Formats into a fixed stack buffer first, then appends the terminated result to m_text.
 */
#include "vm/ErrStream.h"

#include <cstdarg>
#include <cstdio>

void TErrStreamConsole::Output(const char* format, ...)
{
    char piece[16384];
    va_list args;
    va_start(args, format);
    vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    m_text += piece;
}
