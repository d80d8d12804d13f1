/*
 * Makes structs, method objects, arrays and accessor descriptors for running scripts, and links
 * them through their prototypes. JS_NewPlainStruct is the common base: struct literals fill its
 * result with name and value pairs, while F_JSNewQBLObject makes the struct first and then runs a
 * constructor on it. Inside that constructor, F_SetStatic and F_CopyStatic can build the chain
 * from the instance to the code's statics to the parent's statics. Shared state is the running
 * code, the global object, the current array owner and the constructor flag. Nearly every object
 * link stored by hand here is followed by DeterminePotentialRoot for the collector.
 */
#include "vm/StructRuntime.h"

#include <algorithm>
#include <vector>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/ScriptRef.h"
#include "vm/ArgumentReaders.h"
#include "vm/Calls.h"
#include "vm/Code.h"
#include "vm/FunctionTable.h"
#include "vm/Interpreter.h"
#include "vm/MethodCalls.h"
#include "vm/PropertyModel.h"
#include "vm/Script.h"
#include "vm/StringResult.h"
#include "vm/StructRuntimeHooks.h"
#include "vm/VM.h"
#include "vm/VarInstructions.h"
#include "vm/VariableTable.h"

QXObjectBase* pScopeHead = nullptr;

namespace {

inline QXObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<QXObjectBase*>(instance); }

// Plain structs and method objects take the same three hooks, so own-property reads, deletes and
// definitions go through one set of functions for both.
void SetStandardHooks(QXObjectBase* object)
{
    object->m_getOwnProperty = JS_DefaultGetOwnProperty;
    object->m_deleteProperty = JS_DeleteProperty;
    object->m_defineOwnProperty = JS_DefineOwnProperty_Internal;
}

// Keeps QXCConstructorCalledFromNew set while a constructor runs, also when
// the constructor raises an error.
class ConstructorScope {
public:
    // The old value is saved instead of assuming 0, because constructors nest: an inner `new`
    // saves 1 and puts 1 back, and only the outermost scope returns the flag to what it was
    // before.
    ConstructorScope() : m_saved(QXCConstructorCalledFromNew) { QXCConstructorCalledFromNew = 1; }
    ~ConstructorScope() { QXCConstructorCalledFromNew = m_saved; }
    ConstructorScope(const ConstructorScope&) = delete;
    ConstructorScope& operator=(const ConstructorScope&) = delete;

private:
    int32_t m_saved;
};

// Copies of arguments that a callee may change, released on every way out.
class ArgumentCopies {
public:
    // A negative argc gives an empty list; without the clamp, the conversion to size_t would ask
    // for a huge vector.
    ArgumentCopies(int argc, const RValue* args) : m_values(size_t(std::max(argc, 0)))
    {
        for (int i = 0; i < argc; ++i) {
            SetUndefined(&m_values[size_t(i)]);
            ASSIGN_RValue(&m_values[size_t(i)], &args[i]);
        }
    }
    ~ArgumentCopies()
    {
        for (RValue& value : m_values) {
            RELEASE_RValue(&value);
            SetUndefined(&value);
        }
    }
    // Copying is barred because two owners would release the same values twice.
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;
    // Without arguments the callee gets a null pointer together with a count of zero.
    RValue* data() { return m_values.empty() ? nullptr : m_values.data(); }

private:
    std::vector<RValue> m_values;
};

// Makes the running code's static struct; null without running code.
QXObjectBase* RunningStatic()
{
    return pCurrentExec ? Code_GetStatic(pCurrentExec->pCCode) : nullptr;
}

