/*
 * Compares two script values and applies small in-place operations to one. QXCompareVal answers
 * -1, 0 or 1, or -2 for some pairs without an order, by testing pairs of kinds one after another.
 * The tests depend on their order, as later ones count on earlier pairs having returned. A string
 * against a number goes to CompareStringWith, which converts the text first and takes a flag to
 * keep the sign right for either order. DoOperation assigns, adds or multiplies into its target
 * and ignores other codes.
 */
#include "data/DsCompare.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Error.h"
#include "core/NumberParse.h"
#include "core/RValue.h"
#include "vm/StringResult.h"

namespace {

// Compares instead of subtracting, so 64-bit values far apart cannot overflow.
int Sign(int64_t a, int64_t b) { return a == b ? 0 : (a > b ? 1 : -1); }

// The numeric rule: -1/0/1 by epsilon, nanResult for a NaN difference.
int CompareDouble(double a, double b, double eps, int nanResult)
{
    const double d = a - b;
    if (std::isnan(d)) return nanResult;
    if (std::fabs(d) <= eps) return 0;
    return d < 0 ? -1 : 1;
}

int CompareFloat(float a, float b, double eps)
{
    // Works in float precision: the integer 16777217 rounds to 16777216 and so equals the real
    // 16777216.
    const float d = a - b;
    if (std::isnan(d)) return 1;
    if (std::fabs(d) <= eps) return 0;
    return d < 0 ? -1 : 1;
}

const char* Text(const RValue& v) { return v.pRefString ? v.pRefString->m_thing : nullptr; }

bool IsNumberish(uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL; }
bool Is32(uint32_t k) { return k == VALUE_INT32 || k == VALUE_REF; }
// Keeps the low half with its sign: low bits 0xFFFFFFFF read as -1 whatever the upper half holds.
int32_t Low32(const RValue& v) { return static_cast<int32_t>(v.v64 & 0xFFFFFFFF); }
int64_t Wide(const RValue& v) { return v.Kind() == VALUE_INT64 ? v.v64 : static_cast<int64_t>(Low32(v)); }

// Kinds that are compared against arrays, undefined and unset by the table.
bool IsScalarOrStruct(uint32_t k)
{
    return k == VALUE_REAL || k == VALUE_OBJECT || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL ||
           k == VALUE_REF;
}

template <typename T>
int Order(T x, T y, bool stringFirst)
{
    // Swapping the arguments turns the sign to the caller's order: text 5 against 3 gives 1 when
    // the string came first, else -1.
    return stringFirst ? Sign(x, y) : Sign(y, x);
}

// A string against a non-string: s is the string side, o the other;
// stringFirst tells which came first. A text that does not convert answers
// 1 in either order.
int CompareStringWith(const RValue& s, const RValue& o, double eps, bool throwErrors, bool stringFirst)
{
    const char* text = Text(s) ? Text(s) : "";
    const uint32_t k = o.Kind();
    bool failed = false;
    if (k == VALUE_REAL) {
        const double d = ConvertStringToDouble(text, throwErrors, failed);
        if (failed) return 1;
        const double x = stringFirst ? d : o.val;
        const double y = stringFirst ? o.val : d;
        // Infinities of opposite sign have an infinite difference, so NaN with both sides infinite
        // means the same infinity, hence equal.
        if (std::isnan(x - y)) return std::isinf(x) && std::isinf(y) ? 0 : 1;
        return CompareDouble(x, y, eps, 1);
    }
    if (Is32(k)) {
        const int64_t i = ConvertStringToInt64(text, throwErrors, failed);
        if (failed) return 1;
        return Order<int64_t>(static_cast<int32_t>(i), Low32(o), stringFirst);
    }
    if (k == VALUE_INT64) {
        const int64_t i = ConvertStringToInt64(text, throwErrors, failed);
        if (failed) return 1;
        return Order<int64_t>(i, o.v64, stringFirst);
    }
    const bool b = ConvertStringToBool(text, throwErrors, failed);
    if (failed) return 1;
    return Order<int64_t>(b ? 1 : 0, static_cast<int64_t>(o.val), stringFirst);
}

} // namespace

