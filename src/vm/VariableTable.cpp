#include "vm/VariableTable.h"

#include <cstring>

#include "core/GameFile.h"
#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "vm/VmModule.h"

VariableNameList VarNamesInstance;
VariableNameList VarNamesGlobal;
VariableNameMap* instanceVarLookup = nullptr;

namespace {

constexpr int kMapBuckets = 8;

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

void FreeKey(const char** key, VariableNameMap::Element*) { MemoryManager::Free(const_cast<char*>(*key)); }

VariableNameMap& Lookup()
{
    if (!instanceVarLookup) {
        instanceVarLookup = new VariableNameMap(kMapBuckets);
        instanceVarLookup->SetRemovalCallback(&FreeKey);
    }
    return *instanceVarLookup;
}

void FreeList(VariableNameList& list)
{
    for (int32_t i = 0; i < list.m_used; ++i) MemoryManager::Free(list.m_names[i]);
    MemoryManager::Free(list.m_names);
    list = VariableNameList{};
}

void AllocateList(VariableNameList& list, int length)
{
    FreeList(list);
    if (length < 0) length = 0;
    list.m_length = length;
    list.m_names = length ? static_cast<char**>(
                                MemoryManager::Alloc(sizeof(char*) * uint64_t(length), __FILE__, __LINE__, true))
                          : nullptr;
}

// Appends a game name: the next slot, recorded in the list and the map.
int AppendInstanceName(const char* name)
{
    VariableNameList& list = VarNamesInstance;
    if (list.m_used >= list.m_length) {
        const int32_t length = (list.m_length * 3 + 2) / 2;
        list.m_names = static_cast<char**>(
            MemoryManager::ReAlloc(list.m_names, sizeof(char*) * uint64_t(length), __FILE__, __LINE__, true));
        list.m_length = length;
    }
    const int32_t i = list.m_used++;
    list.m_names[i] = CopyText(name);
    const int slot = kFirstGameVariableSlot + i;
    Lookup().Insert(CopyText(name), slot);
    return slot;
}

int MappedSlot(const char* name)
{
    if (!instanceVarLookup || !name) return -1;
    const int* slot = instanceVarLookup->Find(name);
    return slot ? *slot : -1;
}

} // namespace

void Code_Variable_Init(int globalCount, int instanceCapacity, int)
{
    AllocateList(VarNamesGlobal, globalCount);
    AllocateList(VarNamesInstance, instanceCapacity);
    delete instanceVarLookup;
    instanceVarLookup = nullptr;
    Lookup();
}

int Code_Variable_Find_Set(const char* name, int, int)
{
    const int slot = MappedSlot(name);
    if (slot >= 0) return slot;
    const int builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    return AppendInstanceName(name);
}

int Code_Variable_Find(const char* name)
{
    const int builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    for (int32_t i = 0; i < g_OldNameCount; ++i)
        if (strcmp(g_pOldNames[i], name) == 0) return kFirstGameVariableSlot + i;
    g_pOldNames = static_cast<char**>(MemoryManager::ReAlloc(
        g_pOldNames, sizeof(char*) * uint64_t(g_OldNameCount + 1), __FILE__, __LINE__, false));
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

int Code_Variable_FindAlloc_Slot_From_Name(QXObjectBase*, const char* name)
{
    const int slot = MappedSlot(name);
    if (slot >= 0) return slot;
    const int builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    return AppendInstanceName(name);
}

int Code_Variable_Find_Slot_From_Name(QXObjectBase*, const char* name)
{
    const int slot = MappedSlot(name);
    if (slot >= 0) return slot;
    return Variable_BuiltIn_Find(name);
}

int Code_Variable_Find_Slot_From_Local_Name(const char* name) { return MappedSlot(name); }

int New_Code_Variable_Find(const char* name, int kind)
{
    const int builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4) return MappedSlot(name);
    return -1;
}

void InsertToInstanceVarLookup(const char* name, int slot) { Lookup().Insert(CopyText(name), slot); }

const char* Code_Variable_Find_Name(int, int slot)
{
    if (slot < kFirstGameVariableSlot) return Variable_BuiltIn_Find_Name(slot);
    const int i = slot - kFirstGameVariableSlot;
    if (!g_SubFunctionFormat) return i < g_OldNameCount ? g_pOldNames[i] : "<unknown variable>";
    return i < VarNamesInstance.m_used ? VarNamesInstance.m_names[i] : "<unknown variable>";
}

// The tables go with the game: until the next game's variable chunk is read
// there are none (script errors are then shown, not thrown).
void FINALIZE_Code_Variable()
{
    delete instanceVarLookup;
    instanceVarLookup = nullptr;
    FreeList(VarNamesGlobal);
    FreeList(VarNamesInstance);
}
