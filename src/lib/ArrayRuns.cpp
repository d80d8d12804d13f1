/*
 * Helpers that array built-ins call around their own loops. A built-in pads its arguments, selects
 * a run with the original argc, makes and presizes a result array, then copies elements out one at
 * a time. Two equality tests serve different callers: one tolerant, for searching, and one exact,
 * for values whose hashes already match.
 */
#include "lib/ArrayRuns.h"

#include <cmath>
#include <cstring>

#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "data/DsCompare.h"
#include "data/DsTable.h"
#include "vm/ArgumentReaders.h"

namespace {

const char* TextOf(const RValue& v)
{
    return v.pRefString && v.pRefString->m_thing ? v.pRefString->m_thing : "";
}

} // namespace

bool SelectArrayRun(const char* name, int32_t n, int argc, RValue* args, int offsetArg, int lengthArg, ArrayRun& run)
{
    const double offset = argc > offsetArg ? QXGetReal(args, offsetArg) : 0.0;
    const double length = argc > lengthArg ? QXGetReal(args, lengthArg) : double(n);
    if (ArrayRunFor(n, offset, length, &run)) return true;
    QXWarning("%s :: index is not within the array bounds.\n", name);
    return false;
}

void MakeResultArray(RValue& result)
{
    RELEASE_RValue(&result);
    result.pRefArray = ARRAY_RefAlloc();
    if (fCopyOnWriteEnabled) result.pRefArray->m_owner = CurrentArrayOwner;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
}

void PresizeResultArray(RValue& arrayValue, int32_t size)
{
    // Writing the last slot also sets the length, so a caller that keeps fewer elements must trim
    // afterwards: with 5 visited and 2 kept, CollectElements resizes to 2.
    if (size <= 0) return;
    RValue zero;
    SetReal(&zero, 0);
    SET_RValue_Array(&arrayValue, &zero, nullptr, size - 1);
}

void CopyElement(RefDynamicArrayOfRValue* array, int32_t index, RValue& out)
{
    // Overwrites out without releasing it, so whatever it held must already have been released.
    SetUndefined(&out);
    if (!array || index < 0 || index >= Array_GetLength(array)) return;
    ASSIGN_RValue(&out, Array_GetEntry(array, index));
}

bool SameSearchValue(const RValue& a, const RValue& b)
{
    return QXCompareVal(a, b, g_DsPrecision, false) == 0;
}

bool SameHashedValue(const RValue& a, const RValue& b)
{
    const uint32_t ka = a.Kind(), kb = b.Kind();
    const bool aReal = ka == VALUE_REAL || ka == VALUE_BOOL, bReal = kb == VALUE_REAL || kb == VALUE_BOOL;
    if (aReal || bReal) return aReal && bReal && a.v64 == b.v64;  // 1 and true are one value; 0 and -0 are not
    const bool aInt = ka == VALUE_INT32 || ka == VALUE_INT64, bInt = kb == VALUE_INT32 || kb == VALUE_INT64;
    if (aInt || bInt) {
        if (!aInt || !bInt) return false;
        // Widening makes an int32 of -1 equal an int64 of -1; an integer 1 and a real 1 were
        // already told apart above.
        return (ka == VALUE_INT32 ? int64_t(a.v32) : a.v64) == (kb == VALUE_INT32 ? int64_t(b.v32) : b.v64);
    }
    if (ka != kb) return false;
    switch (ka) {
    case VALUE_STRING: return std::strcmp(TextOf(a), TextOf(b)) == 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    default: return a.v64 == b.v64;
    }
}

RValue* PadArguments(RValue* args, int argc, RValue* storage, int n)
{
    if (argc >= n) return args;
    for (int i = 0; i < n; ++i) {
        // No reference is taken, so these records stay valid only while the caller's arguments do.
        if (i < argc)
            storage[i] = args[i];
        else
            SetUndefined(&storage[i]);
    }
    return storage;
}
