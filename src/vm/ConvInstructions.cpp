#include "vm/ConvInstructions.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/Error.h"
#include "core/NumberParse.h"
#include "core/RefString.h"
#include "core/Saturate.h"
#include "vm/Instructions.h"
#include "vm/StackOperand.h"
#include "vm/VMError.h"

using namespace vmops;

double QBLMathEpsilon = 1e-05;

namespace {

// Effective operand types beyond the type codes: a pointer or struct (its
// address), an array, and undefined.
constexpr uint32_t T_OBJECT = 16;
constexpr uint32_t T_ARRAY = 17;
constexpr uint32_t T_UNDEFINED = 18;

constexpr uint32_t Bit(uint32_t type) { return type < 32 ? 1u << type : 0; }
constexpr uint32_t kIntegerTypes = Bit(T_INT32) | Bit(T_INT64) | Bit(T_BOOL);
constexpr uint32_t kNumericTypes = Bit(T_DOUBLE) | kIntegerTypes;

inline uint32_t ComparisonKind(uint32_t word) { return (word >> 8) & 15; }
inline bool IsOrdering(uint32_t cmp) { return cmp == CMP_LT || cmp == CMP_LE || cmp == CMP_GE || cmp == CMP_GT; }

// An int32, bool or int64 operand in 64 bits.
inline int64_t Int64Of(const Operand& o) { return o.type == T_INT64 ? o.l : int64_t(o.i); }
inline double DoubleOf(const Operand& o) { return o.type == T_DOUBLE ? o.d : double(Int64Of(o)); }
// L - R of two 64-bit integers as a double. A difference beyond the 64-bit
// range keeps its sign instead of wrapping (wrapped, the most negative
// int64 would compare greater than 1).
inline double Difference64(int64_t a, int64_t b)
{
    int64_t d;
    if (!__builtin_sub_overflow(a, b, &d)) [[likely]]
        return double(d);
    return double(a) - double(b);
}

// Text comparison; no epsilon. Equality looks at the record lengths first.
bool CompareTexts(const RefString* l, const RefString* r, uint32_t cmp)
{
    const char* a = RecordText(l);
    const char* b = RecordText(r);
    if (cmp == CMP_EQ || cmp == CMP_NE) {
        bool equal = a == b;
        if (!equal) {
            const uint32_t la = l ? RefString_Length(l) : 0, lb = r ? RefString_Length(r) : 0;
            equal = la == lb && strcmp(a, b) == 0;
        }
        return (cmp == CMP_EQ) == equal;
    }
    const int c = a == b ? 0 : strcmp(a, b);
    switch (cmp) {
    case CMP_LT: return c < 0;
    case CMP_LE: return c <= 0;
    case CMP_GE: return c >= 0;
    case CMP_GT: return c > 0;
    default: return false;
    }
}

// The signed difference of two addresses decides exactly.
bool CompareAddresses(uint64_t l, uint64_t r, uint32_t cmp)
{
    const int64_t d = int64_t(l - r);
    switch (cmp) {
    case CMP_LT: return d < 0;
    case CMP_LE: return d < 1;
    case CMP_EQ: return d == 0;
    case CMP_NE: return d != 0;
    case CMP_GE: return d >= 0;
    case CMP_GT: return d > 0;
    default: return false;
    }
}

// A string against a number: the text is read as the number's kind. A text
// that does not read makes equal false and not equal true without a
// report; the orderings report it and go on with what the parser left.
bool CompareStringWithNumber(const Operand& number, const RefString* record, bool stringOnLeft, uint32_t cmp)
{
    const char* text = RecordText(record);
    const bool report = IsOrdering(cmp);
    bool failed = false;
    switch (number.type) {
    case T_DOUBLE:
    case T_FLOAT: {
        const double n = number.type == T_DOUBLE ? number.d : double(number.f);
        const double s = ConvertStringToDouble(text, report, failed);
        if (failed && !report) return cmp == CMP_NE;
        return stringOnLeft ? DecideDoubles(s, n, cmp) : DecideDoubles(n, s, cmp);
    }
    case T_INT32:
    case T_INT64:
    case T_BOOL: {
        const int64_t n = Int64Of(number);
        const int64_t s = number.type == T_BOOL ? int64_t(ConvertStringToBool(text, report, failed))
                                                 : ConvertStringToInt64(text, report, failed);
        if (failed && !report) return cmp == CMP_NE;
        return Decide(stringOnLeft ? Difference64(s, n) : Difference64(n, s), cmp);
    }
    default: return cmp == CMP_NE;
    }
}

// Every pair that is not two numbers. Pairs that have no comparison give
// the fixed answers: only "not equal" is true.
[[gnu::noinline]] bool CompareOther(const Operand& l, const Operand& r, uint32_t cmp)
{
    if (l.type == T_STRING && r.type == T_STRING) return CompareTexts(l.s, r.s, cmp);
    const uint32_t stringNumbers = kNumericTypes | Bit(T_FLOAT);
    if (l.type == T_STRING && (Bit(r.type) & stringNumbers)) return CompareStringWithNumber(r, l.s, true, cmp);
    if (r.type == T_STRING && (Bit(l.type) & stringNumbers)) return CompareStringWithNumber(l, r.s, false, cmp);
    if (l.type == T_OBJECT && r.type == T_OBJECT) return CompareAddresses(l.bits, r.bits, cmp);
    if (l.type == T_UNDEFINED && r.type == T_UNDEFINED)
        return Decide(double(int64_t(int32_t(l.bits)) - int64_t(int32_t(r.bits))), cmp);
    return cmp == CMP_NE;
}

[[gnu::cold]] [[gnu::noinline]] void ReportSetFault(bool right, VMExec* exec)
{
    VMError(exec, "%s", right ? "DoSet :1: Malformed variable" : "DoSet :2: Malformed variable");
}

// Reads one DoSet operand. A variable kind that cannot be compared is
// reported and keeps T_VARIABLE, which compares by the fixed answers.
inline void ResolveForSet(Operand& o, const uint8_t* item, uint32_t declared, PoppedOwners& owners, bool right,
                          VMExec* exec)
{
    o.type = declared;
    switch (declared) {
    case T_DOUBLE: o.d = StackRead<double>(item); return;
    case T_INT32:
    case T_BOOL: o.i = StackRead<int32_t>(item); return;
    case T_INT64: o.l = StackRead<int64_t>(item); return;
    case T_FLOAT: o.f = StackRead<float>(item); return;
    case T_STRING:
        o.s = StackRead<RefString*>(item);
        owners.HoldString(o.s);
        return;
    case T_VARIABLE: break;
    default: return;
    }
    const uint32_t kind = VariableKind(item);
    o.bits = StackRead<uint64_t>(item);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: o.type = T_DOUBLE; return;
    case VALUE_INT32:
    case VALUE_REF:
        o.l = int32_t(o.bits);
        o.type = T_INT32;
        return;
    case VALUE_INT64: o.type = T_INT64; return;
    case VALUE_STRING:
        o.type = T_STRING;
        owners.HoldString(o.s);
        return;
    case VALUE_PTR:
    case VALUE_OBJECT: o.type = T_OBJECT; return;
    case VALUE_ARRAY:
        o.type = T_ARRAY;
        owners.HoldValue(ReadVariable(item));
        return;
    case VALUE_UNDEFINED: o.type = T_UNDEFINED; return;
    default: ReportSetFault(right, exec); return;
    }
}

