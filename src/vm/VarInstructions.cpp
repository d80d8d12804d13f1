// The push and pop instructions: constants onto the value stack, variables
// onto it and values from it into variables. The work by instance kind is in
// VarRead.cpp and VarWrite.cpp.
#include "vm/VarInstructions.h"

#include <cstring>

#include "core/Array.h"
#include "core/Error.h"
#include "core/GameFile.h"
#include "core/ObjectBase.h"
#include "core/RefString.h"
#include "vm/BuiltinVariables.h"
#include "vm/Instructions.h"
#include "vm/StackShuffle.h"
#include "vm/VMBuffer.h"
#include "vm/VMError.h"
#include "vm/VariableTable.h"
#include "vm/VmNeighbourState.h"

namespace {

uint32_t Type1(uint32_t word) { return (word >> 16) & 15; }
uint32_t Type2(uint32_t word) { return (word >> 20) & 15; }
int32_t LowHalf(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }

RValue ReadValue(const uint8_t* at)
{
    RValue v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
void WriteValue(uint8_t* at, const RValue& v) { std::memcpy(at, &v, sizeof v); }

// What an instruction popped and owns: the targets of kinds -9 and -10 and
// the value to store. Released when the instruction ends, also when an
// error leaves it.
class PoppedItems {
public:
    PoppedItems() { SetUnsetValue(&value); }
    ~PoppedItems()
    {
        // An element reference or stamped pointer owns nothing, even after
        // the live-wallpaper guard moved the stamp on.
        if ((kind == kInstTarget || kind == kInstKeyed) && !targetStamped) RELEASE_RValue(&targets.target);
        if (kind == kInstKeyed) RELEASE_RValue(&targets.key);
        RELEASE_RValue(&value);
    }
    PoppedItems(const PoppedItems&) = delete;
    PoppedItems& operator=(const PoppedItems&) = delete;

    // Records the kind once its targets are popped.
    void TookTargets(int kindPopped)
    {
        kind = kindPopped;
        if (kind == kInstTarget || kind == kInstKeyed) targetStamped = IsArrayElementReference(&targets.target);
    }

    int kind = 0;
    bool targetStamped = false;
    VarTargets targets;
    RValue value;
};

// The string of the game data's string table; null for an entry of 0 and for
// a number or offset outside the file.
const char* GameString(uint32_t number)
{
    if (!g_pStringOffsets || number >= g_StringCount) return nullptr;
    uint32_t offset;
    std::memcpy(&offset, g_pStringOffsets + number, sizeof offset);
    // The entry is a 4-byte length, then the text.
    if (offset == 0 || !GameData_Contains(offset, 4)) return nullptr;
    return GameData_String(offset + 4);
}

uint8_t* PushRecord(uint8_t* sp, RefString* record)
{
    sp -= 8;
    StackWrite<RefString*>(sp, record);
    return sp;
}

// Pops the index and the instance kind as the operand says. The push also
// pops an index for a nested write (bits 31 and 28 both set).
uint8_t* PopIndexAndKind(uint32_t word, uint32_t op, uint8_t* sp, bool isPush, VarAccess& a)
{
    a.slot = static_cast<int32_t>(op & kVarSlotMask);
    if (isPush) {
        a.prepare = (op & kVarPrepare) != 0;
        a.partOfSet = (op & kVarNoIndex) && (op & kVarPrepare);
    }
    if (!(op & kVarNoIndex) || a.partOfSet) {
        a.index = StackRead<int32_t>(sp);
        sp += 4;
    }
    if (op & kVarKindInWord) {
        a.kind = LowHalf(word);
    } else {
        a.kind = StackRead<int32_t>(sp);
        sp += 4;
    }
    if (op & kVarKindPlusId) a.kind += 100000;
    // Only the word itself may ask for targets on the stack: a kind read
    // from the stack cannot, or how much is popped would follow a value the
    // code check never sees.
    if (!(op & kVarKindInWord) && (a.kind == kInstTarget || a.kind == kInstKeyed)) a.kind = kInstNoone;
    return sp;
}

// Pops the target (-9) or the container and the key (-10) into targets.
uint8_t* PopTargets(uint8_t* sp, int kind, VarTargets& targets)
{
    if (kind == kInstTarget) {
        targets.target = ReadValue(sp);
        sp += 16;
    } else if (kind == kInstKeyed) {
        targets.target = ReadValue(sp);
        targets.key = ReadValue(sp + 16);
        sp += 32;
    }
    return sp;
}

// The self game variable's plain cell for an access with no index and no
// array to prepare, or null.
RValue* PlainSelfCell(const VMExec* exec, const VarAccess& a)
{
    if (a.kind != kInstSelf || a.index != ARRAY_INDEX_NO_INDEX || a.prepare) return nullptr;
    return Var_PlainSelfCell(exec->pSelf, a.slot);
}

uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* exec)
{
    VarAccess access;
    sp = PopIndexAndKind(word, StackRead<uint32_t>(operand), sp, true, access);
    if (access.kind != kInstTarget && access.kind != kInstKeyed) {
        // Nothing popped to release; the result takes a new slot.
        sp -= 16;
        if (const RValue* cell = PlainSelfCell(exec, access)) {
            // A bit copy that can neither allocate nor run code needs no
            // collector bracket.
            fInstanceNotFound = false;
            fIndexOutOfRange = false;
            WriteValue(sp, *cell);
            return sp;
        }
        RValue result;
        SetUnsetValue(&result);
        VarTargets none;
        {
            ContextStackScope bracket(nullptr);
            Var_Read(exec, access, none, &result);
        }
        WriteValue(sp, result);
        return sp;
    }
    PoppedItems popped;
    sp = PopTargets(sp, access.kind, popped.targets);
    popped.TookTargets(access.kind);
    // The result takes the place of the popped targets, or a new slot.
    sp -= 16;

    RValue result;
    SetUnsetValue(&result);
    {
        ContextStackScope bracket(nullptr);
        Var_Read(exec, access, popped.targets, &result);
    }
    WriteValue(sp, result);
    return sp;
}

// Whether a pop has a value to store (or is a delete or unset).
bool StorableType(uint32_t t1, uint32_t t2)
{
    if (t2 == 8 || t2 == 9) return t1 == 5;
    return t2 == 0 || (t2 >= 2 && t2 <= 6);
}

// The value a store takes, by t2 (a storable type); with t1 = 2 (value on
// top) 64-bit integers become numbers.
uint8_t* PopStoreValue(uint32_t t1, uint32_t t2, uint8_t* sp, RValue* value, bool& isDelete)
{
    isDelete = false;
    switch (t2) {
    case 0: SetReal(value, StackRead<double>(sp)); return sp + 8;
    case 2: SetReal(value, StackRead<int32_t>(sp)); return sp + 4;
    case 3: {
        const int64_t l = StackRead<int64_t>(sp);
        if (t1 == 2)
            SetReal(value, static_cast<double>(l));
        else
            SetInt64(value, l);
        return sp + 8;
    }
    case 4: SetBool(value, StackRead<int32_t>(sp) != 0); return sp + 4;
    case 5: *value = ReadValue(sp); return sp + 16;
    case 6:
        value->pRefString = StackRead<RefString*>(sp);
        value->flags = 0;
        value->kind = VALUE_STRING;
        return sp + 8;
    default:  // a delete (8) or an unset (9)
        isDelete = (t2 == 8);
        SetUnsetValue(value);
        return sp;
    }
}

} // namespace