// The method that `new` on a script call index constructs with: the global
// variable named like the script, made (unbound) when missing.
RValue* ScriptConstructor(int32_t index, RValue* scratch)
{
    // The result points either into the global object's variables or to scratch, so scratch has to
    // outlive the use of the returned pointer.
    const char* name = Script_Id_Name(index);
    const int slot = Code_Variable_Find_Slot_From_Name(pGlobal, name);
    RValue* cell = (slot >= 0 && pGlobal) ? pGlobal->InternalReadQXVar(slot) : nullptr;
    if (cell && cell->Kind() != VALUE_UNSET) return cell;

    // The first argument is a null object, which leaves the method unbound; the second is the
    // script call index as a real number.
    RValue method[2];
    SetObject(&method[0], nullptr);
    SetReal(&method[1], double(index));
    SetUndefined(scratch);
    F_Method(*scratch, nullptr, nullptr, 2, method);
    // Storing the method under the script's name lets the next `new` on that script find it in the
    // lookup above instead of making another. Without a global object, scratch itself is the
    // answer.
    RValue* added = pGlobal ? pGlobal->Add(name, *scratch, 0) : nullptr;
    return added ? added : scratch;
}

} // namespace

// Gives back the same object that value now holds, so callers can go on to change the prototype or
// class, as F_JSNewQBLObject does.
QXObjectBase* JS_NewPlainStruct(RValue* value)
{
    QXObjectBase* prototype = Create_StandardBuiltInObjectPrototype();
    QXObjectBase* object = QXSetInstance(value);
    value->flags = 0;
    object->m_prototype = prototype;
    DeterminePotentialRoot(object, prototype);
    object->m_flags |= QXOBJ_EXTENSIBLE;
    object->m_class = "struct";
    SetStandardHooks(object);
    return object;
}

void JS_StandardBuiltInObjectConstructor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    JS_NewPlainStruct(&result);
}

// The constructor argument decides whether m_construct is filled in, and F_JSNew refuses a method
// where it is null. HasInstance is set in either case, so F_JSInstanceOf accepts both sorts.
CScriptRef* JS_SetupFunction(void (*handler)(RValue&, CInstance*, CInstance*, int, RValue*), int argc, bool constructor)
{
    // Called for its effect alone: the standard prototype has to exist before the method object is
    // made, and the returned pointer is not needed here.
    Create_StandardBuiltInObjectPrototype();
    RValue holder;
    CScriptRef* method = QXSetScriptRef(&holder);
    if (method->m_prototype) DeterminePotentialRoot(method, method->m_prototype);
    method->m_flags |= QXOBJ_EXTENSIBLE;
    method->m_class = "Function";
    SetStandardHooks(method);
    method->m_builtIn = handler;
    method->m_hasInstance = HasInstance;
    if (constructor) method->m_construct = JS_StandardBuiltInObjectConstructor;
    method->Add(hashLength, double(argc), 0);
    return method;
}

void F_JSThis(RValue& result, CInstance* self, CInstance*, int, RValue*) { SetObject(&result, AsObject(self)); }
void F_JSOther(RValue& result, CInstance*, CInstance* other, int, RValue*) { SetObject(&result, AsObject(other)); }
void F_JSGlobal(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObject(&result, pGlobal); }
void F_JSGlobalScope(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetObject(&result, pScopeHead ? pScopeHead : pGlobal);
}

void F_JSNull(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The whole 64-bit payload is cleared, so no part of an earlier value stays behind the null
    // kind.
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_NULL;
}

// Gives an object value with a null pointer, not the VALUE_NULL kind of F_JSNull. Code that
// receives it has to test pObj as well as the kind.
void F_JSNullObject(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObject(&result, nullptr); }

void F_JSGetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Without an argument the answer is a null object, the same as when no instance is found.
    QXObjectBase* found = argc > 0 ? QXQBL_GetObject(AsObject(self), AsObject(other), QXGetInt32(args, 0)) : nullptr;
    SetObject(&result, found);
}

void F_JSNewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    QXObjectBase* object = JS_NewPlainStruct(&result);
    ContextStackScope scope(object);
    // Arguments come as name, value, name, value. The bound i + 1 < argc drops a name without a
    // value: with argc 5 the pairs at 0 and 2 are stored and argument 4 is ignored.
    for (int i = 0; i + 1 < argc; i += 2) {
        const char* name = QXGetString(args, i);
        if (!name) continue;
        // A name given twice resolves to the same slot, so the later value wins.
        RValue* cell = object->InternalGetQXVar(Code_Variable_FindAlloc_Slot_From_Name(object, name));
        ASSIGN_RValue(cell, &args[i + 1]);
        // Set after the assignment, so these flags replace whatever the assignment left in the
        // cell.
        cell->flags = ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE;
    }
}