// A typed double or int32, or a variable of kind number, read as a double.
// Comparing any two of them as doubles is exact: an int32 and the
// difference of two int32 values are whole doubles.
inline bool PlainNumber(uint32_t type, const uint8_t* item, double& out)
{
    if (HoldsNumber(type, item)) {
        out = StackRead<double>(item);
        return true;
    }
    if (type == T_INT32) {
        out = StackRead<int32_t>(item);
        return true;
    }
    return false;
}

// Arrays compare as objects only by identity (equal, not equal), or
// against another array or undefined; otherwise using one is a fault.
[[gnu::noinline]] void AdmitArrays(Operand& l, Operand& r, uint32_t cmp, VMExec* exec)
{
    const bool leftArray = l.type == T_ARRAY;
    const bool identity = cmp == CMP_EQ || cmp == CMP_NE;
    if (leftArray) {
        if (r.type == T_ARRAY || r.type == T_UNDEFINED || identity) {
            l.type = T_OBJECT;
        } else {
            VMError(exec, "%s", "illegal array use");
            l.type = T_VARIABLE;
        }
    }
    if (r.type == T_ARRAY) {
        if (identity || leftArray || l.type == T_UNDEFINED) {
            r.type = T_OBJECT;
        } else {
            VMError(exec, "%s", "illegal array use");
            r.type = T_VARIABLE;
        }
    }
}

