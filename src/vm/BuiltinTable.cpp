// The built-in variable table: 500 entries filled at start-up, the instance
// built-ins first (their registrar is in BuiltinInstanceVariables.cpp), the
// global ones after them (BuiltinGlobalVariables.cpp).
#include <cstring>
#include <memory>

#include "core/Error.h"
#include "core/HashMap.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinVariables.h"

namespace {

struct RBuiltInVariable {
    char* name;                      // an owned copy
    PFUNC_BuiltinVariable getter;
    PFUNC_BuiltinVariable setter;    // null: read-only
    bool canSet;
};

RBuiltInVariable builtin_variables[kMaxBuiltinVariables];
int32_t builtin_numb = 0;

// Name -> slot, keyed by the names as the registrars pass them (literals).
using BuiltinNameMap = CHashMap<const char*, int, 3, CHashMapPolicy<const char*>>;
std::unique_ptr<BuiltinNameMap> builtinVarLookup;

void ClearTable()
{
    for (RBuiltInVariable& entry : builtin_variables) {
        delete[] entry.name;
        entry = RBuiltInVariable{};
    }
    builtin_numb = 0;
}

} // namespace

void INITIALIZE_Variable_BuiltIn()
{
    builtinVarLookup = std::make_unique<BuiltinNameMap>();
    ClearTable();
    InitLocalVariables();
    InitGlobalVariables();
}

void FINALIZE_Variable_Main()
{
    ClearTable();
    // The registrars' literals key the map: it goes with the table.
    builtinVarLookup.reset();
    Variable_Global_FreeDeclared();
}

void Variable_BuiltIn_Add(const char* name, PFUNC_BuiltinVariable getter, PFUNC_BuiltinVariable setter, bool)
{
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
    if (!builtinVarLookup) builtinVarLookup = std::make_unique<BuiltinNameMap>();
    if (int* existing = builtinVarLookup->Find(name))
        *existing = builtin_numb;
    else
        builtinVarLookup->Insert(name, builtin_numb);
    ++builtin_numb;
}

int Variable_BuiltIn_Find(const char* name)
{
    if (!name || !builtinVarLookup) return -1;
    const int* slot = builtinVarLookup->Find(name);
    return slot ? *slot : -1;
}

const char* Variable_BuiltIn_Find_Name(int index)
{
    if (index < 0 || index >= builtin_numb) return "<unknown built-in variable>";
    return builtin_variables[index].name;
}

int32_t Variable_BuiltIn_Count() { return builtin_numb; }

bool Variable_BuiltIn_CanSet(int slot)
{
    return uint32_t(slot) < uint32_t(builtin_numb) && builtin_variables[slot].canSet;
}

bool Variable_BuiltIn_Get(int slot, QXObjectBase* self, int32_t index, RValue* out)
{
    if (uint32_t(slot) >= uint32_t(builtin_numb)) return false;
    const PFUNC_BuiltinVariable getter = builtin_variables[slot].getter;
    return getter && getter(reinterpret_cast<CInstance*>(self), index, out);
}

bool Variable_BuiltIn_Set(int slot, QXObjectBase* self, int32_t index, RValue* value)
{
    if (uint32_t(slot) >= uint32_t(builtin_numb)) return false;
    const PFUNC_BuiltinVariable setter = builtin_variables[slot].setter;
    return setter && setter(reinterpret_cast<CInstance*>(self), index, value);
}
