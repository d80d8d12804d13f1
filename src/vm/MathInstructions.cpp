/*
 * Carries out the arithmetic, bitwise and shift instructions on the value stack. Each two-operand
 * handler is an instantiation of Binary, which takes the right operand at sp and the left one
 * above it, resolves them to plain types, hands them to the Compute of an operation struct and
 * puts one result in their place. Compute switches on the pair of effective types, and an unlisted
 * pair ends in Fault, which reports and yields a zero. DoNeg and DoNot rewrite the item at sp in
 * place, except that a typed string grows into a variable.
 */
#include "vm/MathInstructions.h"

#include <cmath>
#include <cstring>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/NumberParse.h"
#include "core/RefString.h"
#include "core/Saturate.h"
#include "vm/Instructions.h"
#include "vm/StackOperand.h"
#include "vm/VMError.h"

using namespace vmops;

namespace {

// The pair byte of an instruction: the left operand's type in the high
// nibble, the right operand's in the low one.
constexpr uint32_t P(uint32_t l, uint32_t r) { return l << 4 | r; }
// Short names for the case labels below. T_FLOAT has none, so a float operand matches no pair and
// ends in the pair fault of whichever binary instruction meets it.
constexpr uint32_t D = T_DOUBLE, I = T_INT32, L = T_INT64, B = T_BOOL, S = T_STRING;

// Fault texts and string handling of one binary instruction.
struct Texts {
    // An undefined right operand of DoAdd is reported as "DoAdd :1: undefined value"; on the left
    // the marker is a fixed ":2:".
    const char* name;          // prefix of the variable faults
    const char* rightMark;     // marker of the right operand's faults (":1:"; "::" for DoShl)
    const char* pairFault;     // a pair that is not listed
    // Null for operations without a zero-divisor check.
    const char* divideFault;
    // Null where converts is false, since the string faults are read only while converting.
    const char* stringFault;   // a string that is not a number
    // Replaces stringFault when the right operand was declared a variable; the left operand has no
    // such variant.
    const char* stringFaultVariableRight;
    bool converts;             // strings become doubles before the pair is looked at
    bool mulTexts;             // DoMul words its variable faults without a prefix
};

// Integer arithmetic wraps in two's complement.
inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
// The detour through unsigned types is needed because signed overflow is undefined in C++. Here
// -2147483648 minus 1 gives 2147483647.
inline int32_t Sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t Mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int64_t Add64(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline int64_t Sub64(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
inline int64_t Mul64(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
// Truncating division and remainder; the most negative value by -1 gives
// itself and 0. The divisor is never zero here.
inline int32_t Div32(int32_t a, int32_t b) { return b == -1 ? Sub32(0, a) : a / b; }
// The quotient of the most negative value by -1 does not fit its type, and the plain division
// would be undefined, so -1 is handled by a wrapping negation. Other divisors truncate: -7 by 2
// gives -3.
inline int64_t Div64(int64_t a, int64_t b) { return b == -1 ? Sub64(0, a) : a / b; }
// A remainder by -1 is 0 for every dividend, so the shortcut changes no answer and only avoids the
// overflowing case. The sign follows the dividend: -7 by 3 leaves -1.
inline int32_t Mod32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
inline int64_t Mod64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// A plain cast of a double outside the integer's range is undefined in C++, so conversions go
// through the saturating helpers. Within range the fraction is dropped: -2.9 becomes -2.
inline int64_t Trunc64(double d) { return TruncSaturated64(d); }
inline int32_t Trunc32(double d) { return TruncSaturated32(d); }

// An int32 or int64 operand in 64 bits.
inline int64_t Widen(const Operand& o) { return o.type == T_INT32 ? int64_t(o.i) : o.l; }
// A double, int32 or int64 operand as a double.
inline double AsDouble(const Operand& o)
{
    // Int64 values beyond 2 to the 53rd may round here: 9007199254740993 becomes 9007199254740992.
    if (o.type == T_DOUBLE) return o.d;
    return double(Widen(o));
}

[[gnu::cold]] [[gnu::noinline]] void ReportVariableFault(const Texts& t, bool right, uint32_t kind, VMExec* exec)
{
    // Stays in force for kinds the switch does not name, such as an object or null.
    const char* what = "Malformed variable";
    switch (kind) {
    case VALUE_ARRAY: what = "illegal array use"; break;
    case VALUE_PTR: what = "illegal pointer use"; break;
    case VALUE_UNDEFINED: what = "undefined value"; break;
    default: break;
    }
    if (t.mulTexts) {
        // The first letter tells the default wording from the three specific ones. An array on the
        // left is worded as malformed too, while one on the right keeps "illegal array use".
        if (what[0] == 'M' || (kind == VALUE_ARRAY && !right)) what = "Variable is malformed";
        VMError(exec, "%s", what);
        return;
    }
    VMError(exec, "%s %s %s", t.name, right ? t.rightMark : ":2:", what);
}

// A fault that leaves no computed value: the result pushed is zero of type.
[[gnu::cold]] [[gnu::noinline]] Result Fault(const char* text, VMExec* exec, uint32_t type = T_DOUBLE)
{
    // Execution goes on after the report, so the popped pair must still be replaced by one item.
    // Zero-divisor faults pass the type the successful result would have had, which keeps the
    // pushed item's type the same on both paths.
    VMError(exec, "%s", text);
    return {0, type};
}

// Reads one operand of declared type. Variables resolve to their value's
// type; a kind that cannot take part is reported and keeps T_VARIABLE.
// Strings (typed or held) resolve to T_STRING and are held for release.
inline void Resolve(Operand& o, const uint8_t* item, uint32_t declared, PoppedOwners& owners, const Texts& t,
                    bool right, VMExec* exec)
{
    // Setting the declared type first means that a variable of an unusable kind leaves as
    // T_VARIABLE. No operation lists that type, so Compute adds its pair fault to the report made
    // here.
    o.type = declared;
    switch (declared) {
    case T_DOUBLE: o.d = StackRead<double>(item); return;
    case T_INT32:
    // A typed bool is read like an int32 but keeps its own type, so the arithmetic and shift
    // operations reject it and only the bitwise ones have pairs for it.
    case T_BOOL: o.i = StackRead<int32_t>(item); return;
    case T_INT64: o.l = StackRead<int64_t>(item); return;
    case T_FLOAT: o.f = StackRead<float>(item); return;
    case T_STRING:
        o.s = StackRead<RefString*>(item);
        // The item is about to be popped and overwritten, so its reference is handed to owners
        // while the pointer can still be read from the stack.
        owners.HoldString(o.s);
        return;
    case T_VARIABLE: {
        const uint32_t kind = VariableKind(item);
        switch (kind) {
        case VALUE_REAL:
        // A bool held in a variable has a double as its payload, so it takes part as a number. A
        // held true plus 2.5 gives 3.5, whereas a typed bool would match no pair of DoAdd.
        case VALUE_BOOL:
            o.d = StackRead<double>(item);
            o.type = T_DOUBLE;
            return;
        case VALUE_INT32:
            o.i = StackRead<int32_t>(item);
            o.type = T_INT32;
            return;
        case VALUE_INT64:
            o.l = StackRead<int64_t>(item);
            o.type = T_INT64;
            return;
        case VALUE_STRING:
            o.s = StackRead<RefString*>(item);
            o.type = T_STRING;
            owners.HoldString(o.s);
            return;
        // An array cannot be computed with, yet its item is popped like any other, so its
        // reference has to be given to owners as well.
        case VALUE_ARRAY: owners.HoldValue(ReadVariable(item)); break;
        default: break;
        }
        ReportVariableFault(t, right, kind, exec);
        return;
    }
    default: return;
    }
}

// A string operand of a converting instruction becomes a double; when its
// text is not a number it keeps its declared type (and so matches no pair).
[[gnu::noinline]] void ConvertOperand(Operand& o, uint32_t declared, const char* fault, VMExec* exec)
{
    double temp = 0;
    if (ConvertStackEntryStringToDouble(o.s, temp, exec, fault)) {
        o.d = temp;
        o.type = T_DOUBLE;
    } else {
        // The declared type is T_STRING or T_VARIABLE, and the converting operations list neither.
        // The failed text is therefore followed by a pair fault, and a zero is pushed.
        o.type = declared;
    }
}

// The shared shape of the binary instructions: resolve R then L, convert
// strings (R first) where the instruction does, compute by the effective
// pair, pop both and push the result as the declared pair says.
template <class Op>
inline uint8_t* Binary(uint32_t word, uint8_t* sp, VMExec* exec)
{
    // A compile-time reference, which lets the test of converts below drop the conversion code
    // from DoAdd and DoMul altogether.
    constexpr const Texts& t = Op::texts;
    // The first type belongs to the item at sp, which is the right operand since it was pushed
    // last.
    const uint32_t t1 = Type1(word), t2 = Type2(word);
    // The stack grows downward, so popping adds widths. With an 8-byte string at sp and a 16-byte
    // variable above it, the left operand starts at sp + 8 and both are popped at sp + 24.
    uint8_t* const lp = sp + kItemWidth[t1];
    uint8_t* const end = lp + kItemWidth[t2];
    // Taken from the declared types, not the resolved ones: one variable among the operands is
    // enough for the result to be pushed as a variable, even if both resolved to plain numbers.
    const bool asVariable = t1 == T_VARIABLE || t2 == T_VARIABLE;
    // Two plain numbers, the common case, skip the general resolution (and
    // with the pair known here its switch folds away).
    if (HoldsNumber(t1, sp) && HoldsNumber(t2, lp)) [[likely]] {
        // Plain numbers own no references, so this path needs no PoppedOwners. Both types are set
        // to T_DOUBLE even when an item is a variable, which sends Compute straight to its pair of
        // doubles.
        Operand r, l;
        r.d = StackRead<double>(sp);
        r.type = T_DOUBLE;
        l.d = StackRead<double>(lp);
        l.type = T_DOUBLE;
        return PlaceResult(end, asVariable, Op::Compute(l, r, word, exec));
    }
    // Must outlive Compute and PlaceResult: the operation still reads the strings, and by the time
    // the references go the result has already taken the items' place.
    PoppedOwners owners;
    Operand r, l;
    Resolve(r, sp, t1, owners, t, true, exec);
    Resolve(l, lp, t2, owners, t, false, exec);
    if constexpr (t.converts) {
        // The right operand is converted first, so when both texts are bad its report comes first.
        // The type tested is the resolved one, which covers typed strings and strings held in
        // variables alike.
        if (r.type == T_STRING) [[unlikely]]
            ConvertOperand(r, t1, t1 == T_VARIABLE ? t.stringFaultVariableRight : t.stringFault, exec);
        if (l.type == T_STRING) [[unlikely]]
            ConvertOperand(l, t2, t.stringFault, exec);
    }
    const Result result = Op::Compute(l, r, word, exec);
    return PlaceResult(end, asVariable, result);
}

// The text of a string operand and its byte length, as its record keeps it
// (a text read from data may hold zero bytes).
struct Text {
    const char* chars;
    size_t length;
};
inline Text TextOf(const RefString* record)
{
    // A missing record and a record without a text both count as an empty text, so the callers
    // need no null checks of their own.
    if (!record || !record->m_thing) return {"", 0};
    return {record->m_thing, RefString_Length(record)};
}

// Copies both texts into a new buffer, leaving the operands' records untouched. For "ab" and "cde"
// it allocates 2 + 3 + 1 = 6 bytes, copies to offsets 0 and 2, and writes the closing zero at
// offset 5.
[[gnu::noinline]] Result Concatenate(const RefString* left, const RefString* right)
{
    const Text a = TextOf(left), b = TextOf(right);
    auto* out = static_cast<char*>(MemoryManager::Alloc(a.length + b.length + 1, __FILE__, __LINE__, false));
    memcpy(out, a.chars, a.length);
    memcpy(out + a.length, b.chars, b.length);
    out[a.length + b.length] = '\0';
    // The buffer passes to the new record, so it is not freed here. The length is given because
    // zero bytes inside the text would make a search for the end stop early.
    return Result::String(RefString_Adopt(out, static_cast<uint32_t>(a.length + b.length)));
}

// count copies of the text; empty for a count of zero or less.
[[gnu::noinline]] Result Repeat(const RefString* record, int32_t count, VMExec* exec)
{
    const Text text = TextOf(record);
    // Leaving early also covers an empty text with a huge count, which would otherwise spin
    // through the copy loop for nothing.
    if (count <= 0 || text.length == 0) return Result::String(RefString_Create(""));
    // Multiplied in 64 bits, since a 32-bit product could wrap and slip under the limit. A text of
    // 3 bytes repeated 4 times gives a total of 12 and a buffer of 13.
    const uint64_t total = uint64_t(text.length) * uint64_t(count);
    // A text this long cannot be held by a string record.
    if (total >= uint64_t(INT32_MAX)) {
        // The largest total let through is 2147483646. Above that an empty string is pushed after
        // the report, so the result is a string on both paths.
        VMError(exec, "%s", "DoMul :: Execution Error");
        return Result::String(RefString_Create(""));
    }
    auto* out = static_cast<char*>(MemoryManager::Alloc(total + 1, __FILE__, __LINE__, false));
    // The offset is widened before multiplying for the same reason as the total.
    for (int32_t n = 0; n < count; ++n) memcpy(out + uint64_t(n) * text.length, text.chars, text.length);
    out[total] = '\0';
    return Result::String(RefString_Adopt(out, static_cast<uint32_t>(total)));
}

// Used for a string added to a double. The failure flag is not looked at, so this path raises no
// fault of its own and the sum uses whatever the conversion answers.
[[gnu::noinline]] double ParseDoubleOperand(const RefString* record)
{
    bool failed = false;
    return ConvertStringToDouble(RecordText(record), true, failed);
}

// The integer counterpart, used when the left operand of an addition is an int32 or int64. It
// drops the failure flag in the same way.
[[gnu::noinline]] int64_t ParseInt64Operand(const RefString* record)
{
    bool failed = false;
    return ConvertStringToInt64(RecordText(record), true, failed);
}

// Strings arrive here unconverted because two of them concatenate. With a number on the left the
// string is parsed to suit that number's type, so int32 5 plus "3" gives int32 8. A string on the
// left pairs only with another string; with a number on its right it is a pair fault.
struct AddOp {
    static constexpr Texts texts{"DoAdd", ":1:", "DoAdd :: Execution Error", nullptr, nullptr, nullptr, false, false};
    static Result Compute(const Operand& l, const Operand& r, uint32_t, VMExec* exec)
    {
        switch (P(l.type, r.type)) {
        case P(D, D): return Result::Double(l.d + r.d);
        case P(D, I):
        case P(D, L):
        case P(I, D):
        case P(L, D): return Result::Double(AsDouble(l) + AsDouble(r));
        case P(I, I): return Result::Int32(Add32(l.i, r.i));
        case P(I, L):
        case P(L, I):
        case P(L, L): return Result::Int64(Add64(Widen(l), Widen(r)));
        case P(D, S): return Result::Double(l.d + ParseDoubleOperand(r.s));
        // Parsed in 64 bits and cut to the low 32 before the wrapping addition.
        case P(I, S): return Result::Int32(Add32(l.i, int32_t(ParseInt64Operand(r.s))));
        case P(L, S): return Result::Int64(Add64(l.l, ParseInt64Operand(r.s)));
        case P(S, S): return Concatenate(l.s, r.s);
        default: return Fault(texts.pairFault, exec);
        }
    }
};

// Strings have become doubles before Compute runs, so int32 5 minus "2" takes the int32-double
// pair and gives the double 3, not an integer.
struct SubOp {
    static constexpr Texts texts{"DoSub", ":1:", "DoSub:: Execution Error", nullptr,
                                 "DoSub :: Execution Engine - Cannot operate on string type",
                                 "DoSub :: Execution Engine - Cannot operate on string type", true, false};
    static Result Compute(const Operand& l, const Operand& r, uint32_t, VMExec* exec)
    {
        switch (P(l.type, r.type)) {
        case P(D, D): return Result::Double(l.d - r.d);
        case P(D, I):
        case P(D, L):
        case P(I, D):
        case P(L, D): return Result::Double(AsDouble(l) - AsDouble(r));
        case P(I, I): return Result::Int32(Sub32(l.i, r.i));
        case P(I, L):
        case P(L, I):
        case P(L, L): return Result::Int64(Sub64(Widen(l), Widen(r)));
        default: return Fault(texts.pairFault, exec);
        }
    }
};

// A number on the left of a string repeats the string: 3 times "ab" gives "ababab". The order
// matters, as a string on the left matches no pair, and neither does an int64 count.
struct MulOp {
    static constexpr Texts texts{"DoMul", ":1:", "DoMul :: Execution Error", nullptr, nullptr, nullptr, false, true};
    static Result Compute(const Operand& l, const Operand& r, uint32_t, VMExec* exec)
    {
        switch (P(l.type, r.type)) {
        case P(D, D): return Result::Double(l.d * r.d);
        case P(D, I):
        case P(D, L):
        case P(I, D):
        case P(L, D): return Result::Double(AsDouble(l) * AsDouble(r));
        case P(I, I): return Result::Int32(Mul32(l.i, r.i));
        case P(I, L):
        case P(L, I):
        case P(L, L): return Result::Int64(Mul64(Widen(l), Widen(r)));
        // The count is truncated and saturated, so 2.9 makes two copies and a huge double becomes
        // the largest int32, which Repeat's limit then rejects for any text that is not empty.
        case P(D, S): return Repeat(r.s, Trunc32(l.d), exec);
        case P(I, S): return Repeat(r.s, l.i, exec);
        default: return Fault(texts.pairFault, exec);
        }
    }
};

// Division and integer division agree on integer pairs: the truncated
// quotient in the wider of the two widths.
Result IntegerQuotient(const Operand& l, const Operand& r, const Texts& texts, VMExec* exec)
{
    // Two int32 operands stay in 32 bits. Any other integer pair is widened, so int32 7 by int64 2
    // gives int64 3, and a zero divisor likewise yields an int64 zero.
    if (l.type == T_INT32 && r.type == T_INT32) {
        if (r.i == 0) return Fault(texts.divideFault, exec, T_INT32);
        return Result::Int32(Div32(l.i, r.i));
    }
    const int64_t divisor = Widen(r);
    if (divisor == 0) return Fault(texts.divideFault, exec, T_INT64);
    return Result::Int64(Div64(Widen(l), divisor));
}

// Only integer pairs report a zero divisor. Once a double takes part the division follows
// floating-point rules, so 1.0 by 0 gives infinity without a fault, and 7 by 2.0 gives 3.5 where
// two integers give 3.
struct DivOp {
    static constexpr Texts texts{"DoDiv", ":1:", "DoDiv :: Execution Error", "DoDiv :: Divide by zero",
                                 "DoDiv :: Execution Engine - Cannot operate on string type",
                                 "DoDiv :1: Execution Engine - Cannot operate on string type", true, false};
    static Result Compute(const Operand& l, const Operand& r, uint32_t, VMExec* exec)
    {
        switch (P(l.type, r.type)) {
        case P(D, D): return Result::Double(l.d / r.d);
        case P(D, I):
        case P(D, L):
        case P(I, D):
        case P(L, D): return Result::Double(AsDouble(l) / AsDouble(r));
        case P(I, I):
        case P(I, L):
        case P(L, I):
        case P(L, L): return IntegerQuotient(l, r, texts, exec);
        default: return Fault(texts.pairFault, exec);
        }
    }
};

// Integer division: the operands are made integers first and the quotient
// truncates toward zero.
struct RemOp {
    static constexpr Texts texts{"DoRem", ":1:", "DoRem :: Execution Error", "DoRem :: Divide by zero",
                                 "DoRem :: Execution Engine - Cannot operate on string type",
                                 "DoRem :1: Execution Engine - Cannot operate on string type", true, false};
    static Result Compute(const Operand& l, const Operand& r, uint32_t, VMExec* exec)
    {
        switch (P(l.type, r.type)) {
        case P(D, D):
        case P(D, I): {
            // trunc of NaN is 0, so a NaN divisor is a zero divisor.
            const int64_t divisor = r.type == T_DOUBLE ? Trunc64(r.d) : int64_t(r.i);
            // The test comes after truncation, so a divisor such as 0.5 is a zero divisor as well.
            // With 7.9 by 2.9 the operands become 7 and 2, and the result is the double 3.
            if (divisor == 0) return Fault(texts.divideFault, exec);
            return Result::Double(double(Div64(Trunc64(l.d), divisor)));
        }
        // The result type depends on the order: a double by an int64 gives an int64, while an
        // int64 by a double gives a double.
        case P(D, L):
            if (r.l == 0) return Fault(texts.divideFault, exec, T_INT64);
            return Result::Int64(Div64(Trunc64(l.d), r.l));
        case P(I, D): {
            // With an int32 on the left the work is done in 32 bits, so the divisor saturates at
            // the int32 limits instead of the int64 ones.
            const int32_t divisor = Trunc32(r.d);
            if (divisor == 0) return Fault(texts.divideFault, exec);
            return Result::Double(double(Div32(l.i, divisor)));
        }
        case P(L, D): {
            const int64_t divisor = Trunc64(r.d);
            if (divisor == 0) return Fault(texts.divideFault, exec);
            return Result::Double(double(Div64(l.l, divisor)));
        }
        case P(I, I):
        case P(I, L):
        case P(L, I):
        case P(L, L): return IntegerQuotient(l, r, texts, exec);
        default: return Fault(texts.pairFault, exec);
        }
    }
};

// Remainders take the dividend's sign, in doubles as in integers: -7.5 by 2 leaves -1.5 and -7 by
// 3 leaves -1.
struct ModOp {
    static constexpr Texts texts{"DoMod", ":1:", "DoMod :: Execution Error", "DoMod :: Divide by zero",
                                 "DoMod :: Execution Engine - Cannot operate on string type",
                                 "DoMod :: Execution Engine - Cannot operate on string type", true, false};
    static Result Compute(const Operand& l, const Operand& r, uint32_t, VMExec* exec)
    {
        switch (P(l.type, r.type)) {
        case P(D, D):
        case P(I, D):
        case P(L, D):
            // A double divisor this close to zero counts as zero.
            if (std::fabs(r.d) < 1e-10) return Fault(texts.divideFault, exec);
            // A NaN divisor gets this far, since its comparison with the limit above is false, and
            // fmod then gives NaN.
            return Result::Double(std::fmod(AsDouble(l), r.d));
        case P(D, I):
        case P(D, L):
            // An integer divisor is compared with zero exactly and needs no tolerance. The fault
            // keeps the double type that the remainder would have had.
            if (Widen(r) == 0) return Fault(texts.divideFault, exec);
            return Result::Double(std::fmod(l.d, AsDouble(r)));
        case P(I, I):
            if (r.i == 0) return Fault(texts.divideFault, exec, T_INT32);
            return Result::Int32(Mod32(l.i, r.i));
        case P(I, L):
        case P(L, I):
        case P(L, L): {
            const int64_t divisor = Widen(r);
            if (divisor == 0) return Fault(texts.divideFault, exec, T_INT64);
            return Result::Int64(Mod64(Widen(l), divisor));
        }
        default: return Fault(texts.pairFault, exec);
        }
    }
};

// DoAnd, DoOr and DoXor: numbers meet in 64 bits (int32 pairs in 32); a
// bool meets a double or another bool by the operation's own rule.
template <class Bits>
struct BitwiseOp {
    // Binary reads texts from its operation, so those of the chosen Bits are passed on under the
    // same name.
    static constexpr const Texts& texts = Bits::texts;
    static Result Compute(const Operand& l, const Operand& r, uint32_t, VMExec* exec)
    {
        switch (P(l.type, r.type)) {
        case P(D, D): return Result::Double(double(Bits::Apply(Trunc64(l.d), Trunc64(r.d))));
        // The int32 is widened with its sign so that both arguments of Apply have one type, as the
        // template requires. For DoAnd, 6.7 and 3 become 6 and 3 and give the double 2.
        case P(D, I): return Result::Double(double(Bits::Apply(Trunc64(l.d), int64_t(r.i))));
        // An int64 makes the result an int64 even beside a double, whereas an int32 beside a
        // double gives a double.
        case P(D, L): return Result::Int64(Bits::Apply(Trunc64(l.d), r.l));
        case P(I, D): return Result::Double(double(Bits::Apply(int64_t(l.i), Trunc64(r.d))));
        case P(L, D): return Result::Int64(Bits::Apply(l.l, Trunc64(r.d)));
        case P(I, I): return Result::Int32(int32_t(Bits::Apply(l.i, r.i)));
        case P(I, L):
        case P(L, I):
        case P(L, L): return Result::Int64(Bits::Apply(Widen(l), Widen(r)));
        case P(D, B):
            // Where the operation sets kBoolWithDouble to false this statement is dropped at
            // compile time, and the pair breaks out to the fault below.
            if constexpr (Bits::kBoolWithDouble) return Result::Double(double(Bits::WithBool(r.i, Trunc64(l.d))));
            break;
        case P(B, D):
            if constexpr (Bits::kBoolWithDouble) return Result::Double(double(Bits::WithBool(l.i, Trunc64(r.d))));
            break;
        // The one pair whose result is a bool. A bool beside an int32 or int64 has no case and
        // faults.
        case P(B, B): return Result::Bool(Bits::Logical(l.i, r.i));
        default: break;
        }
        return Fault(texts.pairFault, exec);
    }
};

// With a double, the bool's stored number is used as a bit mask, so true, stored as 1, keeps just
// the lowest bit: with 6 it gives 0 and with 7 it gives 1.
struct AndBits {
    static constexpr Texts texts{"DoAnd", ":1:", "DoAnd :: Execution Error", nullptr,
                                 "DoAnd :: Execution Engine - Cannot operate on string type",
                                 "DoAnd :: Execution Engine - Cannot operate on string type", true, false};
    static constexpr bool kBoolWithDouble = true;
    template <typename T>
    static T Apply(T a, T b) { return a & b; }
    static int64_t WithBool(int32_t b, int64_t d) { return int64_t(b) & d; }
    static bool Logical(int32_t a, int32_t b) { return a == 0 ? false : b != 0; }
};

struct OrBits {
    static constexpr Texts texts{"DoOr", ":1:", "DoOr :: Execution Error", nullptr,
                                 "DoOr :: Execution Engine - Cannot operate on string type",
                                 "DoOr :: Execution Engine - Cannot operate on string type", true, false};
    static constexpr bool kBoolWithDouble = true;
    template <typename T>
    static T Apply(T a, T b) { return a | b; }
    // Only a stored 1 sets the lowest bit, and any other stored number adds nothing: true with 6
    // gives 7, false with 6 gives 6.
    static int64_t WithBool(int32_t b, int64_t d) { return (b == 1 ? 1 : 0) | d; }
    static bool Logical(int32_t a, int32_t b) { return a != 0 ? true : b != 0; }
};

struct XorBits {
    static constexpr Texts texts{"DoXor", ":1:", "DoXor :: Execution Error", nullptr,
                                 "DoXor :: Execution Engine - Cannot operate on string type",
                                 "DoXor :: Execution Engine - Cannot operate on string type", true, false};
    // A bool beside a double is a pair fault for DoXor, unlike DoAnd and DoOr.
    static constexpr bool kBoolWithDouble = false;
    template <typename T>
    static T Apply(T a, T b) { return a ^ b; }
    static int64_t WithBool(int32_t, int64_t) { return 0; }
    // Each side is reduced to true or false before comparing, so stored numbers 2 and 1 count as
    // equal and give false.
    static bool Logical(int32_t a, int32_t b) { return (a != 0) != (b != 0); }
};

// Shifts use only the low 5 (32-bit) or 6 (64-bit) bits of the count.
inline int32_t Shl32(int32_t v, int64_t count) { return int32_t(uint32_t(v) << (count & 31)); }
// The mask keeps the count within the width, since a larger or negative count would be undefined:
// 65 shifts by 1 and -1 shifts by 63. The unsigned cast lets bits fall off the top without signed
// overflow.
inline int64_t Shl64(int64_t v, int64_t count) { return int64_t(uint64_t(v) << (count & 63)); }

// The left operand's width decides except when int32 meets int64, where both are widened. So int32
// 1 shifted by int32 32 stays 1, because the masked count is 0, while shifted by int64 32 it gives
// 4294967296.
struct ShlOp {
    static constexpr Texts texts{"DoShl", "::", "DoShl :: Execution Error", nullptr,
                                 "DoShl :: Execution Engine - Cannot operate on string type",
                                 "DoShl :: Execution Engine - Cannot operate on string type", true, false};
    static Result Compute(const Operand& l, const Operand& r, uint32_t, VMExec* exec)
    {
        switch (P(l.type, r.type)) {
        case P(D, D): return Result::Double(double(Shl64(Trunc64(l.d), Trunc64(r.d))));
        case P(D, I):
        case P(D, L): return Result::Double(double(Shl64(Trunc64(l.d), Widen(r))));
        // The shift wraps in 32 bits before it becomes a double, so 1 shifted by 31.0 gives
        // -2147483648.
        case P(I, D): return Result::Double(double(Shl32(l.i, Trunc32(r.d))));
        case P(L, D): return Result::Double(double(Shl64(l.l, Trunc64(r.d))));
        case P(I, I): return Result::Int32(Shl32(l.i, r.i));
        case P(I, L):
        case P(L, I):
        case P(L, L): return Result::Int64(Shl64(Widen(l), Widen(r)));
        default: return Fault(texts.pairFault, exec);
        }
    }
};

// Arithmetic shift right; unless bit 15 of the word is set the sign bit of
// the shifted width is cleared. A double result reads the shifted bits as
// an unsigned number.
constexpr uint32_t kShrKeepSign = 0x8000;
// Only the top bit is cleared, whatever the count, so this differs from a zero-filling shift for
// counts above 1. Shifting -8 by 2 gives -2 with the sign kept and 2147483646 without; a count of
// 0 still clears the bit, turning -1 into 2147483647.
inline int32_t Shr32(int32_t v, int64_t count, bool keepSign)
{
    const int32_t s = v >> (count & 31);
    return keepSign ? s : (s & INT32_MAX);
}
inline int64_t Shr64(int64_t v, int64_t count, bool keepSign)
{
    const int64_t s = v >> (count & 63);
    return keepSign ? s : (s & INT64_MAX);
}
// The two overloads read the bits in the width that was shifted. An int32 -4 becomes 4294967292,
// while an int64 -4 becomes a number near 2 to the 64th, so the argument's type matters.
inline double Unsigned(int32_t v) { return double(uint32_t(v)); }
inline double Unsigned(int64_t v) { return double(uint64_t(v)); }

// The one operation here that looks at the instruction word, for its sign flag. The flag has no
// visible effect on a left operand that is not negative.
struct ShrOp {
    static constexpr Texts texts{"DoShr", ":1:", "DoShr :: Execution Error", nullptr,
                                 "DoShr :: Execution Engine - Cannot operate on string type",
                                 "DoShr :: Execution Engine - Cannot operate on string type", true, false};
    static Result Compute(const Operand& l, const Operand& r, uint32_t word, VMExec* exec)
    {
        const bool keep = (word & kShrKeepSign) != 0;
        switch (P(l.type, r.type)) {
        // Double results pass through Unsigned, so a negative left operand gives a large positive
        // number even when the sign bit is kept.
        case P(D, D): return Result::Double(Unsigned(Shr64(Trunc64(l.d), Trunc64(r.d), keep)));
        case P(D, I):
        case P(D, L): return Result::Double(Unsigned(Shr64(Trunc64(l.d), Widen(r), keep)));
        case P(I, D): return Result::Double(Unsigned(Shr32(l.i, Trunc32(r.d), keep)));
        case P(L, D): return Result::Double(Unsigned(Shr64(l.l, Trunc64(r.d), keep)));
        case P(I, I): return Result::Int32(Shr32(l.i, r.i, keep));
        case P(I, L):
        case P(L, I):
        case P(L, L): return Result::Int64(Shr64(Widen(l), Widen(r), keep));
        default: return Fault(texts.pairFault, exec);
        }
    }
};

// DoNeg and DoNot of a string (typed or held in a variable): the text read
// as a double goes through f and the item becomes a variable of kind
// number. The stack holds the number before any report is raised, so it
// never keeps a pointer to the released string.
template <class F>
[[gnu::noinline]] void StringItemToNumber(uint8_t* at, RefString* record, const char* fault, VMExec* exec, F f)
{
    PoppedOwners owners;
    // Keeps the record alive to the end of the function, as text points into it and is still
    // needed for the report after the item has been overwritten.
    owners.HoldString(record);
    const char* text = RecordText(record);
    double value = 0;
    const bool parsed = tryParseDouble(text, value);
    // Written whether or not the text was a number, so the item is a valid variable in either
    // case. For "5", DoNeg stores -5 and DoNot stores -6.
    WriteVariable(at, DoubleBits(f(value)), VALUE_REAL);
    if (!parsed) {
        QXError("unable to convert string \"%s\" to float", text);
        VMError(exec, "%s", fault);
    }
}

inline double Negate(double d) { return -d; }
// The fraction is dropped before the bits are flipped: 5.9 becomes 5 and then -6.
inline double Complement(double d) { return double(~Trunc64(d)); }

}

// Answers whether the text was a number. On failure it reports twice, first the text itself and
// then the instruction's own fault text, and the caller should use temp only after true.
bool ConvertStackEntryStringToDouble(const RefString* record, double& temp, VMExec* exec, const char* faultText)
{
    const char* text = RecordText(record);
    if (tryParseDouble(text, temp)) return true;
    QXError("unable to convert string \"%s\" to float", text);
    VMError(exec, "%s", faultText);
    return false;
}

// The handlers return the stack pointer after two items have been popped and one pushed, and
// execution goes on from there.
SOLVANE_VM_HANDLER(DoAdd) { return Binary<AddOp>(word, sp, exec); }
SOLVANE_VM_HANDLER(DoSub) { return Binary<SubOp>(word, sp, exec); }
SOLVANE_VM_HANDLER(DoMul) { return Binary<MulOp>(word, sp, exec); }
SOLVANE_VM_HANDLER(DoDiv) { return Binary<DivOp>(word, sp, exec); }
SOLVANE_VM_HANDLER(DoRem) { return Binary<RemOp>(word, sp, exec); }
SOLVANE_VM_HANDLER(DoMod) { return Binary<ModOp>(word, sp, exec); }
SOLVANE_VM_HANDLER(DoAnd) { return Binary<BitwiseOp<AndBits>>(word, sp, exec); }
SOLVANE_VM_HANDLER(DoOr) { return Binary<BitwiseOp<OrBits>>(word, sp, exec); }
SOLVANE_VM_HANDLER(DoXor) { return Binary<BitwiseOp<XorBits>>(word, sp, exec); }
SOLVANE_VM_HANDLER(DoShl) { return Binary<ShlOp>(word, sp, exec); }
SOLVANE_VM_HANDLER(DoShr) { return Binary<ShrOp>(word, sp, exec); }

// Negates the item at sp without popping it, so sp comes back unchanged except for a typed string.
// Integers wrap, leaving the most negative value as it is.
SOLVANE_VM_HANDLER(DoNeg)
{
    switch (Type1(word)) {
    case T_DOUBLE: StackWrite<double>(sp, -StackRead<double>(sp)); return sp;
    case T_FLOAT: StackWrite<float>(sp, -StackRead<float>(sp)); return sp;
    case T_INT32:
    // A typed bool is negated as its stored number, so 1 becomes -1 under the same type.
    case T_BOOL: StackWrite<int32_t>(sp, Sub32(0, StackRead<int32_t>(sp))); return sp;
    case T_INT64: StackWrite<int64_t>(sp, Sub64(0, StackRead<int64_t>(sp))); return sp;
    case T_STRING: {
        // The 8-byte string item becomes a 16-byte variable.
        RefString* record = StackRead<RefString*>(sp);
        // The variable starts 8 bytes lower so that it ends where the string ended and the items
        // above stay untouched. The record is read beforehand because the write covers its slot.
        // The room kept below sp before each instruction is far more than these 8 bytes.
        StringItemToNumber(sp - 8, record, "DoNeg :: Execution Engine - Cannot operate on string type", exec, Negate);
        return sp - 8;
    }
    case T_VARIABLE: break;
    default: return sp;
    }
    const uint32_t kind = VariableKind(sp);
    switch (kind) {
    case VALUE_REAL:
    // Only the payload is rewritten. The variable keeps its kind, so a held bool stays a bool with
    // a negated number.
    case VALUE_BOOL: StackWrite<double>(sp, -StackRead<double>(sp)); return sp;
    case VALUE_INT32: StackWrite<int32_t>(sp, Sub32(0, StackRead<int32_t>(sp))); return sp;
    case VALUE_INT64: StackWrite<int64_t>(sp, Sub64(0, StackRead<int64_t>(sp))); return sp;
    case VALUE_STRING:
        // The item is already a full variable, so it is overwritten in place and sp does not move.
        StringItemToNumber(sp, StackRead<RefString*>(sp), "DoNeg :: Execution Engine - Cannot operate on string type",
                           exec, Negate);
        return sp;
    // From here on the item cannot be negated. It is reported and left on the stack as it was,
    // still holding its reference.
    case VALUE_ARRAY: VMError(exec, "%s", "DoNeg :1: illegal array use"); return sp;
    case VALUE_PTR: VMError(exec, "%s", "DoNeg :1: illegal pointer use"); return sp;
    case VALUE_UNDEFINED: VMError(exec, "%s", "DoNeg :1: undefined value"); return sp;
    case VALUE_REF: VMError(exec, "%s", "DoNeg :1: illegal reference use"); return sp;
    default: VMError(exec, "%s", "DoNeg :1: Malformed variable"); return sp;
    }
}

// Flips the bits of numbers but inverts a typed bool logically. As in DoNeg, the item is replaced
// where it lies, and only a typed string moves sp.
SOLVANE_VM_HANDLER(DoNot)
{
    switch (Type1(word)) {
    case T_DOUBLE: StackWrite<double>(sp, Complement(StackRead<double>(sp))); return sp;
    // Goes through 32 bits, not 64 as for a double, so floats beyond the int32 range saturate
    // first. 2.5 becomes 2 and then -3.
    case T_FLOAT: StackWrite<float>(sp, float(~Trunc32(StackRead<float>(sp)))); return sp;
    case T_INT32: StackWrite<int32_t>(sp, ~StackRead<int32_t>(sp)); return sp;
    case T_INT64: StackWrite<int64_t>(sp, ~StackRead<int64_t>(sp)); return sp;
    // A plain bit flip would turn 1 into -2, which still counts as true, so a typed bool is
    // compared with zero instead.
    case T_BOOL: StackWrite<int32_t>(sp, StackRead<int32_t>(sp) == 0 ? 1 : 0); return sp;
    case T_STRING: {
        RefString* record = StackRead<RefString*>(sp);
        StringItemToNumber(sp - 8, record, "DoNot :: Execution Engine - Cannot operate on string type", exec,
                           Complement);
        return sp - 8;
    }
    case T_VARIABLE: break;
    default: return sp;
    }
    const uint32_t kind = VariableKind(sp);
    switch (kind) {
    case VALUE_REAL:
    // A bool held in a variable takes the numeric path, so its 1 becomes -2 where a typed bool
    // would become 0.
    case VALUE_BOOL: StackWrite<double>(sp, Complement(StackRead<double>(sp))); return sp;
    case VALUE_INT32: StackWrite<int32_t>(sp, ~StackRead<int32_t>(sp)); return sp;
    case VALUE_INT64: StackWrite<int64_t>(sp, ~StackRead<int64_t>(sp)); return sp;
    case VALUE_STRING:
        StringItemToNumber(sp, StackRead<RefString*>(sp), "DoNot :: Execution Engine - Cannot operate on string type",
                           exec, Complement);
        return sp;
    case VALUE_ARRAY: VMError(exec, "%s", "DoNot :: illegal array use"); return sp;
    // Pointers, undefined values and references share this text here, unlike in DoNeg, which words
    // each of them separately.
    default: VMError(exec, "%s", "DoNot :: Malformed variable"); return sp;
    }
}
