// The text form of a value: numbers "%lld" when whole, else "%.2f"; arrays
// "[ 1,"a",[ 2 ] ]" with strings quoted inside containers; a struct by its
// "toString" method (see ValueHooks.h). The buffer grows through the memory
// manager, so it must come from MemoryManager (or be null, capacity 0).
#pragma once

#include <cstdint>
#include <string>

struct RValue;
class QXObjectBase;

// Nesting depth of text-form calls (the JSON writer shares it).
extern int32_t stringCountStackPointer;
// Containers enclosing the text being written; strings are quoted while it
// is above 0.
extern int32_t incQuotesSTRING_RValue;

// Appends the text form of value at *cursor, keeping the text terminated and
// advancing *cursor past it; grows the buffer (start and capacity follow).
void STRING_RValue(char** cursor, char** start, int* capacity, const RValue* value);
// The whole text form of value as a string; "" for null.
std::string STRING_RValueText(const RValue* value);
// Appends text at *cursor with the same growth rule.
void STRING_Append(char** cursor, char** start, int* capacity, const char* text);

// The containers (array records, objects) on the path being printed: a
// container met again inside itself prints a warning instead.
extern void** stringVisitedList;
extern int32_t stringVisitedSize;
extern int32_t stringVisitedCurrent;
void STRING_AddVisited(void* container);
void STRING_RemoveVisited(void* container);
bool STRING_HasBeenVisited(void* container);
// Orders two containers by address (negative, 0, positive).
int lowToHighFunc(const void* a, const void* b);

// Reference type names, in the order RefName and Name2Ref search them.
struct RefNameEntry {
    const char* name;
    uint32_t type;
};
constexpr int kRefNameCount = 32;
extern const RefNameEntry name2ref[kRefNameCount];
// "unknown" for a type not in the table.
const char* RefName(uint32_t type);
// Exact, case-sensitive; -1 for a name not in the table.
int32_t Name2Ref(const char* name);
