/*
 * Turns variable names into slots and slots back into names. Built-ins are tried first; other
 * names go to the core's slot lookups or, for old-format files, to a list kept here whose
 * positions give the slot numbers. That list grows as names are looked up and must be reset before
 * another load numbers its variables.
 */
#include "vm/VariableTable.h"

#include <cstring>

#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "vm/VmModule.h"

namespace {

// Old-format files name their variables through this list alone.
char** g_pOldNames = nullptr;
int32_t g_OldNameCount = 0;

char* CopyText(const char* text)
{
    const size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    memcpy(copy, text, n);
    return copy;
}

} // namespace

int Code_Variable_Find_Set(const char* name, int, int) { return Code_Variable_FindAlloc_Slot_From_Name(nullptr, name); }

// An unknown name is added, so this never fails. With two names listed, a new one gets
// kFirstGameVariableSlot + 2 and the count becomes 3.
int Code_Variable_Find(const char* name)
{
    const int builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    for (int32_t i = 0; i < g_OldNameCount; ++i)
        if (strcmp(g_pOldNames[i], name) == 0) return kFirstGameVariableSlot + i;
    g_pOldNames = static_cast<char**>(MemoryManager::ReAlloc(
        g_pOldNames, sizeof(char*) * uint64_t(g_OldNameCount + 1), __FILE__, __LINE__, false));
    // The list owns its copy; Code_Variable_ResetOldFormat frees it.
    g_pOldNames[g_OldNameCount] = CopyText(name);
    return kFirstGameVariableSlot + g_OldNameCount++;
}

void Code_Variable_ResetOldFormat()
{
    for (int32_t i = 0; i < g_OldNameCount; ++i) MemoryManager::Free(g_pOldNames[i]);
    MemoryManager::Free(g_pOldNames);
    g_pOldNames = nullptr;
    g_OldNameCount = 0;
}

int New_Code_Variable_Find(const char* name, int kind)
{
    const int builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4) return Code_Variable_Find_Slot_From_Local_Name(name);
    return -1;
}

const char* Code_Variable_Find_Name(int, int slot)
{
    if (slot < kFirstGameVariableSlot) return Variable_BuiltIn_Find_Name(slot);
    const int i = slot - kFirstGameVariableSlot;
    // i cannot be negative here, so only the upper bound needs a test.
    if (!g_SubFunctionFormat) return i < g_OldNameCount ? g_pOldNames[i] : "<unknown variable>";
    return i < VarNamesInstance.m_used ? VarNamesInstance.m_names[i] : "<unknown variable>";
}
