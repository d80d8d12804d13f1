/*
 * Gives scripts the functions that change rooms, save, load, end or restart the game, and
 * registers them together with the instance functions and the collision, movement and geometry
 * families. Each handler here reads its arguments and passes the work to a room or save command,
 * writing any answer into result. InitGameFunctions ties it together and fixes the order in which
 * the names enter the function table.
 */
#include "vm/FunctionRegistrars.h"

#include "core/Console.h"
#include "core/Error.h"
#include "core/FrameState.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "object/bindings/GameFunctionFamilies.h"
#include "object/bindings/InstanceFunctions.h"
#include "data/BufferTable.h"
#include "room/GameSave.h"
#include "room/RoomCommands.h"
#include "room/RoomTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {


// Turns an argument into a room index, with the number of rooms passed as the bound. The two
// functions that look up a neighbour still test Room_Exists on what comes back.
int ReadRoom(RValue* args, int index) { return QXGetRef(args, index, REF_ROOM, Room_Number(), nullptr, false, false); }

void F_RoomGoto(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // As in the three functions below, the transition kind is read from the run state at the
    // moment of the call, so a script's setting must be in place before it.
    Command_GotoRoom(ReadRoom(args, 0), g_Run.transitionKind);
}

void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int, RValue*) { Command_PreviousRoom(g_Run.transitionKind); }
void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int, RValue*) { Command_NextRoom(g_Run.transitionKind); }
void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Command_CurrentRoom(g_Run.transitionKind); }

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int room = ReadRoom(args, 0);
    // A missing room and the first room both answer a room reference of -1, so a script sees one
    // value for "none". Room_Exists is tested first, and Room_Previous is reached just for a room
    // that has a predecessor.
    SetRef(&result, REF_ROOM, Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1);
}

void F_RoomNext(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int room = ReadRoom(args, 0);
    // Mirrors room_previous at the other end: the last room has no successor and gives -1.
    SetRef(&result, REF_ROOM, Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1);
}

// A buffer index, missing buffers being the command's to report.
int32_t BufferIndex(RValue* args)
{
    return QXGetRef(args, 0, kBufferRefType, 0, static_cast<void* const*>(nullptr), true, false);
}

void F_GameSave(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The same command name serves files and buffers. The argument's type tells them apart: a
    // string here, the int32_t from BufferIndex in the buffer forms.
    SetBool(&result, Command_SaveGame(QXGetString(args, 0)));
}

void F_GameLoad(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(&result, Command_LoadGame(QXGetString(args, 0)));
}

void F_GameSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(&result, Command_SaveGame(BufferIndex(args)));
}

void F_GameLoadBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(&result, Command_LoadGame(BufferIndex(args)));
}

// Ends the game with an optional exit code. The code is stored before the guard, so a call made
// while the game is already ending can still change ReturnCode but does not run the ending again.
void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0) ReturnCode = QXGetInt32(args, 0);
    if (g_InEndGame) return;
    // The pending room is set last, so ROOM_ENDGAME replaces whatever room change was waiting,
    // including one requested while Command_EndGame ran.
    Command_EndGame();
    dbg_csol.Output("###game_end###%d\n", ReturnCode);
    // No host here reads that line to close the game, so the frame ends it.
    g_PendingRoom = ROOM_ENDGAME;
}

void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RestartGame(); }

} // namespace

// The calls follow the order of names in the built-in table, as GameFunctionFamilies.h sets out,
// so a new function belongs at its place in that order and not simply at the end.
void InitGameFunctions()
{
    AddPlacementFunctions();
    AddMotionFunctions();
    AddPathFunctions();
    AddMotionPlanningFunctions();
    AddCollisionFunctions();
    Function_Add("instance_find", F_InstanceFind, 2, true);
    Function_Add("instance_exists", F_InstanceExists, 1, true);
    Function_Add("instance_number", F_InstanceNumber, 1, true);
    Function_Add("instance_position", F_InstancePosition, 3, true);
    Function_Add("instance_position_list", F_InstancePositionList, 5, true);
    Function_Add("instance_nearest", F_InstanceNearest, 3, true);
    Function_Add("instance_furthest", F_InstanceFurthest, 3, true);
    Function_Add("instance_place", F_InstancePlace, 3, true);
    Function_Add("instance_place_list", F_InstancePlaceList, 5, true);
    // Registered with -1 in place of a fixed count, as are instance_create_layer, instance_destroy
    // and game_end.
    Function_Add("instance_create_depth", F_InstanceCreateDepth, -1, true);
    Function_Add("instance_create_layer", F_InstanceCreateLayer, -1, true);
    Function_Add("instance_copy", F_InstanceCopy, 1, true);
    Function_Add("instance_change", F_InstanceChange, 2, true);
    Function_Add("instance_destroy", F_InstanceDestroy, -1, true);
    Function_Add("position_empty", F_PositionEmpty, 2, true);
    Function_Add("position_meeting", F_PositionMeeting, 3, true);
    Function_Add("position_destroy", F_PositionDestroy, 2, true);
    Function_Add("position_change", F_PositionChange, 4, true);
    Function_Add("instance_id_get", F_InstanceIdGet, 1, true);
    Function_Add("instance_deactivate_all", F_InstanceDeactivateAll, 1, true);
    Function_Add("instance_deactivate_object", F_InstanceDeactivateObject, 1, true);
    Function_Add("instance_deactivate_region", F_InstanceDeactivateRegion, 6, true);
    Function_Add("instance_activate_all", F_InstanceActivateAll, 0, true);
    Function_Add("instance_activate_object", F_InstanceActivateObject, 1, true);
    Function_Add("instance_activate_region", F_InstanceActivateRegion, 5, true);
    Function_Add("room_goto", F_RoomGoto, 1, true);
    Function_Add("room_goto_previous", F_RoomGotoPrevious, 0, true);
    Function_Add("room_goto_next", F_RoomGotoNext, 0, true);
    Function_Add("room_previous", F_RoomPrevious, 1, true);
    Function_Add("room_next", F_RoomNext, 1, true);
    Function_Add("room_restart", F_RoomRestart, 0, true);
    // The -1 lets the exit code be left out; F_GameEnd checks argc before it reads the argument.
    Function_Add("game_end", F_GameEnd, -1, true);
    Function_Add("game_restart", F_GameRestart, 0, true);
    Function_Add("game_load", F_GameLoad, 1, true);
    Function_Add("game_save", F_GameSave, 1, true);
    Function_Add("game_save_buffer", F_GameSaveBuffer, 1, true);
    Function_Add("game_load_buffer", F_GameLoadBuffer, 1, true);
    // Comes after the save and load names because its family, from game_change onwards, follows
    // them in the table.
    AddGameGeometryFunctions();
}
