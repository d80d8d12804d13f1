// array_sort, array_shuffle and array_shuffle_ext.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/Random.h"
#include "data/DsCompare.h"
#include "data/DsTable.h"
#include "lib/ArrayFunctions.h"
#include "object/Instance.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/MethodCalls.h"

namespace {

// A bottom-up merge sort over raw element records. It is used instead of the
// library sorts because a comparator that is not a consistent order (values
// that cannot be ordered, or a script comparator) must never make a sort
// read or write outside the array. Works on a raw copy, so a comparator that
// throws leaves the array exactly as it was.
template <typename Less>
void MergeSortRecords(RValue* items, int32_t n, Less before)
{
    if (n < 2) return;
    std::vector<RValue> a(items, items + n);
    std::vector<RValue> b(size_t(n), RValue{});
    for (int32_t width = 1; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            const int32_t mid = std::min(lo + width, n);
            const int32_t hi = std::min(lo + 2 * width, n);
            int32_t i = lo, j = mid, out = lo;
            while (i < mid && j < hi) b[size_t(out++)] = before(a[size_t(j)], a[size_t(i)]) ? a[size_t(j++)] : a[size_t(i++)];
            while (i < mid) b[size_t(out++)] = a[size_t(i++)];
            while (j < hi) b[size_t(out++)] = a[size_t(j++)];
        }
        a.swap(b);
    }
    memcpy(static_cast<void*>(items), a.data(), size_t(n) * sizeof(RValue));
}

int CompareAscending(const RValue& x, const RValue& y) { return QXCompareVal(x, y, g_DsPrecision, false); }

// While a script comparator runs, the array is read-only: it must not change
// under the sort (that would free elements the sort still holds).
class LockDuringSort {
public:
    explicit LockDuringSort(RefDynamicArrayOfRValue* array) : m_array(array), m_wasLocked(array->m_flags & ARRAY_FLAG_IMMUTABLE)
    {
        m_array->m_flags |= ARRAY_FLAG_IMMUTABLE;
    }
    ~LockDuringSort()
    {
        if (!m_wasLocked) m_array->m_flags &= ~ARRAY_FLAG_IMMUTABLE;
    }

private:
    RefDynamicArrayOfRValue* m_array;
    bool m_wasLocked;
};

int CompareWithScript(RValue* method, CInstance* self, CInstance* other, const RValue& x, const RValue& y)
{
    RValue pair[2];
    for (RValue& v : pair) SetUndefined(&v);
    ASSIGN_RValue(&pair[0], &x);
    ASSIGN_RValue(&pair[1], &y);
    RValue answer;
    SetUndefined(&answer);
    int order = 0;
    try {
        CALL_RValue(self, other, &answer, method, 2, pair);
        order = INT32_RValue(&answer);
    } catch (...) {
        RELEASE_RValue(&pair[0]);
        RELEASE_RValue(&pair[1]);
        RELEASE_RValue(&answer);
        throw;
    }
    RELEASE_RValue(&pair[0]);
    RELEASE_RValue(&pair[1]);
    RELEASE_RValue(&answer);
    return order;
}

void F_ArraySort(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 1) {
        QXError("array_sort :: takes 2 arguments");
        return;
    }
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0, true);
    // Without a second argument the order is ascending.
    bool ascending = true;
    RValue* method = nullptr;
    if (argc >= 2) {
        if (args[1].kind == VALUE_BOOL) ascending = BOOL_RValue(&args[1]);
        else method = QXGetMethod(args, 1, self, other);
    }
    if (!array || array->m_length < 2) return;
    if (!method) {
        if (ascending) MergeSortRecords(array->m_pItems, array->m_length, [](const RValue& x, const RValue& y) { return CompareAscending(x, y) < 0; });
        else MergeSortRecords(array->m_pItems, array->m_length, [](const RValue& x, const RValue& y) { return -CompareAscending(x, y) < 0; });
        GC_ArrayElementsMoved(array, 0);
        return;
    }
    // Before the sort: the comparison may throw with the elements half moved.
    GC_ArrayElementsMoved(array, 0);
    LockDuringSort lock(array);
    MergeSortRecords(array->m_pItems, array->m_length,
                     [&](const RValue& x, const RValue& y) { return CompareWithScript(method, self, other, x, y) < 0; });
}

// Reads the optional offset and length; false (after the warning) when the
// offset is outside the array.
bool ShuffleRun(const char* name, int argc, RValue* args, int32_t n, ArrayRun* run)
{
    const double offset = argc > 1 ? QXGetReal(args, 1) : 0.0;
    const double length = argc > 2 ? QXGetReal(args, 2) : double(n);
    if (ArrayRunFor(n, offset, length, run)) return true;
    QXWarning("%s :: index is not within the array bounds.\n", name);
    return false;
}

void Shuffle(RValue* items, int32_t count)
{
    if (count < 1) return;
    const int64_t swaps = std::max<int64_t>(1, int64_t(8) * count);
    for (int64_t s = 0; s < swaps; ++s) {
        const uint32_t i = QXRandom(count);
        const uint32_t j = QXRandom(count);
        std::swap(items[i], items[j]);
    }
}

void F_ArrayShuffle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        QXError("array_shuffle :: takes at least 1 argument");
        return;
    }
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0);
    const int32_t n = array ? array->m_length : 0;
    ArrayRun run;
    if (!ShuffleRun("array_shuffle", argc, args, n, &run)) return;
    RefDynamicArrayOfRValue* copy;
    if (!array) {
        copy = ARRAY_RefAlloc();
        if (fCopyOnWriteEnabled) copy->m_owner = CurrentArrayOwner;
    } else {
        // The copy must not cost the source a reference: the argument still
        // holds it.
        if (fCopyOnWriteEnabled) ++array->m_refCount;
        copy = CopyRefArrayAndUnref(array, CurrentArrayOwner, run.count > 0 ? run.Low() : 0, run.count);
    }
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    result.pRefArray = copy;
    Shuffle(copy->m_pItems, copy->m_length);
}

void F_ArrayShuffleExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        QXError("array_shuffle_ext :: takes at least 1 argument");
        return;
    }
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0, true);
    const int32_t n = array ? array->m_length : 0;
    ArrayRun run;
    if (!ShuffleRun("array_shuffle_ext", argc, args, n, &run) || !array) return;
    Shuffle(array->m_pItems + run.Low(), run.count);
    GC_ArrayElementsMoved(array, run.Low());
}

}  // namespace

void AddArraySortFunctions()
{
    Function_Add("array_sort", F_ArraySort, 2, true);
    Function_Add("array_shuffle", F_ArrayShuffle, -1, true);
    Function_Add("array_shuffle_ext", F_ArrayShuffleExt, -1, true);
}
