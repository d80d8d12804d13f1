/*
 * Supplies the clock, process, environment and debugger services of the library, and builds its
 * log and fatal checks on them. The clock counts from a shared origin that the first caller sets,
 * normally the seeding at start-up. Log reads its switches through GetConfigBool and stamps lines
 * with that clock. AssertionFailed passes its text to Log and then to standard error before it
 * exits.
 */
#include "net/rollback/RollbackPlatform.h"

#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <strings.h>

namespace RollbackLib {

namespace {

timespec g_clockOrigin{};
std::once_flag g_clockOnce;

// A debugger is attached when the kernel names a tracer for this process.
bool TracerAttached()
{
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) return false;
    char line[256];
    bool traced = false;
    while (fgets(line, sizeof line, status)) {
        // The kernel writes 0 here when no tracer is attached; atoi skips the blank before the
        // number.
        if (strncmp(line, "TracerPid:", 10) == 0) {
            traced = atoi(line + 10) != 0;
            break;
        }
    }
    fclose(status);
    return traced;
}

struct LogState {
    bool enabled = false;
    bool toFile = false;
    FILE* file = nullptr;
    bool startTaken = false;
    int32_t start = 0;
};

LogState& TheLog()
{
    // The environment is read once, at the first Log call, so later changes to the variables have
    // no effect.
    static LogState state = [] {
        LogState s;
        s.enabled = RollbackPlatform::GetConfigBool("ggpo_log");
        s.toFile = RollbackPlatform::GetConfigBool("ggpo_log_file");
        return s;
    }();
    return state;
}

// The generator the sync test's random input draws from, seeded once at
// start-up; the clock's origin is taken here too.
[[maybe_unused]] const bool g_seeded = [] {
    // When this is the first clock call it adds 0, which leaves the process id as the seed.
    srand(unsigned(RollbackPlatform::GetCurrentTimeMS() + RollbackPlatform::GetProcessID()));
    return true;
}();

} // namespace

int32_t RollbackPlatform::GetCurrentTimeMS()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    bool first = false;
    std::call_once(g_clockOnce, [&] {
        g_clockOrigin = now;
        first = true;
    });
    if (first) return 0;
    const int32_t seconds = int32_t(now.tv_sec) - int32_t(g_clockOrigin.tv_sec);
    const long nanos = now.tv_nsec - g_clockOrigin.tv_nsec;
    // The nanosecond part may be negative and then borrows from the seconds: from 5.9 s to 7.1 s
    // gives 2 * 1000 - 800 = 1200.
    return int32_t(seconds * 1000 + nanos / 1000000);
}

int32_t RollbackPlatform::GetProcessID() { return int32_t(getpid()); }

void RollbackPlatform::AssertFailed(const char* text)
{
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
}

bool RollbackPlatform::GetConfigBool(const char* name)
{
    const char* value = getenv(name);
    return value && strcasecmp(value, "true") == 0;
}

void RollbackPlatform::DebugBreak()
{
    if (TracerAttached()) raise(SIGTRAP);
}

void Log(const char* format, ...)
{
    static std::mutex lock;
    LogState& log = TheLog();
    if (!log.enabled) return;
    std::lock_guard<std::mutex> hold(lock);
    if (log.toFile && !log.file) {
        char name[128];
        snprintf(name, sizeof name, "log-%d.log", int(RollbackPlatform::GetProcessID()));
        log.file = fopen(name, "w");
    }
    if (!log.startTaken) {
        log.startTaken = true;
        log.start = RollbackPlatform::GetCurrentTimeMS();
    }
    const int32_t elapsed = RollbackPlatform::GetCurrentTimeMS() - log.start;
    // If the file could not be opened, the line goes to standard output, and the next call tries
    // the file again.
    FILE* out = log.file ? log.file : stdout;
    fprintf(out, "%d.%03d : ", int(elapsed / 1000), int(elapsed % 1000));
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    if (log.file) fflush(log.file);
}

void AssertionFailed(const char* condition, const char* file, int line)
{
    char text[1024];
    snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", condition, file, line,
             int(RollbackPlatform::GetProcessID()));
    Log("%s\n\n\n\n", text);
    // Written even when the log is off, so the reason for the exit is not lost.
    RollbackPlatform::AssertFailed(text);
    exit(1);
}

} // namespace RollbackLib
