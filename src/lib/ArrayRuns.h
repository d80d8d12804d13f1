// Shared by the array search, iteration and set built-ins: selecting a run
// of elements by offset and length, making result arrays, and telling
// whether two values are the same value.
#pragma once

#include <cstdint>

#include "lib/ArrayFunctions.h"

struct RValue;
struct RefDynamicArrayOfRValue;

// Position k (from 0) of a run, in the order the run visits it.
inline int32_t RunAt(const ArrayRun& run, int32_t k)
{
    return run.start + k * run.step;
}

// Selects the run of an array of length n from the offset (argument
// offsetArg, 0 when absent) and the length (argument lengthArg, n when
// absent). An offset outside the array writes "<name> :: index is not within
// the array bounds.\n" as a warning and gives false; an empty array or run
// gives true with a count of 0.
bool SelectArrayRun(const char* name, int32_t n, int argc, RValue* args, int offsetArg, int lengthArg, ArrayRun& run);

// result becomes a new empty array that records the current array owner.
// Its old content is released.
void MakeResultArray(RValue& result);
// Gives the array room for size elements at once (the last slot written),
// so that later writes below it never reallocate.
void PresizeResultArray(RValue& arrayValue, int32_t size);

// A copy of the element at index, or undefined when the array no longer
// reaches it (a callback may have shrunk it).
void CopyElement(RefDynamicArrayOfRValue* array, int32_t index, RValue& out);

// Whether two values are the same value for searching: the data-structure
// comparison (element first, searched value second) with its precision
// answers 0.
bool SameSearchValue(const RValue& a, const RValue& b);
// Whether two values whose hashes are equal are truly the same value for
// duplicate removal and sets: the hash ignores the text of strings beyond its
// checksum and mixes kinds, so the values are compared exactly.
bool SameHashedValue(const RValue& a, const RValue& b);

// The first argc arguments of a built-in followed by undefined values up to
// n records, in storage, so that handlers read absent optional arguments
// safely. The copies are bits only: nothing is to be released. Gives args
// itself when argc >= n.
RValue* PadArguments(RValue* args, int argc, RValue* storage, int n);
