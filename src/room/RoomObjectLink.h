// The running room as instances read it.
#pragma once

// Hands object/RoomLink how to read the running room; the runner calls it
// first thing at start-up.
void Room_ConnectObjectLink();
