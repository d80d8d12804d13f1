// Instructions whose features are not built yet (stack duplication and
// exchange, with-blocks): they report and do nothing.
#include "vm/Error.h"
#include "vm/Instructions.h"

uint8_t* DoDup(uint32_t, uint8_t* sp, const uint8_t*, VMExec* exec)
{
    VMError(exec, "Unhandled instruction");
    return sp;
}

uint8_t* DoPushEnv(uint32_t, uint8_t* sp, const uint8_t*, VMExec* exec)
{
    VMError(exec, "Unhandled instruction");
    return sp;
}

uint8_t* DoPopEnv(uint32_t, uint8_t* sp, const uint8_t*, VMExec* exec)
{
    VMError(exec, "Unhandled instruction");
    return sp;
}
