/*
 * Converts script values to numbers, text and primitives, compares them and looks up their
 * properties. Numbers and text share one path for objects: F_JS_ToPrimitive hands the object to
 * F_JS_Object_DefaultValue, which calls the object's own "valueOf" or "toString", and the
 * primitive that comes back is converted by a second call. The conversions answer 0 for done, 1
 * for no primitive and 2 for a method that threw, and callers pass these codes on. JS_GetProperty
 * walks the prototype chain with the hooks that the objects carry.
 */
#include "vm/ObjectConversions.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Error.h"
#include "core/HexDigit.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptRef.h"
#include "core/Utf8.h"
#include "core/ValueHooks.h"
#include "vm/MethodCalls.h"
#include "vm/PropertyModel.h"
#include "vm/StringResult.h"
#include "vm/VarInstructions.h"

namespace {

// number, string, undefined, int32, int64, null, bool, ref
constexpr uint32_t kPrimitiveKinds = 0xB4A3;

// All exponent bits and all fraction bits are set, which makes it a NaN. F_JS_Object_DefaultValue
// stores another NaN pattern, so test for NaN by value and not by these bits.
constexpr uint64_t kNaNBits = 0x7FFFFFFFFFFFFFFFull;

bool IsPrimitive(const RValue* value)
{
    const uint32_t kind = value->Kind();
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    // Objects, accessors and unset values have no bit in the mask.
    return kind < 32 && ((1u << kind) & kPrimitiveKinds) != 0;
}

// Writes through v64 so that the exact NaN pattern is kept.
void SetNumberBits(RValue* result, uint64_t bits)
{
    result->v64 = int64_t(bits);
    result->kind = VALUE_REAL;
}

// Decodes whole UTF-8 characters, so white space may be several bytes long. The answer points at
// the first byte of the first other character, or at the terminator.
const char* SkipWhiteSpace(const char* p)
{
    for (;;) {
        const char* next = p;
        if (!*next) return next;
        const uint32_t c = utf8_extract_char(&next);
        if (!JS_IsWhiteSpace(c)) return p;
        p = next;
    }
}

void TextToNumber(RValue* result, const char* text, bool int64Allowed)
{
    // The result starts as 0, which is the answer for missing, empty and blank text.
    result->kind = VALUE_REAL;
    result->val = 0.0;
    if (!text) return;
    const char* p = SkipWhiteSpace(text);
    if (!*p) return;

    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        // A bare "0x" without a digit is no number.
        if (HexDigit(*p) < 0) {
            SetNumberBits(result, kNaNBits);
            return;
        }
        uint64_t h = 0;
        // Each digit shifts the earlier ones up by 4 bits: "0x1F" goes 1, then 1 * 16 + 15 = 31.
        // Beyond 16 significant digits the top ones are shifted out.
        for (int d; (d = HexDigit(*p)) >= 0; ++p) h = (h << 4) | uint64_t(d);
        // "0x1F" gives the real 31, or an int64 if int64Allowed. A value above 32 bits, such as
        // "0x100000000", becomes an int64 in both cases.
        if (h == uint64_t(uint32_t(h)) && !int64Allowed) {
            result->val = double(h);
        } else {
            result->v64 = int64_t(h);
            result->kind = VALUE_INT64;
        }
    } else if ((p[0] == '+' || p[0] == '-') && strncmp(p + 1, "Infinity", 8) == 0) {
        result->val = p[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        // One sign and the eight letters of "Infinity".
        p += 9;
    } else if (strncmp(p, "Infinity", 8) == 0) {
        result->val = HUGE_VAL;
        p += 8;
    } else if (p[0] == '+' || p[0] == '-' || p[0] == '.' || (p[0] >= '0' && p[0] <= '9')) {
        char* end = nullptr;
        result->val = strtod(p, &end);
        // If strtod finds no number, as in "+" or ".", end equals p and the check below rejects
        // the text. Text that fits no branch, such as "abc", is caught there in the same way.
        p = end;
    }
    // Anything but white space after the number makes it no number.
    if (*SkipWhiteSpace(p)) {
        result->kind = VALUE_REAL;
        SetNumberBits(result, kNaNBits);
    }
}

// Calls object's method of that name for a primitive: 0 one went into
// result, 2 the call threw, -1 none came.
int TryConversionMethod(QXObjectBase* object, RValue* result, const char* name)
{
    RValue function;
    F_JS_Object_Get(object, &function, name);
    const uint32_t kind = function.Kind();
    if (!IsPrimitive(&function) && kind != VALUE_OBJECT && kind != VALUE_UNSET)
        QXError("unhandled type for JS_IsCallable %d", int(kind));
    CScriptRef* method = MethodOf(&function);
    int answer = -1;
    if (method) {
        RValue scratch;
        SetUndefined(&scratch);
        // A bound method keeps its bound self; the object being converted is then still visible as
        // other.
        QXObjectBase* self = method->m_boundSelf.Kind() == VALUE_OBJECT ? method->m_boundSelf.pObj : object;
        if (Call_ScriptRef_Direct(self, object, &scratch, method, 0, nullptr) == 2) {
            answer = 2;
        } else if (IsPrimitive(&scratch)) {
            // A returned value that is not primitive is dropped and the answer stays -1, so the
            // caller can go on to its next choice.
            ASSIGN_RValue(result, &scratch);
            answer = 0;
        }
        RELEASE_RValue(&scratch);
    }
    RELEASE_RValue(&function);
    return answer;
}

// For int32 and ref only the low 32 bits count, read as signed. An int64 beyond 2^53 in size may
// be rounded.
double IntegerValue(const RValue* value)
{
    if (value->Kind() == VALUE_INT64) return double(value->v64);
    return double(int32_t(value->v64));
}

} // namespace

