/*
 * Turns a value into text in a growing heap buffer. STRING_RValue picks the form by kind and calls
 * itself through AppendArray for elements, while structs get their text from the toString hook.
 * Every append goes through AppendBytes, which keeps the buffer terminated and moves cursor, start
 * and capacity together. The quote depth and the list of containers being printed are plain
 * globals shared by nested conversions, so conversions must not run on two threads at once.
 */
#include "core/ValueText.h"

#include <algorithm>
#include <cstdarg>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Array.h"
#include "core/AssetKinds.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ValueHooks.h"

// How many STRING_RValue calls are nested at the moment.
int32_t stringCountStackPointer = 0;
// Above 0 while inside a container, where strings are printed in quotes; a string converted by
// itself gets none.
int32_t incQuotesSTRING_RValue = 0;
// Arrays and structs now being printed, sorted by address for binary search. Size is the room
// allocated, Current the entries in use.
void** stringVisitedList = nullptr;
int32_t stringVisitedSize = 0;
int32_t stringVisitedCurrent = 0;

// The top byte is the category that AppendRef tests, and the low 24 bits are the kind it passes to
// ResourceGetName: sprite, 0x1000001, splits into 1 and 1. Names must stay unique, since Name2Ref
// returns the first match.
const RefNameEntry name2ref[kRefNameCount] = {
    {"instance", 0x4000001},
    {"ds_list", 0x2000001},
    {"ds_map", 0x2000002},
    {"ds_grid", 0x2000004},
    {"ds_queue", 0x2000008},
    {"ds_stack", 0x2000010},
    {"ds_priority", 0x2000020},
    {"object", 0x1000000},
    {"sprite", 0x1000001},
    {"sound", 0x1000002},
    {"room", 0x1000003},
    {"path", 0x1000004},
    {"script", 0x1000005},
    {"font", 0x1000006},
    {"timeline", 0x1000007},
    {"shader", 0x1000008},
    {"sequence", 0x1000009},
    {"animcurve", 0x100000A},
    {"particle_system_resource", 0x100000B},
    {"dbgref", 0x4000002},
    {"particle_system_instance", 0x4000004},
    {"particle_emitter", 0x4000008},
    {"particle_type", 0x4000010},
    {"buffer", 0x8000001},
    {"vertex_buffer", 0x8000002},
    {"vertex_format", 0x8000003},
    {"surface", 0x8000004},
    {"time_source", 0x8000005},
    {"layer", 0x8000006},
    {"flexpanel", 0x8000007},
    {"tilemap", 0x100000C},
    {"tileset", 0x100000D},
};

const char* RefName(uint32_t type)
{
    for (const RefNameEntry& entry : name2ref)
        if (entry.type == type) return entry.name;
    return "unknown";
}

// Every type in the table is positive as an int32, so -1 cannot be mistaken for one.
int32_t Name2Ref(const char* name)
{
    if (!name) return -1;
    for (const RefNameEntry& entry : name2ref)
        if (strcmp(entry.name, name) == 0) return static_cast<int32_t>(entry.type);
    return -1;
}

