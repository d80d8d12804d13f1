// Reads and writes of variables: built-in instance variables on instances,
// objects' own variables with their prototypes and the global object.
// Instance targets (all, an id, or every instance of an object) go to the
// instances' side (VariableTargetOps).
#include "vm/BuiltinVariables.h"
#include "vm/VmNeighbourState.h"

#include <cstring>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/GCArrayThing.h"
#include "core/ObjectBase.h"
#include "core/RunGlobals.h"
#include "core/ScriptRef.h"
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

namespace {

[[gnu::noinline]] bool GetValueSlow(QXObjectBase* object, int slot, int32_t index, RValue* out, bool prepare,
                                    bool partOfSet)
{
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

[[gnu::noinline]] bool SetValueSlow(QXObjectBase* object, int slot, int32_t index, RValue* value)
{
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

// A whole value in an object's own cell that is neither an array nor a
// struct (so no accessor property either): reading it is a plain copy.
bool PlainCell(const RValue* cell)
{
    const uint32_t kind = cell->Kind();
    return kind != VALUE_ARRAY && kind != VALUE_OBJECT;
}

} // namespace

namespace {

// An object's own or inherited variable; built-ins were handled before.
[[gnu::noinline]] bool GetObjectValue(QXObjectBase* object, int slot, int32_t index, RValue* out, bool prepare, bool partOfSet)
{
    if (index == ARRAY_INDEX_NO_INDEX) {
        // The common read: the object's own variable.
        const RValue* cell = object->InternalReadQXVar(slot);
        if (cell && PlainCell(cell)) {
            ASSIGN_RValue(out, cell);
            return true;
        }
    }
    return GetValueSlow(object, slot, index, out, prepare, partOfSet);
}

[[gnu::noinline]] bool SetObjectValue(QXObjectBase* object, int slot, int32_t index, RValue* value)
{
    if (index == ARRAY_INDEX_NO_INDEX) {
        // The common write: a plain value over a plain value in the object's
        // own variable owns nothing and tells the collector nothing.
        RValue* cell = object->InternalReadQXVar(slot);
        if (cell && !cell->IsOwning() && !value->IsOwning() && value->Kind() != VALUE_UNDEFINED) {
            *cell = *value;
            return true;
        }
    }
    return SetValueSlow(object, slot, index, value);
}

} // namespace

// Built-ins first, kept apart from the variable map so that their path
// stays a few instructions.
bool Variable_GetValue_Direct(QXObjectBase* object, int slot, int32_t index, RValue* out, bool prepare, bool partOfSet)
{
    if (!object) {
        SetUnsetValue(out);
        return false;
    }
    if (IsBuiltinInstanceSlot(slot, object)) return Variable_BuiltIn_Get(slot, object, index, out);
    return GetObjectValue(object, slot, index, out, prepare, partOfSet);
}

bool Variable_SetValue_Direct(QXObjectBase* object, int slot, int32_t index, RValue* value)
{
    if (!object) return false;
    if (pManagedWriteCheck && !pManagedWriteCheck(object, slot, value)) return false;
    if (IsBuiltinInstanceSlot(slot, object)) {
        if (Variable_BuiltIn_CanSet(slot)) return Variable_BuiltIn_Set(slot, object, index, value);
        QXError("unable to set built in variable %s\n", Variable_BuiltIn_Find_Name(slot));
        return false;
    }
    return SetObjectValue(object, slot, index, value);
}

namespace {

VariableTargetOps s_targets{};

} // namespace

void Variable_ConnectTargets(const VariableTargetOps& ops) { s_targets = ops; }

bool Variable_GetValue(int target, int slot, int32_t index, RValue* out, bool prepare, bool partOfSet)
{
    return s_targets.get(target, slot, index, out, prepare, partOfSet);
}

bool Variable_SetValue(int target, int slot, int32_t index, RValue* value)
{
    return s_targets.set(target, slot, index, value);
}

const char* Variable_GetObjectName(QXObjectBase* self, QXObjectBase* other, int kind, int slot)
{
    return s_targets.ownerName(self, other, kind, slot);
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
