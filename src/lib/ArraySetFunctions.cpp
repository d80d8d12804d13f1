// Duplicate removal, reversing, concatenation, union and intersection of
// arrays. Values are found by their 64-bit hash and then compared, so two
// different values whose hashes collide stay different.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "lib/ArrayRuns.h"
#include "lib/MathFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

constexpr int kMaxSetArgs = 3;

// Distinct values seen during one call, each with a counter. The values are
// the arrays' own records: no script code runs while a set is in use, so
// they neither move nor change.
class ValueSet {
public:
    explicit ValueSet(size_t expected) { m_byHash.reserve(expected); }

    // The entry of a value, or -1.
    int32_t Find(const RValue* value) const
    {
        const auto range = m_byHash.equal_range(HASH_RValue64(value));
        for (auto it = range.first; it != range.second; ++it)
            if (SameHashedValue(*m_values[size_t(it->second)], *value)) return it->second;
        return -1;
    }
    // Adds the value when new; true when it was new.
    bool Insert(const RValue* value, int32_t counter = 0)
    {
        const uint64_t hash = HASH_RValue64(value);
        const auto range = m_byHash.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it)
            if (SameHashedValue(*m_values[size_t(it->second)], *value)) return false;
        m_byHash.emplace(hash, int32_t(m_values.size()));
        m_values.push_back(value);
        m_counters.push_back(counter);
        return true;
    }
    const RValue* Value(size_t i) const { return m_values[i]; }
    size_t Size() const { return m_values.size(); }
    int32_t& Counter(int32_t entry) { return m_counters[size_t(entry)]; }

private:
    std::unordered_multimap<uint64_t, int32_t> m_byHash;
    std::vector<const RValue*> m_values;
    std::vector<int32_t> m_counters;
};

void F_ArrayUnique(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue padded[kMaxSetArgs];
    args = PadArguments(args, argc, padded, kMaxSetArgs);
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0);
    if (!array) return;
    MakeResultArray(result);
    ArrayRun run;
    if (!SelectArrayRun("array_unique", Array_GetLength(array), argc, args, 1, 2, run)) return;
    ValueSet seen(size_t(run.count));
    std::vector<int32_t> kept;
    for (int32_t k = 0; k < run.count; ++k) {
        const int32_t index = RunAt(run, k);
        if (seen.Insert(Array_GetEntry(array, index))) kept.push_back(index);
    }
    PresizeResultArray(result, int32_t(kept.size()));
    for (size_t k = 0; k < kept.size(); ++k) SET_RValue_Array(&result, Array_GetEntry(array, kept[k]), nullptr, int32_t(k));
}

void F_ArrayUniqueExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue padded[kMaxSetArgs];
    args = PadArguments(args, argc, padded, kMaxSetArgs);
    SetReal(&result, 0);
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0, true);
    if (!array) return;
    ArrayRun run;
    if (!SelectArrayRun("array_unique_ext", Array_GetLength(array), argc, args, 1, 2, run)) return;
    ValueSet seen(size_t(run.count));
    std::vector<int32_t> kept;
    for (int32_t k = 0; k < run.count; ++k) {
        const int32_t index = RunAt(run, k);
        if (seen.Insert(Array_GetEntry(array, index))) kept.push_back(index);
    }
    // The k-th kept value goes to the k-th position of the run, which is
    // never after its own position, so moving them in order reads each
    // before it is overwritten.
    for (size_t k = 0; k < kept.size(); ++k) {
        const int32_t to = RunAt(run, int32_t(k));
        if (to == kept[k]) continue;
        RValue value;
        SetUndefined(&value);
        ASSIGN_RValue(&value, Array_GetEntry(args[0].pRefArray, kept[k]));
        SET_RValue_Array(&args[0], &value, nullptr, to);
        RELEASE_RValue(&value);
    }
    SetReal(&result, double(kept.size()));
}

void F_ArrayReverse(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue padded[kMaxSetArgs];
    args = PadArguments(args, argc, padded, kMaxSetArgs);
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0);
    if (!array) return;
    MakeResultArray(result);
    ArrayRun run;
    if (!SelectArrayRun("array_reverse", Array_GetLength(array), argc, args, 1, 2, run)) return;
    for (int32_t k = 0; k < run.count; ++k)
        SET_RValue_Array(&result, Array_GetEntry(array, RunAt(run, k)), nullptr, run.count - 1 - k);
}

void F_ArrayReverseExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue padded[kMaxSetArgs];
    args = PadArguments(args, argc, padded, kMaxSetArgs);
    SetReal(&result, 0);
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0, true);
    if (!array) return;
    ArrayRun run;
    if (!SelectArrayRun("array_reverse_ext", Array_GetLength(array), argc, args, 1, 2, run)) return;
    const int32_t low = run.Low(), high = low + run.count - 1;
    // Swapping whole records moves the references with them.
    for (int32_t i = 0; i < run.count / 2; ++i) {
        RValue* a = Array_GetEntry(array, low + i);
        RValue* b = Array_GetEntry(array, high - i);
        const RValue t = *a;
        *a = *b;
        *b = t;
    }
    GC_ArrayElementsMoved(array, low);
    SetReal(&result, double(run.count));
}

