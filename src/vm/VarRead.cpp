// Reading one variable by instance kind for the push instruction, with the
// read's errors.
#include <cstdio>
#include <cstring>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/GCArrayThing.h"
#include "core/ObjectBase.h"
#include "core/ValueHooks.h"
#include "vm/InstanceServices.h"
#include "vm/BuiltinVariables.h"
#include "vm/Code.h"
#include "vm/StructRuntimeHooks.h"
#include "vm/VM.h"
#include "vm/VMError.h"
#include "vm/VarInstructions.h"
#include "vm/VmNeighbourState.h"

namespace {

// The object whose variables GET_RValue reads, for the arrays it hands out;
// restored also when an error leaves the read.
class ReadOwnerScope {
public:
    explicit ReadOwnerScope(QXObjectBase* owner) { pGetRValueContainer = owner; }
    // The destructor stores null, not the earlier owner, so a second scope opened inside this one
    // would leave the outer read without its owner.
    ~ReadOwnerScope() { pGetRValueContainer = nullptr; }
    ReadOwnerScope(const ReadOwnerScope&) = delete;
    ReadOwnerScope& operator=(const ReadOwnerScope&) = delete;
};

bool ReadObject(QXObjectBase* object, const VarAccess& a, RValue* result)
{
    return Variable_GetValue_Direct(object, a.slot, a.index, result, a.prepare, a.partOfSet);
}

// A variable turned into a new empty array, recorded against its owner.
void MakeEmptyArray(RValue* cell, QXObjectBase* owner)
{
    // The old value must give up its reference before its pointer is overwritten; later there
    // would be nothing left to release it by.
    RELEASE_RValue(cell);
    cell->pRefArray = ARRAY_RefAlloc();
    cell->flags = 0;
    cell->kind = VALUE_ARRAY;
    DeterminePotentialRoot(owner, cell->pRefArray->m_pHolder);
}

bool ReadLocal(VMExec* exec, const VarAccess& a, RValue* result)
{
    QXObjectBase* locals = exec->pLocals;
    if (!locals || locals->m_numVars <= 0) return false;
    RValue* cell = locals->InternalGetQXVar(a.slot);
    // A prepared push needs an array to hand out, so this read can write: a local holding 5 loses
    // the number and becomes an empty array.
    if (a.prepare && cell->Kind() != VALUE_ARRAY) MakeEmptyArray(cell, locals);
    ReadOwnerScope owner(locals);
    return GET_RValue(result, cell, locals, a.index, a.prepare, a.partOfSet);
}

bool ReadLocalOrSelf(VMExec* exec, const VarAccess& a, RValue* result)
{
    // Slot 100003 is looked up in the locals first and goes on to self when that get fails; slot
    // 42 goes straight to self. The locals get passes false for both array flags, so only the self
    // read is asked to prepare or grow an array.
    if (a.slot >= 100000 && exec->pLocals) {
        RValue* cell = exec->pLocals->InternalGetQXVar(a.slot);
        if (GET_RValue(result, cell, exec->pLocals, a.index, false, false)) return true;
    }
    return ReadObject(exec->pSelf, a, result);
}

// "Variable %s.%s(%d, %d) cannot be resolved." as a type error (undefined)
// or a reference error (unset).
void CannotResolve(VMExec* exec, const VarAccess& a, const RValue* target)
{
    char message[1024];
    snprintf(message, sizeof message, "Variable %s.%s(%d, %d) cannot be resolved.", Var_OwnerName(exec, a),
             Var_VariableName(a), a.slot, a.index);
    if (target->Kind() == VALUE_UNDEFINED)
        JSThrowTypeError(message);
    else
        JSThrowReferenceError(message);
}

// Finds the object by the target's kind, then reads the slot from it. False covers both a target
// with no object and a failed read.
bool ReadThroughTarget(VMExec* exec, const VarAccess& a, const RValue* target, RValue* result)
{
    QXObjectBase* object = nullptr;
    switch (target->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
        const int32_t id = INT32_RValue(target);
        object = Instances_FirstLive(id, exec->pSelf, exec->pOther);
        if (!object) {
            QXError("Unable to find instance for object index %d", id);
            return false;
        }
        break;
    }
    case VALUE_STRING: {
        const char* text = (target->pRefString && target->pRefString->m_thing) ? target->pRefString->m_thing : "";
        QXError("Unable to use string \"%s\" as struct", text);
        return false;
    }
    case VALUE_PTR: object = Var_PointerObject(target); break;
    case VALUE_OBJECT: object = target->pObj; break;
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        if (fJSIgnoreBadRefs) {
            SetUndefined(result);
            return true;
        }
        CannotResolve(exec, a, target);
        return false;
    default: {
        const int32_t number = INT32_RValue(target);
        object = QXQBL_GetObject(exec->pSelf, exec->pOther, number);
        if (!object) {
            QXError("Unable to get object for index %d\n", number);
            return false;
        }
        break;
    }
    }
    // The pointer and struct cases bring their object here untested; a null one ends as a failed
    // read.
    return object && ReadObject(object, a, result);
}

