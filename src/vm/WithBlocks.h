// With-blocks keep a record on the value stack; the list form also owns a
// block of target pointers. A block is normally freed by its DoPopEnv, but a
// thrown value, a return or the end of an activation can cut the stack back
// past the record: these calls free the lists of records that were cut off.
#pragma once

#include <cstddef>
#include <cstdint>

struct VMExec;

// Lists owned by with-records now on some value stack.
extern size_t g_LiveWithListCount;

// Frees the lists of exec's with-records that lie below keep (at lower
// addresses: pushed after it); keep null frees every list of exec.
void VM_FreeWithListsSlow(VMExec* exec, const uint8_t* keep);

inline void VM_FreeWithLists(VMExec* exec, const uint8_t* keep)
{
    if (g_LiveWithListCount != 0) [[unlikely]]
        VM_FreeWithListsSlow(exec, keep);
}
