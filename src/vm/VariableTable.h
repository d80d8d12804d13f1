// Variable names and their slots. Every variable name the game uses gets one
// slot when the game data is loaded, and the loader patches the slot into
// the code; objects keep their variables by slot. Built-in variables take
// the numbers below 10000; the game's names take 100000 + i in the order the
// variable chunk first names them.
#pragma once

#include <cstdint>

#include "core/VariableSlots.h"

class QXObjectBase;
template <typename Key>
struct CHashMapPolicy;
template <typename Key, typename Value, int N, typename Policy>
class CHashMap;

constexpr int kFirstGameVariableSlot = 100000;

// A growable list of owned names; entry i names slot 100000 + i.
struct VariableNameList {
    char** m_names = nullptr;
    int32_t m_length = 0;  // entries allocated
    int32_t m_used = 0;
};

extern VariableNameList VarNamesInstance;
extern VariableNameList VarNamesGlobal;  // sized by Code_Variable_Init, stays empty
// Name (an owned copy) to slot, for every game slot handed out.
using VariableNameMap = CHashMap<const char*, int, 3, CHashMapPolicy<const char*>>;
extern VariableNameMap* instanceVarLookup;


// Frees and reallocates the name lists at the given sizes and makes a fresh
// empty name map. The local count is not used.
void Code_Variable_Init(int globalCount, int instanceCapacity, int localCount);
// The variable chunk's lookup: a known slot, a built-in's index, or a new
// slot. Kind and id are not used.
int Code_Variable_Find_Set(const char* name, int kind, int id);
// The same for files of the old format, over the old-format list.
int Code_Variable_Find(const char* name);
// Forgets the old-format names (each load numbers from 100000 again).
void Code_Variable_ResetOldFormat();

// The debugger's lookup: built-ins for every kind, game slots for kinds 0, 1, 2 and 4.
int New_Code_Variable_Find(const char* name, int kind);
// Records a copy of the name under the slot, replacing the slot of an equal name.
void InsertToInstanceVarLookup(const char* name, int slot);
// The name of a slot; "<unknown variable>" for a game slot never handed out.
const char* Code_Variable_Find_Name(int instanceKind, int slot);

void FINALIZE_Code_Variable();
