// Searching arrays and calling a function for a run of their elements:
// find, contains, any, all, for-each, reduce, filter, map, copy-while.
#include <algorithm>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "lib/ArrayCallbacks.h"
#include "lib/ArrayRuns.h"
#include "lib/MathFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

constexpr int kMaxSearchArgs = 5;

// What a callback loop reads first: the array, the function and the run.
struct CallbackTarget {
    RValue* arrayValue = nullptr;
    RefDynamicArrayOfRValue* array = nullptr;
    RValue* method = nullptr;
    ArrayRun run;
};

// Reads the array (for writing when forWrite), the function and the run
// from offset argument 2 and length argument 3. False when a reader failed
// or the offset was out of bounds (warned).
bool ReadCallbackTarget(const char* name, CInstance* self, CInstance* other, int argc, RValue* args, bool forWrite,
                        CallbackTarget& t)
{
    t.array = QXGetArray(args, 0, forWrite);
    if (!t.array) return false;
    t.arrayValue = &args[0];
    t.method = QXGetMethod(args, 1, self, other);
    if (!t.method) return false;
    return SelectArrayRun(name, Array_GetLength(t.array), argc, args, 2, 3, t.run);
}

// Calls the function for the element at index (its copy, then the index as
// a number); the result is left in records.result.
void CallAt(CInstance* self, CInstance* other, const CallbackTarget& t, CallbackRecords& records, int32_t index)
{
    CopyElement(t.arrayValue->pRefArray, index, records.args[0]);
    SetReal(&records.args[1], double(index));
    CallForElement(self, other, t.method, records, 2);
}

void F_ArrayFindIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxSearchArgs];
    args = PadArguments(args, argc, padded, kMaxSearchArgs);
    SetReal(&result, -1);
    CallbackTarget t;
    if (!ReadCallbackTarget("array_find_index", self, other, argc, args, false, t)) return;
    CallbackRecords records;
    for (int32_t k = 0; k < t.run.count; ++k) {
        CallAt(self, other, t, records, RunAt(t.run, k));
        if (BOOL_RValue(records.result)) {
            SetReal(&result, double(RunAt(t.run, k)));
            return;
        }
    }
}

// array_any (stopOn true) and array_all (stopOn false).
void AnyOrAll(const char* name, bool stopOn, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxSearchArgs];
    args = PadArguments(args, argc, padded, kMaxSearchArgs);
    SetBool(&result, !stopOn);
    CallbackTarget t;
    if (!ReadCallbackTarget(name, self, other, argc, args, false, t)) return;
    CallbackRecords records;
    for (int32_t k = 0; k < t.run.count; ++k) {
        CallAt(self, other, t, records, RunAt(t.run, k));
        if (BOOL_RValue(records.result) == stopOn) {
            SetBool(&result, stopOn);
            return;
        }
    }
}

void F_ArrayAny(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    AnyOrAll("array_any", true, result, self, other, argc, args);
}

void F_ArrayAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    AnyOrAll("array_all", false, result, self, other, argc, args);
}

void F_ArrayForEach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxSearchArgs];
    args = PadArguments(args, argc, padded, kMaxSearchArgs);
    CallbackTarget t;
    if (!ReadCallbackTarget("array_for_each", self, other, argc, args, false, t)) return;
    CallbackRecords records;
    for (int32_t k = 0; k < t.run.count; ++k) CallAt(self, other, t, records, RunAt(t.run, k));
}

