#include "core/Array.h"

#include <algorithm>
#include <cstring>

#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/GCArrayThing.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"

bool fCopyOnWriteEnabled = true;
int64_t CurrentArrayOwner = 0;
uint32_t flagBitPattern = 16;
QXObjectBase* pGetRValueContainer = nullptr;
QXObjectBase* pArraySetContainer = nullptr;
bool fIndexOutOfRange = false;
int32_t nIndexOutOfRange1 = 0;
int32_t nIndexOutOfRange2 = 0;
int32_t nMaxIndexRange1 = 0;
int32_t nMaxIndexRange2 = 0;

namespace {

// The whole kind word is struct and the object is a native accessor property.
bool IsNativeProperty(const RValue* value)
{
    return value->kind == VALUE_OBJECT && value->pObj && value->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

void AdoptOwner(RefDynamicArrayOfRValue* array)
{
    if (array->m_owner == 0) array->m_owner = CurrentArrayOwner;
}

// Parent of arrays that a read creates or copies.
QXObjectBase* ReadContainer() { return pGetRValueContainer ? pGetRValueContainer : pGlobal; }

// The interpreter reports the miss from these.
void RecordMiss(int32_t index, int32_t length)
{
    fIndexOutOfRange = true;
    nIndexOutOfRange1 = index;
    nIndexOutOfRange2 = 0;
    nMaxIndexRange1 = length;
    nMaxIndexRange2 = -1;
}

bool Miss(RValue* result, int32_t index, int32_t length)
{
    RecordMiss(index, length);
    result->v64 = 0;
    result->kind = VALUE_REAL;
    return false;
}

// Spare elements a growing block is given beyond the capacity asked for:
// as many as it had (at most this many), so an array written one index
// past its end at a time moves only now and then.
constexpr int64_t kMaxSpareElements = 1 << 20;

// New elements arrive cleared, that is as the number 0. A failed allocation
// (an index far beyond any real array) leaves the array as it was. The
// capacity is exactly what is asked for; growth within the block's spare
// room does not move the elements.
bool ResizeItems(RefDynamicArrayOfRValue* array, int64_t capacity)
{
    capacity = std::min<int64_t>(capacity, INT32_MAX);
    const int64_t old = array->m_capacity;
    if (array->m_pItems && capacity > old &&
        MemoryManager::UsableSize(array->m_pItems) >= uint64_t(capacity) * sizeof(RValue)) {
        memset(static_cast<void*>(array->m_pItems + old), 0, size_t(capacity - old) * sizeof(RValue));
        array->m_capacity = int32_t(capacity);
        return true;
    }
    int64_t room = capacity;
    if (capacity > old && old > 0) room = std::min<int64_t>(std::max(capacity, old + std::min(old, kMaxSpareElements)), INT32_MAX);
    // Only the new elements are cleared here: the elements kept are copied,
    // and the spare room is cleared when the capacity grows into it.
    const int64_t kept = array->m_pItems ? std::min(old, capacity) : 0;
    void* items = MemoryManager::ReAlloc(array->m_pItems, uint64_t(room) * sizeof(RValue), __FILE__, __LINE__, false);
    if (!items && room > capacity)
        items = MemoryManager::ReAlloc(array->m_pItems, uint64_t(capacity) * sizeof(RValue), __FILE__, __LINE__, false);
    if (!items) return false;
    array->m_pItems = static_cast<RValue*>(items);
    if (capacity > kept) memset(static_cast<void*>(array->m_pItems + kept), 0, size_t(capacity - kept) * sizeof(RValue));
    array->m_capacity = int32_t(capacity);
    return true;
}

// The object a native accessor property runs for: its owner, or the
// caller's self for a shared property.
QXObjectBase* PropertySelf(const RValue* ownerCell, QXObjectBase* self)
{
    auto* owner = ownerCell ? static_cast<QXObjectBase*>(ownerCell->ptr) : nullptr;
    QXObjectBase* chosen = owner ? owner : self;
    if (!chosen) QXError("Dynamically bound property called with NULL self");
    return chosen;
}

QXObjectBase* ReferencedObject(const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_ARRAY:
        return value->pRefArray ? value->pRefArray->m_pHolder : nullptr;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        return value->pObj;
    default:
        return nullptr;
    }
}

void SetIndexArgument(RValue* argument, int32_t index)
{
    argument->v64 = int64_t(index);
    argument->flags = 0;
    argument->kind = VALUE_INT64;
}

}  // namespace

