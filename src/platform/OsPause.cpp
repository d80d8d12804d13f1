/*
 * Turns a pause raised by the host into a state lasting one update: OSPause_Update consumes the
 * pending event and sets it, and the next update without a new event clears it.
 */
#include "platform/OsPause.h"

#include <atomic>

#include "core/Console.h"

namespace {

// Raised from the host's event handling, read by the step.
std::atomic<bool> g_pending{false};
bool g_paused = false;

} // namespace

void RaiseOSPauseEvent() { g_pending.store(true, std::memory_order_relaxed); }

void OSPause_Update()
{
    if (g_pending.exchange(false, std::memory_order_relaxed)) {
        DebugConsoleOutput("Pause event has been registered for this frame\n");
        g_paused = true;
    } else if (g_paused) {
        DebugConsoleOutput("Pause event has been unregistered\n");
        g_paused = false;
    }
}

bool OSPause_IsPaused() { return g_paused; }
