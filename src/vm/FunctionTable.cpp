#include "vm/FunctionTable.h"

#include "core/Error.h"
#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "vm/ExtensionCalls.h"
#include "vm/StandIns.h"
#include "vm/VmModule.h"

RFunction* g_pFunctions = nullptr;
int32_t g_FunctionCount = 0;
int32_t g_FunctionCapacity = 0;

namespace {

constexpr int32_t kGrowth = 500;

// Name to table index. The key is the registered name itself, which the
// table keeps too: every start registers some thousands of built-ins, and a
// copy of each would be made and freed again at every start.
using NameMap = CHashMap<const char*, int, 3>;

// Made on first use (after the memory manager is up) and kept for the
// process; shut-down only empties it.
NameMap& Names()
{
    static NameMap* map = new NameMap();
    return *map;
}

} // namespace

void Function_Add(const char* name, TRoutine routine, int argc, bool)
{
    if (g_FunctionCount >= g_FunctionCapacity) {
        g_FunctionCapacity += kGrowth;
        g_pFunctions = static_cast<RFunction*>(MemoryManager::ReAlloc(
            g_pFunctions, sizeof(RFunction) * uint64_t(g_FunctionCapacity), __FILE__, __LINE__, false));
    }
    const int index = g_FunctionCount++;
    g_pFunctions[index] = RFunction{name, routine, argc};
    NameMap& names = Names();
    if (int* existing = names.Find(name)) {
        QXError("Function_Add being called twice for the same function name %s", name);
        // The key stays the first entry's name; only the index moves to the later entry.
        *existing = index;
        return;
    }
    names.Insert(name, index);
}

void Function_Replace(const char* name, TRoutine routine)
{
    const int index = Function_Find(name);
    if (index < 0) return;
    g_pFunctions[index].f_routine = routine;
    g_pFunctions[index].f_direct = nullptr;
    g_pFunctions[index].f_directArgc = 0;
}

void Function_SetDirect(const char* name, TDirectRoutine direct, int argc)
{
    const int index = Function_Find(name);
    if (index < 0) return;
    RFunction& entry = g_pFunctions[index];
    const int served = entry.f_argnumb >= 0 ? entry.f_argnumb : argc;
    if (served < 1 || served > kMaxDirectArguments || (entry.f_argnumb >= 0 && argc != 0 && argc != entry.f_argnumb))
        return;
    entry.f_direct = direct;
    entry.f_directArgc = served;
}

int Function_Find(const char* name)
{
    if (!name || !*name) return -1;
    const int* index = Names().Find(name);
    return index ? *index : -1;
}

bool Code_Function_Find(const char* name, int* index)
{
    *index = -1;
    if (!name || !*name) return false;
    const int script = Script_Find(name);
    if (script >= 0) {
        *index = kScriptCallIndexBase + script;
        return true;
    }
    const int extension = ExtensionFunctionId(name);
    if (extension >= 0) {
        *index = kExtensionCallIndexBase + extension;
        return true;
    }
    const int builtin = Function_Find(name);
    if (builtin < 0) return false;
    *index = builtin;
    return true;
}

void Code_Function_GET_the_function(int index, const char** name, TRoutine* routine, int* argc)
{
    if (index < 0 || index >= g_FunctionCount) return;
    *name = g_pFunctions[index].f_name;
    *routine = g_pFunctions[index].f_routine;
    *argc = g_pFunctions[index].f_argnumb;
}

void FINALIZE_Code_Function()
{
    MemoryManager::Free(g_pFunctions);
    g_pFunctions = nullptr;
    g_FunctionCount = 0;
    g_FunctionCapacity = 0;
    Names().Reset();
}

namespace {

// How the platform layer names and calls its extension functions.
ExtensionCallHooks g_extensionHooks;

} // namespace

void ExtensionCalls_Connect(const ExtensionCallHooks& hooks) { g_extensionHooks = hooks; }

int ExtensionFunctionId(const char* name) { return g_extensionHooks.functionId ? g_extensionHooks.functionId(name) : -1; }

bool ExtensionFunction_Call(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result)
{
    return g_extensionHooks.call && g_extensionHooks.call(self, other, id, argc, args, result);
}