void F_ArrayReduce(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxSearchArgs];
    args = PadArguments(args, argc, padded, kMaxSearchArgs);
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0);
    if (!array) return;
    RValue* method = QXGetMethod(args, 1, self, other);
    if (!method) return;
    const int32_t n = Array_GetLength(array);
    ArrayRun run;
    if (argc >= 4) {
        const double offset = QXGetReal(args, 3);
        const double length = argc >= 5 ? QXGetReal(args, 4) : double(n);
        if (!ArrayRunFor(n, offset, length, &run)) {
            DebugConsoleOutput("array_reduce :: index is not within the array bounds.\n");
            return;
        }
    } else {
        ArrayRunFor(n, 0, double(n), &run);
    }
    CallbackRecords records;
    RValue accumulator;
    SetUndefined(&accumulator);
    int32_t k = 0;
    if (argc >= 3) {
        ASSIGN_RValue(&accumulator, &args[2]);
    } else {
        if (run.count == 0) {
            QXError("array_reduce :: called with both empty array and no initial value");
            return;
        }
        CopyElement(array, RunAt(run, 0), accumulator);
        k = 1;
    }
    // The accumulator rides in the first argument record, so it is released
    // with the records when a callback throws.
    records.args[0] = accumulator;
    for (; k < run.count; ++k) {
        const int32_t index = RunAt(run, k);
        CopyElement(args[0].pRefArray, index, records.args[1]);
        SetReal(&records.args[2], double(index));
        CallForElement(self, other, method, records, 3);
        // The call's result becomes the accumulator (the old one was
        // released with the arguments).
        ASSIGN_RValue(&records.args[0], records.result);
    }
    RELEASE_RValue(&result);
    result = records.args[0];
    SetUndefined(&records.args[0]);
}

// array_filter and array_copy_while: a new array of elements, as each
// visited position holds them after its call; copy-while stops at the first
// false result.
void CollectElements(const char* name, bool stopAtFalse, RValue& result, CInstance* self, CInstance* other, int argc,
                     RValue* args)
{
    RValue padded[kMaxSearchArgs];
    args = PadArguments(args, argc, padded, kMaxSearchArgs);
    CallbackTarget t;
    MakeResultArray(result);
    if (!ReadCallbackTarget(name, self, other, argc, args, false, t)) return;
    PresizeResultArray(result, t.run.count);
    CallbackRecords records;
    int32_t kept = 0;
    for (int32_t k = 0; k < t.run.count; ++k) {
        const int32_t index = RunAt(t.run, k);
        CallAt(self, other, t, records, index);
        if (!BOOL_RValue(records.result)) {
            if (stopAtFalse) break;
            continue;
        }
        CopyElement(t.arrayValue->pRefArray, index, records.args[0]);
        SET_RValue_Array(&result, &records.args[0], nullptr, kept++);
        RELEASE_RValue(&records.args[0]);
        SetUndefined(&records.args[0]);
    }
    ResizeArray(result.pRefArray, kept);
}

void F_ArrayFilter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CollectElements("array_filter", false, result, self, other, argc, args);
}

void F_ArrayCopyWhile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CollectElements("array_copy_while", true, result, self, other, argc, args);
}

// Keeps, in place, the visited elements whose call returns true: the k-th
// kept one goes to the k-th position of the run; the rest of the run keeps
// its values.
void F_ArrayFilterExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxSearchArgs];
    args = PadArguments(args, argc, padded, kMaxSearchArgs);
    SetReal(&result, 0);
    CallbackTarget t;
    if (!ReadCallbackTarget("array_filter_ext", self, other, argc, args, true, t)) return;
    CallbackRecords records;
    int32_t kept = 0;
    for (int32_t k = 0; k < t.run.count; ++k) {
        const int32_t index = RunAt(t.run, k);
        CallAt(self, other, t, records, index);
        if (!BOOL_RValue(records.result)) continue;
        CopyElement(t.arrayValue->pRefArray, index, records.args[0]);
        SET_RValue_Array(t.arrayValue, &records.args[0], nullptr, RunAt(t.run, kept++));
        RELEASE_RValue(&records.args[0]);
        SetUndefined(&records.args[0]);
    }
    SetReal(&result, double(kept));
}

void F_ArrayMap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxSearchArgs];
    args = PadArguments(args, argc, padded, kMaxSearchArgs);
    MakeResultArray(result);
    if (argc < 2) {
        QXError("array_map : requires at least 2 arguments");
        return;
    }
    CallbackTarget t;
    if (!ReadCallbackTarget("array_map", self, other, argc, args, false, t)) return;
    PresizeResultArray(result, t.run.count);
    CallbackRecords records;
    for (int32_t k = 0; k < t.run.count; ++k) {
        CallAt(self, other, t, records, RunAt(t.run, k));
        SET_RValue_Array(&result, records.result, nullptr, k);
    }
}

