// Reading built-in function arguments, and the names that argument errors
// print. Only the readers the interpreter and the debug output need exist
// yet; each reports a misuse naming the running built-in ("Unknown Function"
// outside one), the 1-based position and the kind it got.
#pragma once

#include <cstdint>

struct RValue;
struct RFunction;

// The function's name, or "Unknown Function" for null.
const char* GetFunctionName(const RFunction* function);
// "number", "string", ... "ref" for kinds 0-15 ("method" for a struct
// holding a method), "unknown" otherwise.
const char* KindName(const RValue* value);

// The argument as a signed 32-bit integer: numbers and bools truncated (the
// low 32 bits of the saturated 64-bit value), digit-led strings converted,
// instance structs their id, int32, int64 and references their low 32 bits.
// Other kinds report and give 0.
int32_t QXGetInt32(RValue* args, int index);
// The argument as text: a string's own text (empty without one), the text
// form of numbers, arrays, pointers, undefined, structs, integers, bools and
// references (valid until the nursery is reset). Other kinds report and give
// the empty text.
const char* QXGetString(RValue* args, int index);
