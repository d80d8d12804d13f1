// The standard ways for native code to hand texts (and new structs and
// methods) to scripts through a result value, and to copy plain texts with
// the memory manager.
#pragma once

#include <cstdint>

struct RValue;
template <typename T>
struct _RefThing;
class QXObjectBase;
class CScriptRef;

// Releases the value's old content, then makes it a new string holding a
// copy of text (a null text gives a string record with no text). Answers the
// copy. text may point into the value's old string.
const char* QXCreateString(RValue* value, const char* text);
// As QXCreateString without looking at (or releasing) the old content; the
// flags word is left as it was.
const char* QXSetString(RValue* value, const char* text);
// Makes the value a string pointing at text without copying it (the record
// never frees it: the caller keeps it alive while the value or copies live).
// Does not release the old content. Answers the text's length.
int32_t QXConstString(RValue* value, const char* text);
// Releases the old content and makes the value a string whose new record
// takes over the text of record (copied field by field); the caller must
// not release record's text afterwards.
void QXCreateString(RValue* value, _RefThing<const char*>* record);

// Make the value a struct holding a new empty plain object, or a new method
// object, sized for the game's instance variables; the old content is not
// released. The collector owns the object from the start.
QXObjectBase* QXSetInstance(RValue* value);
CScriptRef* QXSetScriptRef(RValue* value);

// A copy of text from the memory manager; null for a null text.
char* QXStrDup(const char* text);
void QXStrFree(char* text);
// Bytes before the first zero within the first n bytes, or n.
int32_t QXstrnlen(const char* text, int32_t n);
