// The variable layer between the interpreter and objects: built-in variables
// (a getter and an optional setter per slot below 10000), reads and writes of
// an object's variables, instance targets, and the global object's variables.
//
// The built-in table is not filled yet: every slot answers "no such built-in"
// (no getter, no setter, count 0), so objects only have their own variables.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

// Slot of the first built-in global variable (`argument_relative`); the
// built-in instance variables take the slots below it.
extern int32_t nStartGlobalVariables;
// The last instance-target read or write found no instance.
extern bool fInstanceNotFound;

// The built-in table: the count of registered entries, and each entry's
// getter and setter run on an instance (or null). Slots outside the table
// have neither; a missing getter or setter answers false.
int32_t Variable_BuiltIn_Count();
bool Variable_BuiltIn_CanSet(int slot);
bool Variable_BuiltIn_Get(int slot, QXObjectBase* self, int32_t index, RValue* out);
bool Variable_BuiltIn_Set(int slot, QXObjectBase* self, int32_t index, RValue* value);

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

// The global object's variables. Declared: the slot is a declared global.
bool Variable_Global_Declared(int slot);
void Variable_Global_SetVar(int slot, int32_t index, RValue* value);
bool Variable_Global_GetVar(int slot, int32_t index, RValue* out, bool prepare, bool partOfSet);

// The name shown for the owner of a variable in error messages.
const char* Variable_GetObjectName(QXObjectBase* self, QXObjectBase* other, int kind, int slot);
