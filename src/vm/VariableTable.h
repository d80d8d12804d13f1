// The interpreter's side of variable names and slots: the variable chunk's
// lookups, the old format's names, the debugger's lookup and slot names.
// The name-to-slot maps themselves are the core's (core/VariableSlots.h),
// since the object base and the collector look names up there too.
#pragma once

#include <cstdint>

#include "core/VariableSlots.h"

// The variable chunk's lookup: a known slot, a built-in's index, or a new
// slot. Kind and id are not used.
int Code_Variable_Find_Set(const char* name, int kind, int id);
// The same for files of the old format, over the old-format list.
int Code_Variable_Find(const char* name);
// Forgets the old-format names (each load numbers from 100000 again).
void Code_Variable_ResetOldFormat();

// The debugger's lookup: built-ins for every kind, game slots for kinds 0, 1, 2 and 4.
int New_Code_Variable_Find(const char* name, int kind);
// The name of a slot; "<unknown variable>" for a game slot never handed out.
const char* Code_Variable_Find_Name(int instanceKind, int slot);
