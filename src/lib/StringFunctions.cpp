// Characters, codes, lengths and cutting of strings. Positions that scripts
// see count characters from 1; byte functions count bytes from 1.
#include "lib/MathFamilies.h"
#include "lib/StringHandlers.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/Utf8.h"
#include "lib/StringPositions.h"
#include "lib/StringResults.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The character index (0-based) of a 1-based position whose values below 2
// all mean the first character.
int64_t FirstCharOr(int32_t position) { return position < 2 ? 0 : int64_t(position) - 1; }

// The text argument given back unchanged.
void ReturnText(RValue& result, RValue* args, int index, const StringArg& arg)
{
    // A string argument is returned by adding a reference to its record. Text made from another
    // kind of value has no record to share and is copied.
    if (arg.record) ShareValueResult(result, args[index]);
    else SetStringResult(result, arg.text, strlen(arg.text));
}

} // namespace

void F_Chr(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 1)) return;
    // UTF-8 needs at most four bytes for a character.
    char bytes[4];
    char* end = bytes;
    utf8_add_char(&end, static_cast<uint32_t>(QXGetInt32(args, 0)));
    // The encoding of 0 is the terminating zero: an empty string.
    SetStringResult(result, bytes, bytes[0] ? size_t(end - bytes) : 0);
}

void F_AnsiChar(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 1)) return;
    // Just the low eight bits count, so 321 gives byte 65, "A". The byte is stored raw, so values
    // from 128 up are not turned into a UTF-8 sequence as F_Chr would do.
    const char byte = static_cast<char>(QXGetInt32(args, 0) & 0xFF);
    SetStringResult(result, &byte, byte ? 1 : 0);
}

void F_Ord(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 1)) return;
    const char* text = QXGetString(args, 0);
    SetReal(&result, utf8_extract_char(&text));
}

void F_StringLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 1)) return;
    // Reading through StringArg keeps the string's record, which lets StringPositions remember a
    // long text. A script loop that asks for the length on each turn then avoids a recount while
    // the text stays remembered.
    SetReal(&result, StringCharLength(ReadStringArg(args, 0)));
}

void F_StringByteLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 1)) return;
    // Bytes and characters differ outside ASCII: a single "é" encoded in two bytes gives 2 here
    // and 1 from F_StringLength.
    SetReal(&result, double(StringByteLength(ReadStringArg(args, 0))));
}

void F_StringCopy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 3)) return;
    const StringArg text = ReadStringArg(args, 0);
    const int32_t index = QXGetInt32(args, 1);
    const int32_t count = QXGetInt32(args, 2);
    // An index below 1 moves to the first character without shortening count, so index -5 with
    // count 3 still copies the first three characters.
    const int64_t first = FirstCharOr(index);
    int64_t stepped;
    const char* from = StringSkipChars(text, first, &stepped);
    // stepped falls short of first when the text ends before the start position. In that case from
    // is the terminating zero, not the wanted character.
    if (count <= 0 || stepped < first) {
        SetStringResult(result, "", 0);
        return;
    }
    // This walk also counts from the start of the text, and it stops at the terminating zero. For
    // "hello" with index 4 and count 10, first is 3, the walk to 13 stops after 5, and the result
    // is "lo". The sum is 64-bit, so a large index and count cannot overflow it.
    const char* to = StringSkipChars(text, first + count, &stepped);
    SetStringResult(result, from, size_t(to - from));
}

void F_StringCharAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 2)) return;
    const StringArg text = ReadStringArg(args, 0);
    const int64_t k = FirstCharOr(QXGetInt32(args, 1));
    int64_t stepped;
    const char* at = StringSkipChars(text, k, &stepped);
    // When k equals the character count, stepped matches k but at is the terminating zero, so the
    // second test is what keeps utf8_next from stepping over the end.
    if (stepped < k || !*at) {
        SetStringResult(result, "", 0);
        return;
    }
    SetStringResult(result, at, size_t(utf8_next(at) - at));
}

void F_StringOrdAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 2)) return;
    const StringArg text = ReadStringArg(args, 0);
    const int64_t k = FirstCharOr(QXGetInt32(args, 1));
    int64_t stepped;
    // For "abc", position 4 gives k = 3 and stops exactly on the terminating zero, while position
    // 5 gives k = 4 with stepped = 3, which is the -1 case.
    const char* at = StringSkipChars(text, k, &stepped);
    // Past the end: -1; exactly at the end: the terminating zero, 0.
    SetReal(&result, stepped < k ? -1.0 : double(utf8_extract_char(&at)));
}