// Orders the two pointers themselves, not what they point at, so it does not fit qsort over an
// array of pointers. Going through uintptr_t gives unrelated objects a defined order.
int lowToHighFunc(const void* a, const void* b)
{
    auto x = reinterpret_cast<uintptr_t>(a);
    auto y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

namespace {

bool AddressBefore(void* a, void* b) { return lowToHighFunc(a, b) < 0; }

void** VisitedEnd() { return stringVisitedList + stringVisitedCurrent; }

// Makes room for len more bytes and a terminator after the cursor.
void Reserve(char** cursor, char** start, int* capacity, size_t len)
{
    // Taken as an offset before the buffer can move, because the old cursor is useless after
    // ReAlloc. A null start counts as an empty buffer.
    size_t used = *start ? static_cast<size_t>(*cursor - *start) : 0;
    size_t needed = used + len;
    if (*start && needed + 1 <= static_cast<size_t>(*capacity)) return;
    // Doubling keeps repeated appends cheap, and needed + 1 covers a long text. From capacity 0, 5
    // bytes give 6; 3 more need 9, so the buffer grows to 12.
    size_t grown = std::max(static_cast<size_t>(*capacity) * 2, needed + 1);
    *start = static_cast<char*>(MemoryManager::ReAlloc(*start, grown, __FILE__, __LINE__, false));
    *capacity = static_cast<int>(grown);
    *cursor = *start + used;
}

void AppendBytes(char** cursor, char** start, int* capacity, const char* text, size_t len)
{
    // Growing may move the buffer, so text must not point into it.
    Reserve(cursor, start, capacity, len);
    memcpy(*cursor, text, len);
    *cursor += len;
    **cursor = '\0';
}

void AppendFormat(char** cursor, char** start, int* capacity, const char* format, ...) __attribute__((format(printf, 4, 5)));
void AppendFormat(char** cursor, char** start, int* capacity, const char* format, ...)
{
    // The longest text is a "%.2f" of the largest double: 309 digits and ".00".
    char text[400];
    va_list args;
    va_start(args, format);
    int len = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (len < 0) return;
    // vsnprintf returns the length the full text would have, so it is capped at the 399 characters
    // that text can hold.
    AppendBytes(cursor, start, capacity, text, std::min(static_cast<size_t>(len), sizeof text - 1));
}

void AppendNumber(char** cursor, char** start, int* capacity, double d)
{
    // NaN and the infinities are taken out first, and the range is tested before the cast, because
    // converting a double that does not fit int64_t is undefined. The upper bound is exclusive as
    // 2^63 itself does not fit. 3.0 prints as 3 and 2.5 as 2.50.
    if (std::isnan(d)) {
        STRING_Append(cursor, start, capacity, "NaN");
    } else if (std::isinf(d)) {
        STRING_Append(cursor, start, capacity, d < 0 ? "-inf" : "inf");
    } else if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == static_cast<double>(static_cast<int64_t>(d))) {
        AppendFormat(cursor, start, capacity, "%" PRId64, static_cast<int64_t>(d));
    } else {
        AppendFormat(cursor, start, capacity, "%.2f", d);
    }
}

void AppendArray(char** cursor, char** start, int* capacity, const RValue* value)
{
    RefDynamicArrayOfRValue* record = value->pRefArray;
    ++incQuotesSTRING_RValue;
    // A record on the list is one that is still being printed further out, so going into it again
    // would never end.
    if (!record || STRING_HasBeenVisited(record)) {
        STRING_Append(cursor, start, capacity, "\"Warning: recursive array found\"");
    } else {
        // Listed only while its elements are printed: an array that appears twice side by side is
        // printed in full both times.
        STRING_AddVisited(record);
        // An array of 1 and the string a comes out as [ 1,"a" ].
        STRING_Append(cursor, start, capacity, "[ ");
        // The length is read again each time: an element's toString may
        // change the array.
        for (int32_t i = 0; i < Array_GetLength(record); ++i) {
            if (i > 0) STRING_Append(cursor, start, capacity, ",");
            RValue element;
            // Gives the cell a defined state before GET_RValue and RELEASE_RValue work on it.
            SetUndefined(&element);
            GET_RValue(&element, const_cast<RValue*>(value), nullptr, i, false, false);
            STRING_RValue(cursor, start, capacity, &element);
            RELEASE_RValue(&element);
        }
        STRING_Append(cursor, start, capacity, " ]");
        STRING_RemoveVisited(record);
    }
    --incQuotesSTRING_RValue;
}

void AppendStruct(char** cursor, char** start, int* capacity, QXObjectBase* object)
{
    if (!object) {
        STRING_Append(cursor, start, capacity, "null");
        return;
    }
    ++incQuotesSTRING_RValue;
    if (STRING_HasBeenVisited(object)) {
        STRING_Append(cursor, start, capacity, "\"Warning: recursive struct found\"");
    } else {
        STRING_AddVisited(object);
        RValue result;
        // Starts as unset, so a hook that leaves the result alone adds no text.
        result.v64 = 0;
        result.flags = 0;
        result.kind = VALUE_UNSET;
        if (g_StructToStringHook) {
            // The method's own text is its business: no quotes inside it.
            int32_t savedQuotes = incQuotesSTRING_RValue;
            incQuotesSTRING_RValue = 0;
            g_StructToStringHook(object, &result);
            // Restored to the saved depth, so that strings after this struct in an enclosing array
            // are quoted again.
            incQuotesSTRING_RValue = savedQuotes;
        }
        // Only a string result is printed; a toString that returns another kind adds nothing.
        if (result.Kind() == VALUE_STRING && result.pRefString && result.pRefString->m_thing)
            STRING_Append(cursor, start, capacity, result.pRefString->m_thing);
        RELEASE_RValue(&result);
        STRING_RemoveVisited(object);
    }
    --incQuotesSTRING_RValue;
}

void AppendRef(char** cursor, char** start, int* capacity, const RValue* value)
{
    // The type sits in the upper 32 bits and the index in the lower. 0x0100000100000005 is type
    // 0x1000001 with index 5, printed as "ref sprite 5" when the asset has no name.
    auto type = static_cast<uint32_t>(static_cast<uint64_t>(value->v64) >> 32);
    auto index = static_cast<int32_t>(value->v64);
    // An asset prints its name, so that handle_parse reads it back; one
    // without a name prints its index like every other reference.
    if ((type >> 24) == REFCAT_ASSET) {
        if (const char* name = ResourceGetName(index, static_cast<int32_t>(type & 0xFFFFFF))) {
            STRING_Append(cursor, start, capacity, "ref ");
            STRING_Append(cursor, start, capacity, RefName(type));
            STRING_Append(cursor, start, capacity, " ");
            STRING_Append(cursor, start, capacity, name);
            return;
        }
    }
    AppendFormat(cursor, start, capacity, "ref %s %d", RefName(type), index);
}

}

