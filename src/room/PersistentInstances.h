// The persistent-instance hold: instances carried from the room being left
// to the next one, each with the name of the layer it stood on.
#pragma once

#include <cstdint>

class CInstance;

// Holds the running room's carried instances (leaving: the room is being
// left, so persistent ones go too; otherwise only UI-layer ones).
void GeneratePersistentLists(bool leaving);
void AddInstanceToPreserveList(CInstance* instance);
// Puts the held instances into the running room, then empties the hold.
void RestorePersistentInstances();

int32_t PersistentHeldCount();
CInstance* PersistentHeldAt(int32_t index);
// Whether a held instance has that id (room copies skip its record).
bool PersistentHoldsId(int32_t id);
// Empties the hold (count 0), keeping or freeing the layer names.
void PersistentHold_Reset(bool freeNames);
// A game (re)start hands the held instances to the collector (on restart
// only those still persistent) and clears their entries.
void PersistentHold_DropForStart(bool restart);
// Shut-down: frees the hold.
void PersistentHold_Free();
