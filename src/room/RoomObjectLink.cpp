// How instances read the running room (object/RoomLink.h).
#include "room/RoomObjectLink.h"

#include "object/RoomLink.h"
#include "room/Room.h"
#include "core/RunGlobals.h"

void Room_ConnectObjectLink()
{
    // Each function looks up g_RunningRoom when called, so it follows room changes; a room must be
    // running by then.
    RoomLink_Connect({
        [] { return g_RunningRoom->m_persistent; },
        [] { return g_RunningRoom->m_active.m_pFirst; },
        [] { return g_RunningRoom->m_deactive.m_pFirst; },
    });
}
