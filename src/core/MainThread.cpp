#include "core/MainThread.h"

#include <cstdint>

#include "core/Console.h"

namespace {

thread_local uint32_t t_MainThreadMarker = 0;
constexpr uint32_t kMainThreadMarker = 0x1337c0de;

} // namespace

void MarkMainThread() { t_MainThreadMarker = kMainThreadMarker; }

bool IsMainThread() { return t_MainThreadMarker == kMainThreadMarker; }

void ErrorIfNotMainThread(const char* text)
{
    if (!IsMainThread())
        DebugConsoleOutput("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n", text);
}