// Text of a number for DoConv, as the C formatting directives give it.
[[gnu::noinline]] RefString* DoubleText(double d)
{
    char buffer[64];
    auto res = std::to_chars(buffer, buffer + sizeof buffer - 1, d, std::chars_format::general, 6);
    *res.ptr = '\0';
    return RefString_Create(buffer);
}

[[gnu::noinline]] RefString* IntegerText(int64_t v)
{
    char buffer[64];
    auto res = std::to_chars(buffer, buffer + sizeof buffer - 1, v);
    *res.ptr = '\0';
    return RefString_Create(buffer);
}

[[gnu::cold]] [[gnu::noinline]] void ReportConvFault(const char* text, VMExec* exec) { VMError(exec, "%s", text); }

// Pushes a target item below end: typed bits of the target's width, or a
// variable of kind.
inline uint8_t* PushTyped(uint8_t* end, uint32_t to, uint64_t bits)
{
    if (kItemWidth[to] == 4) {
        end -= 4;
        StackWrite<uint32_t>(end, uint32_t(bits));
    } else {
        end -= 8;
        StackWrite<uint64_t>(end, bits);
    }
    return end;
}

inline uint8_t* PushVariable(uint8_t* end, uint64_t bits, uint32_t kind)
{
    end -= 16;
    WriteVariable(end, bits, kind);
    return end;
}

inline uint64_t FloatBits(float f)
{
    uint32_t bits;
    __builtin_memcpy(&bits, &f, sizeof bits);
    return bits;
}

// A conversion that has no row or column: reported, and the target (of the
// target's width) holds zero, a variable the number 0.
[[gnu::cold]] [[gnu::noinline]] uint8_t* ConvFault(uint8_t* end, uint32_t to, VMExec* exec)
{
    ReportConvFault("DoConv :: Execution Error", exec);
    if (to == T_VARIABLE) return PushVariable(end, 0, VALUE_REAL);
    if (kItemWidth[to] == 0) return end;
    return PushTyped(end, to, 0);
}

// The source as a double (targets double and float), or false when it has
// no such conversion. A string is read with reporting on.
inline bool SourceAsDouble(const Operand& s, double& out)
{
    switch (s.type) {
    case T_DOUBLE: out = s.d; return true;
    case T_FLOAT: out = s.f; return true;
    case T_INT32: out = s.i; return true;
    case T_INT64: out = double(s.l); return true;
    case T_BOOL: out = s.i != 0 ? 1.0 : 0.0; return true;
    case T_STRING: {
        bool failed = false;
        out = ConvertStringToDouble(RecordText(s.s), true, failed);
        return true;
    }
    case T_OBJECT: out = double(s.bits); return true;
    default: return false;
    }
}