void F_ArrayMapExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxSearchArgs];
    args = PadArguments(args, argc, padded, kMaxSearchArgs);
    SetReal(&result, 0);
    CallbackTarget t;
    if (!ReadCallbackTarget("array_map_ext", self, other, argc, args, true, t)) return;
    CallbackRecords records;
    for (int32_t k = 0; k < t.run.count; ++k) {
        const int32_t index = RunAt(t.run, k);
        CallAt(self, other, t, records, index);
        SET_RValue_Array(t.arrayValue, records.result, nullptr, index);
    }
    SetReal(&result, double(t.run.count));
}

// Searching by value. The first visited index whose element is the value, or
// -1; a bounds warning also gives -1.
int32_t FindValue(const char* name, int argc, RValue* args, bool& inBounds)
{
    inBounds = false;
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0);
    if (!array) return -1;
    ArrayRun run;
    if (!SelectArrayRun(name, Array_GetLength(array), argc, args, 2, 3, run)) return -1;
    inBounds = true;
    for (int32_t k = 0; k < run.count; ++k)
        if (SameSearchValue(*Array_GetEntry(array, RunAt(run, k)), args[1])) return RunAt(run, k);
    return -1;
}

void F_ArrayGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue padded[kMaxSearchArgs];
    args = PadArguments(args, argc, padded, kMaxSearchArgs);
    bool inBounds;
    SetReal(&result, double(FindValue("array_get_index", argc, args, inBounds)));
}

void F_ArrayContains(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue padded[kMaxSearchArgs];
    args = PadArguments(args, argc, padded, kMaxSearchArgs);
    bool inBounds;
    SetBool(&result, FindValue("array_contains", argc, args, inBounds) >= 0);
}

// Without require-all: some visited element is one of the values. With it:
// every value is among the visited elements (a value held twice by the run
// does not stand in for another that is missing).
void F_ArrayContainsExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue padded[kMaxSearchArgs];
    args = PadArguments(args, argc, padded, kMaxSearchArgs);
    SetBool(&result, false);
    RefDynamicArrayOfRValue* array = QXGetArray(args, 0);
    if (!array) return;
    RefDynamicArrayOfRValue* values = QXGetArray(args, 1);
    if (!values) return;
    const int32_t valueCount = Array_GetLength(values);
    if (valueCount == 0) {
        SetBool(&result, true);
        return;
    }
    const bool requireAll = argc > 2 && QXGetBool(args, 2);
    ArrayRun run;
    if (!SelectArrayRun("array_contains_ext", Array_GetLength(array), argc, args, 3, 4, run)) return;
    const auto inRun = [&](const RValue& value) {
        for (int32_t k = 0; k < run.count; ++k)
            if (SameSearchValue(*Array_GetEntry(array, RunAt(run, k)), value)) return true;
        return false;
    };
    for (int32_t v = 0; v < valueCount; ++v) {
        const bool found = inRun(*Array_GetEntry(values, v));
        if (found && !requireAll) {
            SetBool(&result, true);
            return;
        }
        if (!found && requireAll) return;
    }
    SetBool(&result, requireAll);
}

} // namespace

void AddArraySearchFunctions()
{
    Function_Add("array_find_index", F_ArrayFindIndex, -1, true);
    Function_Add("array_get_index", F_ArrayGetIndex, -1, true);
    Function_Add("array_contains", F_ArrayContains, -1, true);
    Function_Add("array_contains_ext", F_ArrayContainsExt, -1, true);
    Function_Add("array_any", F_ArrayAny, -1, true);
    Function_Add("array_all", F_ArrayAll, -1, true);
    Function_Add("array_foreach", F_ArrayForEach, -1, true);
    Function_Add("array_reduce", F_ArrayReduce, -1, true);
    Function_Add("array_filter", F_ArrayFilter, -1, true);
    Function_Add("array_filter_ext", F_ArrayFilterExt, -1, true);
    Function_Add("array_map", F_ArrayMap, -1, true);
    Function_Add("array_map_ext", F_ArrayMapExt, -1, true);
    Function_Add("array_copy_while", F_ArrayCopyWhile, -1, true);
}