void SetElementReferenceStamp(uint32_t seed)
{
    constexpr uint32_t kPlainFlags = ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE | ERV_OWNED;
    flagBitPattern = (seed & ~kPlainFlags) ? seed : seed | (kPlainFlags + 1);
}

bool IsArrayElementReference(const RValue* value)
{
    return value->Kind() == VALUE_PTR && value->flags == flagBitPattern;
}

RefDynamicArrayOfRValue* ARRAY_RefAlloc()
{
    auto* holder = new GCArrayThing();
    RefDynamicArrayOfRValue* array = holder->m_pArray;
    array->m_pHolder = holder;
    if (fCopyOnWriteEnabled) {
        ++array->m_refCount;
        array->m_owner = 0;
    }
    return array;
}

void Array_MakeElementAnArray(RefDynamicArrayOfRValue* array, RValue* element)
{
    if (element->Kind() == VALUE_ARRAY) return;
    RELEASE_RValue(element);
    element->flags = 0;
    element->kind = VALUE_ARRAY;
    element->pRefArray = ARRAY_RefAlloc();
    DeterminePotentialRoot(array->m_pHolder, element->pRefArray->m_pHolder);
}

RefDynamicArrayOfRValue* CopyRefArrayAndUnref(RefDynamicArrayOfRValue* source, int64_t owner, int32_t first, int32_t count)
{
    if (!source) return nullptr;
    RefDynamicArrayOfRValue* copy = ARRAY_RefAlloc();
    if (fCopyOnWriteEnabled) copy->m_owner = owner;
    if (count == ARRAY_COPY_ALL) count = source->m_length;
    copy->m_pItems = nullptr;
    copy->m_length = 0;
    copy->m_capacity = 0;
    if (count >= 1 && ResizeItems(copy, count)) copy->m_length = count;

    PushContextStack(copy->m_pHolder);
    for (int32_t i = 0; i < copy->m_length; ++i) ASSIGN_RValue(&copy->m_pItems[i], &source->m_pItems[first + i]);
    PopContextStack(1);

    if (fCopyOnWriteEnabled) --source->m_refCount;
    return copy;
}

bool GET_RValue(RValue* result, RValue* var, QXObjectBase* self, int32_t index, bool prepare, bool grow)
{
    if (index == ARRAY_INDEX_NO_INDEX) {
        if (IsNativeProperty(var)) {
            GET_RValue_Property(result, var, self, index);
            return true;
        }
        if (var->kind == VALUE_ARRAY && fCopyOnWriteEnabled && var->pRefArray) AdoptOwner(var->pRefArray);
        ASSIGN_RValue(result, var);
        return true;
    }

    if (var->Kind() != VALUE_ARRAY) {
        if (!prepare) {
            if (!IsNativeProperty(var)) QXError("trying to index a variable which is not an array");
            GET_RValue_Property(result, var, self, index);
            return true;
        }
        // The variable becomes an array for the nested write that follows;
        // what it held is let go first.
        if (var->IsOwning()) RELEASE_RValue(var);
        var->kind = VALUE_ARRAY;
        var->pRefArray = ARRAY_RefAlloc();
        DeterminePotentialRoot(ReadContainer(), var->pRefArray->m_pHolder);
    }

    RefDynamicArrayOfRValue* array = var->pRefArray;
    if (array) AdoptOwner(array);
    if (index < 0 || !array) return Miss(result, index, array ? array->m_length : 0);

    if (prepare && grow) {
        // Copied before it grows: another owner's array keeps its length.
        if (fCopyOnWriteEnabled && array->m_owner != CurrentArrayOwner) {
            array = CopyRefArrayAndUnref(array, CurrentArrayOwner, 0, ARRAY_COPY_ALL);
            var->pRefArray = array;
            DeterminePotentialRoot(ReadContainer(), array->m_pHolder);
        }
        if (index >= array->m_length) {
            if (index >= array->m_capacity && !ResizeItems(array, int64_t(index) + 1))
                return Miss(result, index, array->m_length);
            array->m_length = index + 1;
        }
    }

    if (index >= array->m_length || !array->m_pItems) return Miss(result, index, array->m_length);

    RValue* element = &array->m_pItems[index];
    if (!prepare) {
        GET_RValue_Property(result, element, self, index);
        pArraySetContainer = nullptr;
        return true;
    }
    Array_MakeElementAnArray(array, element);
    result->ptr = element;
    result->flags = flagBitPattern;
    result->kind = VALUE_PTR;
    pArraySetContainer = array->m_pHolder;
    return true;
}