SOLVANE_VM_HANDLER(DoPush)
{
    switch (Type1(word)) {
    case 0:
    case 3:
        sp -= 8;
        std::memcpy(sp, operand, 8);
        return sp;
    case 1:  // a float keeps its 4 bytes
    case 2:
    case 4:
        sp -= 4;
        std::memcpy(sp, operand, 4);
        return sp;
    case 5:
        // Without its operand flag the word after is the next instruction,
        // not a variable reference: read as one, it could ask for targets
        // the code never stacked.
        if (!(word & kInstrOperandFlag)) {
            VMError(exec, "Push :: Execution Error - Instruction malformed");
            return sp;
        }
        return PushVariable(word, sp, operand, exec);
    case 6: return PushRecord(sp, RefString_Create(GameString(StackRead<uint32_t>(operand))));
    case 7: {
        const uint32_t number = StackRead<uint32_t>(operand);
        const char* text = (ppDebugPatchStrings && number < static_cast<uint32_t>(nDebugPatchStrings))
                               ? ppDebugPatchStrings[number]
                               : nullptr;
        return PushRecord(sp, text ? RefString_Create(text) : nullptr);
    }
    case 15:
        sp -= 4;
        StackWrite<int32_t>(sp, LowHalf(word));
        return sp;
    default: return sp;  // 8-14: no data
    }
}

SOLVANE_VM_HANDLER(DoPushImmediate)
{
    sp -= 4;
    StackWrite<int32_t>(sp, LowHalf(word));
    return sp;
}

SOLVANE_VM_HANDLER(DoPushLocal)
{
    const int slot = static_cast<int>(StackRead<uint32_t>(operand) & kVarSlotMask);
    sp -= 16;
    RValue value;
    const RValue* cell = exec->pLocals ? exec->pLocals->InternalReadQXVar(slot) : nullptr;
    if (cell && cell->Kind() != VALUE_UNSET) {
        CopyScriptValue(&value, cell);
    } else if (fDebugLenientLookups) {
        SetUndefined(&value);
    } else {
        SetUnsetValue(&value);
        VMError(exec, "local variable %s(%d) not set before reading it.", Code_Variable_Find_Name(kInstLocal, slot), slot);
    }
    WriteValue(sp, value);
    return sp;
}

