/*
 * Resolves variable names to slots through two separate maps: one for the game's names, which owns
 * copies of its keys, and one for the built-ins, which keeps the pointers it is given. Lookups ask
 * the game map first and the built-in map second; only the allocating lookup extends the name list
 * and the game map together. Code_Variable_Init replaces the lists and the game map but leaves the
 * built-in names alone.
 */
#include "core/VariableSlots.h"

#include <cstring>
#include <memory>

#include "core/HashMap.h"
#include "core/MemoryManager.h"

int32_t g_VarGlobalCount = 0;
int32_t g_VarInstanceCount = 0;
int32_t g_VarLocalCount = 0;

VariableNameList VarNamesInstance;
VariableNameList VarNamesGlobal;
VariableNameMap* instanceVarLookup = nullptr;

namespace {

constexpr int kMapBuckets = 8;

// Name -> slot, keyed by the names as the built-in registrars pass them (literals).
using BuiltinNameMap = CHashMap<const char*, int, 3, CHashMapPolicy<const char*>>;
std::unique_ptr<BuiltinNameMap> builtinVarLookup;

char* CopyText(const char* text)
{
    const size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    memcpy(copy, text, n);
    return copy;
}

// The game map's keys are copies made by CopyText, so their memory has to go back to MemoryManager
// when an entry goes.
void FreeKey(const char** key, VariableNameMap::Element*) { MemoryManager::Free(const_cast<char*>(*key)); }

VariableNameMap& Lookup()
{
    // Made on first use, so an insert finds a map even after FINALIZE_Code_Variable has dropped
    // the last one.
    if (!instanceVarLookup) {
        instanceVarLookup = new VariableNameMap(kMapBuckets);
        instanceVarLookup->SetRemovalCallback(&FreeKey);
    }
    return *instanceVarLookup;
}

void FreeList(VariableNameList& list)
{
    // Only the first m_used entries hold names; the spare capacity behind them has nothing to
    // free.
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
        // Grows by half, rounded up so that a list of capacity 0 grows too: 0, 1, 2, 4, 7.
        const int32_t length = (list.m_length * 3 + 2) / 2;
        list.m_names = static_cast<char**>(
            MemoryManager::ReAlloc(list.m_names, sizeof(char*) * uint64_t(length), __FILE__, __LINE__, true));
        list.m_length = length;
    }
    const int32_t i = list.m_used++;
    list.m_names[i] = CopyText(name);
    const int slot = kFirstGameVariableSlot + i;
    // The map gets its own copy: FreeList frees the list's and FreeKey the map's, so sharing one
    // would free it twice. The first name (i = 0) gets slot 100000, the third 100002.
    Lookup().Insert(CopyText(name), slot);
    return slot;
}

int MappedSlot(const char* name)
{
    if (!instanceVarLookup || !name) return -1;
    const int* slot = instanceVarLookup->Find(name);
    return slot ? *slot : -1;
}

int32_t g_tablesMade = 0;

} // namespace

int32_t Code_Variable_TablesMade() { return g_tablesMade; }

void Code_Variable_Init(int globalCount, int instanceCapacity, int)
{
    ++g_tablesMade;
    AllocateList(VarNamesGlobal, globalCount);
    AllocateList(VarNamesInstance, instanceCapacity);
    delete instanceVarLookup;
    // Lookup makes a map only while this pointer is null, so the reset must come before the call.
    instanceVarLookup = nullptr;
    Lookup();
}

void FINALIZE_Code_Variable()
{
    delete instanceVarLookup;
    instanceVarLookup = nullptr;
    FreeList(VarNamesGlobal);
    FreeList(VarNamesInstance);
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

// Touches the map alone: VarNamesInstance and the next slot to be handed out stay as they were.
void InsertToInstanceVarLookup(const char* name, int slot) { Lookup().Insert(CopyText(name), slot); }

void Variable_BuiltIn_ClearNames() { builtinVarLookup.reset(); }

void Variable_BuiltIn_Name(const char* name, int slot)
{
    if (!builtinVarLookup) builtinVarLookup = std::make_unique<BuiltinNameMap>();
    // A repeated name has its slot overwritten in place, so the map never holds two entries for
    // it.
    if (int* existing = builtinVarLookup->Find(name))
        *existing = slot;
    else
        builtinVarLookup->Insert(name, slot);
}

int Variable_BuiltIn_Find(const char* name)
{
    if (!name || !builtinVarLookup) return -1;
    const int* slot = builtinVarLookup->Find(name);
    return slot ? *slot : -1;
}
