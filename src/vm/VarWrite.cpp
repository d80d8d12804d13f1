// Storing into one variable by instance kind for the pop instruction, with
// the store's errors.
#include <cstdio>

#include "core/Array.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "vm/BuiltinVariables.h"
#include "vm/Code.h"
#include "vm/StructRuntimeHooks.h"
#include "vm/VM.h"
#include "vm/VMError.h"
#include "vm/VarInstructions.h"
#include "vm/VariableTable.h"
#include "vm/VmModule.h"
#include "vm/VmNeighbourState.h"

namespace {

// A null object gives false, just as a failed store does, and Var_Write turns that false into its
// "Variable set failed" error.
bool StoreOn(QXObjectBase* object, const VarAccess& a, RValue* value)
{
    return object && Variable_SetValue_Direct(object, a.slot, a.index, value);
}

// A declared global takes the store before the slot's range is looked at. Of the rest, only slots
// from nStartGlobalVariables up to, but not including, kBuiltinSlotLimit count as built-ins; slots
// on either side go to self.
bool StoreBuiltin(VMExec* exec, const VarAccess& a, RValue* value)
{
    if (Variable_Global_Declared(a.slot)) {
        Variable_Global_SetVar(a.slot, a.index, value);
        return true;
    }
    if (a.slot < nStartGlobalVariables || a.slot >= kBuiltinSlotLimit) return StoreOn(exec->pSelf, a, value);
    if (Variable_BuiltIn_CanSet(a.slot)) return Variable_BuiltIn_Set(a.slot, exec->pSelf, a.index, value);
    QXError("unable to set built in variable %s\n", Variable_BuiltIn_Find_Name(a.slot));
    return false;
}

// Has no way to report failure: with no locals object, or one without variables, the store is
// dropped and a delete leaves its answer untouched.
void StoreLocal(VMExec* exec, const VarAccess& a, RValue* value, bool isDelete, RValue* deleted)
{
    QXObjectBase* locals = exec->pLocals;
    if (!locals || locals->m_numVars <= 0) return;
    if (isDelete) {
        // Nothing is removed here; the answer is only whether the cell already holds undefined.
        SetBool(deleted, locals->InternalGetQXVar(a.slot)->Kind() == VALUE_UNDEFINED);
        return;
    }
    ContextStackScope scope(locals);
    SET_RValue(locals->InternalGetQXVar(a.slot), value, locals, a.index);
}

// ok changes only where a store is tried. A null pointer or object therefore drops the write
// without an error, and the default case raises its own error without Var_Write adding a second
// one.
void StoreThroughTarget(VMExec* exec, const VarAccess& a, const RValue* target, RValue* value, bool& ok)
{
    switch (target->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    // A number names the instance or object to write to, through the same call Var_Write uses for
    // kinds of 0 and above.
    case VALUE_REF: ok = Variable_SetValue(INT32_RValue(target), a.slot, a.index, value); return;
    case VALUE_PTR:
        if (target->ptr) ok = StoreOn(static_cast<QXObjectBase*>(target->ptr), a, value);
        return;
    case VALUE_OBJECT:
        if (target->pObj) ok = StoreOn(target->pObj, a, value);
        return;
    default:
        if (fJSIgnoreBadRefs) return;
        char message[1024];
        snprintf(message, sizeof message, "Variable %s.%s(%d, %d) cannot be resolved.", Var_OwnerName(exec, a),
                 Var_VariableName(a), a.slot, a.index);
        JSThrowTypeError(message);
        return;
    }
}

// The member cell of name on object or its prototype chain, or null.
const RValue* FindMember(QXObjectBase* object, const char* name)
{
    // An unset cell counts as absent, so the search goes on to the prototype; a cell holding
    // undefined ends it.
    for (QXObjectBase* o = object; o; o = o->m_prototype) {
        if (const RValue* cell = o->FindValue(name); cell && cell->Kind() != VALUE_UNSET) return cell;
    }
    return nullptr;
}

// Stores or deletes by name. An accessor found on the object or its prototypes takes the value
// through its setter; otherwise the value is put on the object itself, even when a prototype has a
// plain member of that name.
void StoreMember(QXObjectBase* object, RValue* key, RValue* value, bool isDelete, RValue* deleted)
{
    RValue name;
    // The failure path below releases name as well, so it must hold a valid kind before the
    // conversion runs.
    SetUnsetValue(&name);
    if (F_JS_ToString(&name, key) != 0 || name.Kind() != VALUE_STRING || !name.pRefString || !name.pRefString->m_thing) {
        RELEASE_RValue(&name);
        JSThrowTypeError("could not convert array-style access key to a string");
        return;
    }
    const char* text = name.pRefString->m_thing;
    if (isDelete) {
        if (object->m_deleteProperty)
            object->m_deleteProperty(object, deleted, text, false);
        else
            JS_DeleteProperty(object, deleted, text, false);
    } else if (const RValue* member = FindMember(object, text);
               member && member->Kind() == VALUE_OBJECT && member->pObj && member->pObj->m_kind == OBJECT_KIND_ACCESSOR) {
        // FindMember gives a const cell, so the setter call gets a copy. It also gets the object
        // written to, not the prototype that holds the accessor.
        RValue accessor = *member;
        Call_Accessor_Set(object, value, &accessor);
    } else {
        JS_Object_Put(object, value, text, false);
    }
    // text points into this string, so the release has to come after the last use of text.
    RELEASE_RValue(&name);
}

void StoreByKey(VMExec* exec, const VarAccess& a, RValue* container, RValue* key, RValue* value, bool isDelete,
                RValue* deleted)
{
    // A null object fails this test and the array test too, and ends in the error below.
    if (container->Kind() == VALUE_OBJECT && container->pObj) {
        StoreMember(container->pObj, key, value, isDelete, deleted);
        return;
    }
    if (container->Kind() == VALUE_ARRAY) {
        // Deleting an element is not valid code: nothing changes.
        if (!isDelete) SET_RValue(container, value, nullptr, Var_KeyIndex(key));
        return;
    }
    if (fJSIgnoreBadRefs) return;
    char message[1024];
    snprintf(message, sizeof message, "Variable %s[%s](%d, %d) cannot be resolved.", Var_OwnerName(exec, a),
             Var_VariableName(a), a.slot, a.index);
    JSThrowTypeError(message);
}

// The slot packs two numbers: 0x0203 is variable 3 at depth 2, and depth 0 means this call's own
// arguments. The array index serves only the error texts, as the whole cell is replaced.
void StoreScope(VMExec* exec, const VarAccess& a, RValue* value, bool& ok)
{
    RValue* cell = Var_ScopeCell(exec, a.slot, true);
    if (!cell) {
        const int depth = (a.slot >> 8) & 0xFF;
        if (depth == 0) {
            ok = false;  // no such argument in this call
            return;
        }
        // ok stays true, so Var_Write does not report the same failure again.
        VMError(exec, "Unable to find any instance for argument scope '%d / %d'", a.slot & 0xFF, depth);
        return;
    }
    // The old value is released first, because CopyScriptValue overwrites the cell without looking
    // at what it held.
    RELEASE_RValue(cell);
    CopyScriptValue(cell, value);
}

bool StoreArgument(const VarAccess& a, RValue* value)
{
    // Var_ArgumentCell may change the index, hence the copy. For argument[2] it picks cell 2 and
    // resets the index, so the whole argument is replaced; for a directly named argument the index
    // stays and can select an array element.
    int32_t index = a.index;
    RValue* argument;
    if (!Var_ArgumentCell(a.slot, index, argument) || !argument) return false;
    // The caller still owns the string its argument holds.
    if (argument->Kind() == VALUE_STRING && argument->pRefString) ++argument->pRefString->m_refCount;
    SET_RValue(argument, value, nullptr, index);
    return true;
}

bool StoreStatic(VMExec* exec, const VarAccess& a, RValue* value)
{
    QXObjectBase* statics = Code_GetStatic(exec->pCCode);
    // Code without a statics object drops the write and still counts as success.
    if (!statics) return true;
    if (RValue* cell = statics->InternalReadQXVar(a.slot)) {
        ContextStackScope scope(statics);
        SET_RValue(cell, value, statics, a.index);
        return true;
    }
    return Variable_SetValue_Direct(statics, a.slot, a.index, value);
}

} // namespace

