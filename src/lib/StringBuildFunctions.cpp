// Strings built from values: the text form of a value, templates filled
// from arguments or an array, fixed-point numbers, and "#" line breaks.
#include "lib/MathFamilies.h"
#include "lib/StringHandlers.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/Utf8.h"
#include "core/ValueText.h"
#include "lib/StringArrayTexts.h"
#include "lib/StringPositions.h"
#include "lib/StringResults.h"
#include "lib/StringTemplates.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// string and @@string@@: one routine, with or without the brace escapes.
void ValueOrTemplate(RValue& result, int argc, RValue* args, bool escapes)
{
    // Nothing to convert: an empty string rather than a read past the call.
    if (argc < 1) {
        SetStringResult(result, "", 0);
        return;
    }
    if (args[0].Kind() == VALUE_STRING) {
        // A string on its own is returned as it is, braces included; it is treated as a template
        // only when further arguments follow.
        if (argc == 1) {
            ShareValueResult(result, args[0]);
            return;
        }
        // The texts are shifted down by one: argument 1 becomes text 0, the first value the
        // template can refer to.
        std::vector<const char*> texts(size_t(argc - 1));
        for (int i = 1; i < argc; ++i) texts[size_t(i - 1)] = QXGetString(args, i);
        StringExpandPlaceholders(result, QXGetString(args, 0), texts.data(), argc - 1, escapes);
        return;
    }
    int capacity = 256;
    char* start = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), __FILE__, __LINE__, false));
    start[0] = '\0';
    char* cursor = start;
    try {
        // The conversion gets the addresses of cursor, buffer and capacity because it may have to
        // move to a larger buffer. After it, only the updated start may be freed or handed on.
        STRING_RValue(&cursor, &start, &capacity, &args[0]);
    } catch (...) {
        // A struct's toString may raise a script error.
        MemoryManager::Free(start);
        throw;
    }
    // The result takes over the buffer, so it is not freed here. The distance from start to cursor
    // is the length of the text.
    AdoptStringResult(result, start, size_t(cursor - start), size_t(capacity));
}

} // namespace

void F_String(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ValueOrTemplate(result, argc, args, true);
}

void F_StringNoEscapes(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ValueOrTemplate(result, argc, args, false);
}

void F_StringExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || args[0].Kind() != VALUE_STRING) {
        QXError("string_ext :: argument 0 is not a string");
        return;
    }
    if (argc < 2 || args[1].Kind() != VALUE_ARRAY) {
        QXError("string_ext :: argument 1 is not an array");
        return;
    }
    // The kind was checked above, so pRefArray is the valid member to read. This object has to
    // live until the expansion is done, because the texts belong to its copies.
    const ArrayElementTexts elements(args[1].pRefArray);
    StringExpandPlaceholders(result, QXGetString(args, 0), elements.Texts(), int(elements.Size()), true);
}

void F_StringFormat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A string comes back unformatted. This is tested before the argument count, so the digits and
    // decimals may even be missing in this case.
    if (argc >= 1 && args[0].kind == VALUE_STRING) {
        const char* text = QXGetString(args, 0);
        SetStringResult(result, text, strlen(text));
        return;
    }
    if (!StringArgsPresent(argc, 3)) return;
    const double number = QXGetReal(args, 0);
    int64_t digits = QXGetInt32(args, 1);
    int64_t decimals = QXGetInt32(args, 2);
    if (digits < 0) digits = 0;
    if (decimals < 0) decimals = 0;
    // The width covers the digits, the point and the decimals: 5 and 2 give 8, so 3.14159 becomes
    // "3.14" after four spaces. The sum is made in 64 bits because two large 32-bit values would
    // overflow an int.
    int64_t width = decimals > 0 ? digits + decimals + 1 : digits;
    // The text holds at most 255 characters: larger widths and precisions
    // could only add what is cut off (and would take long to print).
    constexpr int64_t kMost = 255;
    if (width > kMost) width = kMost;
    if (decimals > kMost) decimals = kMost;
    char text[kMost + 1];
    const int n = snprintf(text, sizeof text, "%*.*f", int(width), int(decimals), number);
    // snprintf returns the length the whole text would have had, not what it stored. 1e300 with 2
    // decimals needs 304 characters, so the length is capped at the 255 in the buffer; a negative
    // return gives an empty string.
    const size_t length = n < 0 ? 0 : (size_t(n) > kMost ? kMost : size_t(n));
    SetStringResult(result, text, length);
}

void F_StringHashToNewline(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 1)) return;
    const StringArg text = ReadStringArg(args, 0);
    const size_t length = StringByteLength(text);
    // The worst case is a text of nothing but "#", where each byte becomes two; one byte is added
    // on top.
    const size_t capacity = 2 * length + 1;
    char* out = AllocText(capacity);
    char* o = out;
    bool afterBackslash = false;
    for (const char* p = text.text; *p;) {
        // Stepping by whole characters lets the copy below move a multi-byte character in one
        // piece.
        const char* next = utf8_next(p);
        if (*p == '#') {
            // "\#" is a plain "#": the backslash goes, the "#" stays.
            if (afterBackslash) {
                // The backslash has already been written, so it is overwritten in place: "a\#b"
                // becomes "a#b", while "a#b" gets a carriage return and line feed between the
                // letters. o[-1] exists because the flag is set only after a character was copied.
                o[-1] = '#';
            } else {
                *o++ = '\r';
                *o++ = '\n';
            }
        } else {
            memcpy(o, p, size_t(next - p));
            o += next - p;
        }
        // Only the character directly before counts, and a backslash does not escape another: two
        // backslashes and a "#" become one backslash and a "#".
        afterBackslash = *p == '\\';
        p = next;
    }
    AdoptStringResult(result, out, size_t(o - out), capacity);
}

// The handlers in this file that are registered with -1 accept any number of arguments and look at
// argc themselves. "string" and "@@string@@" differ only in the escapes flag they pass on.
void AddStringBuildFunctions()
{
    Function_Add("string", F_String, -1, true);
    Function_Add("@@string@@", F_StringNoEscapes, -1, true);
    Function_Add("string_ext", F_StringExt, 2, true);
    Function_Add("string_format", F_StringFormat, 3, true);
    Function_Add("string_hash_to_newline", F_StringHashToNewline, 1, true);
    Function_Add("string_trim_start", F_StringTrimStart, -1, true);
    Function_Add("string_trim_end", F_StringTrimEnd, -1, true);
    Function_Add("string_trim", F_StringTrim, -1, true);
    Function_Add("string_split", F_StringSplit, -1, true);
    Function_Add("string_split_ext", F_StringSplitExt, -1, true);
    Function_Add("string_join", F_StringJoin, -1, true);
    Function_Add("string_join_ext", F_StringJoinExt, -1, true);
    Function_Add("string_concat", F_StringConcat, -1, true);
    Function_Add("string_concat_ext", F_StringConcatExt, -1, true);
    Function_Add("string_foreach", F_StringForeach, -1, true);
}
