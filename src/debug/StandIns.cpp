#include "debug/StandIns.h"

#include <iterator>

void Debug_BufferOutput(const char*) {}
void Debug_InitRemoteInterface() {}
void Debug_RestartedTarget() {}
void Debug_AddTag(int, const char*, ...) {}
void TickDebugger() {}
void GraphicsPerf_Push(uint32_t, const char*) {}
void GraphicsPerf_Pop() {}
// There is no debugger link to serve yet: answering that a server started
// would leave the game paused, waiting for a debugger that never comes.
bool DbgServer_CreateDbgServer() { return false; }
bool KeyboardHeldByOverlay() { return false; }
bool MouseHeldByOverlay() { return false; }

StandInTable DebugStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Debug_BufferOutput, "nothing: no debugger to send to"),
        SOLVANE_STAND_IN(Debug_InitRemoteInterface, "nothing"),
        SOLVANE_STAND_IN(Debug_RestartedTarget, "nothing"),
        SOLVANE_STAND_IN(Debug_AddTag, "nothing"),
        SOLVANE_STAND_IN(TickDebugger, "nothing"),
        SOLVANE_STAND_IN(GraphicsPerf_Push, "nothing"),
        SOLVANE_STAND_IN(GraphicsPerf_Pop, "nothing"),
        SOLVANE_STAND_IN(DbgServer_CreateDbgServer, "false: no server, so the game never waits for a debugger"),
        SOLVANE_STAND_IN(KeyboardHeldByOverlay, "false: the keyboard events always reach the game"),
        SOLVANE_STAND_IN(MouseHeldByOverlay, "false: the mouse events always reach the game"),
    };
    return {"debug", kEntries, std::size(kEntries)};
}
