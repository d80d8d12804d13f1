// Reads and writes of variables: built-in instance variables on instances,
// objects' own variables with their prototypes, instance targets (all, an
// id, or every instance of an object) and the global object.
#include "vm/BuiltinVariables.h"

#include <cstring>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/GCArrayThing.h"
#include "core/ObjectBase.h"
#include "core/RunGlobals.h"
#include "core/ScriptRef.h"
#include "object/Instance.h"
#include "object/Object.h"
#include "object/ObjectModule.h"
#include "object/WithIterator.h"
#include "vm/Code.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"
#include "vm/VM.h"
#include "vm/VarInstructions.h"
#include "vm/VariableTable.h"
#include "vm/VmModule.h"

int32_t nStartGlobalVariables = 0;
bool fInstanceNotFound = false;

namespace {

bool IsBuiltinInstanceSlot(int slot, const QXObjectBase* object)
{
    return slot >= 0 && slot < kBuiltinSlotLimit && slot < nStartGlobalVariables &&
           object->m_kind == OBJECT_KIND_INSTANCE;
}

// The current read owner for the scope's life, restored afterwards.
class ReadOwner {
public:
    ReadOwner() : m_saved(pGetRValueContainer) {}
    ~ReadOwner() { pGetRValueContainer = m_saved; }
    ReadOwner(const ReadOwner&) = delete;
    ReadOwner& operator=(const ReadOwner&) = delete;

private:
    QXObjectBase* m_saved;
};

void MakeEmptyArray(RValue* cell, QXObjectBase* owner)
{
    cell->pRefArray = ARRAY_RefAlloc();
    cell->flags = 0;
    cell->kind = VALUE_ARRAY;
    DeterminePotentialRoot(owner, cell->pRefArray->m_pHolder);
}

bool GlobalHasCapacity() { return pGlobal && pGlobal->m_capacity > 0; }

} // namespace

bool Variable_GetValue_Direct(QXObjectBase* object, int slot, int32_t index, RValue* out, bool prepare, bool partOfSet)
{
    if (!object) {
        SetUnsetValue(out);
        return false;
    }
    if (IsBuiltinInstanceSlot(slot, object)) return Variable_BuiltIn_Get(slot, object, index, out);

    ReadOwner owner;
    RValue* cell = object->InternalReadQXVar(slot);
    if (!cell) {
        // The prototype chain, or the running code's statics for an object
        // without a prototype.
        QXObjectBase* link = object->m_prototype;
        if (!link && pCurrentExec && pCurrentExec->pCCode) link = pCurrentExec->pCCode->m_pStatic;
        for (; link && !cell; link = link->m_prototype) {
            cell = link->InternalReadQXVar(slot);
            if (cell) pGetRValueContainer = link;
        }
    }
    if (!cell) {
        if (!prepare) {
            SetUnsetValue(out);
            return false;
        }
        cell = object->InternalGetQXVar(slot);
        MakeEmptyArray(cell, object);
    }
    return GET_RValue(out, cell, object, index, prepare, partOfSet);
}

bool Variable_SetValue_Direct(QXObjectBase* object, int slot, int32_t index, RValue* value)
{
    if (!object) return false;
    if (IsBuiltinInstanceSlot(slot, object)) {
        if (Variable_BuiltIn_CanSet(slot)) return Variable_BuiltIn_Set(slot, object, index, value);
        QXError("unable to set built in variable %s\n", Variable_BuiltIn_Find_Name(slot));
        return false;
    }
    ContextStackScope scope(object);
    RValue* cell = object->InternalReadQXVar(slot);
    if (!cell && object->m_prototype) {
        // An accessor property on the prototype runs its setter.
        RValue* inherited = object->m_prototype->InternalReadQXVar(slot);
        if (inherited && inherited->kind == VALUE_OBJECT && inherited->pObj &&
            inherited->pObj->m_kind == OBJECT_KIND_PROPERTY)
            cell = inherited;
    }
    if (!cell) cell = object->InternalGetQXVar(slot);
    SET_RValue(cell, value, object, index);
    return true;
}

namespace {

constexpr uint32_t kSkipMask = 0x100003;     // dead, deactivated, provisionally dead
constexpr uint32_t kIdSkipMask = 0x100001;   // an id reaches deactivated instances too

uint32_t FlagsOf(const CInstance* instance) { return instance->m_InstanceFlags; }

} // namespace

