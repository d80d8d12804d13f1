// How the built-in variable table is filled: INITIALIZE_Variable_BuiltIn
// names every slot in its fixed order, then each subsystem that owns a
// built-in's state fills the slot with its getter and setter (the runner
// calls them all at start-up, in the table's order).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/BuiltinVariables.h"

struct RValue;
class CInstance;

// Adds every slot, in order, empty; sets nStartGlobalVariables.
void AddBuiltinSlotsInOrder();

// Gives the named slot its getter and setter (none: read-only); false when
// the table has no such name.
bool Variable_BuiltIn_Fill(const char* name, PFUNC_BuiltinVariable getter, PFUNC_BuiltinVariable setter);

// The first slot that no owner has filled yet, or -1.
int Variable_BuiltIn_FirstUnfilled();

// A table of one owner's built-ins, filled by name.
struct BuiltinFill {
    const char* name;
    PFUNC_BuiltinVariable getter;
    PFUNC_BuiltinVariable setter;
};

template <size_t N>
void Variable_BuiltIn_FillAll(const BuiltinFill (&fills)[N])
{
    for (const BuiltinFill& f : fills) Variable_BuiltIn_Fill(f.name, f.getter, f.setter);
}
