// What the rollback session library needs of the operating system, its own
// diagnostic log and its consistency checks. The library reaches the system
// only through these, never through the runner's console or clock.
#pragma once

#include <cstdint>

namespace RollbackLib {

class RollbackPlatform {
public:
    // Milliseconds since the first call (which returns 0) on the monotonic
    // clock.
    static int32_t GetCurrentTimeMS();
    static int32_t GetProcessID();
    // Writes text and a newline to standard error and flushes it.
    static void AssertFailed(const char* text);
    // True when the environment variable exists and reads "true" in any
    // letter case.
    static bool GetConfigBool(const char* name);
    // Stops an attached debugger here. Without one the process goes on:
    // the trap signal would otherwise end a game that only reported a fault.
    static void DebugBreak();
};

// A diagnostic line of the library: off unless "ggpo_log" is true; into
// "log-<pid>.log" when "ggpo_log_file" is true too, else to standard output.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A failed consistency check: logs "Assertion: <condition> @ file:line
// (pid:N)", writes it to standard error and ends the process with status 1
// (the state the library keeps can no longer be trusted).
[[noreturn]] void AssertionFailed(const char* condition, const char* file, int line);

} // namespace RollbackLib

#define ROLLBACK_ASSERT(cond, file)                                                   \
    do {                                                                              \
        if (!(cond)) ::RollbackLib::AssertionFailed(#cond, file, __LINE__);           \
    } while (0)