// Argument 0 is the constructor, as a method or a script call index, and the rest are its
// arguments. The struct is made before any check, so result already holds a plain struct when one
// of the errors below is raised, and an empty struct is the whole answer when argc is 0.
void F_JSNewQBLObject(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    QXObjectBase* object = JS_NewPlainStruct(&result);
    if (argc <= 0) return;

    RValue* constructor = &args[0];
    RValue made;
    SetUndefined(&made);
    // A number can still name a constructor if it lies in the script call range and has a script
    // behind it. Any other value is passed on unchanged, and the MethodOf test below decides about
    // it.
    if (constructor->Kind() != VALUE_OBJECT) {
        if (constructor->Kind() == VALUE_UNSET) {
            JSThrowReferenceError("Trying to find a constructor which does not exist");
            return;
        }
        const int32_t index = QXGetInt32(args, 0);
        if (index >= kScriptCallIndexBase && Script_Data(index - kScriptCallIndexBase))
            constructor = ScriptConstructor(index, &made);
    }
    CScriptRef* method = MethodOf(constructor);
    if (!method) {
        QXError("Trying to construct something that isn't a function");
        return;
    }
    if (!(method->m_flags & QXOBJ_CONSTRUCTOR)) {
        QXError("target function for 'new' must be a constructor");
        return;
    }

    // Variable 0 of the method holds the prototype for its instances. If it is no object or a null
    // one, the struct keeps the standard prototype from JS_NewPlainStruct.
    if (const RValue* prototype = method->InternalReadQXVar(0); prototype && prototype->Kind() == VALUE_OBJECT &&
                                                              prototype->pObj) {
        object->m_prototype = prototype->pObj;
        DeterminePotentialRoot(object, prototype->pObj);
    }
    ContextStackScope scope(object);
    // The constructor runs with the new struct as self; its other is the method's bound self, or
    // the caller when the method is unbound.
    QXObjectBase* other = method->m_boundSelf.Kind() == VALUE_OBJECT ? method->m_boundSelf.pObj : nullptr;
    if (!other) {
        other = AsObject(self);
        DeterminePotentialRoot(method, object);
    }
    if (method->m_pScript && method->m_pScript->m_pName) {
        object->m_class = method->m_pScript->m_pName;
        // The shared struct prototype keeps its own name.
        if (object->m_prototype && object->m_prototype != QXJSStandardBuiltInObjectPrototype)
            object->m_prototype->m_class = method->m_pScript->m_pName;
    }

    ConstructorScope running;
    RValue scratch;
    SetUndefined(&scratch);
    // Native constructors receive pointers to the caller's own values, script constructors receive
    // copies. Both skip argument 0: for argc 3 the constructor sees two arguments, args[1] and
    // args[2].
    if (method->m_native) {
        std::vector<RValue*> pointers;
        for (int i = 1; i < argc; ++i) pointers.push_back(&args[i]);
        method->m_native(reinterpret_cast<CInstance*>(object), reinterpret_cast<CInstance*>(other), scratch, argc - 1,
                         pointers.data());
    } else {
        ArgumentCopies copies(argc - 1, args + 1);
        Call_ScriptRef_Direct(object, other, &scratch, method, argc - 1, copies.data());
    }
    // The constructor's own return value is not the result.
    RELEASE_RValue(&scratch);
}

// The owner is set to 0 while the array is filled and put back afterwards, so the caller's later
// array writes see the owner they had before.
void F_NewQBLArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const int64_t savedOwner = CurrentArrayOwner;
    CurrentArrayOwner = 0;
    ContextStackScope scope(AsObject(self));
    result.pRefArray = ARRAY_RefAlloc();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    // Filled from the last element down, so the first store already reaches the highest index:
    // three arguments are written at 2, 1 and 0.
    for (int i = argc - 1; i >= 0; --i) SET_RValue_Array(&result, &args[i], AsObject(self), i);
    CurrentArrayOwner = savedOwner;
}