// Kind -10: an array element by key, or a member by name. Never "not set":
// a missing member reads as undefined.
bool ReadByKey(VMExec* exec, const VarAccess& a, RValue* container, RValue* key, RValue* result)
{
    QXObjectBase* object = nullptr;
    switch (container->Kind()) {
    // Key 2.7 reads element 2, as Var_KeyIndex truncates. This form asks for neither an element
    // reference nor growth.
    case VALUE_ARRAY: return GET_RValue(result, container, nullptr, Var_KeyIndex(key), false, false);
    case VALUE_PTR: object = static_cast<QXObjectBase*>(container->ptr); break;
    case VALUE_OBJECT: object = container->pObj; break;
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        // The result is set before the error is raised: if the raise returns, Var_Read sees a
        // value and true, and adds no second error.
        SetUndefined(result);
        CannotResolve(exec, a, container);
        return true;
    default: {
        const int32_t number = INT32_RValue(container);
        object = QXQBL_GetObject(exec->pSelf, exec->pOther, number);
        if (!object) QXError("Unable to get object for index %d\n", number);
        break;
    }
    }
    if (object) {
        if (object->m_class && std::strcmp(object->m_class, "Array") == 0) {
            JSArrayGet(container, key, result);
        } else {
            RValue name;
            SetUnsetValue(&name);
            // A key that cannot become a string leaves result unset, which the check below turns
            // into undefined.
            if (F_JS_ToString(&name, key) == 0 && name.Kind() == VALUE_STRING && name.pRefString &&
                name.pRefString->m_thing)
                F_JS_Object_Get(object, result, name.pRefString->m_thing);
            RELEASE_RValue(&name);
        }
    }
    // Var_Read treats an unset result as a variable without a value, so a missing member must
    // leave here as undefined.
    if (result->Kind() == VALUE_UNSET) SetUndefined(result);
    return true;
}

bool ReadArgument(const VarAccess& a, RValue* result)
{
    // Var_ArgumentCell may use the index as the argument number and then change it to "no index".
    // Working on a copy keeps the access intact for Var_Read's messages.
    int32_t index = a.index;
    RValue* argument;
    if (!Var_ArgumentCell(a.slot, index, argument)) return false;
    if (!argument) {
        SetUndefined(result);
        return true;
    }
    return GET_RValue(result, argument, nullptr, index, a.prepare, a.partOfSet);
}

bool ReadScope(VMExec* exec, const VarAccess& a, RValue* result)
{
    // The false is for create: a read must not add a variable to an enclosing scope. The index and
    // array flags of the access are not used for this kind.
    const RValue* cell = Var_ScopeCell(exec, a.slot, false);
    if (!cell) return false;
    CopyScriptValue(result, cell);
    return true;
}

} // namespace

