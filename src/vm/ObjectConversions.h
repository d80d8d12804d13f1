// Conversions of values the way the object model needs them (to number, to
// primitive through "toString" and "valueOf", to string) and the tests it
// makes (callable, same value, property lookup). Result codes: 0 done, 1 no
// value could be produced, 2 an exception is unwinding.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

int F_JS_ToNumber(RValue* result, const RValue* value, bool int64Allowed);
// hint: 0, 7 and 10 number; 1 string; other: string for "Date" objects.
int F_JS_ToPrimitive(RValue* result, const RValue* value, int hint);
int F_JS_Object_DefaultValue(QXObjectBase* object, RValue* result, int hint);
// A new string in result.
int F_JS_ToString(RValue* result, const RValue* value);

bool JS_IsCallable(const RValue* value);
bool JS_IsCallable_Object(const QXObjectBase* object);
bool JS_SameValue(const RValue* a, const RValue* b);
// Exponent all ones: infinities and NaNs alike.
bool qxisinf(const RValue* value);
bool JS_HasProperty(QXObjectBase* object, const char* name);
void JS_GetProperty(QXObjectBase* object, RValue* out, const char* name);

// The white space the number conversion skips.
bool JS_IsWhiteSpace(uint32_t codePoint);
// The shortest text that reads back as the same double ("0.1", "1e+21",
// "5e-07"); NaN, infinities and zero as the script's string conversion
// writes them. Answers the length; buffer holds at least 32 bytes.
int JS_NumberToText(double value, char* buffer);
