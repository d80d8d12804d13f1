// What instances, event dispatch and the collision trees read of the running
// room: whether there is one, whether it is persistent and the heads of its
// instance lists (linked through CInstance::m_pNext). Rooms sit above
// instances, so the room subsystem hands over how to read them
// (RoomLink_Connect), once at start-up.
#pragma once

#include "core/RunGlobals.h"

class CInstance;

struct RoomLinkOps {
    bool (*isPersistent)();
    // First instance of the running room's active / deactivated list.
    CInstance* (*firstActive)();
    CInstance* (*firstDeactive)();
};

void RoomLink_Connect(const RoomLinkOps& ops);

// Read by every event dispatch.
inline bool RoomLink_HasRoom() { return g_RunningRoom != nullptr; }
bool RoomLink_IsPersistent();
// Null without a room.
CInstance* RoomLink_FirstActive();
CInstance* RoomLink_FirstDeactive();
