/*
 * Runs method values for native code. CALL_RValue and Call_RValue take the method out of the
 * callee and settle self and other, then Call_ScriptRef_Direct picks script code, a built-in or a
 * native function. Script code goes on to CallScript, which prepares the locals, the padded
 * arguments and, if the code uses it, the arguments object before VM::Exec. The accessor calls
 * check the descriptor first and enter the same dispatcher with self in both roles. Result code 2
 * comes from the shared flag fDoExceptionUnwind, read after the call.
 */
#include "vm/MethodCalls.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/CollectorHooks.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/ScriptRef.h"
#include "vm/BuiltinCall.h"
#include "vm/Code.h"
#include "vm/Exceptions.h"
#include "vm/Interpreter.h"
#include "vm/ProfileHooks.h"
#include "vm/PropertyModel.h"
#include "vm/Script.h"
#include "vm/StructRuntime.h"
#include "vm/VarInstructions.h"

namespace {

// Changes only the pointer's type; nothing checks that the object really is an instance.
inline CInstance* AsInstance(QXObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

// Null means unbound, and the callers then keep the self they were given.
QXObjectBase* BoundSelf(const CScriptRef* method)
{
    return method->m_boundSelf.Kind() == VALUE_OBJECT ? method->m_boundSelf.pObj : nullptr;
}

// Everything a script call made for itself, released on every way out
// (errors leave through exceptions).
class ScriptCallState {
public:
    ~ScriptCallState()
    {
        if (padded) {
            for (int i = 0; i < paddedCount; ++i) SetUndefined(&padded[i]);
            MemoryManager::Free(padded);
        }
        // Locals that must outlive the call stay allocated; CallScript decides this through
        // freeLocals.
        if (locals && freeLocals) QXObjectBase::Free(locals, true);
    }
    // Stays null when the caller passed enough arguments, so the caller's own array is not touched
    // by the destructor.
    RValue* padded = nullptr;
    int paddedCount = 0;
    QXObjectBase* locals = nullptr;
    bool freeLocals = false;
};

// A method whose script has no code returns at once and leaves result as it was.
void CallScript(QXObjectBase* self, QXObjectBase* other, RValue* result, CScriptRef* method, int argc, RValue* args)
{
    CCode* code = method->m_pScript->GetCode();
    if (!code) return;
    ScriptCallState state;
    state.locals = QXAllocLocalStackNew(VM_LocalCount(code));
    // Links the locals to the method's static object.
    if (state.locals && method->m_staticValue.Kind() == VALUE_OBJECT) state.locals->m_pPrevObject = method->m_staticValue.pObj;
    // Either flag keeps the locals alive after the call, so the destructor frees them only when
    // both are clear.
    state.freeLocals = !(code->m_codeFlags & (kCodeUsesArgumentsObject | kCodeLocalsOutliveCall));

    const int length = DeclaredLength(method);
    // With 3 declared and 1 given, the callee sees the given value, undefined, undefined and argc
    // 3. With 5 given and 3 declared nothing is copied and argc stays 5.
    if (length > argc) {
        // Missing arguments are undefined, up to the declared count.
        state.padded = static_cast<RValue*>(MemoryManager::Alloc(uint64_t(length) * sizeof(RValue), __FILE__, __LINE__, true));
        state.paddedCount = length;
        for (int i = 0; i < length; ++i) {
            if (i < argc)
                state.padded[i] = args[i];
            else
                SetUndefined(&state.padded[i]);
        }
        args = state.padded;
        argc = length;
    }
    RValue argumentsObject;
    SetUndefined(&argumentsObject);
    // Comes after the padding, so the object is built from the padded array and count.
    if (code->m_codeFlags & kCodeUsesArgumentsObject) CreateArgumentsObject(&argumentsObject, method, argc, args, false);
    ProfileScope profiled(kProfileCode, code->m_index);
    VM::Exec(code, self, other, result, state.locals, argc, args, 0,
             argumentsObject.Kind() == VALUE_OBJECT ? argumentsObject.pObj : nullptr);
}

} // namespace

// Does not look at the method's bound self: callers choose self beforehand. Script wins over
// built-in, and built-in over native. A method with none of the three runs nothing and leaves
// result alone.
int Call_ScriptRef_Direct(QXObjectBase* self, QXObjectBase* other, RValue* result, CScriptRef* method, int argc,
                          RValue* args)
{
    if (method->m_pScript) {
        CallScript(self, other, result, method, argc, args);
    } else if (method->m_builtIn) {
        ContextStackScope scope(self);
        RunBuiltin(method->m_builtIn, DeclaredLength(method), *result, AsInstance(self), AsInstance(other), argc, args);
    } else if (method->m_native) {
        ContextStackScope scope(self);
        // Native functions take an array of pointers, which here point straight into the caller's
        // args, so a write through one changes the caller's value.
        std::vector<RValue*> pointers;
        for (int i = 0; i < argc; ++i) pointers.push_back(&args[i]);
        method->m_native(AsInstance(self), AsInstance(other), *result, argc, pointers.data());
    }
    // Extension functions: none are loaded, so nothing runs.
    return fDoExceptionUnwind ? 2 : 0;
}

int CALL_RValue(QXObjectBase* self, QXObjectBase* other, RValue* result, RValue* callee, int argc, RValue* args)
{
    CScriptRef* method = MethodOf(callee);
    if (!method) return 1;
    // The given other is dropped for a bound method, because the given self takes its place.
    if (QXObjectBase* bound = BoundSelf(method)) return Call_ScriptRef_Direct(bound, self, result, method, argc, args);
    return Call_ScriptRef_Direct(self, other, result, method, argc, args);
}

// Has no other parameter: the given self becomes other whether or not the method is bound.
int Call_RValue(QXObjectBase* self, RValue* result, RValue* callee, int argc, RValue* args)
{
    CScriptRef* method = MethodOf(callee);
    if (!method) return 1;
    QXObjectBase* bound = BoundSelf(method);
    return Call_ScriptRef_Direct(bound ? bound : self, self, result, method, argc, args);
}

// Variable 0 of the descriptor object holds the getter and variable 1 the setter. An unset getter
// reads as undefined, while a value that is not a method leaves result unchanged.
void Call_Accessor_Get(QXObjectBase* self, RValue* result, RValue* descriptor)
{
    if (!JS_IsAccessor(descriptor)) return;
    const RValue* getter = descriptor->pObj->InternalGetQXVar(0);
    if (getter->Kind() == VALUE_UNSET) {
        SetUndefined(result);
        return;
    }
    if (getter->Kind() != VALUE_OBJECT && getter->Kind() != VALUE_ACCESSOR) return;
    if (!getter->pObj || getter->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return;
    auto* method = static_cast<CScriptRef*>(getter->pObj);
    // Only script and built-in methods run as accessors; one that has just a native function is
    // passed over.
    if (!method->m_pScript && !method->m_builtIn) return;
    Call_ScriptRef_Direct(self, self, result, method, 0, nullptr);
}

void Call_Accessor_Set(QXObjectBase* self, RValue* value, RValue* descriptor)
{
    if (!JS_IsAccessor(descriptor)) return;
    const RValue* setter = descriptor->pObj->InternalGetQXVar(1);
    if (setter->Kind() == VALUE_UNSET) {
        SetUndefined(descriptor);
        return;
    }
    if (setter->Kind() != VALUE_OBJECT && setter->Kind() != VALUE_ACCESSOR) return;
    if (!setter->pObj || setter->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return;
    auto* method = static_cast<CScriptRef*>(setter->pObj);
    if (!method->m_pScript && !method->m_builtIn) return;
    RValue scratch;
    SetUndefined(&scratch);
    // The setter gets its own copy of the value.
    RValue argument;
    SetUndefined(&argument);
    ASSIGN_RValue(&argument, value);
    // The copy starts without the attribute flags that the source value may carry.
    argument.flags = 0;
    // Whatever the setter returns lands in scratch and is released unread.
    Call_ScriptRef_Direct(self, self, &scratch, method, 1, &argument);
    RELEASE_RValue(&argument);
    RELEASE_RValue(&scratch);
}

void CreateArgumentsObject(RValue* result, CScriptRef* method, int argc, RValue* args, bool noCallee)
{
    QXObjectBase* arguments = JS_NewPlainStruct(result);
    ContextStackScope scope(arguments);
    arguments->m_class = "Arguments";
    arguments->m_getOwnProperty = JS_Argument_Get;
    arguments->Add(hashLength, double(argc), int(ERV_CONFIGURABLE | ERV_WRITABLE));

    // The method's "length" through the hooks of its chain.
    int length = 0;
    if (method) {
        // The nearest object in the chain with a "length" decides, even if its value is unusable;
        // length then stays 0. The upper bound keeps the conversion to int in range.
        for (QXObjectBase* p = method; p; p = p->m_prototype) {
            RValue found;
            JS_GetOwnProperty(p, &found, "length");
            if (found.Kind() == VALUE_UNSET) continue;
            if (found.Kind() == VALUE_REAL && std::isfinite(found.val) && found.val > 0 && found.val < 1e9)
                length = int(found.val);
            break;
        }
    }
    // Sized for the larger count: with length 3 and argc 1 there are three cells, of which only
    // cell 0 is filled and the others stay undefined.
    QXObjectBase* elements = QXObjectBase::Alloc(unsigned(std::max(length, argc)), VALUE_UNDEFINED, OBJECT_KIND_STRUCT);
    arguments->Add(1, elements, 0);
    for (int i = argc - 1; i >= 0; --i) {
        RValue* cell = elements->InternalGetQXVar(i);
        {
            ContextStackScope elementScope(elements);
            ASSIGN_RValue(cell, &args[i]);
        }
        // Set after the assignment, so the cell ends with these flags whatever the copied value
        // had.
        cell->flags = ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE;
    }
    if (!noCallee && method) {
        RValue callee;
        callee.pObj = method;
        // Without ERV_ENUMERABLE, unlike the element cells; "length" above is added the same way.
        callee.flags = ERV_CONFIGURABLE | ERV_WRITABLE;
        callee.kind = VALUE_OBJECT;
        JS_DefineOwnProperty(arguments, "callee", &callee, false);
    }
}
