// Reading built-in function arguments, and the names that argument errors
// print. Every reader takes the argument array and a 0-based index, converts
// the value, and reports a misuse as a script error naming the running
// built-in ("Unknown Function" outside one), the 1-based position (0-based in
// the " :: " messages) and the kind it got. When error reporting is
// suppressed the report returns and the reader gives its fallback value.
//
// Digit-led strings (the first byte alone decides) are converted as the
// script number conversion does ("12abc" is NaN, so 0 for the integer
// readers); a text that starts with a sign or a space is refused by the
// integer readers and QXGetReal.
#pragma once

#include <cstdint>

struct RValue;
struct RFunction;
struct RefDynamicArrayOfRValue;
class QXObjectBase;
class CInstance;

// The function's name, or "Unknown Function" for null.
const char* GetFunctionName(const RFunction* function);
// "number", "string", ... "ref" for kinds 0-15 ("method" for a struct
// holding a method), "unknown" otherwise (the unset kind included).
const char* KindName(const RValue* value);

// Numbers and bools truncated toward zero to 64 bits (saturating, NaN 0),
// then the low 32 bits: 4294967301 gives 5. Digit-led strings converted;
// instance structs their id; int32, int64 and references their low 32 bits.
// Fallback 0.
int32_t QXGetInt32(RValue* args, int index);
// As QXGetInt32, except that a number saturates: a negative one to the
// signed 32-bit range (-1 gives 0xFFFFFFFF), any other to the unsigned one.
uint32_t QXGetUint32(RValue* args, int index);
// Numbers truncated and saturated; strings may give 64-bit hexadecimal;
// int32 and references sign-extended; int64 whole. Fallback 0.
int64_t QXGetInt64(RValue* args, int index);
// Numbers, bools, digit-led strings, int32, int64 and references (their low
// 32 bits, signed). Structs and instances are refused. Fallback 0.
double QXGetReal(RValue* args, int index);
// As QXGetReal, rounded to float, and also texts beginning "-" and a digit
// and instance structs (their id).
float QXGetFloat(RValue* args, int index);
// Number above 0.5; ptr and struct non-null; undefined false; int32 and
// references above 0 (signed low 32 bits); int64 above 0; bool non-zero.
// Strings are refused. Fallback false.
bool QXGetBool(RValue* args, int index);
// A ptr value's pointer. Fallback null.
void* QXGetPtr(RValue* args, int index);
// Numbers truncated to 64 bits; ptr and int64 payloads; int32 and
// references sign-extended. Fallback -1.
int64_t QXGetPtrOrInt(RValue* args, int index);
// A string's own text (empty without one), or the text form of numbers,
// arrays, pointers, undefined, structs, integers, bools and references,
// which lives until the nursery is next reset (the start of the next frame).
// Fallback the empty text.
const char* QXGetString(RValue* args, int index);
// An array's record; immutable ones are refused when refuseImmutable.
// Fallback null.
RefDynamicArrayOfRValue* QXGetArray(RValue* args, int index, bool refuseImmutable = false);
// A struct's object, unless it is an instance. Fallback null.
QXObjectBase* QXGetStruct(RValue* args, int index);
// A callable argument as a method value: methods as they are; numbers,
// integers, bools and script references become a new unbound method of
// that function (a nursery value, valid until the next frame). Fallback null.
RValue* QXGetMethod(RValue* args, int index, CInstance* self, CInstance* other);

// Validator of the second QXGetRef form: whether an index names a live item.
using RefValidator = bool (*)(int32_t index);
// An index of reference type refType: a reference of that type gives its
// index, any other non-struct kind is read as QXGetInt32. Undefined, structs
// and references of another type are refused (-1 without a report when
// quiet). Unless noCheck, the index must be in 0 .. tableSize-1 and, when
// a table is given, name a non-null entry; the index is returned even when
// that check reports.
int32_t QXGetRef(RValue* args, int index, uint32_t refType, int32_t tableSize, void* const* table, bool noCheck,
                 bool quiet);
// The same for a table of typed pointers (only null-ness is read).
template <typename T>
inline int32_t QXGetRef(RValue* args, int index, uint32_t refType, int32_t tableSize, T* const* table, bool noCheck,
                        bool quiet)
{
    return QXGetRef(args, index, refType, tableSize, reinterpret_cast<void* const*>(table), noCheck, quiet);
}
// As above with a validator instead of the table (none: every index passes).
int32_t QXGetRef(RValue* args, int index, uint32_t refType, RefValidator validator, bool noCheck, bool quiet);

// self when it is an instance; otherwise reports "NAME() must be called in
// an instance context" and gives null.
CInstance* QXEnsureSelfInstance(CInstance* self);
