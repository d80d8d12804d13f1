// What the arithmetic, conversion and comparison handlers share: the data
// type codes of an instruction word, the widths of typed stack items, one
// operand read off the stack, the result they push and the guard that drops
// the strings and arrays of popped operands, and how comparisons decide.
// Internal to those handlers and the release loop's inline forms of them.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/RValue.h"
#include "core/RefString.h"
#include "vm/ConvInstructions.h"
#include "vm/VM.h"

namespace vmops {

// Data type codes (t1, t2 of an instruction word).
enum : uint32_t {
    T_DOUBLE = 0,
    T_FLOAT = 1,
    T_INT32 = 2,
    T_INT64 = 3,
    T_BOOL = 4,
    T_VARIABLE = 5,
    T_STRING = 6,
};

// Bytes of a typed item on the value stack; codes 7-15 have none.
inline constexpr uint8_t kItemWidth[16] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};

inline uint32_t Type1(uint32_t word) { return (word >> 16) & 15; }
inline uint32_t Type2(uint32_t word) { return (word >> 20) & 15; }

// The kind word of a stacked variable (the value's last four bytes).
inline uint32_t VariableKind(const uint8_t* item) { return StackRead<uint32_t>(item + 12); }

// A stacked 16-byte variable with the given payload bits and kind; the
// flags word is zero. One 16-byte store: a return or an argument copy reads
// the whole value soon after, and a read that spans two smaller stores
// waits for them to reach the cache.
inline void WriteVariable(uint8_t* at, uint64_t bits, uint32_t kind)
{
    using Pair = uint64_t __attribute__((vector_size(16)));
    static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12, "flags, then kind, after the payload");
    const Pair whole = {bits, uint64_t(kind) << 32};
    __builtin_memcpy(at, &whole, sizeof whole);
}

inline uint64_t DoubleBits(double d)
{
    uint64_t bits;
    __builtin_memcpy(&bits, &d, sizeof bits);
    return bits;
}

// A typed double, or a variable of kind number: an item that is read as a
// double with no resolution.
inline bool HoldsNumber(uint32_t type, const uint8_t* item)
{
    return type == T_DOUBLE || (type == T_VARIABLE && VariableKind(item) == VALUE_REAL);
}

// A zero-terminated text of a string record; a missing record or text reads
// as the empty text.
inline const char* RecordText(const RefString* record)
{
    return (record && record->m_thing) ? record->m_thing : "";
}

// One operand, resolved to the type that chooses the computation. A
// variable whose kind cannot take part keeps type T_VARIABLE (so it matches
// no pair).
struct Operand {
    union {
        double d;
        float f;
        int32_t i;
        int64_t l;
        uint64_t bits;
        RefString* s;
    };
    uint32_t type;
};

// A result: the payload bits (an int32 or bool in the low half) and its type.
struct Result {
    uint64_t bits;
    uint32_t type;

    static Result Double(double d) { return {DoubleBits(d), T_DOUBLE}; }
    static Result Int32(int32_t i) { return {static_cast<uint32_t>(i), T_INT32}; }
    static Result Int64(int64_t l) { return {static_cast<uint64_t>(l), T_INT64}; }
    static Result Bool(bool b) { return {b ? 1u : 0u, T_BOOL}; }
    static Result String(RefString* s) { return {reinterpret_cast<uintptr_t>(s), T_STRING}; }
};

// Kind words of variable results by result type.
inline uint32_t ResultKind(uint32_t type)
{
    switch (type) {
    case T_INT32: return VALUE_INT32;
    case T_INT64: return VALUE_INT64;
    case T_BOOL: return VALUE_BOOL;
    case T_STRING: return VALUE_STRING;
    default: return VALUE_REAL;
    }
}

// Pushes a result below end (the stack top once the operands are popped):
// a 16-byte variable when asVariable, else a typed item of the result's
// width. Answers the new stack pointer.
inline uint8_t* PlaceResult(uint8_t* end, bool asVariable, Result r)
{
    if (asVariable) {
        end -= 16;
        // A variable of kind bool holds its truth as a number.
        if (r.type == T_BOOL) r.bits = DoubleBits(r.bits ? 1.0 : 0.0);
        WriteVariable(end, r.bits, ResultKind(r.type));
        return end;
    }
    if (kItemWidth[r.type] == 4) {
        end -= 4;
        StackWrite<uint32_t>(end, static_cast<uint32_t>(r.bits));
    } else {
        end -= 8;
        StackWrite<uint64_t>(end, r.bits);
    }
    return end;
}

// Holds the popped operands that own a string record or an array and drops
// them when the handler ends, also when a report leaves it by an exception.
class PoppedOwners {
public:
    PoppedOwners() = default;
    PoppedOwners(const PoppedOwners&) = delete;
    PoppedOwners& operator=(const PoppedOwners&) = delete;
    ~PoppedOwners()
    {
        if (m_count != 0) [[unlikely]]
            Drop();
    }

    void HoldString(RefString* record)
    {
        if (!record) return;
        RValue& v = m_values[m_count++];
        v.pRefString = record;
        v.flags = 0;
        v.kind = VALUE_STRING;
    }
    void HoldValue(const RValue& value) { m_values[m_count++] = value; }
    // Forgets the operands held so far (their ownership moved on).
    void Forget() { m_count = 0; }

private:
    void Drop();
    RValue m_values[2];
    int m_count = 0;
};

inline void PoppedOwners::Drop()
{
    for (int n = 0; n < m_count; ++n) ReleaseRValueSlow(&m_values[n]);
    m_count = 0;
}

// Comparison kinds (bits 8-11 of a DoSet word).
enum : uint32_t { CMP_LT = 1, CMP_LE = 2, CMP_EQ = 3, CMP_NE = 4, CMP_GE = 5, CMP_GT = 6 };

// Decides a comparison by the difference d = L - R within the epsilon.
inline bool Decide(double d, uint32_t cmp)
{
    const double e = QBLMathEpsilon;
    switch (cmp) {
    case CMP_LT: return d < -e;
    case CMP_LE: return d <= e;
    case CMP_EQ: return d >= -e && d <= e;
    case CMP_NE: return d < -e || d > e;
    case CMP_GE: return d >= -e;
    case CMP_GT: return d > e;
    default: return false;
    }
}

// The difference of two doubles decides, except that a NaN difference is
// "not equal" only, unless both operands are infinite (equal infinities
// then compare equal).
inline bool DecideDoubles(double a, double b, uint32_t cmp)
{
    double d = a - b;
    if (std::isnan(d)) [[unlikely]] {
        if (!(std::isinf(a) && std::isinf(b))) return cmp == CMP_NE;
        d = 0;
    }
    return Decide(d, cmp);
}

// A variable on the stack as a value (the stack is only 4-byte aligned).
inline RValue ReadVariable(const uint8_t* item)
{
    RValue v;
    __builtin_memcpy(&v, item, sizeof v);
    return v;
}

}