uint8_t* Convert(uint8_t* end, const Operand& s, uint32_t to, PoppedOwners& owners, VMExec* exec)
{
    bool failed = false;
    switch (to) {
    case T_DOUBLE: {
        double d;
        if (!SourceAsDouble(s, d)) break;
        return PushTyped(end, to, DoubleBits(d));
    }
    case T_FLOAT: {
        float f;
        if (s.type == T_INT64) {
            f = float(s.l);
        } else if (s.type == T_OBJECT) {
            f = float(s.bits);
        } else {
            double d;
            if (!SourceAsDouble(s, d)) break;
            f = s.type == T_FLOAT ? s.f : float(d);
        }
        return PushTyped(end, to, FloatBits(f));
    }
    case T_INT32: {
        int32_t v;
        switch (s.type) {
        case T_DOUBLE: v = TruncSaturated32(s.d); break;
        case T_FLOAT: v = TruncSaturated32(s.f); break;
        case T_INT32: v = s.i; break;
        case T_INT64: v = int32_t(s.l); break;
        case T_BOOL: v = s.i != 0; break;
        case T_STRING: v = int32_t(ConvertStringToInt64(RecordText(s.s), true, failed)); break;
        case T_OBJECT: v = int32_t(s.bits); break;
        default: return ConvFault(end, to, exec);
        }
        return PushTyped(end, to, uint32_t(v));
    }
    case T_INT64: {
        int64_t v;
        switch (s.type) {
        case T_DOUBLE: v = TruncSaturated64(s.d); break;
        case T_FLOAT: v = TruncSaturated64(s.f); break;
        case T_INT32: v = s.i; break;
        case T_INT64: v = s.l; break;
        case T_BOOL: v = s.i != 0; break;
        case T_STRING: v = ConvertStringToInt64(RecordText(s.s), true, failed); break;
        default: return ConvFault(end, to, exec);
        }
        return PushTyped(end, to, uint64_t(v));
    }
    case T_BOOL: {
        bool v;
        switch (s.type) {
        case T_DOUBLE: v = s.d > 0.5; break;
        case T_FLOAT: v = s.f > 0.5f; break;
        case T_INT32: v = s.i > 0; break;
        case T_INT64: v = s.l > 0; break;
        case T_BOOL: v = s.i != 0; break;
        case T_STRING: v = ConvertStringToBool(RecordText(s.s), true, failed); break;
        case T_OBJECT: v = s.bits != 0; break;
        default: return ConvFault(end, to, exec);
        }
        return PushTyped(end, to, v ? 1u : 0u);
    }
    case T_VARIABLE:
        switch (s.type) {
        case T_DOUBLE: return PushVariable(end, DoubleBits(s.d), VALUE_REAL);
        case T_FLOAT: return PushVariable(end, DoubleBits(s.f), VALUE_REAL);
        case T_INT32: return PushVariable(end, DoubleBits(s.i), VALUE_REAL);
        case T_INT64: return PushVariable(end, uint64_t(s.l), VALUE_INT64);
        case T_BOOL: return PushVariable(end, DoubleBits(s.i != 0 ? 1.0 : 0.0), VALUE_BOOL);
        case T_STRING:
            // The variable takes over the string's reference.
            owners.Forget();
            return PushVariable(end, reinterpret_cast<uintptr_t>(s.s), VALUE_STRING);
        case T_OBJECT: return PushVariable(end, s.bits, VALUE_INT64);
        default: return ConvFault(end, to, exec);
        }
    case T_STRING: {
        RefString* text;
        switch (s.type) {
        case T_DOUBLE: text = DoubleText(s.d); break;
        case T_FLOAT: text = DoubleText(s.f); break;
        case T_INT32: text = IntegerText(s.i); break;
        case T_INT64: text = IntegerText(s.l); break;
        case T_BOOL: text = RefString_Create(s.i != 0 ? "true" : "false"); break;
        case T_STRING:
            owners.Forget();
            text = s.s;
            break;
        case T_OBJECT: text = IntegerText(int64_t(s.bits)); break;
        default: return ConvFault(end, to, exec);
        }
        return PushTyped(end, to, reinterpret_cast<uintptr_t>(text));
    }
    default: break;
    }
    return ConvFault(end, to, exec);
}

}