int QXCompareVal(const RValue& a, const RValue& b, double eps, bool throwErrors)
{
    const uint32_t ka = a.Kind();
    const uint32_t kb = b.Kind();

    // Reals and bools both keep their number in val. A NaN on either side gives -2, while two
    // equal infinities give 0.
    if (IsNumberish(ka) && IsNumberish(kb)) {
        const double d = a.val - b.val;
        if (std::isnan(d)) return std::isinf(a.val) && std::isinf(b.val) ? 0 : -2;
        return CompareDouble(a.val, b.val, eps, -2);
    }
    if (ka == VALUE_REAL && kb == VALUE_INT64) return CompareDouble(a.val, static_cast<double>(b.v64), eps, 1);
    if (ka == VALUE_INT64 && kb == VALUE_REAL) return CompareDouble(static_cast<double>(a.v64), b.val, eps, 1);
    if (ka == VALUE_REAL && Is32(kb)) return CompareFloat(static_cast<float>(a.val), static_cast<float>(Low32(b)), eps);
    if (Is32(ka) && kb == VALUE_REAL) return CompareFloat(static_cast<float>(Low32(a)), static_cast<float>(b.val), eps);
    if (Is32(ka) && Is32(kb)) {
        // Two references compare by the whole 64 bits; a reference against an integer uses the low
        // half.
        if (ka == VALUE_REF && kb == VALUE_REF) return Sign(a.v64, b.v64);
        return Sign(Low32(a), Low32(b));
    }
    // Pairs of 32-bit kinds have returned above, so at least one side is VALUE_INT64 here.
    if ((ka == VALUE_INT64 || Is32(ka)) && (kb == VALUE_INT64 || Is32(kb))) return Sign(Wide(a), Wide(b));
    if (ka == VALUE_BOOL && Is32(kb)) return Sign(static_cast<int32_t>(a.val), Low32(b));
    if (Is32(ka) && kb == VALUE_BOOL) return Sign(Low32(a), static_cast<int32_t>(b.val));
    if (ka == VALUE_BOOL && kb == VALUE_INT64) return Sign(static_cast<int64_t>(a.val), b.v64);
    if (ka == VALUE_INT64 && kb == VALUE_BOOL) return Sign(a.v64, static_cast<int64_t>(b.val));

    if (ka == VALUE_STRING && kb == VALUE_STRING) {
        const char* ta = Text(a);
        const char* tb = Text(b);
        // A missing text counts as empty: null against an empty text gives 0, and against any
        // other text 1 in both orders.
        if (!ta || !tb) {
            const bool ea = !ta || !*ta;
            const bool eb = !tb || !*tb;
            return ea && eb ? 0 : 1;
        }
        const int c = std::strcmp(ta, tb);
        return c == 0 ? 0 : (c < 0 ? -1 : 1);
    }
    // Tests the kind of the side that is not the string; with no string present the answer goes
    // unused.
    const bool stringPairable = [](uint32_t k) {
        return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_REF || k == VALUE_INT64 || k == VALUE_BOOL;
    }(ka == VALUE_STRING ? kb : ka);
    if (ka == VALUE_STRING && stringPairable) return CompareStringWith(a, b, eps, throwErrors, true);
    if (kb == VALUE_STRING && stringPairable) return CompareStringWith(b, a, eps, throwErrors, false);

    if ((ka == VALUE_PTR && kb == VALUE_PTR) || (ka == VALUE_OBJECT && kb == VALUE_OBJECT)) {
        const auto pa = reinterpret_cast<uintptr_t>(a.ptr);
        const auto pb = reinterpret_cast<uintptr_t>(b.ptr);
        return pa == pb ? 0 : (pa < pb ? 1 : -1);
    }
    // Arrays are equal by identity, not by contents; two null ones give 1.
    if (ka == VALUE_ARRAY && kb == VALUE_ARRAY) return a.pRefArray && a.pRefArray == b.pRefArray ? 0 : 1;
    if (ka == VALUE_ARRAY && kb == VALUE_UNDEFINED) return a.pRefArray ? 1 : 0;
    if (ka == VALUE_UNDEFINED && kb == VALUE_ARRAY) return b.pRefArray ? 1 : 0;
    if ((ka == VALUE_ARRAY && IsScalarOrStruct(kb)) || (kb == VALUE_ARRAY && IsScalarOrStruct(ka))) {
        if (throwErrors) QXError("Illegal array use");
        return 1;
    }
    if (ka == VALUE_UNDEFINED && kb == VALUE_UNDEFINED) return 0;
    if ((ka == VALUE_UNDEFINED && IsScalarOrStruct(kb)) || (kb == VALUE_UNDEFINED && IsScalarOrStruct(ka))) return -2;
    const auto unsetPairable = [](uint32_t k) { return IsScalarOrStruct(k) || k == VALUE_ARRAY || k == VALUE_UNSET; };
    if ((ka == VALUE_UNSET && unsetPairable(kb)) || (kb == VALUE_UNSET && unsetPairable(ka))) {
        QXError("Cannot compare unset variables");
        return 0;
    }
    // Pairs without a rule, such as a string and an object, do not come out equal: -1 when a is a
    // real, else 1.
    return ka == VALUE_REAL ? -1 : 1;
}

void DoOperation(int op, RValue* target, RValue* operand)
{
    switch (op) {
    case 1:
        ASSIGN_RValue(target, operand);
        return;
    case 2: {
        const uint32_t kt = target->kind;
        const uint32_t ko = operand->kind;
        if (kt == VALUE_STRING && ko == VALUE_STRING) {
            char joined[1024];
            // Built in a local array because target's own text is one of the sources; snprintf
            // cuts the result at 1023 characters.
            std::snprintf(joined, sizeof joined, "%s%s", Text(*target) ? Text(*target) : "",
                          Text(*operand) ? Text(*operand) : "");
            QXCreateString(target, joined);
            return;
        }
        // One string, or an object on either side, turns the addition into an assignment: 5 plus a
        // text leaves the text.
        if (target->Kind() == VALUE_STRING || target->Kind() == VALUE_OBJECT || operand->Kind() == VALUE_STRING ||
            operand->Kind() == VALUE_OBJECT) {
            ASSIGN_RValue(target, operand);
            return;
        }
        const double sum = REAL_RValue_Ex(target) + REAL_RValue_Ex(operand);
        RELEASE_RValue(target);
        SetReal(target, sum);
        return;
    }
    case 3: {
        // Multiplying with a string on either side leaves target as it was.
        if (target->kind == VALUE_STRING || operand->kind == VALUE_STRING) return;
        const double product = REAL_RValue_Ex(target) * REAL_RValue_Ex(operand);
        RELEASE_RValue(target);
        SetReal(target, product);
        return;
    }
    default:
        return;
    }
}
