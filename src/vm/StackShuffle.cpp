// Stack shuffles: duplicating the top items (DoDup), exchanging two blocks of
// items (DoDup's swap mode) and moving the top item under others (the
// rotation form of DoPop). Only DoDup of script values and strings takes
// references; every other move is of raw bytes.
#include "vm/StackShuffle.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "vm/Instructions.h"
#include "vm/Interpreter.h"
#include "vm/VM.h"

namespace {

constexpr uint32_t kSwapBit = 0x8000;

// Room below sp for bytes more (a duplicate may be far larger than the room
// the loop keeps).
inline uint8_t* Room(uint8_t* sp, int64_t bytes, VMExec* exec)
{
    if (sp - exec->pStack < bytes + kStackGrowThreshold) [[unlikely]]
        sp = VM_GrowStack(exec, sp, int(bytes + kStackGrowThreshold));
    return sp;
}

// Exchanges the block of `upper` bytes at sp with the `lower` bytes below it:
// the lower block ends on top.
inline void Exchange(uint8_t* sp, size_t upper, size_t lower) { std::rotate(sp, sp + upper, sp + upper + lower); }

uint8_t* Duplicate(uint32_t word, uint8_t* sp, VMExec* exec)
{
    const uint32_t type = (word >> 16) & 0xFF;
    const int64_t n = int64_t(word & 0x7FFF) + 1;
    switch (type) {
    case 0:
    case 3:
    case 1:
    case 2:
    case 4: {
        const int64_t bytes = n * ((type == 0 || type == 3) ? 8 : 4);
        sp = Room(sp, bytes, exec);
        memcpy(sp - bytes, sp, size_t(bytes));
        return sp - bytes;
    }
    case 5: {
        sp = Room(sp, n * 16, exec);
        auto* from = reinterpret_cast<RValue*>(sp);
        auto* to = from - n;
        for (int64_t i = 0; i < n; ++i) {
            SetUndefined(&to[i]);
            ASSIGN_RValue(&to[i], &from[i]);
        }
        return sp - n * 16;
    }
    case 6: {
        // Strings are duplicated as new records, each with its own text.
        sp = Room(sp, n * 8, exec);
        for (int64_t i = 0; i < n; ++i) {
            const RefString* source = StackRead<RefString*>(sp + i * 8);
            const char* text = source ? source->m_thing : nullptr;
            StackWrite<RefString*>(sp - n * 8 + i * 8, RefString_Create(text));
        }
        return sp - n * 8;
    }
    default:
        return sp;
    }
}

uint8_t* Swap(uint32_t word, uint8_t* sp)
{
    const uint32_t type = (word >> 16) & 0xFF;
    const size_t l = word & 0x7FF;
    const size_t m = (word >> 11) & 0xF;
    switch (type) {
    case 5:
        Exchange(sp, l * 16, m * 16);
        return sp;
    case 2:
        Exchange(sp, l * 4, m * 4);
        return sp;
    case 15:
        // The other way: the L units M deep come to the top.
        Exchange(sp, m * 16, l * 16);
        return sp;
    case 0:
    case 1:
    case 3:
    case 4:
    case 6:
        QXError("Argument type %d currently unhandled by DoDup swap mode", int(type));
        return sp;
    default:
        return sp;
    }
}

} // namespace

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* exec)
{
    return (word & kSwapBit) ? Swap(word, sp) : Duplicate(word, sp, exec);
}

uint8_t* DoPopRotate(uint32_t word, uint8_t* sp)
{
    // The top item (its size by t2) goes under the D bytes below it; then the
    // stack pointer moves by P.
    const int s = stackSize[(word >> 20) & 15];
    const int d = int(int8_t(word & 0xFF)) * 4;
    const int p = int(int8_t((word >> 8) & 0xFF)) * 4;
    if (d > 0) Exchange(sp, size_t(s), size_t(d));
    return sp + p;
}