// Undefined and null both become 0. On code 1 or 2 the result holds no converted number.
int F_JS_ToNumber(RValue* result, const RValue* value, bool int64Allowed)
{
    result->flags = 0;
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        SetReal(result, value->val);
        return 0;
    case VALUE_STRING:
        TextToNumber(result, value->pRefString ? value->pRefString->m_thing : nullptr, int64Allowed);
        return 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        SetReal(result, 0.0);
        return 0;
    case VALUE_INT32:
    case VALUE_REF:
    case VALUE_INT64:
        SetReal(result, IntegerValue(value));
        return 0;
    case VALUE_OBJECT: {
        QXObjectBase* object = value->pObj;
        // Instances become their id, without a call to their "valueOf".
        if (object && object->m_kind == OBJECT_KIND_INSTANCE && g_InstanceIdHook) {
            SetReal(result, double(g_InstanceIdHook(object)));
            return 0;
        }
        RValue scratch;
        SetUnsetValue(&scratch);
        int code = F_JS_ToPrimitive(&scratch, value, 0);
        // The scratch value is primitive by now, so this goes only one level deeper. Int64 is not
        // asked for here: a "valueOf" that returns "0x10" gives the real 16.
        if (code == 0) code = F_JS_ToNumber(result, &scratch, false);
        RELEASE_RValue(&scratch);
        return code;
    }
    default:
        return 0;  // no number form: the result is left as it was
    }
}

int F_JS_ToPrimitive(RValue* result, const RValue* value, int hint)
{
    if (IsPrimitive(value)) {
        ASSIGN_RValue(result, value);
        return 0;
    }
    if (value->Kind() == VALUE_OBJECT) {
        // An object value without an object has no primitive, hence code 1.
        if (!value->pObj) return 1;
        return F_JS_Object_DefaultValue(value->pObj, result, hint);
    }
    QXError("unhandled type for F_JS_ToPrimitive (%d)", int(value->Kind()));
    return 1;
}

