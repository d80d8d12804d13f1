/*
 * Turns room-change and restart requests into a pending room, and runs the game-end code list.
 * Previous, next and current all pass through Command_GotoRoom, which refuses once an end or abort
 * is pending. Command_EndGame instead runs its code at once on the global object and does not set
 * the pending room itself.
 */
#include "room/RoomCommands.h"

#include <cstdint>
#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "debug/DebugCollectors.h"
#include "room/RoomTable.h"
#include "core/FrameState.h"
#include "core/GameFile.h"
#include "core/RunGlobals.h"
#include "vm/Code.h"

bool g_InEndGame = false;
bool g_DebuggerRestarting = false;

namespace {

// A pending restart does not count, so a later room change replaces it.
bool GameIsEnding() { return g_PendingRoom == ROOM_ENDGAME || g_PendingRoom == ROOM_ABORTGAME; }

} // namespace

void Command_GotoRoom(int room, int)
{
    if (GameIsEnding()) {
        DebugConsoleOutput("Unable to change room when exiting the game\n");
        return;
    }
    g_PendingRoom = room;
    g_Run.transitionKind = 0;
    if (!Room_Exists(room)) {
        QXError("Unexisting room number: %d", room);
        // Reached only when errors do not throw: end the game instead of
        // entering a room that is not there.
        g_PendingRoom = ROOM_ABORTGAME;
    }
}

void Command_PreviousRoom(int transition)
{
    if (g_CurrentRoomIndex == Room_First()) {
        QXError("Moving to previous room before the first room.");
        g_PendingRoom = ROOM_ABORTGAME;
        return;
    }
    Command_GotoRoom(Room_Previous(g_CurrentRoomIndex), transition);
}

void Command_NextRoom(int transition)
{
    if (g_CurrentRoomIndex == Room_Last()) {
        QXError("Moving to next room after the last room.");
        g_PendingRoom = ROOM_ABORTGAME;
        return;
    }
    Command_GotoRoom(Room_Next(g_CurrentRoomIndex), transition);
}

void Command_CurrentRoom(int transition) { Command_GotoRoom(g_CurrentRoomIndex, transition); }

void Command_EndGame()
{
    if (g_DebuggerRestarting) return;
    g_InEndGame = true;
    // The loader sets the count; emptying it here keeps a later game_end
    // (after game_restart, say) from running the list again.
    const uint32_t count = g_GameEndCount;
    const uint32_t* codes = g_pGameEndCodes;
    g_GameEndCount = 0;
    CInstance* global = reinterpret_cast<CInstance*>(pGlobal);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index;
        // Copied bytewise, because the list may not be aligned for a 32-bit read.
        std::memcpy(&index, codes + i, 4);
        CCode code(index, false);
        RValue result;
        SetUndefined(&result);
        try {
            Code_Execute(global, global, &code, &result, 0);
        } catch (...) {
            // The flag and the result must be reset before the exception travels on, or
            // g_InEndGame would stay true. The remaining entries are dropped, as the count is
            // already 0.
            RELEASE_RValue(&result);
            g_InEndGame = false;
            throw;
        }
        RELEASE_RValue(&result);
    }
    g_InEndGame = false;
}

void Command_RestartGame()
{
    // Set directly, without the check in Command_GotoRoom, so a restart also replaces a pending
    // end.
    g_PendingRoom = ROOM_RESTARTGAME;
    if (g_Header.debugServicesOn) Debug_AddTag(2, "Game restarted");
}
