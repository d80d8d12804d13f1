/*
 * Marks are thread-local, so each call affects only the calling thread; a thread never marked
 * fails the check.
 */
#include "core/MainThread.h"

#include <cstdint>

#include "core/Console.h"

void MarkMainThread() { main_thread::t_marker = main_thread::kMarker; }

void UnmarkMainThread() { main_thread::t_marker = 0; }

void ErrorIfNotMainThread(const char* text)
{
    if (!IsMainThread())
        DebugConsoleOutput("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n", text);
}