SOLVANE_VM_HANDLER(DoConvIntToVariable)
{
    const int32_t v = StackRead<int32_t>(sp);
    return PushVariable(sp + 4, DoubleBits(double(v)), VALUE_REAL);
}

SOLVANE_VM_HANDLER(DoConv)
{
    const uint32_t from = Type1(word), to = Type2(word);
    uint8_t* const end = sp + kItemWidth[from];
    PoppedOwners owners;
    Operand s;
    s.type = from;
    switch (from) {
    case T_DOUBLE: s.d = StackRead<double>(sp); break;
    case T_FLOAT: s.f = StackRead<float>(sp); break;
    case T_INT32:
    case T_BOOL: s.i = StackRead<int32_t>(sp); break;
    case T_INT64: s.l = StackRead<int64_t>(sp); break;
    case T_STRING:
        // A string to a string stays as it is.
        if (to == T_STRING) return sp;
        s.s = StackRead<RefString*>(sp);
        owners.HoldString(s.s);
        break;
    case T_VARIABLE: {
        const uint32_t kind = VariableKind(sp);
        s.bits = StackRead<uint64_t>(sp);
        switch (kind) {
        case VALUE_REAL:
        case VALUE_BOOL: s.type = T_DOUBLE; break;
        case VALUE_STRING:
            s.type = T_STRING;
            owners.HoldString(s.s);
            break;
        case VALUE_INT32:
        case VALUE_REF:
            s.l = int32_t(s.bits);
            s.type = T_INT32;
            break;
        case VALUE_INT64: s.type = T_INT64; break;
        case VALUE_PTR:
        case VALUE_OBJECT: s.type = T_OBJECT; break;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            if (to == T_BOOL) {
                s.l = int32_t(s.bits);
                s.type = T_BOOL;
            } else {
                ReportConvFault("DoConv :1: illegal undefined/null use", exec);
            }
            break;
        case VALUE_ARRAY:
            owners.HoldValue(ReadVariable(sp));
            ReportConvFault("DoConv :1: illegal array use", exec);
            break;
        case VALUE_UNSET:
            // Nothing to convert: the stack stays as it is.
            ReportConvFault("DoConv :1: Could not find variable", exec);
            return sp;
        default: ReportConvFault("DoConv :1: Malformed variable", exec); break;
        }
        break;
    }
    default: break;
    }
    return Convert(end, s, to, owners, exec);
}

SOLVANE_VM_HANDLER(DoSet)
{
    const uint32_t t1 = Type1(word), t2 = Type2(word);
    uint8_t* const lp = sp + kItemWidth[t1];
    uint8_t* const end = lp + kItemWidth[t2];
    const uint32_t cmp = ComparisonKind(word);
    double ln, rn;
    if (PlainNumber(t1, sp, rn) && PlainNumber(t2, lp, ln)) [[likely]] {
        StackWrite<int32_t>(end - 4, DecideDoubles(ln, rn, cmp) ? 1 : 0);
        return end - 4;
    }
    PoppedOwners owners;
    Operand r, l;
    ResolveForSet(r, sp, t1, owners, true, exec);
    ResolveForSet(l, lp, t2, owners, false, exec);
    bool result;
    if ((Bit(l.type) & kNumericTypes) && (Bit(r.type) & kNumericTypes)) [[likely]] {
        if (l.type == T_DOUBLE || r.type == T_DOUBLE)
            result = DecideDoubles(DoubleOf(l), DoubleOf(r), cmp);
        else
            result = Decide(Difference64(Int64Of(l), Int64Of(r)), cmp);
    } else {
        if (l.type == T_ARRAY || r.type == T_ARRAY) AdmitArrays(l, r, cmp, exec);
        result = CompareOther(l, r, cmp);
    }
    StackWrite<int32_t>(end - 4, result ? 1 : 0);
    return end - 4;
}