// Picks the source by kind, then judges the outcome in two separate ways: by whether result is
// still unset and by ok. The caller must therefore pass result in as unset, or a variable with no
// value would go unnoticed.
void Var_Read(VMExec* exec, const VarAccess& a, VarTargets& targets, RValue* result)
{
    fInstanceNotFound = false;
    // A miss left over from an earlier access must not name this read.
    fIndexOutOfRange = false;
    bool ok = false;
    switch (a.kind) {
    case kInstSelf: ok = ReadObject(exec->pSelf, a, result); break;
    case kInstOther: ok = ReadObject(exec->pOther, a, result); break;
    case kInstNoone: fInstanceNotFound = true; break;
    case kInstGlobal: ok = Variable_Global_GetVar(a.slot, a.index, result, a.prepare, a.partOfSet); break;
    case kInstBuiltin:
        // A declared global wins over the built-in range, whose upper limit is exclusive: an
        // undeclared slot 10000 is read from self.
        if (Variable_Global_Declared(a.slot))
            ok = Variable_Global_GetVar(a.slot, a.index, result, a.prepare, a.partOfSet);
        else if (a.slot >= nStartGlobalVariables && a.slot < kBuiltinSlotLimit)
            ok = Variable_BuiltIn_Get(a.slot, exec->pSelf, a.index, result);
        else
            ok = ReadObject(exec->pSelf, a, result);
        break;
    case kInstLocal: ok = ReadLocal(exec, a, result); break;
    case kInstLocalOrSelf: ok = ReadLocalOrSelf(exec, a, result); break;
    case kInstTarget: ok = ReadThroughTarget(exec, a, &targets.target, result); break;
    case kInstKeyed: ok = ReadByKey(exec, a, &targets.target, &targets.key, result); break;
    case kInstScope: ok = ReadScope(exec, a, result); break;
    // This counts as success with result still unset, so the check after the switch decides:
    // undefined under lenient lookups, otherwise the "not set" error.
    case kInstUnset: ok = true; break;  // reads as unset
    case kInstArgument: ok = ReadArgument(a, result); break;
    case kInstStatic:
        if (QXObjectBase* statics = Code_GetStatic(exec->pCCode)) ok = ReadObject(statics, a, result);
        break;
    default:
        ok = Variable_GetValue(a.kind, a.slot, a.index, result, a.prepare, a.partOfSet);
        // The missing instance is named here, ahead of the unset check, which would otherwise
        // speak first with its "not set" message.
        if (!ok && fInstanceNotFound)
            VMError(exec, "Unable to find any instance for object index '%d' name '%s'", a.kind, Var_ObjectName(a.kind));
        break;
    }

    // When VMError returns, as it does with errors suppressed, control goes on to the test of ok
    // and may raise a second error there.
    if (result->Kind() == VALUE_UNSET) {
        // A debugger's expression reads a variable that has no value (one
        // the object never had included) as undefined.
        if (fDebugLenientLookups && !fIndexOutOfRange && !fInstanceNotFound) {
            SetUndefined(result);
            return;
        }
        if (!fDebugLenientLookups)
            VMError(exec, "Variable %s.%s(%d, %d) not set before reading it.", Var_OwnerName(exec, a),
                    Var_VariableName(a), a.slot, a.index);
    }
    if (ok) return;
    if (fIndexOutOfRange) {
        VMError(exec, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", nIndexOutOfRange1,
                nMaxIndexRange1, a.kind, Var_VariableName(a), a.slot, a.index);
    } else if (fInstanceNotFound) {
        VMError(exec, "Unable to find any instance for object index '%d' name '%s'", a.kind, Var_ObjectName(a.kind));
    } else {
        // Self would show as -1; for an instance the hook's id is shown instead, when a hook is
        // set.
        int32_t shown = a.kind;
        if (a.kind == kInstSelf && exec->pSelf && exec->pSelf->m_kind == OBJECT_KIND_INSTANCE && g_InstanceIdHook)
            shown = g_InstanceIdHook(exec->pSelf);
        VMError(exec, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, Var_VariableName(a), a.slot, a.index);
    }
}
