// Preparing, starting, restarting and ending the game.
#include "audio/front/AudioEntries.h"
#include "core/CollectorHooks.h"
#include "core/Console.h"
#include "core/CoreModule.h"
#include "core/Error.h"
#include "room/GameSave.h"
#include "gfx/Primitives.h"
#include "object/CollisionTree.h"
#include "object/InstanceDeferred.h"
#include "object/ObjectLists.h"
#include "platform/ExtensionBinding.h"
#include "room/Room.h"
#include "room/LayerEffects.h"
#include "room/RoomTable.h"
#include "runner/FrameLoop.h"
#include "runner/GameData.h"
#include "runner/GameLife.h"
#include "runner/GameOptions.h"
#include "sprite/Text.h"
#include "room/PersistentInstances.h"
#include "sequence/TimeSourceModule.h"
#include "ui/UILayers.h"


void Game_Prepare()
{
    GameTimer_ApplyGameSpeed();
    g_Run.score = 0;
    g_Run.lives = -1;
    g_Run.cursorSprite = -1;
    g_Run.cursorFrame = 0;
    g_Run.transitionKind = 0;
}

void StartGame(bool restart)
{
    EffectsManager_Init();
    ReleaseConsoleOutput("Done g_EffectsManager.Init()\n");
    ReleaseConsoleOutput("Done RenderStateManager\n");
    Create_Object_Lists();
    ReleaseConsoleOutput("Done ObjectLists\n");
    if (!Extension_Initialize()) return;
    ReleaseConsoleOutput("Done Extension_Initialize\n");
    if (restart) {
        g_FirstRoomCreated = false;
        UILayers_Reload();
    }

    const size_t rooms = size_t(Room_Number() > 0 ? Room_Number() : 0);
    RunningRooms_Reset(rooms);

    if (PersistentHeldCount() > 0) {
        ReleaseConsoleOutput("Doing Persistent Instances\n");
        PersistentHold_DropForStart(restart);
        ReleaseConsoleOutput("Done Persistent Instances\n");
    }
    if (!restart) PersistentHold_Reset(true);

    if (g_WaitForDebugger) return;
    if (g_PendingRoom == ROOM_ENDGAME || g_PendingRoom == ROOM_ABORTGAME) {
        DebugConsoleOutput("Game ended before loading first room\n");
        g_GameRunning = false;
        return;
    }
    if (g_PendingRoom == ROOM_NONE || g_PendingRoom == ROOM_RESTARTGAME) g_PendingRoom = Room_First();
    ReleaseConsoleOutput("About to startroom\n");
    StartRoom(g_PendingRoom, true);
    if (g_PendingRoom >= 0) SwitchRoom(g_PendingRoom);
}

void Run_EndGame()
{
    try {
        // The extensions' final functions see the game as it ended. With
        // errors suppressed a failing one only sets the flag, and the
        // clean-up still runs, so that nothing is left for the next game.
        Extension_Finalize();
        // The game's sounds end with it, at once.
        Audio_SoundStopAll(true);
        // The UI layers leave the room they are in before the room ends.
        UILayers_Destroy();
        EndRoom(true);
        GameSave_Reset();
        RunningRooms_Free();
        Run_Room_Set(nullptr);
        EffectsManager_Clean();
        // The game that ended leaves nothing behind for the next one: no
        // tree entries, and none of what it dropped still waiting for a
        // collection (its dispose methods run now, not in the new game).
        CleanCollisions();
        // Delayed calls belong to the game that made them; their callbacks
        // may name instances the restarted game never has.
        CallLater_DestroyAll();
        DoGenerationalGC(GC_GENERATION_COUNT - 1);
        // The next game starts from the default font, alignments, colour
        // and full alpha.
        GR_Text_ResetToDefault();
    } catch (const QXQBLException& e) {
        QXCatchQBLException(e);
    }
}

void INITIALIZE_Main()
{
    g_InstanceChangeArray.Clear();
    g_InstanceChangeDepth.Clear();
}

void FINALIZE_Run_Main()
{
    GameSave_Reset();
    RunningRooms_Free();
    PersistentHold_Free();
}
