// The room built-in variables: the current room (writing it asks for a room
// change) and the running room's settings; -1 (or "") without a room.
#include <cmath>

#include "core/Error.h"
#include "core/FrameState.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/RunGlobals.h"
#include "core/Timing.h"
#include "room/Room.h"
#include "room/RoomTable.h"
#include "runner/RoomCommands.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/StringResult.h"

namespace {


// std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. The result is
// narrowed to int32_t, so the value has to fit that range.
int32_t Rounded(RValue* value) { return int32_t(std::lround(REAL_RValue_Ex(value))); }

} // namespace

bool GV_Room(CInstance*, int32_t, RValue* out)
{
    SetRef(out, REF_ROOM, g_CurrentRoomIndex);
    return true;
}

// Does not touch g_CurrentRoomIndex itself; the target and the transition kind set for the run go
// to Command_GotoRoom.
bool SV_Room(CInstance*, int32_t, RValue* value)
{
    Command_GotoRoom(INT32_RValue(value), g_Run.transitionKind);
    return true;
}

bool GV_RoomFirst(CInstance*, int32_t, RValue* out)
{
    SetRef(out, REF_ROOM, Room_First());
    return true;
}

bool GV_RoomLast(CInstance*, int32_t, RValue* out)
{
    SetRef(out, REF_ROOM, Room_Last());
    return true;
}

bool GV_RoomWidth(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_RunningRoom ? g_RunningRoom->m_width : -1);
    return true;
}

// Without a running room the write is dropped and still reported as a success; the height setter
// does the same.
bool SV_RoomWidth(CInstance*, int32_t, RValue* value)
{
    if (g_RunningRoom) g_RunningRoom->m_width = Rounded(value);
    return true;
}

bool GV_RoomHeight(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_RunningRoom ? g_RunningRoom->m_height : -1);
    return true;
}

bool SV_RoomHeight(CInstance*, int32_t, RValue* value)
{
    if (g_RunningRoom) g_RunningRoom->m_height = Rounded(value);
    return true;
}

bool GV_RoomCaption(CInstance*, int32_t, RValue* out)
{
    // A room whose caption pointer is null reads the same as no room at all: an empty string.
    const char* caption = g_RunningRoom && g_RunningRoom->m_caption ? g_RunningRoom->m_caption : "";
    out->pRefString = RefString_Create(caption);
    out->flags = 0;
    out->kind = VALUE_STRING;
    return true;
}

bool SV_RoomCaption(CInstance*, int32_t, RValue* value)
{
    // A value that is not a string is ignored rather than converted, and the old caption stays.
    if (!g_RunningRoom || value->Kind() != VALUE_STRING || !value->pRefString) return true;
    QXStrFree(g_RunningRoom->m_caption);
    // The room keeps its own duplicate, so its caption does not depend on the lifetime of the
    // script's string.
    g_RunningRoom->m_caption = QXStrDup(value->pRefString->m_thing);
    return true;
}

// Comes from the game timer, not from the room, so it needs no running room.
bool GV_RoomSpeed(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_GameTimer.GetFPS());
    return true;
}

bool SV_RoomSpeed(CInstance*, int32_t, RValue* value)
{
    const double speed = REAL_RValue_Ex(value);
    // The test uses the rounded speed but the timer gets the unrounded one: 0.4 rounds to 0 and is
    // refused, while 59.94 passes and is set as 59.94. A refusal returns false and leaves the
    // timer unchanged.
    if (std::lround(speed) <= 0) {
        QXError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    g_GameTimer.SetFrameRate(speed);
    return true;
}

bool GV_RoomPersistent(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_RunningRoom ? (g_RunningRoom->m_persistent ? 1.0 : 0.0) : -1.0);
    return true;
}

// Rounding comes before the comparison, so 0.5 turns persistence on, while 0.4 and negative values
// turn it off.
bool SV_RoomPersistent(CInstance*, int32_t, RValue* value)
{
    if (g_RunningRoom) g_RunningRoom->m_persistent = Rounded(value) > 0;
    return true;
}
