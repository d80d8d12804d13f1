// Variable names to slots as the object base and the collector look them up.
// The script engine's variable tables (vm/VariableTable.h, the built-in
// table) hand the slots out and answer these lookups.
#pragma once

#include <cstdint>

class QXObjectBase;

// Counts from the variable chunk's header (sub-function format).
extern int32_t g_VarGlobalCount;
extern int32_t g_VarInstanceCount;
extern int32_t g_VarLocalCount;

// Lookup that hands out a new slot for an unknown name. The object is not used.
int Code_Variable_FindAlloc_Slot_From_Name(QXObjectBase* object, const char* name);
// Lookup without allocation: the game slot, else the built-in index, else -1.
int Code_Variable_Find_Slot_From_Name(QXObjectBase* object, const char* name);
// The name map only: -1 for built-ins and unknown names.
int Code_Variable_Find_Slot_From_Local_Name(const char* name);
// The built-in variable table's slot of a name (the later one for a name
// registered twice), or -1 (vm/BuiltinTable.cpp).
int Variable_BuiltIn_Find(const char* name);
