// Shared parts of the variable push and pop instructions: the variable
// reference operand, the instance kinds, and the read and write of one
// variable by instance kind. The handlers themselves are declared in
// Instructions.h.
#pragma once

#include <cstdint>

#include "core/CollectorHooks.h"
#include "core/RValue.h"

class QXObjectBase;
struct VMExec;

// Variable reference operand.
constexpr uint32_t kVarSlotMask = 0x07FFFFFF;
// Push: hand out a reference to the array element (making it an array);
// pop: clear the stored value's "configurable" flag.
constexpr uint32_t kVarPrepare = 1u << 28;
constexpr uint32_t kVarKindInWord = 1u << 29;  // the kind is the word's low half, not popped
constexpr uint32_t kVarKindPlusId = 1u << 30;  // 100000 is added to the kind
constexpr uint32_t kVarNoIndex = 1u << 31;     // plain variable; clear: an index is popped

// Instance kinds of a variable reference (0-99999 object indexes, 100000 and
// up instance ids).
enum InstanceKind : int32_t {
    kInstSelf = -1,
    kInstOther = -2,
    kInstAll = -3,
    kInstNoone = -4,
    kInstGlobal = -5,
    kInstBuiltin = -6,      // a declared global, a built-in variable, else self
    kInstLocal = -7,
    kInstLocalOrSelf = -8,  // read: locals for game slots, else self; write: declared global, else self
    kInstTarget = -9,       // a target value on the stack
    kInstKeyed = -10,       // a container and a key on the stack
    kInstScope = -13,       // an argument, or a variable of an enclosing scope
    kInstUnset = -14,
    kInstArgument = -15,    // `argument`, `argument0` ... by slot
    kInstStatic = -16,
};

// Built-in slots are below this; game variables start at 100000.
constexpr int kBuiltinSlotLimit = 10000;

// One decoded variable access.
struct VarAccess {
    int32_t slot = 0;
    int32_t index = INT32_MIN;  // ARRAY_INDEX_NO_INDEX
    int32_t kind = kInstSelf;
    bool prepare = false;       // push only: bit 28
    bool partOfSet = false;     // push only: bits 31 and 28, grow the array to the index
};

// The values popped for kinds -9 (target) and -10 (container, key). The
// owner releases them.
struct VarTargets {
    RValue target{};
    RValue key{};
};

// Reads the variable into result (which starts unset) and raises the
// read's errors.
void Var_Read(VMExec* exec, const VarAccess& access, VarTargets& targets, RValue* result);
// Stores value (or deletes when isDelete) and raises the store's errors.
// A delete leaves its bool result in deleted.
void Var_Write(VMExec* exec, const VarAccess& access, VarTargets& targets, RValue* value, bool isDelete, RValue* deleted);

// Copies src into a fresh dest as a script value: owning kinds take a
// reference and pass the collector barrier.
void CopyScriptValue(RValue* dest, const RValue* src);
// Makes value an unset value.
inline void SetUnsetValue(RValue* value)
{
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNSET;
}

// The own cell of game variable slot of self when a whole-value read or
// write may use it as bits: it holds a value that owns nothing and is no
// array, struct, undefined or unset value, so a copy tells the collector
// nothing and no accessor or prototype is involved. Null otherwise.
RValue* Var_PlainSelfCell(const QXObjectBase* self, int slot);

// Shared by reads and writes: the argument cell for an `argument` slot
// (kind -15); false when the slot is no argument slot. The cell is null when
// the argument number is outside the current arguments. index may be taken as
// the argument number (plain `argument`), then it becomes "no index".
bool Var_ArgumentCell(int slot, int32_t& index, RValue*& cell);
// The cell of a kind -13 slot: depth 0 an argument of the current call,
// otherwise variable (bits 0-7) of the enclosing scope depth links out.
// Null when a step is missing; create: make a missing variable.
RValue* Var_ScopeCell(VMExec* exec, int slot, bool create);
// The object a pointer target stands for (after the live-wallpaper guard).
QXObjectBase* Var_PointerObject(const RValue* target);
// The owner's and the variable's names for messages.
const char* Var_OwnerName(VMExec* exec, const VarAccess& access);
const char* Var_VariableName(const VarAccess& access);
// "(null)" for an object index with no object.
const char* Var_ObjectName(int objectIndex);
// An array element key read as a number, truncated.
int32_t Var_KeyIndex(const RValue* key);
