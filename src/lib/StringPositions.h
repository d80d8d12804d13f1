// Character positions of script texts: where the n-th character of a text
// begins, and its length in bytes and in characters. Games walk long
// strings a character at a time (string_char_at in a loop to
// string_length), which would cost time proportional to the index on every
// call; so for long strings these lookups remember a few recent strings
// with their all-ASCII prefix, a byte offset every 64 characters and the
// last lookup. Main thread only (the script functions' thread).
#pragma once

#include <cstddef>
#include <cstdint>

struct RValue;
template <typename T>
struct _RefThing;

// A text argument: its bytes, and its string record when the argument was a
// string value (null for texts made from other kinds).
struct StringArg {
    const char* text;
    _RefThing<const char*>* record;
};

// Argument index read with QXGetString.
StringArg ReadStringArg(RValue* args, int index);
// Whether the call has at least need arguments; otherwise reports
// "NAME :: takes N arguments" (argument counts are not checked by calls, and
// a missing argument must not be read).
bool StringArgsPresent(int argc, int need);

// Steps over count characters from the start of the text, stopping at the
// terminating zero; *stepped receives how many characters were stepped over.
const char* StringSkipChars(const StringArg& arg, int64_t count, int64_t* stepped);
// The text's length in bytes, and in characters (utf8_strlen).
size_t StringByteLength(const StringArg& arg);
int32_t StringCharLength(const StringArg& arg);

// Forgets the remembered strings and gives back the references it holds on
// them (each remembered string's record is kept alive while remembered).
void StringPositions_Clear();
