// The built-in variable table: up to 500 entries, named in their fixed order
// at start-up (BuiltinOrder.cpp), each then filled by the subsystem that
// owns its state.
#include <cstring>

#include "core/Error.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinVariables.h"

// Entries below builtin_numb are in use, and an entry's index is its slot number. Each entry owns
// its name array; the name lookup is kept separately and must be cleared and filled in step with
// this table.
RBuiltInVariable builtin_variables[kMaxBuiltinVariables];
int32_t builtin_numb = 0;

namespace {

void ClearTable()
{
    for (RBuiltInVariable& entry : builtin_variables) {
        delete[] entry.name;
        // Resetting the entry nulls the freed name, which the delete[] in Variable_BuiltIn_Add
        // relies on.
        entry = RBuiltInVariable{};
    }
    builtin_numb = 0;
}

} // namespace

// Clears both the lookup and the table first, so a repeated call numbers from slot 0 again.
void INITIALIZE_Variable_BuiltIn()
{
    Variable_BuiltIn_ClearNames();
    ClearTable();
    AddBuiltinSlotsInOrder();
}

void FINALIZE_Variable_Main()
{
    ClearTable();
    // The registrars' literals key the names: they go with the table.
    Variable_BuiltIn_ClearNames();
    Variable_Global_FreeDeclared();
}

void Variable_BuiltIn_Add(const char* name, PFUNC_BuiltinVariable getter, PFUNC_BuiltinVariable setter, bool)
{
    // A full table drops the new entry after a message, and the count stays put.
    if (builtin_numb >= kMaxBuiltinVariables) {
        ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    RBuiltInVariable& entry = builtin_variables[builtin_numb];
    delete[] entry.name;
    const size_t length = std::strlen(name);
    entry.name = new char[length + 1];
    std::memcpy(entry.name, name, length + 1);
    entry.getter = getter;
    entry.setter = setter;
    entry.canSet = setter != nullptr;
    // Maps the name to the index before the count moves on. The lookup receives the caller's
    // pointer, not the copy above, so callers pass string literals.
    Variable_BuiltIn_Name(name, builtin_numb);
    ++builtin_numb;
}

bool Variable_BuiltIn_Fill(const char* name, PFUNC_BuiltinVariable getter, PFUNC_BuiltinVariable setter)
{
    const int slot = Variable_BuiltIn_Find(name);
    if (slot < 0) return false;
    RBuiltInVariable& entry = builtin_variables[slot];
    entry.getter = getter;
    entry.setter = setter;
    entry.canSet = setter != nullptr;
    return true;
}

const char* Variable_BuiltIn_Find_Name(int index)
{
    if (index < 0 || index >= builtin_numb) return "<unknown built-in variable>";
    return builtin_variables[index].name;
}

int32_t Variable_BuiltIn_Count() { return builtin_numb; }

// Only a null getter counts as unfilled; a missing setter just means read-only.
int Variable_BuiltIn_FirstUnfilled()
{
    for (int32_t slot = 0; slot < builtin_numb; ++slot)
        if (!builtin_variables[slot].getter) return slot;
    return -1;
}

