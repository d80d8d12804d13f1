/*
 * Formats a console line once and offers the same text to the debugger link, the overlay's
 * callback and QXNSLog. Output only packs its arguments for OutputV, while the dummy console
 * overrides Output and so reaches none of the three.
 */
#include "core/Console.h"

#include <cstdio>
#include <cstring>

#include "core/SystemLog.h"

TConsole dbg_csol;
TDummyConsole dummyConsole;

TConsole* g_pDebugConsole = &dbg_csol;
TConsole* g_pReleaseConsole = &dbg_csol;
TConsole* g_pStartupConsole = &dummyConsole;

unsigned char bSendDebuggerOutput = 0;
void (*pOutputFunc)(const char* text) = nullptr;
void (*pDebuggerOutputFunc)(const char* text) = nullptr;

bool TConsole::Create(const wchar_t*, bool) { return true; }

void TConsole::OutputV(const char* format, va_list args)
{
    // Own buffer per call: worker threads log through here without a lock.
    char text[1024];
    vsnprintf(text, sizeof text, format ? format : "", args);
    if (bSendDebuggerOutput == 1 && pDebuggerOutputFunc) pDebuggerOutputFunc(text);
    if (pOutputFunc) pOutputFunc(text);
    size_t len = strlen(text);
    // The callbacks above receive the newline; QXNSLog gets the text with one taken off.
    if (len > 0 && text[len - 1] == '\n') text[len - 1] = '\0';
    QXNSLog(text);
}

void TConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void TDummyConsole::Output(const char*, ...) {}