void F_StringByteAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 2)) return;
    const StringArg text = ReadStringArg(args, 0);
    const int32_t index = QXGetInt32(args, 1);
    const size_t length = StringByteLength(text);
    // An empty text has no byte to give: 0, its terminating zero.
    if (length == 0) {
        SetReal(&result, 0);
        return;
    }
    // Out-of-range indexes are clamped to the first or last byte: for a text of 3 bytes, index -2
    // reads byte 1 and index 10 reads byte 3.
    size_t at = index < 2 ? 1 : size_t(index);
    if (at > length) at = length;
    // The unsigned cast gives bytes from 0x80 up as 128 to 255, not as negative numbers where char
    // is signed.
    SetReal(&result, static_cast<uint8_t>(text.text[at - 1]));
}

void F_StringSetByteAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 3)) return;
    const StringArg text = ReadStringArg(args, 0);
    const int32_t index = QXGetInt32(args, 1);
    const int32_t byte = QXGetInt32(args, 2);
    const size_t length = StringByteLength(text);
    // Unlike F_StringByteAt, this does not clamp. The test also guards the write to copy[index -
    // 1] below, which index 0 would place before the block.
    if (index < 1 || size_t(index) > length) {
        QXError("string_set_byte_at : index beyond end of string");
        return;
    }
    // Other values may share the argument's record, so the change is made in a copy. The extra
    // byte is for the terminating zero that AdoptStringResult writes.
    char* copy = AllocText(length + 1);
    memcpy(copy, text.text, length);
    // Setting byte 2 of "abc" to 0 therefore gives a string of length 1, "a".
    copy[index - 1] = static_cast<char>(byte & 0xFF);
    // A zero byte ends the new string there.
    AdoptStringResult(result, copy, (byte & 0xFF) ? length : size_t(index - 1));
}

void F_StringDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 3)) return;
    const StringArg text = ReadStringArg(args, 0);
    const int32_t index = QXGetInt32(args, 1);
    // Held in 64 bits so that negating the smallest 32-bit count below cannot overflow.
    const int64_t count = QXGetInt32(args, 2);
    const int64_t n = StringCharLength(text);
    // Index 0 is left as it is and so means the first character, the same as index 1.
    const int64_t i = index > 0 ? int64_t(index) - 1 : index;
    // Out-of-range indexes give the text back with a warning. An empty text takes this path for
    // every index.
    if (i < -n || i >= n) {
        QXWarning("string_delete :: index is not within the string bounds.\n");
        ReturnText(result, args, 0, text);
        return;
    }
    // A negative index counts from the end: -1 is the last character.
    const int64_t start = i >= 0 ? std::min(i, n - 1) : std::max(i + n, int64_t(0));
    int64_t first, last;  // characters [first, last) go
    // A positive count removes from start onwards: "abcdef" with index 2 and count 3 drops [1, 4)
    // and leaves "aef". A negative count removes backwards and includes the start character: index
    // 5 with count -2 drops [3, 5) and leaves "abcf". Both are clipped to the ends of the text.
    if (count >= 0) {
        first = start;
        last = start + std::min(count, n - start);
    } else {
        const int64_t k = std::min(-count, start + 1);
        first = start - k + 1;
        last = start + 1;
    }
    int64_t stepped;
    const char* cutFrom = StringSkipChars(text, first, &stepped);
    const char* cutTo = StringSkipChars(text, last, &stepped);
    const size_t length = StringByteLength(text);
    // The cut points were found in characters, but the copying needs bytes, so both sizes come
    // from pointer distances.
    const size_t before = size_t(cutFrom - text.text);
    const size_t after = length - size_t(cutTo - text.text);
    char* out = AllocText(before + after + 1);
    memcpy(out, text.text, before);
    memcpy(out + before, cutTo, after);
    AdoptStringResult(result, out, before + after);
}

void F_StringInsert(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 3)) return;
    const char* insert = QXGetString(args, 0);
    const StringArg text = ReadStringArg(args, 1);
    // Positions below 2 insert at the front. A position past the end stops at the terminating zero
    // and so appends: "X" into "abc" gives "aXbc" at 2 and "abcX" at 9.
    const int64_t k = FirstCharOr(QXGetInt32(args, 2));
    int64_t stepped;
    const char* at = StringSkipChars(text, k, &stepped);
    const size_t length = StringByteLength(text);
    const size_t insertLength = strlen(insert);
    const size_t before = size_t(at - text.text);
    // Comparing against the room left avoids forming a sum that might exceed the limit.
    if (insertLength > kMaxStringBytes - length) {
        ReportStringTooLong();
        return;
    }
    char* out = AllocText(length + insertLength + 1);
    memcpy(out, text.text, before);
    memcpy(out + before, insert, insertLength);
    memcpy(out + before + insertLength, at, length - before);
    AdoptStringResult(result, out, length + insertLength);
}

