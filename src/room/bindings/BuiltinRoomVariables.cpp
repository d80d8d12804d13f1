// The room built-in variables: the current room (writing it asks for a room
// change), the running room's settings and its live instances; -1 (or "")
// without a room.

#include "core/Error.h"
#include "core/FrameState.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/RunGlobals.h"
#include "core/Timing.h"
#include "object/Instance.h"
#include "room/Room.h"
#include "room/RoomTable.h"
#include "room/RoomCommands.h"
#include "room/bindings/LayerFunctionCommon.h"
#include "room/bindings/RoomVariables.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinValues.h"
#include "vm/StringResult.h"

namespace {

using builtin::Rounded;

// Reads the index kept in g_CurrentRoomIndex, not g_RunningRoom, so it needs no null check like
// those of the settings below.
bool GV_Room(CInstance*, int32_t, RValue* out)
{
    SetRef(out, REF_ROOM, g_CurrentRoomIndex);
    return true;
}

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

bool SV_RoomWidth(CInstance*, int32_t, RValue* value)
{
    // Without a running room the write is dropped, yet the setter still reports success; the other
    // room settings do the same.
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
    // A room without a caption reads as an empty string, just like having no room, so scripts
    // can't tell the two apart.
    const char* caption = g_RunningRoom && g_RunningRoom->m_caption ? g_RunningRoom->m_caption : "";
    out->pRefString = RefString_Create(caption);
    out->flags = 0;
    out->kind = VALUE_STRING;
    return true;
}

bool SV_RoomCaption(CInstance*, int32_t, RValue* value)
{
    if (!g_RunningRoom) return true;
    // A value that is not a string leaves the room without a caption.
    const bool isText = value->Kind() == VALUE_STRING && value->pRefString;
    // The room owns its caption: the old text is freed before the pointer is replaced, and the new
    // one is a duplicate, so it doesn't depend on how long the script's string lives.
    QXStrFree(g_RunningRoom->m_caption);
    g_RunningRoom->m_caption = isText ? QXStrDup(value->pRefString->m_thing) : nullptr;
    return true;
}

bool GV_RoomSpeed(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_GameTimer.GetFPS());
    return true;
}

bool SV_RoomSpeed(CInstance*, int32_t, RValue* value)
{
    const double speed = REAL_RValue_Ex(value);
    // Only the test uses the rounded value; the timer is handed the real one, so a speed such as
    // 59.94 keeps its fraction on the way there. A refused speed leaves the timer alone and
    // returns false, unlike the other setters here.
    if (Rounded(value) <= 0) {
        QXError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    g_GameTimer.SetFrameRate(speed);
    return true;
}

bool GV_RoomPersistent(CInstance*, int32_t, RValue* out)
{
    // Three answers are possible: 1 or 0 for the flag, and -1 when no room is running.
    SetReal(out, g_RunningRoom ? (g_RunningRoom->m_persistent ? 1.0 : 0.0) : -1.0);
    return true;
}

bool SV_RoomPersistent(CInstance*, int32_t, RValue* value)
{
    // The value is rounded before the test, so negative numbers switch the flag off just as 0
    // does.
    if (g_RunningRoom) g_RunningRoom->m_persistent = Rounded(value) > 0;
    return true;
}

bool GV_ViewEnabled(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_RunningRoom ? (g_RunningRoom->m_enableViews ? 1.0 : 0.0) : -1.0);
    return true;
}

bool SV_ViewEnabled(CInstance*, int32_t, RValue* value)
{
    if (g_RunningRoom) g_RunningRoom->m_enableViews = Rounded(value) > 0;
    return true;
}

bool GV_InstanceCount(CInstance*, int32_t, RValue* out)
{
    int32_t count = -1;
    if (g_RunningRoom) {
        count = 0;
        // Counted afresh by walking the active list, so each read costs time in proportion to the
        // instances. An empty room gives 0, which differs from the -1 for no room.
        for (CInstance* i = g_RunningRoom->m_active.m_pFirst; i; i = i->m_pNext) ++count;
    }
    SetReal(out, double(count));
    return true;
}

bool GV_InstanceId(CInstance*, int32_t index, RValue* out)
{
    int32_t id = kNoone;
    if (g_RunningRoom && index >= 0) {
        CInstance* i = g_RunningRoom->m_active.m_pFirst;
        // The walk stops at the end of the list, so an index past the last instance leaves i null
        // and the result at kNoone, as a negative index does. With three instances, index 2 gives
        // the third and index 3 gives kNoone. Reading each index in a loop walks the list again
        // every time.
        for (int32_t n = 0; i && n < index; ++n) i = i->m_pNext;
        if (i) id = i->m_ID;
    }
    SetRef(out, REF_INSTANCE, id);
    return true;
}

// A null third entry means the variable has no setter.
const BuiltinFill kRoomVariables[] = {
    {"room", GV_Room, SV_Room},
    {"room_first", GV_RoomFirst, nullptr},
    {"room_last", GV_RoomLast, nullptr},
    {"room_width", GV_RoomWidth, SV_RoomWidth},
    {"room_height", GV_RoomHeight, SV_RoomHeight},
    {"room_caption", GV_RoomCaption, SV_RoomCaption},
    {"room_speed", GV_RoomSpeed, SV_RoomSpeed},
    {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
    {"view_enabled", GV_ViewEnabled, SV_ViewEnabled},
    {"instance_count", GV_InstanceCount, nullptr},
    {"instance_id", GV_InstanceId, nullptr},
};

} // namespace

void InitRoomVariables()
{
    Variable_BuiltIn_FillAll(kRoomVariables);
    InitViewVariables();
}