void GET_RValue_Property(RValue* result, RValue* v, QXObjectBase* self, int32_t index)
{
    if (!IsNativeProperty(v)) {
        ASSIGN_RValue(result, v);
        return;
    }
    QXObjectBase* property = v->pObj;
    const RValue* getterCell = property->InternalReadQXVar(1);
    auto getter = getterCell ? reinterpret_cast<PFUNC_PropertyAccessor>(getterCell->ptr) : nullptr;
    if (!getter) {
        QXError("Unable to get property");
        return;
    }
    QXObjectBase* callSelf = PropertySelf(property->InternalReadQXVar(0), self);
    if (!callSelf || callSelf->m_kind == OBJECT_KIND_SHARED_PROTOTYPE) return;

    RValue indexArgument;
    SetIndexArgument(&indexArgument, index);
    RValue* arguments[1] = {&indexArgument};
    getter(callSelf, callSelf, *result, 1, arguments);
    if (QXObjectBase* child = ReferencedObject(result)) DeterminePotentialRoot(GetContextStackTop(), child);
}

void SET_RValue_Property(RValue* var, RValue* value, QXObjectBase* self, int32_t index)
{
    if (!IsNativeProperty(var)) {
        ASSIGN_RValue(var, value);
        return;
    }
    QXObjectBase* property = var->pObj;
    const RValue* ownerCell = property->InternalReadQXVar(0);
    const RValue* setterCell = property->InternalReadQXVar(2);
    if (!ownerCell || !setterCell) return;
    auto setter = reinterpret_cast<PFUNC_PropertyAccessor>(setterCell->ptr);
    if (!setter) {
        QXError("Unable to set property");
        return;
    }
    QXObjectBase* callSelf = PropertySelf(ownerCell, self);
    if (!callSelf) return;

    RValue scratch;
    SetReal(&scratch, 0.0);
    RValue indexArgument;
    SetIndexArgument(&indexArgument, index);
    RValue* arguments[2] = {value, &indexArgument};
    setter(callSelf, callSelf, scratch, 1, arguments);
    RELEASE_RValue(&scratch);
}

void SET_RValue(RValue* var, RValue* value, QXObjectBase* self, int32_t index)
{
    const bool isArray = var->Kind() == VALUE_ARRAY;
    if ((index == ARRAY_INDEX_NO_INDEX && !isArray) || IsNativeProperty(var)) {
        SET_RValue_Property(var, value, self, index);
        return;
    }
    if (index == ARRAY_INDEX_NO_INDEX) {
        // The array variable is replaced whole; the assignment lets go of
        // the old record once.
        ASSIGN_RValue(var, value);
        return;
    }

    if (!isArray) {
        if (var->IsOwning()) RELEASE_RValue(var);
        var->kind = VALUE_ARRAY;
        var->pRefArray = ARRAY_RefAlloc();
        DeterminePotentialRoot(GetContextStackTop(), var->pRefArray->m_pHolder);
    } else if (RefDynamicArrayOfRValue* array = var->pRefArray) {
        if (fCopyOnWriteEnabled && array->m_owner != CurrentArrayOwner && array->m_refCount != 1) {
            var->pRefArray = CopyRefArrayAndUnref(array, CurrentArrayOwner, 0, ARRAY_COPY_ALL);
            QXObjectBase* parent = GetContextStackTop();
            DeterminePotentialRoot(parent ? parent : pGlobal, var->pRefArray->m_pHolder);
        }
    } else {
        var->pRefArray = ARRAY_RefAlloc();
        DeterminePotentialRoot(GetContextStackTop(), var->pRefArray->m_pHolder);
    }
    AdoptOwner(var->pRefArray);
    SET_RValue_Array(var, value, self, index);
}

