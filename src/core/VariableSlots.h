// Variable names and their slots. Every variable name the game uses gets one
// slot when the game data is loaded, and the loader patches the slot into
// the code; objects keep their variables by slot. Built-in variables take
// the numbers below 10000, in the order the built-in table names them; the
// game's names take 100000 + i in the order the variable chunk first names
// them. The object base, the collector and the interpreter all look names
// up here; the interpreter's tables (vm/VariableTable.h, vm/BuiltinTable.cpp)
// fill it.
#pragma once

#include <cstdint>

class QXObjectBase;
template <typename Key>
struct CHashMapPolicy;
template <typename Key, typename Value, int N, typename Policy>
class CHashMap;

constexpr int kFirstGameVariableSlot = 100000;

// Counts from the variable chunk's header (sub-function format).
extern int32_t g_VarGlobalCount;
extern int32_t g_VarInstanceCount;
extern int32_t g_VarLocalCount;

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
// The tables go with the game: until the next game's variable chunk is read
// there are none (script errors are then shown, not thrown).
void FINALIZE_Code_Variable();
// Counts the name tables made: what was keyed by a name's slot under an
// earlier count (a shared prototype's properties) is keyed wrongly now.
int32_t Code_Variable_TablesMade();

// Lookup that hands out a new slot for an unknown name. The object is not used.
int Code_Variable_FindAlloc_Slot_From_Name(QXObjectBase* object, const char* name);
// Lookup without allocation: the game slot, else the built-in index, else -1.
int Code_Variable_Find_Slot_From_Name(QXObjectBase* object, const char* name);
// The name map only: -1 for built-ins and unknown names.
int Code_Variable_Find_Slot_From_Local_Name(const char* name);
// Records a copy of the name under the slot, replacing the slot of an equal name.
void InsertToInstanceVarLookup(const char* name, int slot);

// The built-in variables' names. The built-in table (vm/BuiltinTable.cpp)
// names its slots here as it adds them; the names are kept as given
// (literals), not copied: clearing forgets every name before the table
// frees them.
void Variable_BuiltIn_ClearNames();
// Names the slot; a name given twice keeps the later slot.
void Variable_BuiltIn_Name(const char* name, int slot);
// The built-in variable table's slot of a name (the later one for a name
// registered twice), or -1.
int Variable_BuiltIn_Find(const char* name);