bool Variable_GetValue(int target, int slot, int32_t index, RValue* out, bool prepare, bool partOfSet)
{
    fInstanceNotFound = false;
    if (target >= 100000) {
        CInstance* instance = InstanceOf(Instance_Find(target));
        if (instance && !(FlagsOf(instance) & kIdSkipMask))
            return Variable_GetValue_Direct(instance, slot, index, out, prepare, partOfSet);
    } else if (target >= 0 || target == -3) {
        // The same collections, in the same order, as the with-iterator.
        for (WithObjIterator it(target, nullptr, nullptr, false); *it; it.Next()) {
            CInstance* instance = InstanceOf(*it);
            if (instance && !(FlagsOf(instance) & kSkipMask))
                return Variable_GetValue_Direct(instance, slot, index, out, prepare, partOfSet);
        }
    }
    fInstanceNotFound = true;
    return false;
}

bool Variable_SetValue(int target, int slot, int32_t index, RValue* value)
{
    if (target >= 100000) {
        CInstance* instance = InstanceOf(Instance_Find(target));
        if (instance && !(FlagsOf(instance) & kIdSkipMask)) return Variable_SetValue_Direct(instance, slot, index, value);
        QXError("Unable to find any instance for object index '%d'", target);
        return false;
    }
    if (target < 0 && target != -3) return false;
    if (target == -3 && !g_RunningRoom) return false;
    bool found = false;
    bool result = false;
    for (WithObjIterator it(target, nullptr, nullptr, false); *it; it.Next()) {
        CInstance* instance = InstanceOf(*it);
        if (!instance || (FlagsOf(instance) & kSkipMask)) continue;
        found = true;
        result = Variable_SetValue_Direct(instance, slot, index, value);
    }
    if (found) return result;
    if (target == -3)
        QXError("Unable to find any instance for object index '%d'", target);
    else
        QXError("Unable to find any instance for object index '%d' name '%s'", target, Var_ObjectName(target));
    return false;
}

void Variable_Global_SetVar(int slot, int32_t index, RValue* value)
{
    ContextStackScope scope(pGlobal);
    if (!GlobalHasCapacity()) return;
    RValue* cell = pGlobal->InternalGetQXVar(slot);
    const uint32_t flags = cell->flags;
    const bool wasUnset = cell->Kind() == VALUE_UNSET;
    SET_RValue(cell, value, pGlobal, index);
    cell->flags = wasUnset ? (ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE) : flags;
}

bool Variable_Global_GetVar(int slot, int32_t index, RValue* out, bool prepare, bool partOfSet)
{
    if (!GlobalHasCapacity()) return false;
    RValue* cell = pGlobal->InternalGetQXVar(slot);
    if (prepare && cell->Kind() != VALUE_ARRAY) {
        RELEASE_RValue(cell);
        MakeEmptyArray(cell, pGlobal);
    }
    bool ok;
    {
        ReadOwner owner;
        pGetRValueContainer = pGlobal;
        ok = GET_RValue(out, cell, pGlobal, index, prepare, partOfSet);
    }
    // An unset global named like a built-in function reads as that function.
    int function;
    if (out->Kind() == VALUE_UNSET && Code_Function_Find(Code_Variable_Find_Name(kInstGlobal, slot), &function) &&
        function < kScriptCallIndexBase) {
        CScriptRef* method = QXSetScriptRef(out);
        method->m_builtIn = g_pFunctions[function].f_routine;
        method->m_name = g_pFunctions[function].f_name;
        return true;
    }
    return ok;
}

const char* Variable_GetObjectName(QXObjectBase* self, QXObjectBase* other, int kind, int slot)
{
    if (kind == -6 || kind == -8) {
        if (Variable_Global_Declared(slot))
            kind = -5;
        else
            kind = (slot < nStartGlobalVariables || slot > 9999) ? -1 : -5;
    }
    QXObjectBase* object = WithObj_FirstLive(kind, self, other);
    if (object) {
        switch (object->m_kind) {
        case OBJECT_KIND_SCRIPTREF: return "function";
        case OBJECT_KIND_ACCESSOR: return "accessor";
        case OBJECT_KIND_INSTANCE: {
            const int32_t index = reinterpret_cast<CInstance*>(object)->m_ObjectIndex;
            if (Object_Exists(index)) return Object_Name(index);
            break;
        }
        default: {
            const char* name = object->m_class;
            if (!name) break;
            if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
            if (std::strncmp(name, "qbl_Script_", 11) == 0) return name + 11;
            return name;
        }
        }
    }
    fInstanceNotFound = true;
    return "<unknown_object>";
}
