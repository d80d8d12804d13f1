// Dropping the top item, and the break words: breakpoints and the utility
// words that compiled code uses beside the instruction table (array index
// checks, element reads, writes and references for nested arrays, the array
// owner, the statics' first-run test, null tests and asset references).
#include <algorithm>
#include <cstring>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/GCArrayThing.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RefString.h"
#include "vm/Breakpoints.h"
#include "vm/Instructions.h"
#include "vm/StackShuffle.h"
#include "vm/StructRuntimeHooks.h"
#include "vm/VMError.h"
#include "vm/VmNeighbourState.h"

QXObjectBase* pSavedArraySetContainer = nullptr;

namespace {

constexpr int32_t kMaxArrayIndex = 32000;
// The statics variable that marks a code's statics as initialised.
constexpr int kStaticSlotIndex = 99999;

inline RValue* SlotAt(uint8_t* sp) { return reinterpret_cast<RValue*>(sp); }

// The value an array operand names: the stack slot itself, or what an
// element reference in it points to. A live wallpaper trusts only
// references stamped with the current pattern.
RValue* Operand(RValue* slot)
{
    if (slot->Kind() != VALUE_PTR) return slot;
    if (fDoWallpaper && slot->flags != flagBitPattern) return slot;
    return static_cast<RValue*>(slot->ptr);
}

void IndexError(int32_t index, int32_t length)
{
    QXError("Variable Index [%d] out of range [%d]", index, length);
}

// -2: the element of the array below the index replaces it.
uint8_t* ReadElement(uint8_t* sp)
{
    const int32_t index = StackRead<int32_t>(sp);
    sp += 4;
    RValue* slot = SlotAt(sp);
    RValue element;
    SetUndefined(&element);
    const bool read = GET_RValue(&element, Operand(slot), nullptr, index, false, false);
    if (slot->Kind() != VALUE_PTR) RELEASE_RValue(slot);
    *slot = element;
    if (!read && fIndexOutOfRange) IndexError(index, nMaxIndexRange1);
    return sp;
}

// -3: index, element reference and value in; the value goes into the
// referenced array at the index.
uint8_t* WriteElement(uint8_t* sp)
{
    const int32_t index = StackRead<int32_t>(sp);
    RValue reference = StackRead<RValue>(sp + 4);
    RValue value = StackRead<RValue>(sp + 20);
    sp += 36;
    if (reference.Kind() != VALUE_PTR || !reference.ptr) {
        RELEASE_RValue(&value);
        QXError("Array setup incorrect");
        return sp;
    }
    const bool pushed = pArraySetContainer && fGarbageCollection;
    if (pushed) PushContextStack(pArraySetContainer);
    SET_RValue(Operand(&reference), &value, nullptr, index);
    if (pushed) PopContextStack(1);
    pArraySetContainer = nullptr;
    RELEASE_RValue(&value);
    if (fIndexOutOfRange) IndexError(index, nMaxIndexRange1);
    return sp;
}

// Grows the array's length to index + 1, and its capacity when needed (by
// half when the array grows that way, at least to index + 1).
bool Extend(RefDynamicArrayOfRValue* array, int32_t index)
{
    if (index < array->m_length) return true;
    if (index >= array->m_capacity) {
        const int64_t needed = int64_t(index) + 1;
        int64_t capacity = needed;
        if (array->m_flags & ARRAY_FLAG_GROW_BY_HALF) capacity = std::max<int64_t>(int64_t(array->m_capacity) * 3 / 2, needed);
        void* items = MemoryManager::ReAlloc(array->m_pItems, uint64_t(capacity) * sizeof(RValue), __FILE__, __LINE__, false);
        if (!items) return false;
        array->m_pItems = static_cast<RValue*>(items);
        memset(static_cast<void*>(array->m_pItems + array->m_capacity), 0,
               size_t(capacity - array->m_capacity) * sizeof(RValue));
        array->m_capacity = int32_t(capacity);
    }
    array->m_length = index + 1;
    return true;
}

// -4: the element at the index of the array below becomes an array (when
// it is none) and an element reference to it replaces the array.
uint8_t* ElementReference(uint8_t* sp)
{
    const int32_t index = StackRead<int32_t>(sp);
    sp += 4;
    RValue* slot = SlotAt(sp);
    RValue* var = Operand(slot);
    if (var->Kind() != VALUE_ARRAY) {
        QXError("variable is not an array");
        return sp;
    }
    RefDynamicArrayOfRValue* array = var->pRefArray;
    if (array && array->m_owner == 0) array->m_owner = CurrentArrayOwner;
    if (!array || index < 0 || !Extend(array, index) || !array->m_pItems) {
        IndexError(index, array ? array->m_length : 0);
        return sp;
    }
    RValue* element = &array->m_pItems[index];
    Array_MakeElementAnArray(array, element);
    pArraySetContainer = array->m_pHolder;
    // The array stays held by its variable; the stack's copy lets go.
    if (slot->Kind() != VALUE_PTR) RELEASE_RValue(slot);
    slot->ptr = element;
    slot->flags = flagBitPattern;
    slot->kind = VALUE_PTR;
    return sp;
}

uint8_t* PushInt(uint8_t* sp, int32_t value)
{
    sp -= 4;
    StackWrite<int32_t>(sp, value);
    return sp;
}

} // namespace

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* exec)
{
    if ((word >> 24) == 0xFF) return DoBreak(word, sp, operand, exec);
    switch ((word >> 16) & 15) {
    case 0:
    case 3:
        return sp + 8;
    case 1:
    case 2:
    case 4:
        return sp + 4;
    case 5: {
        RValue value = StackRead<RValue>(sp);
        if (value.Kind() == VALUE_UNSET) JSThrowReferenceError("DoPopNull : Could not find variable");
        RELEASE_RValue(&value);
        return sp + 16;
    }
    case 6:
        if (RefString* record = StackRead<RefString*>(sp)) RefString_Release(record);
        return sp + 8;
    default:
        return sp;
    }
}

uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* exec)
{
    switch (int16_t(word & 0xFFFF)) {
    case 0:
        // A breakpoint or a single-step stop.
        return VM_BreakStop(sp, exec);
    case -1: {
        const int32_t index = StackRead<int32_t>(sp);
        if (index < 0)
            VMError(exec, "Array index must be positive");
        else if (index >= kMaxArrayIndex)
            VMError(exec, "Array index must be < %d", kMaxArrayIndex);
        return sp;
    }
    case -2:
        return ReadElement(sp);
    case -3:
        return WriteElement(sp);
    case -4:
        return ElementReference(sp);
    case -5:
        CurrentArrayOwner = int64_t(StackRead<int32_t>(sp));
        return sp + 4;
    case -6: {
        QXObjectBase* statics = exec->pCCode ? Code_GetStatic(exec->pCCode) : nullptr;
        const RValue* marker = statics ? statics->InternalReadQXVar(kStaticSlotIndex) : nullptr;
        return PushInt(sp, marker && marker->Kind() != VALUE_UNSET ? 1 : 0);
    }
    case -7:
        if (QXObjectBase* statics = exec->pCCode ? Code_GetStatic(exec->pCCode) : nullptr)
            statics->Add(kStaticSlotIndex, 1, 0);
        return sp;
    case -8:
        pSavedArraySetContainer = pArraySetContainer;
        return sp;
    case -9:
        pArraySetContainer = pSavedArraySetContainer;
        pSavedArraySetContainer = nullptr;
        return sp;
    case -10: {
        const RValue* top = SlotAt(sp);
        const bool isNull = top->Kind() == VALUE_PTR ? top->ptr == nullptr : top->Kind() == VALUE_UNDEFINED;
        return PushInt(sp, isNull ? 1 : 0);
    }
    case -11: {
        // An asset reference: type in the top byte, index below it.
        const uint32_t asset = StackRead<uint32_t>(operand);
        const uint32_t type = asset >> 24;
        const uint32_t refType = type == 14 ? 0x4000001u : type == 15 ? 0x4000004u : 0x1000000u + type;
        RValue ref;
        SetRef(&ref, refType, int32_t(asset & 0xFFFFFF));
        sp -= 16;
        StackWrite(sp, ref);
        return sp;
    }
    default:
        VMError(exec, "Unhandled break instruction %08x", word);
        return sp;
    }
}
