// The room built-ins: the current room, the running room's settings and
// instances, and the views of the running room.
#pragma once

// Fills their slots of the built-in variable table (the views' too).
void InitRoomVariables();
// Fills the view variables' slots (ViewVariables.cpp).
void InitViewVariables();
