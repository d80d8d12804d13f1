// What instances and event dispatch read of the running room: whether there
// is one, whether it is persistent, the heads of its instance lists (linked
// through CInstance::m_pNext) and its layers.
#pragma once

#include <cstdint>

class CInstance;

bool RoomLink_HasRoom();
bool RoomLink_IsPersistent();
// First instance of the running room's active / deactivated list; null
// without a room.
CInstance* RoomLink_FirstActive();
CInstance* RoomLink_FirstDeactive();

// The running room's layer of that id: its type, or -1 when there is none.
// dynamic (may be null) says whether it was made automatically for a depth.
int32_t RoomLink_LayerType(int32_t layerId, bool* dynamic);
// Moves the instance from its layer to the layer of that id (the layer
// `variable`): it leaves its layer, keeps the id, and joins the layer when
// the running room has it.
void RoomLink_MoveToLayer(CInstance* instance, int32_t layerId);