// A function of two or more arrays: an empty array as its result, or
// (false) the error for fewer arguments.
bool StartResultOfSeveral(const char* name, int argc, RValue& result)
{
    if (argc < 2) {
        QXError("%s :: needs at least 2 arguments to operate on", name);
        return false;
    }
    MakeResultArray(result);
    return true;
}

// Reads every argument as an array; false when one is not.
bool ReadAllArrays(int argc, RValue* args, std::vector<RefDynamicArrayOfRValue*>& arrays)
{
    arrays.resize(size_t(argc));
    for (int i = 0; i < argc; ++i) {
        arrays[size_t(i)] = QXGetArray(args, i);
        if (!arrays[size_t(i)]) return false;
    }
    return true;
}

void F_ArrayConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StartResultOfSeveral("array_concat", argc, result)) return;
    std::vector<RefDynamicArrayOfRValue*> arrays;
    if (!ReadAllArrays(argc, args, arrays)) return;
    int64_t total = 0;
    for (RefDynamicArrayOfRValue* a : arrays) total += Array_GetLength(a);
    if (total > INT32_MAX) {
        QXError("array_concat :: result would hold too many elements");
        return;
    }
    // The last element first, so the result is sized once.
    int32_t at = int32_t(total);
    for (size_t i = arrays.size(); i-- > 0;)
        for (int32_t e = Array_GetLength(arrays[i]); e-- > 0;)
            SET_RValue_Array(&result, Array_GetEntry(arrays[i], e), nullptr, --at);
}

void F_ArrayUnion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StartResultOfSeveral("array_union", argc, result)) return;
    std::vector<RefDynamicArrayOfRValue*> arrays;
    if (!ReadAllArrays(argc, args, arrays)) return;
    size_t total = 0;
    for (RefDynamicArrayOfRValue* a : arrays) total += size_t(Array_GetLength(a));
    ValueSet seen(total);
    for (RefDynamicArrayOfRValue* a : arrays)
        for (int32_t e = 0; e < Array_GetLength(a); ++e) seen.Insert(Array_GetEntry(a, e));
    for (size_t k = seen.Size(); k-- > 0;)
        SET_RValue_Array(&result, const_cast<RValue*>(seen.Value(k)), nullptr, int32_t(k));
}

void F_ArrayIntersection(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StartResultOfSeveral("array_intersection", argc, result)) return;
    std::vector<RefDynamicArrayOfRValue*> arrays(size_t(argc), nullptr);
    for (int i = 1; i < argc; ++i) {
        arrays[size_t(i)] = QXGetArray(args, i);
        if (!arrays[size_t(i)]) return;
    }
    // Each distinct value's counter says in how many of the arrays after
    // the first it has been met so far, each array counting once.
    ValueSet counts(size_t(Array_GetLength(arrays[1])));
    for (int32_t e = 0; e < Array_GetLength(arrays[1]); ++e) counts.Insert(Array_GetEntry(arrays[1], e), 1);
    int32_t shortest = Array_GetLength(arrays[1]);
    for (int i = 2; i < argc; ++i) {
        RefDynamicArrayOfRValue* a = arrays[size_t(i)];
        shortest = std::min(shortest, Array_GetLength(a));
        for (int32_t e = 0; e < Array_GetLength(a); ++e) {
            const int32_t entry = counts.Find(Array_GetEntry(a, e));
            if (entry >= 0 && counts.Counter(entry) == i - 1) counts.Counter(entry) = i;
        }
    }
    RefDynamicArrayOfRValue* first = QXGetArray(args, 0);
    if (!first) return;
    PresizeResultArray(result, std::min(shortest, Array_GetLength(first)));
    int32_t kept = 0;
    for (int32_t e = 0; e < Array_GetLength(first); ++e) {
        RValue* value = Array_GetEntry(first, e);
        const int32_t entry = counts.Find(value);
        if (entry < 0 || counts.Counter(entry) != argc - 1) continue;
        counts.Counter(entry) = -1;  // each value is taken once
        SET_RValue_Array(&result, value, nullptr, kept++);
    }
    ResizeArray(result.pRefArray, kept);
}

} // namespace

void AddArraySetFunctions()
{
    Function_Add("array_unique", F_ArrayUnique, -1, true);
    Function_Add("array_unique_ext", F_ArrayUniqueExt, -1, true);
    Function_Add("array_reverse", F_ArrayReverse, -1, true);
    Function_Add("array_reverse_ext", F_ArrayReverseExt, -1, true);
    Function_Add("array_concat", F_ArrayConcat, -1, true);
    Function_Add("array_union", F_ArrayUnion, -1, true);
    Function_Add("array_intersection", F_ArrayIntersection, -1, true);
}