namespace {

// Makes room for element index (index >= capacity): capacity × 3 / 2 on
// arrays with the grow flag, else exactly index + 1, never less than that.
// values (count of them) that lie inside the block being moved move with
// it. False, with the miss recorded, when the storage cannot be had.
bool GrowForIndex(RefDynamicArrayOfRValue* array, int32_t index, RValue*& values, int32_t count)
{
    const int64_t needed = int64_t(index) + 1;
    int64_t capacity = (array->m_flags & ARRAY_FLAG_GROW_BY_HALF) ? int64_t(array->m_capacity) * 3 / 2 : needed;
    capacity = std::max(capacity, needed);
    const auto oldItems = reinterpret_cast<uintptr_t>(array->m_pItems);
    const auto source = reinterpret_cast<uintptr_t>(values);
    const bool inside = array->m_pItems && source + uintptr_t(count) * sizeof(RValue) > oldItems &&
                        source < oldItems + uintptr_t(array->m_capacity) * sizeof(RValue);
    if (!ResizeItems(array, capacity)) {
        RecordMiss(index, array->m_length);
        return false;
    }
    if (inside) values = reinterpret_cast<RValue*>(reinterpret_cast<uintptr_t>(array->m_pItems) + (source - oldItems));
    return true;
}

}  // namespace

void SET_RValue_Array(RValue* arrayValue, RValue* value, QXObjectBase* self, int32_t index)
{
    RefDynamicArrayOfRValue* array = arrayValue->pRefArray;
    if (!array) return;
    if (array->m_flags & ARRAY_FLAG_IMMUTABLE) {
        QXError("Unable to write to immutable array");
        return;
    }
    if (index >= array->m_length) {
        if (index >= array->m_capacity && !GrowForIndex(array, index, value, 1)) return;
        array->m_length = index + 1;
    }
    if (index < 0) {
        RecordMiss(index, array->m_length);
        return;
    }
    PushContextStack(array->m_pHolder);
    SET_RValue_Property(&array->m_pItems[index], value, self, index);
    PopContextStack(1);
}

namespace {

[[gnu::noinline]] void AppendValues(RefDynamicArrayOfRValue* array, RValue* values, int32_t count)
{
    if (count <= 0) return;
    const int32_t first = array->m_length;
    const int32_t last = first + count - 1;
    if (last >= array->m_capacity && !GrowForIndex(array, last, values, count)) return;
    array->m_length = last + 1;
    for (int32_t i = count - 1; i >= 0; --i) {
        RValue* slot = &array->m_pItems[first + i];
        RValue* value = &values[i];
        // Only stored arrays and structs meet the write barrier, which takes
        // the array as their holder; a slot holding a native property runs
        // its setter, as any element write does.
        if (!ReferencedObject(value) && !IsNativeProperty(slot)) {
            ASSIGN_RValue(slot, value);
            continue;
        }
        PushContextStack(array->m_pHolder);
        SET_RValue_Property(slot, value, nullptr, first + i);
        PopContextStack(1);
    }
}

}  // namespace

void Array_Append(RefDynamicArrayOfRValue* array, RValue* values, int32_t count)
{
    if (count == 1 && array->m_length < array->m_capacity) [[likely]] {
        // The usual push: one value into room the array has, written as
        // AppendValues would write it.
        RValue* slot = &array->m_pItems[array->m_length];
        if (!ReferencedObject(values) && !IsNativeProperty(slot)) {
            ++array->m_length;
            ASSIGN_RValue(slot, values);
            return;
        }
    }
    AppendValues(array, values, count);
}

RValue* ARRAY_RVAL_RValue(RValue* value, int32_t index)
{
    if (value->Kind() == VALUE_UNSET) {
        QXError("ARRAY argument is unset");
        return nullptr;
    }
    if (value->Kind() != VALUE_ARRAY || index < 0) return nullptr;
    RefDynamicArrayOfRValue* array = value->pRefArray;
    if (!array || index >= array->m_length) return nullptr;
    return &array->m_pItems[index];
}

int32_t Array_GetLength(const RefDynamicArrayOfRValue* array) { return array->m_length; }

RValue* Array_GetEntry(RefDynamicArrayOfRValue* array, int32_t index) { return &array->m_pItems[index]; }
