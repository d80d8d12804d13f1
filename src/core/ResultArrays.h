// Small fixed sets of results (a matrix, a colour, a rectangle, names)
// handed back to game code as one ordinary script array. Every built-in that
// returns such a set builds it through these, so they all look alike.
#pragma once

#include <cstdint>

struct RValue;
struct RefDynamicArrayOfRValue;

// result becomes a new array of count numbers, in argument order. The old
// content of result is overwritten without being released.
void CreateArray(RValue* result, int32_t count, ...);
// result becomes a new array of count elements, each given as a pair
// (double, const char*): a non-null text gives a string copy, else the number.
void CreateArrayValOrString(RValue* result, int32_t count, ...);
// Appends a copy of value to the array; capacity grows by exactly one.
void AddRValueToArray(RefDynamicArrayOfRValue* array, const RValue* value);
// Appends a copy of value to the array that arrayValue holds; does nothing
// when either is null or arrayValue holds no array.
void AddRValueToArray(RValue* arrayValue, const RValue* value);

// Raises the array's capacity to exactly capacity (no spare room); the new
// slots read as the number 0. False when the storage cannot be had; the
// array is then unchanged. A capacity at or below the current one does nothing.
bool ArrayReserveExact(RefDynamicArrayOfRValue* array, int64_t capacity);