void STRING_AddVisited(void* container)
{
    if (stringVisitedCurrent == stringVisitedSize) {
        // Grows to 10 entries, then by half: 15, then 22.
        int32_t grown = stringVisitedSize < 10 ? 10 : stringVisitedSize + stringVisitedSize / 2;
        stringVisitedList = static_cast<void**>(
            MemoryManager::ReAlloc(stringVisitedList, sizeof(void*) * grown, __FILE__, __LINE__, false));
        stringVisitedSize = grown;
    }
    // Inserting at the sorted place keeps the binary searches valid. The tail shifts up from its
    // end, because source and target overlap.
    void** at = std::upper_bound(stringVisitedList, VisitedEnd(), container, AddressBefore);
    std::move_backward(at, VisitedEnd(), VisitedEnd() + 1);
    *at = container;
    ++stringVisitedCurrent;
}

void STRING_RemoveVisited(void* container)
{
    // Finds the first entry not below container, which may be a different one, hence the equality
    // test before removing.
    void** at = std::lower_bound(stringVisitedList, VisitedEnd(), container, AddressBefore);
    if (at == VisitedEnd() || *at != container) {
        DebugConsoleOutput("This should not happen\n");
        return;
    }
    std::move(at + 1, VisitedEnd(), at);
    --stringVisitedCurrent;
}

bool STRING_HasBeenVisited(void* container)
{
    return stringVisitedCurrent > 0 && std::binary_search(stringVisitedList, VisitedEnd(), container, AddressBefore);
}

void STRING_Append(char** cursor, char** start, int* capacity, const char* text)
{
    if (!text) return;
    AppendBytes(cursor, start, capacity, text, strlen(text));
}

void STRING_RValue(char** cursor, char** start, int* capacity, const RValue* value)
{
    // Raised here and lowered after the switch, so a new case must leave by break and not by
    // return.
    ++stringCountStackPointer;
    switch (value->Kind()) {
    case VALUE_REAL:
        AppendNumber(cursor, start, capacity, value->val);
        break;
    case VALUE_STRING:
        // A string without text prints nothing, not even quotes.
        if (value->pRefString && value->pRefString->m_thing) {
            if (incQuotesSTRING_RValue > 0) STRING_Append(cursor, start, capacity, "\"");
            STRING_Append(cursor, start, capacity, value->pRefString->m_thing);
            if (incQuotesSTRING_RValue > 0) STRING_Append(cursor, start, capacity, "\"");
        }
        break;
    case VALUE_ARRAY:
        AppendArray(cursor, start, capacity, value);
        break;
    case VALUE_PTR:
        if (value->ptr)
            AppendFormat(cursor, start, capacity, "%p", value->ptr);
        else
            STRING_Append(cursor, start, capacity, "null");
        break;
    case VALUE_UNDEFINED:
        STRING_Append(cursor, start, capacity, "undefined");
        break;
    case VALUE_OBJECT:
        AppendStruct(cursor, start, capacity, value->pObj);
        break;
    case VALUE_INT32:
        AppendFormat(cursor, start, capacity, "%d", value->v32);
        break;
    case VALUE_INT64:
        AppendFormat(cursor, start, capacity, "%" PRId64, value->v64);
        break;
    case VALUE_BOOL:
        // A bool is stored as a double in val, and anything other than 0 prints as 1.
        STRING_Append(cursor, start, capacity, value->val == 0.0 ? "0" : "1");
        break;
    case VALUE_REF:
        AppendRef(cursor, start, capacity, value);
        break;
    case VALUE_UNSET:
        QXError("STRING argument is unset");
        break;
    default:
        break;
    }
    --stringCountStackPointer;
}

std::string STRING_RValueText(const RValue* value)
{
    if (!value) return "";
    // Null and 0 are a valid start: the first append allocates the buffer.
    int capacity = 0;
    char* start = nullptr;
    char* cursor = nullptr;
    STRING_RValue(&cursor, &start, &capacity, value);
    // start is still null when the value printed nothing, which gives an empty string. The text is
    // copied before the buffer is freed.
    std::string text = start ? start : "";
    MemoryManager::Free(start);
    return text;
}
