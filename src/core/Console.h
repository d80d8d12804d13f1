// The runtime's log consoles. Every log line goes through the debug console
// or the release console (both are dbg_csol); start-up progress goes to the
// start-up console, which discards its text unless "-debugoutput" is given.
#pragma once

#include <cstdarg>

class TConsole {
public:
    virtual ~TConsole() = default;
    virtual bool Create(const wchar_t* name, bool flag);
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);
};

// Console whose Output discards the text.
class TDummyConsole : public TConsole {
public:
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

extern TConsole dbg_csol;
extern TDummyConsole dummyConsole;

// Console pointers used by the rest of the runtime.
extern TConsole* g_pDebugConsole;
extern TConsole* g_pReleaseConsole;
extern TConsole* g_pStartupConsole;

#define DebugConsoleOutput(...) g_pDebugConsole->Output(__VA_ARGS__)
#define ReleaseConsoleOutput(...) g_pReleaseConsole->Output(__VA_ARGS__)
#define StartupConsoleOutput(...) g_pStartupConsole->Output(__VA_ARGS__)

// Copy console lines to the debugger link (cleared when a debug server exists).
extern unsigned char bSendDebuggerOutput;
// Where debug output goes to the debugger link while bSendDebuggerOutput is
// 1; start-up sets it to the link's buffer, null drops the copy.
extern void (*pDebuggerOutputFunc)(const char* text);
// Set by the debug overlay to feed its log window.
extern void (*pOutputFunc)(const char* text);