// Picks the store by instance kind, then raises one error for a failure the helpers only reported.
// deleted is written only by local and keyed deletes, so the caller must set it beforehand.
void Var_Write(VMExec* exec, const VarAccess& a, VarTargets& targets, RValue* value, bool isDelete, RValue* deleted)
{
    // Stores report a bad index through this flag, so one left over from an earlier access would
    // fail this write.
    fIndexOutOfRange = false;
    // This comes before the filter below, so an unset target throws even for kInstTarget, whose
    // deletes otherwise do nothing.
    if (isDelete && (a.kind == kInstTarget || a.kind == kInstKeyed) && targets.target.Kind() == VALUE_UNSET) {
        JSThrowReferenceError("Cannot find variable to delete");
        return;
    }
    // Deletes are valid for locals, struct members by key and enclosing
    // scopes; any other delete changes nothing and answers false.
    if (isDelete && a.kind != kInstLocal && a.kind != kInstKeyed) return;

    bool ok = true;
    switch (a.kind) {
    case kInstSelf: ok = StoreOn(exec->pSelf, a, value); break;
    case kInstOther: ok = StoreOn(exec->pOther, a, value); break;
    case kInstGlobal: Variable_Global_SetVar(a.slot, a.index, value); break;
    case kInstBuiltin: ok = StoreBuiltin(exec, a, value); break;
    case kInstLocal: StoreLocal(exec, a, value, isDelete, deleted); break;
    case kInstLocalOrSelf:
        // Despite the kind's name, the locals object is not consulted: a declared global wins,
        // then self.
        if (Variable_Global_Declared(a.slot))
            Variable_Global_SetVar(a.slot, a.index, value);
        else
            ok = StoreOn(exec->pSelf, a, value);
        break;
    case kInstTarget: StoreThroughTarget(exec, a, &targets.target, value, ok); break;
    case kInstKeyed: StoreByKey(exec, a, &targets.target, &targets.key, value, isDelete, deleted); break;
    case kInstScope: StoreScope(exec, a, value, ok); break;
    case kInstArgument: ok = StoreArgument(a, value); break;
    case kInstStatic: ok = StoreStatic(exec, a, value); break;
    default:
        if (a.kind >= 0) {
            ok = Variable_SetValue(a.kind, a.slot, a.index, value);
            break;
        }
        VMError(exec, "Pop :: Execution Error - Variable references invalid object (%d).%s", a.kind, Var_VariableName(a));
        return;
    }

    // The range flag counts even when ok is true, since some stores return nothing.
    if (ok && !fIndexOutOfRange) return;
    if (fIndexOutOfRange) {
        VMError(exec, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", nIndexOutOfRange1,
                nMaxIndexRange1, a.kind, Var_VariableName(a), a.slot, a.index);
    } else if (nManagedObjectGuard >= 1) {
        // The guard only selects the message here; the store has already failed.
        VMError(exec, "Pop :: Execution Error - Variable set failed %s. %s", Var_VariableName(a), managedObjectGuardError);
    } else {
        VMError(exec, "Pop :: Execution Error - Variable set failed %s - read only variable?", Var_VariableName(a));
    }
}
