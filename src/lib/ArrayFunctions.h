// Shared pieces of the array built-ins: the run of elements an optional
// offset and length select, and the helpers other families call.
#pragma once

#include <cstdint>

#include "core/Array.h"

// A run of elements: count of them from start, going up (step 1) or down
// (step -1).
struct ArrayRun {
    int32_t start = 0;
    int32_t count = 0;
    int32_t step = 1;
    // The lowest index the run touches.
    int32_t Low() const { return step > 0 ? start : start - count + 1; }
};

// The run that offset and length select in an array of length n. False when
// the offset lies outside the array (the caller warns and gives its default
// result); an offset of 0 or NaN is never outside. An empty array gives an
// empty run.
bool ArrayRunFor(int32_t n, double offset, double length, ArrayRun* run);
// The same, without the bounds test: the offset is clamped into the array.
ArrayRun ArrayRunClamped(int32_t n, double offset, double length);

// Sets the length as array_resize does; always true.
bool ResizeArray(RefDynamicArrayOfRValue* array, int32_t length);
// 0 when the arrays hold equal values (nested arrays compared deeply),
// else non-zero. A null record counts as empty.
int ArrayEquals(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b);

// array_push(array, value) done in place, as the routine does it, when
// the array is a live writable record with room for one more element and
// the value is a number, bool, integer or text; false, with nothing
// changed, for anything else (growth included), which the routine handles.
// The direct form (vm/FunctionTable.h) of array_push's calls of two
// arguments.
bool DirectArrayPush(RValue& result, const RValue* array, const RValue* value, const RValue*, const RValue*);

// Makes the array's own recorded owner the current array owner for the
// scope, so that writes in its name never copy it.
class ArrayOwnerScope {
public:
    explicit ArrayOwnerScope(const RefDynamicArrayOfRValue* array) : m_saved(CurrentArrayOwner)
    {
        CurrentArrayOwner = array->m_owner;
    }
    ~ArrayOwnerScope() { CurrentArrayOwner = m_saved; }
    ArrayOwnerScope(const ArrayOwnerScope&) = delete;
    ArrayOwnerScope& operator=(const ArrayOwnerScope&) = delete;

private:
    int64_t m_saved;
};

// array_sort, array_shuffle and array_shuffle_ext, in that order.
void AddArraySortFunctions();
