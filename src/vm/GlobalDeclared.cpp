// The declared flags of the global object's variables.
#include <cstddef>
#include <vector>

#include "vm/BuiltinVariables.h"
#include "vm/VariableTable.h"

namespace {

constexpr size_t kDeclaredFlagCount = 10000;

// Byte i serves slot kFirstGameVariableSlot + i; bit 0 means declared.
std::vector<uint8_t> g_DeclaredFlags;

} // namespace

void Variable_Global_Init() { g_DeclaredFlags.assign(kDeclaredFlagCount, 0); }

// Swapping with an empty temporary gives the memory back, which clear() need not do.
void Variable_Global_FreeDeclared() { std::vector<uint8_t>().swap(g_DeclaredFlags); }

bool Variable_Global_Declared(int slot)
{
    if (slot < kFirstGameVariableSlot) return false;
    const size_t i = size_t(slot - kFirstGameVariableSlot);
    // Slots past the end, or any while the vector is empty, read as undeclared.
    return i < g_DeclaredFlags.size() && (g_DeclaredFlags[i] & 1) != 0;
}

std::vector<uint8_t>& Variable_Global_DeclaredFlags() { return g_DeclaredFlags; }