SOLVANE_VM_HANDLER(DoPushGlobal)
{
    const int slot = static_cast<int>(StackRead<uint32_t>(operand) & kVarSlotMask);
    sp -= 16;
    RValue value;
    const RValue* cell = pGlobal ? pGlobal->InternalReadQXVar(slot) : nullptr;
    if (cell && cell->Kind() != VALUE_UNSET) {
        CopyScriptValue(&value, cell);
    } else if (fDebugLenientLookups) {
        SetUndefined(&value);
    } else {
        SetUnsetValue(&value);
        VMError(exec, "global variable name '%s' index (%d) not set before reading it.",
                Code_Variable_Find_Name(kInstGlobal, slot), slot);
    }
    WriteValue(sp, value);
    return sp;
}

SOLVANE_VM_HANDLER(DoPushBuiltin)
{
    const int slot = static_cast<int>(StackRead<uint32_t>(operand) & kVarSlotMask);
    sp -= 16;
    RValue value;
    SetReal(&value, 0.0);
    const int32_t count = Variable_BuiltIn_Count();
    if (slot < count) {
        QXObjectBase* self = (exec->pSelf && exec->pSelf->m_kind == OBJECT_KIND_INSTANCE) ? exec->pSelf : nullptr;
        Variable_BuiltIn_Get(slot, self, ARRAY_INDEX_NO_INDEX, &value);
    } else {
        VMError(exec, "DoPushBuiltin :: variable index is out of range %d max is %d", slot, count);
    }
    WriteValue(sp, value);
    return sp;
}

SOLVANE_VM_HANDLER(DoPop)
{
    const uint32_t t1 = Type1(word);
    // The rotation form is a stack shuffle, handled with the others.
    if (t1 == 15) return DoPopRotate(word, sp);
    // A malformed form stops before it takes anything from the stack: the
    // code check follows no items through it. Without its operand flag the
    // word after is the next instruction, not a variable reference.
    if ((t1 != 2 && t1 != 5) || !(word & kInstrOperandFlag)) {
        VMError(exec, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    if (!StorableType(t1, Type2(word))) {
        VMError(exec, "Pop :: Execution Engine");
        return sp;
    }
    const uint32_t op = StackRead<uint32_t>(operand);

    PoppedItems popped;
    bool isDelete = false;
    if (t1 == 2) sp = PopStoreValue(t1, Type2(word), sp, &popped.value, isDelete);
    VarAccess access;
    sp = PopIndexAndKind(word, op, sp, false, access);
    sp = PopTargets(sp, access.kind, popped.targets);
    popped.TookTargets(access.kind);
    if (t1 == 5) sp = PopStoreValue(t1, Type2(word), sp, &popped.value, isDelete);
    if (op & kVarPrepare) popped.value.flags &= ~ERV_CONFIGURABLE;

    // A delete always leaves its bool, so the code after it finds the stack
    // as it expects.
    // While a rollback game checks writes to managed instances, every store
    // takes the checked way.
    if (!isDelete && !pManagedWriteCheck && !popped.value.IsOwning() && popped.value.Kind() != VALUE_UNDEFINED) {
        if (RValue* cell = PlainSelfCell(exec, access)) {
            // A plain value over a plain value: nothing to release or tell
            // the collector.
            fIndexOutOfRange = false;
            *cell = popped.value;
            return sp;
        }
    }

    RValue deleted;
    SetBool(&deleted, false);
    Var_Write(exec, access, popped.targets, &popped.value, isDelete, &deleted);
    if (isDelete) {
        sp -= 16;
        WriteValue(sp, deleted);
    }
    return sp;
}

SOLVANE_VM_HANDLER(DoPopLocalVariable)
{
    const uint32_t op = StackRead<uint32_t>(operand);
    const int slot = static_cast<int>(op & kVarSlotMask);
    int32_t index = ARRAY_INDEX_NO_INDEX;
    if (!(op & kVarNoIndex)) {
        index = StackRead<int32_t>(sp);
        sp += 4;
    }
    if (!(op & kVarKindInWord)) sp += 4;
    PoppedItems popped;
    popped.value = ReadValue(sp);
    sp += 16;
    if (op & kVarPrepare) popped.value.flags &= ~ERV_CONFIGURABLE;
    if (QXObjectBase* locals = exec->pLocals) {
        ContextStackScope scope(locals);
        if (locals->m_numVars > 0) SET_RValue(locals->InternalGetQXVar(slot), &popped.value, locals, index);
    }
    return sp;
}