void F_StringRepeat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 2)) return;
    const char* text = QXGetString(args, 0);
    const int32_t count = QXGetInt32(args, 1);
    const size_t length = strlen(text);
    if (count < 1 || length == 0) {
        SetStringResult(result, "", 0);
        return;
    }
    // Dividing the limit tests the product without computing it, so it cannot wrap. The check
    // above has already ruled out a count of 0.
    if (length > kMaxStringBytes / size_t(count)) {
        ReportStringTooLong();
        return;
    }
    const size_t total = length * size_t(count);
    char* out = AllocText(total + 1);
    memcpy(out, text, length);
    // Doubling copies: each pass copies what is already there.
    for (size_t done = length; done < total;) {
        // Taking at most done bytes keeps source and destination from overlapping, as memcpy
        // requires. For 3 bytes repeated 5 times, done goes 3, 6, 12, 15. It stays a multiple of
        // the pattern length, so each pass begins on a pattern boundary.
        const size_t n = std::min(done, total - done);
        memcpy(out + done, out, n);
        done += n;
    }
    AdoptStringResult(result, out, total);
}

void F_StringStartsWith(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 2)) return;
    const StringArg text = ReadStringArg(args, 0);
    const char* affix = QXGetString(args, 1);
    // An empty affix has length 0, which makes strncmp report equality, so each text starts with
    // it.
    const size_t affixLength = strlen(affix);
    // strncmp stops at the text's end, so no length is needed.
    SetBool(&result, strncmp(text.text, affix, affixLength) == 0);
}

void F_StringEndsWith(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 2)) return;
    const StringArg text = ReadStringArg(args, 0);
    const char* affix = QXGetString(args, 1);
    const size_t length = StringByteLength(text);
    const size_t affixLength = strlen(affix);
    // The length test has to come first, because a longer affix would put the compared address
    // before the start of the text. An empty affix matches.
    SetBool(&result, affixLength <= length && memcmp(text.text + length - affixLength, affix, affixLength) == 0);
}

// Calls do not check argument counts, so the number given for each handler here has to agree with
// the one it passes to StringArgsPresent. The search and case handlers are registered here too,
// but the building, trimming, splitting and foreach ones are not.
void AddStringFunctions()
{
    Function_Add("chr", F_Chr, 1, true);
    Function_Add("ansi_char", F_AnsiChar, 1, true);
    Function_Add("ord", F_Ord, 1, true);
    Function_Add("string_length", F_StringLength, 1, true);
    Function_Add("string_byte_length", F_StringByteLength, 1, true);
    Function_Add("string_pos", F_StringPos, 2, true);
    Function_Add("string_pos_ext", F_StringPosExt, 3, true);
    Function_Add("string_last_pos", F_StringLastPos, 2, true);
    Function_Add("string_last_pos_ext", F_StringLastPosExt, 3, true);
    Function_Add("string_copy", F_StringCopy, 3, true);
    Function_Add("string_char_at", F_StringCharAt, 2, true);
    Function_Add("string_ord_at", F_StringOrdAt, 2, true);
    Function_Add("string_byte_at", F_StringByteAt, 2, true);
    Function_Add("string_set_byte_at", F_StringSetByteAt, 3, true);
    Function_Add("string_delete", F_StringDelete, 3, true);
    Function_Add("string_insert", F_StringInsert, 3, true);
    Function_Add("string_lower", F_StringLower, 1, true);
    Function_Add("string_upper", F_StringUpper, 1, true);
    Function_Add("string_repeat", F_StringRepeat, 2, true);
    Function_Add("string_letters", F_StringLetters, 1, true);
    Function_Add("string_digits", F_StringDigits, 1, true);
    Function_Add("string_lettersdigits", F_StringLettersDigits, 1, true);
    Function_Add("string_replace", F_StringReplace, 3, true);
    Function_Add("string_replace_all", F_StringReplaceAll, 3, true);
    Function_Add("string_count", F_StringCount, 2, true);
    Function_Add("string_starts_with", F_StringStartsWith, 2, true);
    Function_Add("string_ends_with", F_StringEndsWith, 2, true);
}
