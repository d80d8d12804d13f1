#include "debug/StandIns.h"

#include <iterator>

void GraphicsPerf_Push(uint32_t, const char*) {}
void GraphicsPerf_Pop() {}
bool KeyboardHeldByOverlay() { return false; }
bool MouseHeldByOverlay() { return false; }

StandInTable DebugStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(GraphicsPerf_Push, "nothing"),
        SOLVANE_STAND_IN(GraphicsPerf_Pop, "nothing"),
        SOLVANE_STAND_IN(KeyboardHeldByOverlay, "false: the keyboard events always reach the game"),
        SOLVANE_STAND_IN(MouseHeldByOverlay, "false: the mouse events always reach the game"),
    };
    return {"debug", kEntries, std::size(kEntries)};
}