// F_JS_ToNumber passes hint 0 and F_JS_ToString hint 1. A hint outside the listed ones follows the
// class: text first for "Date", number first for others.
int F_JS_Object_DefaultValue(QXObjectBase* object, RValue* result, int hint)
{
    bool stringHint;
    if (hint == 0 || hint == 7 || hint == 10)
        stringHint = false;
    else if (hint == 1)
        stringHint = true;
    else
        stringHint = object->m_class && strcmp(object->m_class, "Date") == 0;

    if (stringHint) {
        for (const char* name : {"toString", "valueOf"}) {
            const int answer = TryConversionMethod(object, result, name);
            // A throw (2) ends the search as well, so "valueOf" is not called after "toString" has
            // thrown.
            if (answer >= 0) return answer;
        }
        return 1;
    }
    // The number order tries "valueOf" alone. Without a primitive from it the result is NaN with
    // code 0, so only the text order can answer 1.
    const int answer = TryConversionMethod(object, result, "valueOf");
    if (answer >= 0) return answer;
    RELEASE_RValue(result);
    result->flags = 0;
    SetNumberBits(result, 0x7FF8000000000000ull);
    return 0;
}

// Returns the length without the terminator. The longest text has 24 characters, such as a
// negative 17-digit value with a three-digit exponent, so the buffer needs 25 bytes.
int JS_NumberToText(double value, char* buffer)
{
    if (std::isnan(value)) return int(stpcpy(buffer, "NaN") - buffer);
    if (std::isinf(value)) return int(stpcpy(buffer, value < 0 ? "-Infinity" : "Infinity") - buffer);
    // Negative zero also compares equal to 0.0 and loses its sign here.
    if (value == 0.0) return int(stpcpy(buffer, "0") - buffer);

    // Shortest round-trip digits and their decimal exponent.
    char scientific[40];
    // For 1234.5 this writes "1.2345e+03", which gives the digits "12345", count 5, exponent 3 and
    // decpt 4.
    const auto converted = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                         std::chars_format::scientific);
    *converted.ptr = '\0';
    char digits[24];
    int count = 0;
    const char* p = scientific;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    digits[count] = '\0';
    const int exponent = atoi(p + 1);
    const int decpt = exponent + 1;  // digits are 0.d1d2... x 10^decpt

    char* out = buffer;
    if (value < 0) *out++ = '-';
    // Plain notation adds at most five zeros behind the digits: 100000 has count 1 and decpt 6 and
    // stays plain, 1000000 has decpt 7 and becomes "1e+06". On the small side 0.0001 stays plain
    // and 0.00001 becomes "1e-05".
    if (decpt <= -4 || decpt > count + 5) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            out = stpcpy(out, digits + 1);
        }
        // The exponent form has one digit before the point, so its exponent is one less than
        // decpt.
        const int shown = decpt - 1;
        out += snprintf(out, 8, "e%c%02d", shown < 0 ? '-' : '+', shown < 0 ? -shown : shown);
    } else if (decpt <= 0) {
        out = stpcpy(out, "0.");
        // For 0.00012 decpt is -3, so three zeros go before "12".
        for (int i = 0; i < -decpt; ++i) *out++ = '0';
        out = stpcpy(out, digits);
    } else if (decpt < count) {
        // For 1234.5 the first four digits go before the point and "5" after it.
        memcpy(out, digits, size_t(decpt));
        out += decpt;
        *out++ = '.';
        out = stpcpy(out, digits + decpt);
    } else {
        out = stpcpy(out, digits);
        for (int i = count; i < decpt; ++i) *out++ = '0';
        *out = '\0';
    }
    return int(out - buffer);
}