// Puts the running code's statics directly behind self in the prototype chain, replacing the
// prototype it had. Nothing happens without running code or without self.
void F_SetStatic(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    QXObjectBase* statics = RunningStatic();
    QXObjectBase* target = AsObject(self);
    if (!statics || !target) return;
    target->m_prototype = statics;
    DeterminePotentialRoot(target, statics);
}

// Makes the parent script's statics the prototype of the running code's statics, so names missing
// in the child's are looked up in the parent's.
void F_CopyStatic(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    QXObjectBase* statics = RunningStatic();
    if (!statics || argc <= 0) return;
    int32_t index = QXGetInt32(args, 0);
    // Both numberings are accepted: an index up to 99999 is used as it stands, a larger one first
    // loses the script call base.
    if (index > 99999) index -= kScriptCallIndexBase;
    CScript* script = Script_Data(index);
    CCode* code = script ? script->GetCode() : nullptr;
    // The parent's statics are made now when it has not run yet, so the
    // chain holds from the first construction on.
    QXObjectBase* parent = code ? Code_GetStatic(code) : nullptr;
    // Linking the statics to themselves would close the prototype chain into a ring, and a walk
    // along it until null, as in F_QBL_Object_prototype_toString, would not end.
    if (!parent || parent == statics) return;
    statics->m_prototype = parent;
    DeterminePotentialRoot(statics, parent);
}

void F_JSNewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    QXObjectBase* descriptor = QXObjectBase::Alloc(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR);
    // Variable 0 is the getter (second argument), variable 1 the setter
    // (first argument); a half that is no struct reads as undefined.
    for (int half = 0; half < 2; ++half) {
        // With a single argument, half 0 looks for args[1], finds none and becomes undefined,
        // while half 1 takes args[0]: a property with a setter and no getter.
        const int from = half == 0 ? 1 : 0;
        RValue* cell = descriptor->InternalGetQXVar(half);
        if (from < argc && args[from].Kind() == VALUE_OBJECT) {
            cell->pObj = args[from].pObj;
            cell->flags = 0;
            cell->kind = VALUE_ACCESSOR;
            if (cell->pObj) DeterminePotentialRoot(descriptor, cell->pObj);
        } else {
            SetUndefined(cell);
        }
    }
    SetObject(&result, descriptor);
}

// The operands arrive in reverse: args[0] is the function on the right of instanceof and args[1]
// the value on the left that is tested.
void F_JSInstanceOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2 || args[1].Kind() == VALUE_UNSET) {
        JSThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (args[0].Kind() == VALUE_UNSET) {
        JSThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    // Set before the remaining checks, so a null object on the right simply answers false without
    // an error.
    SetBool(&result, false);
    if (args[0].Kind() != VALUE_OBJECT) {
        QXError("Trying to look for instances of something which isn't an object");
        return;
    }
    if (!args[0].pObj) return;
    CScriptRef* method = MethodOf(&args[0]);
    if (!method) {
        QXError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    if (!method->m_hasInstance) {
        QXError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    // The hook answers with three outcomes: 1 is an instance, 2 means the left side is no object
    // and raises an error, and anything else is false.
    const int answer = method->m_hasInstance(method, &args[1]);
    if (answer == 2) {
        QXError("Left-hand side of instanceof is not an object");
        return;
    }
    SetBool(&result, answer == 1);
}

// Leaves making the object to the method's m_construct hook, unlike F_JSNewQBLObject, which makes
// the struct itself. The hook gets the caller's self and other, and the arguments after the
// constructor.
void F_JSNew(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc <= 0 || args[0].Kind() == VALUE_UNSET) {
        JSThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    if (args[0].Kind() != VALUE_OBJECT || !args[0].pObj) {
        QXError("Trying to construct something which isn't an object");
        return;
    }
    CScriptRef* method = MethodOf(&args[0]);
    if (!method) {
        QXError("Trying to construct something that isn't a function");
        return;
    }
    if (!method->m_construct) {
        QXError("Trying to construct something that does not have a constructor");
        return;
    }
    ContextStackScope scope(method);
    method->m_construct(result, self, other, argc - 1, args + 1);
}
