// The variable layer between the interpreter and objects: built-in variables
// (a getter and an optional setter per slot below 10000), reads and writes of
// an object's variables, instance targets, and the global object's variables.
//
// The table holds up to 500 built-ins, named once at start-up in a fixed
// order: the instance built-ins first, then the global ones from
// nStartGlobalVariables on. A built-in's table index is its slot; the
// subsystem that owns its state fills in its getter and setter
// (BuiltinRegistrars.h).
#pragma once

#include <cstdint>
#include <vector>

#include "core/VariableSlots.h"  // Variable_BuiltIn_Find

struct RValue;
class CInstance;
class QXObjectBase;

// A built-in's getter or setter: (instance or null, array index or
// ARRAY_INDEX_NO_INDEX, value) -> success.
using PFUNC_BuiltinVariable = bool (*)(CInstance* self, int32_t index, RValue* value);

constexpr int kMaxBuiltinVariables = 500;

// Start-up: an empty table, then every slot named in order, the owned ones
// without a getter or setter until their owner fills them.
void INITIALIZE_Variable_BuiltIn();
// Shut-down: empties the table (the next start-up registers afresh) and
// frees the declared flags.
void FINALIZE_Variable_Main();
// Registers the next slot; a read-only built-in has no setter. The flag is
// accepted and not recorded. A full table shows an internal error and
// registers nothing.
void Variable_BuiltIn_Add(const char* name, PFUNC_BuiltinVariable getter, PFUNC_BuiltinVariable setter, bool flag);
// The name of a slot; "<unknown built-in variable>" outside the table.
const char* Variable_BuiltIn_Find_Name(int index);

// Slot of the first built-in global variable (`argument_relative`); the
// built-in instance variables take the slots below it.
extern int32_t nStartGlobalVariables;
// The last instance-target read or write found no instance.
extern bool fInstanceNotFound;

// The built-in table: the count of registered entries, and each entry's
// getter and setter run on an instance (or null). Slots outside the table
// have neither; a missing getter or setter answers false.
int32_t Variable_BuiltIn_Count();

// The table itself, read inline by every built-in variable access.
struct RBuiltInVariable {
    char* name;                      // an owned copy
    PFUNC_BuiltinVariable getter;
    PFUNC_BuiltinVariable setter;    // null: read-only
    bool canSet;
};
extern RBuiltInVariable builtin_variables[kMaxBuiltinVariables];
extern int32_t builtin_numb;

inline bool Variable_BuiltIn_CanSet(int slot)
{
    return uint32_t(slot) < uint32_t(builtin_numb) && builtin_variables[slot].canSet;
}

inline bool Variable_BuiltIn_Get(int slot, QXObjectBase* self, int32_t index, RValue* out)
{
    if (uint32_t(slot) >= uint32_t(builtin_numb)) return false;
    const PFUNC_BuiltinVariable getter = builtin_variables[slot].getter;
    return getter && getter(reinterpret_cast<CInstance*>(self), index, out);
}

inline bool Variable_BuiltIn_Set(int slot, QXObjectBase* self, int32_t index, RValue* value)
{
    if (uint32_t(slot) >= uint32_t(builtin_numb)) return false;
    const PFUNC_BuiltinVariable setter = builtin_variables[slot].setter;
    return setter && setter(reinterpret_cast<CInstance*>(self), index, value);
}

// One object's variable: built-in instance variables on instances, else the
// object's own cell or, when missing, the first one on its prototype chain.
// prepare: a missing variable is made an empty array (for a nested write);
// partOfSet is handed to GET_RValue. A missing variable reads as unset (false).
bool Variable_GetValue_Direct(QXObjectBase* object, int slot, int32_t index, RValue* out, bool prepare, bool partOfSet);
bool Variable_SetValue_Direct(QXObjectBase* object, int slot, int32_t index, RValue* value);
// The same through an instance target: -3 (all), an object index or an
// instance id. Reads use the first instance, writes every one.
bool Variable_GetValue(int target, int slot, int32_t index, RValue* out, bool prepare, bool partOfSet);
bool Variable_SetValue(int target, int slot, int32_t index, RValue* value);

// The global object's variables. Declared: the slot is a declared global
// (only a restored saved game declares any). Init clears the declared
// flags after a load; FreeDeclared drops them at shut-down. The flags:
// byte i holds those of slot 100000 + i; bit 0: declared.
void Variable_Global_Init();
void Variable_Global_FreeDeclared();
bool Variable_Global_Declared(int slot);
std::vector<uint8_t>& Variable_Global_DeclaredFlags();
void Variable_Global_SetVar(int slot, int32_t index, RValue* value);
bool Variable_Global_GetVar(int slot, int32_t index, RValue* out, bool prepare, bool partOfSet);


// The name shown for the owner of a variable in error messages.
const char* Variable_GetObjectName(QXObjectBase* self, QXObjectBase* other, int kind, int slot);

// Instances sit above the interpreter: their side hands over how instance
// targets are read and written and how owners are named, once at start-up
// (Object_ConnectVariableTargets); the three calls above go through it.
struct VariableTargetOps {
    bool (*get)(int target, int slot, int32_t index, RValue* out, bool prepare, bool partOfSet);
    bool (*set)(int target, int slot, int32_t index, RValue* value);
    const char* (*ownerName)(QXObjectBase* self, QXObjectBase* other, int kind, int slot);
};
void Variable_ConnectTargets(const VariableTargetOps& ops);