int F_JS_ToString(RValue* result, const RValue* value)
{
    const char* text;
    char number[48];
    switch (value->Kind()) {
    case VALUE_STRING:
        ASSIGN_RValue(result, value);
        return 0;
    case VALUE_UNDEFINED: text = "undefined"; break;
    case VALUE_NULL: text = "null"; break;
    case VALUE_BOOL: text = value->val == 0.0 ? "false" : "true"; break;
    case VALUE_REAL:
        JS_NumberToText(value->val, number);
        text = number;
        break;
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        JS_NumberToText(IntegerValue(value), number);
        text = number;
        break;
    case VALUE_OBJECT: {
        RValue scratch;
        SetUnsetValue(&scratch);
        const int code = F_JS_ToPrimitive(&scratch, value, 1);
        if (code == 2) return 2;
        // The scratch value is primitive, so the second call cannot come back to this case.
        const int answer = code == 1 ? 1 : F_JS_ToString(result, &scratch);
        RELEASE_RValue(&scratch);
        return answer;
    }
    default: text = "[[unknown]]"; break;
    }
    QXCreateString(result, text);
    return 0;
}

// The kind alone decides. A method counts as callable even if it has nothing that
// Call_ScriptRef_Direct could run.
bool JS_IsCallable_Object(const QXObjectBase* object) { return object && object->m_kind == OBJECT_KIND_SCRIPTREF; }

bool JS_IsCallable(const RValue* value)
{
    if (IsPrimitive(value) || value->Kind() == VALUE_UNSET) return false;
    if (value->Kind() == VALUE_OBJECT) return JS_IsCallable_Object(value->pObj);
    QXError("unhandled type for JS_IsCallable %d", int(value->Kind()));
    return false;
}

// Kinds must match first, so the real 1 and the int32 1 are different. Two unset values are not
// the same either.
bool JS_SameValue(const RValue* a, const RValue* b)
{
    if (a->Kind() != b->Kind()) return false;
    switch (a->Kind()) {
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_OBJECT:
        return a->pObj == b->pObj;
    case VALUE_STRING: {
        const char* x = a->pRefString ? a->pRefString->m_thing : nullptr;
        const char* y = b->pRefString ? b->pRefString->m_thing : nullptr;
        // Missing text equals only missing text, not the empty string.
        return (x && y) ? strcmp(x, y) == 0 : x == y;
    }
    case VALUE_REAL:
        // Plain == means that NaN differs from itself and that 0 equals -0.
        return a->val == b->val;
    case VALUE_BOOL:
        return (a->val != 0.0) == (b->val != 0.0);
    case VALUE_INT32:
        return a->v32 == b->v32;
    case VALUE_INT64:
    case VALUE_REF:
        return a->v64 == b->v64;
    default:
        return false;
    }
}

// True for both infinities and for NaN, since each has all eleven exponent bits set; 1.0 has 0x3FF
// there. The kind is not checked, so the value must be a real.
bool qxisinf(const RValue* value)
{
    return ((uint64_t(value->v64) >> 52) & 0x7FF) == 0x7FF;
}

void JS_GetProperty(QXObjectBase* object, RValue* out, const char* name)
{
    SetUnsetValue(out);
    for (QXObjectBase* p = object; p; p = p->m_prototype) {
        // Objects without hooks read their own variables the default way.
        QXObjectBase::GetOwnPropertyHook hook = JS_DefaultGetOwnProperty;
        // A hook is inherited: the nearest one at p or above it in the chain serves p. It is still
        // called with p, so it reads p's own variables and not those of its owner.
        for (QXObjectBase* h = p; h; h = h->m_prototype)
            if (h->m_getOwnProperty) {
                hook = h->m_getOwnProperty;
                break;
            }
        hook(p, out, name);
        // Undefined is not unset, so a property that holds undefined ends the search and hides one
        // further up the chain.
        if (out->Kind() != VALUE_UNSET) return;
    }
}

// A property whose value is undefined counts as present.
bool JS_HasProperty(QXObjectBase* object, const char* name)
{
    RValue scratch;
    SetUndefined(&scratch);
    JS_GetProperty(object, &scratch, name);
    return scratch.Kind() != VALUE_UNSET;
}
