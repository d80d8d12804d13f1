// The room built-ins: the current room and the running room's settings.
#pragma once

// Fills their slots of the built-in variable table.
void InitRoomVariables();
