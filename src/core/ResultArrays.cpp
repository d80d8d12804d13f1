/*
 * Builds script arrays whose capacity matches their content. The two variadic builders have
 * NewResultArray reserve the slots and set the length, then fill the slots from their arguments.
 * AddRValueToArray instead extends an existing array by one slot and assigns into it.
 */
#include "core/ResultArrays.h"

#include <cstdarg>
#include <cstring>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/GCArrayThing.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RefString.h"

bool ArrayReserveExact(RefDynamicArrayOfRValue* array, int64_t capacity)
{
    if (capacity <= array->m_capacity) return true;
    if (capacity > INT32_MAX) return false;
    void* items = MemoryManager::ReAlloc(array->m_pItems, uint64_t(capacity) * sizeof(RValue), __FILE__, __LINE__, false);
    if (!items) return false;
    array->m_pItems = static_cast<RValue*>(items);
    const int32_t old = array->m_capacity;
    // Clears just the added tail: growing from 3 to 5 zeroes slots 3 and 4 and leaves 0 to 2
    // alone.
    memset(static_cast<void*>(array->m_pItems + old), 0, size_t(capacity - old) * sizeof(RValue));
    array->m_capacity = int32_t(capacity);
    return true;
}

namespace {

// A new array of count cleared elements, set into result.
RefDynamicArrayOfRValue* NewResultArray(RValue* result, int32_t count)
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    if (count > 0 && ArrayReserveExact(array, count)) array->m_length = count;
    result->kind = VALUE_ARRAY;
    result->pRefArray = array;
    return array;
}

}  // namespace

void CreateArray(RValue* result, int32_t count, ...)
{
    RefDynamicArrayOfRValue* array = NewResultArray(result, count);
    va_list args;
    va_start(args, count);
    // Runs to m_length, not count: after a failed reserve or a negative count the length is not
    // raised, so no slot is written. The arguments must be real doubles, since va_arg converts
    // nothing.
    for (int32_t i = 0; i < array->m_length; ++i) SetReal(&array->m_pItems[i], va_arg(args, double));
    va_end(args);
}

void CreateArrayValOrString(RValue* result, int32_t count, ...)
{
    RefDynamicArrayOfRValue* array = NewResultArray(result, count);
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < array->m_length; ++i) {
        // Both halves of the pair are read each round, even though one goes unused, to keep the
        // argument list in step.
        const double number = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        RValue* element = &array->m_pItems[i];
        if (text) {
            element->flags = 0;
            element->kind = VALUE_STRING;
            element->pRefString = RefString_Create(text);
        } else {
            SetReal(element, number);
        }
    }
    va_end(args);
}

void AddRValueToArray(RefDynamicArrayOfRValue* array, const RValue* value)
{
    if (!array || !value) return;
    const int32_t index = array->m_length;
    // One more element would overflow the signed length.
    if (index == INT32_MAX) return;
    // Exact growth: result arrays never carry spare room.
    if (index >= array->m_capacity && !ArrayReserveExact(array, int64_t(index) + 1)) return;
    array->m_length = index + 1;
    RValue* slot = &array->m_pItems[index];
    // Whatever the slot past the old length still holds is released before the new value goes in.
    RELEASE_RValue(slot);
    SetUndefined(slot);
    // The assignment runs with the array's holder on the context stack, so the push and the pop
    // must stay paired around it.
    PushContextStack(array->m_pHolder);
    ASSIGN_RValue(slot, value);
    PopContextStack(1);
}

void AddRValueToArray(RValue* arrayValue, const RValue* value)
{
    if (!arrayValue || !value || arrayValue->Kind() != VALUE_ARRAY || !arrayValue->pRefArray) return;
    AddRValueToArray(arrayValue->pRefArray, value);
}
