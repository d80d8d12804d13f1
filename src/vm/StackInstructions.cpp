// Dropping the top item, and the break words: breakpoints and the utility
// words that compiled code uses beside the instruction table.
#include "core/RefString.h"
#include "vm/Error.h"
#include "vm/Instructions.h"
#include "vm/StructRuntimeHooks.h"

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* exec)
{
    if ((word >> 24) == 0xFF) return DoBreak(word, sp, operand, exec);
    switch ((word >> 16) & 15) {
    case 0:
    case 3:
        return sp + 8;
    case 1:
    case 2:
    case 4:
        return sp + 4;
    case 5: {
        RValue value = StackRead<RValue>(sp);
        if (value.Kind() == VALUE_UNSET) JSThrowReferenceError("DoPopNull : Could not find variable");
        RELEASE_RValue(&value);
        return sp + 16;
    }
    case 6:
        if (RefString* record = StackRead<RefString*>(sp)) RefString_Release(record);
        return sp + 8;
    default:
        return sp;
    }
}

uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* exec)
{
    switch (int16_t(word & 0xFFFF)) {
    case 0:
        // A breakpoint: the debugger link stops here once it exists.
        return sp;
    case -11: {
        // An asset reference: type in the top byte, index below it.
        const uint32_t asset = StackRead<uint32_t>(operand);
        const uint32_t type = asset >> 24;
        const uint32_t refType = type == 14 ? 0x4000001u : type == 15 ? 0x4000004u : 0x1000000u + type;
        RValue ref;
        SetRef(&ref, refType, int32_t(asset & 0xFFFFFF));
        sp -= 16;
        StackWrite(sp, ref);
        return sp;
    }
    default:
        // The array, statics and null-test words come with their features.
        VMError(exec, "Unhandled break instruction %08x", word);
        return sp;
    }
}
