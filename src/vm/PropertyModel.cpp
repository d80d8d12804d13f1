/*
 * Implements reading, assigning, defining and deleting properties on prototype-linked script
 * objects. An assignment first asks whether the name may be written, then reads the own property,
 * and ends in a define, an accessor's setter or an element write. These steps see properties
 * through the first get-own hook on the chain, which fills in a value with its attribute flags,
 * and an unset value means there is no such property. The prototype builders at the end supply the
 * default hooks and depend on the cached name slots, so the standard prototype has to exist before
 * anything links to it.
 */
#include "vm/PropertyModel.h"

#include <cstring>

#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/ObjectServices.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptRef.h"
#include "vm/ArgumentReaders.h"
#include "vm/CallStack.h"
#include "vm/MethodCalls.h"
#include "vm/ObjectConversions.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"
#include "vm/VarInstructions.h"
#include "vm/VariableTable.h"

// Also serves as the mark of the numbering the standard prototype was built under: a different
// current slot for "toString" causes a rebuild.
int32_t hashToString = -1;
int32_t hashLength = -1;

namespace {

constexpr uint32_t kAllAttributes = ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE;

// Objects made outside the object model (instances, bare structs of the
// runtime) carry no hooks: they read their own variables the default way.
QXObjectBase::GetOwnPropertyHook FirstGetOwn(const QXObjectBase* object)
{
    // Just the hook is taken from the chain. The caller still passes the original object to it, so
    // an inherited hook reads the object's own variables.
    for (const QXObjectBase* o = object; o; o = o->m_prototype)
        if (o->m_getOwnProperty) return o->m_getOwnProperty;
    return JS_DefaultGetOwnProperty;
}

QXObjectBase::DefineOwnPropertyHook FirstDefine(const QXObjectBase* object)
{
    // Null means that no object on the chain has a define hook, and JS_DefineOwnProperty then uses
    // the default.
    for (const QXObjectBase* o = object; o; o = o->m_prototype)
        if (o->m_defineOwnProperty) return o->m_defineOwnProperty;
    return nullptr;
}

// The own property of object through the first hook on its chain.
void OwnThroughChain(QXObjectBase* object, RValue* out, const char* name)
{
    // Cleared first, so a hook that writes nothing reports a missing property.
    SetUnsetValue(out);
    if (auto hook = FirstGetOwn(object)) hook(object, out, name);
}

// A property that holds undefined counts as absent here. JS_Object_Put and F_JS_Object_Get test
// for unset alone, so for them undefined is a found value.
bool IsAbsent(const RValue& value) { return value.Kind() == VALUE_UNSET || value.Kind() == VALUE_UNDEFINED; }

// The argument must have passed JS_IsAccessor, since its object is used unchecked. Variable 1 of
// the descriptor is the setter and variable 0 the getter.
bool HasSetter(const RValue& accessor)
{
    const RValue* setter = accessor.pObj->InternalReadQXVar(1);
    return setter && !IsAbsent(*setter);
}

bool HasGetter(const RValue& accessor)
{
    const RValue* getter = accessor.pObj->InternalReadQXVar(0);
    return getter && !IsAbsent(*getter);
}

// Names made only of ASCII digits (the empty name when emptyIsZero);
// index receives their number.
bool DecimalName(const char* name, bool emptyIsZero, uint64_t& index)
{
    // For "12" index goes 0, 1, 12. "4294967296" is clamped to 4294967295, and further digits
    // leave it there, because ten times that value still fits in 64 bits.
    index = 0;
    if (!name || (!*name && !emptyIsZero)) return false;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        index = index * 10 + uint64_t(*p - '0');
        if (index > 0xFFFFFFFFull) index = 0xFFFFFFFFull;  // saturate: beyond any element count
    }
    return true;
}

bool IsArgumentsObject(const QXObjectBase* object)
{
    // Compared by text, so the class name need not be the same pointer.
    return object->m_class && strcmp(object->m_class, "Arguments") == 0;
}

// The element object of an "Arguments" object, or null.
QXObjectBase* ElementObject(QXObjectBase* arguments)
{
    // Variable 1 of the arguments object refers to a separate object whose variables are the
    // elements.
    const RValue* cell = arguments->InternalReadQXVar(1);
    return (cell && cell->Kind() == VALUE_OBJECT) ? cell->pObj : nullptr;
}

// Equal kind and payload as the define step compares them.
bool SameKindAndValue(const RValue& a, const RValue& b)
{
    // Kinds are not converted: an int32 1 and a real 1.0 count as different.
    if (a.Kind() != b.Kind()) return false;
    switch (a.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        return a.val == b.val;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_OBJECT:
        return a.pObj == b.pObj;
    case VALUE_STRING: {
        const char* x = a.pRefString ? a.pRefString->m_thing : nullptr;
        const char* y = b.pRefString ? b.pRefString->m_thing : nullptr;
        // A missing text equals another missing text, but not an empty string.
        if (!x || !y) return x == y;
        return strcmp(x, y) == 0;
    }
    default:
        // Other kinds, bool among them, count as different, so a define goes on to the attribute
        // checks instead of returning early.
        return false;
    }
}

// Attribute rule when an accessor meets data or data meets an accessor:
// enumerable and configurable survive only where current has them.
uint32_t MergedFlags(uint32_t current, uint32_t wanted)
{
    // Example: current has configurable alone and wanted has all three. The first term gives
    // writable, the second configurable, and enumerable is lost.
    const uint32_t kept = ERV_ENUMERABLE | ERV_CONFIGURABLE;
    return (wanted & ~kept) | (wanted & current & kept);
}

// Uses hashLength, so that slot must be looked up before this is called.
QXObjectBase* MakeToStringMethod()
{
    RValue holder;
    CScriptRef* method = QXSetScriptRef(&holder);
    method->m_flags |= QXOBJ_EXTENSIBLE;
    method->m_class = "Function";
    method->m_getOwnProperty = JS_DefaultGetOwnProperty;
    method->m_deleteProperty = JS_DeleteProperty;
    method->m_defineOwnProperty = JS_DefineOwnProperty_Internal;
    method->m_builtIn = F_QBL_Object_prototype_toString;
    method->m_name = "toString";
    method->m_hasInstance = HasInstance;
    // Flags of 0 make the length neither enumerable, configurable nor writable.
    method->Add(hashLength, 0.0, 0);
    return method;
}

} // namespace

bool JS_IsAccessor(const RValue* value)
{
    return value->Kind() == VALUE_OBJECT && value->pObj && value->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

void JS_DefaultGetOwnProperty(QXObjectBase* object, RValue* out, const char* name)
{
    SetUnsetValue(out);
    if (!object->m_pVars) return;
    // The flags have to come along with the value, since callers judge the attributes from this
    // copy.
    if (const RValue* cell = object->InternalReadQXVar(Code_Variable_FindAlloc_Slot_From_Name(object, name)))
        *out = *cell;
}

void JS_GetOwnProperty(QXObjectBase* object, RValue* out, const char* name) { OwnThroughChain(object, out, name); }

int JS_DefineOwnProperty(QXObjectBase* object, const char* name, RValue* descriptor, bool throwFlag)
{
    auto hook = FirstDefine(object);
    return hook ? hook(object, name, descriptor, throwFlag)
                : JS_DefineOwnProperty_Internal(object, name, descriptor, throwFlag);
}

// Checks run from the most lenient outcome to the strictest: create, nothing to change, attribute
// rules, then the store. Each refusal returns before the object is altered.
int JS_DefineOwnProperty_Internal(QXObjectBase* object, const char* name, RValue* descriptor, bool throwFlag)
{
    const int refused = throwFlag ? 2 : 0;
    ContextStackScope scope(object);

    RValue current;
    SetUnsetValue(&current);
    auto hook = FirstGetOwn(object);
    if (hook) hook(object, &current, name);
    if (!hook || IsAbsent(current)) {
        // An object that is not extensible keeps its present properties but takes no new ones.
        if (!object->IsExtensible()) return refused;
        ASSIGN_RValue(object->InternalGetQXVar(Code_Variable_FindAlloc_Slot_From_Name(object, name)), descriptor);
        return 1;
    }
    if (descriptor->Kind() == VALUE_UNSET) return 1;
    // Repeating a definition succeeds even on a read-only property, because nothing would change.
    if (SameKindAndValue(current, *descriptor) && current.flags == descriptor->flags) return 1;

    // A property that is not configurable can't be made configurable again, nor can a hidden one
    // be made enumerable.
    if (!(current.flags & ERV_CONFIGURABLE)) {
        if (descriptor->flags & ERV_CONFIGURABLE) return refused;
        if (!(current.flags & ERV_ENUMERABLE) && (descriptor->flags & ERV_ENUMERABLE)) return refused;
    }
    uint32_t flags = descriptor->flags;
    const bool currentAccessor = JS_IsAccessor(&current);
    const bool newAccessor = JS_IsAccessor(descriptor);
    if (currentAccessor && newAccessor) {
        QXError("these are both accessors i guess??");
    } else if (currentAccessor || newAccessor) {
        // Turning data into an accessor, or the reverse, needs a configurable property.
        if (!(current.flags & ERV_CONFIGURABLE)) return refused;
        flags = MergedFlags(current.flags, descriptor->flags);
    } else if (!(current.flags & (ERV_CONFIGURABLE | ERV_WRITABLE))) {
        // A locked property may be defined again with the same value, for instance to drop
        // enumerable. A new value or a return to writable is refused.
        if ((descriptor->flags & ERV_WRITABLE) || !JS_SameValue(&current, descriptor)) return refused;
    }

    const int slot = Code_Variable_Find_Slot_From_Name(object, name);
    // The current value came from a hook, which need not read a variable, so the name may have no
    // slot yet.
    if (slot == -1) {
        object->Add(name, *descriptor, int(flags));
    } else {
        RValue* cell = object->InternalGetQXVar(slot);
        ASSIGN_RValue(cell, descriptor);
        // Set after the assignment so that the merged flags, not the descriptor's, end up in the
        // cell.
        cell->flags = flags;
    }
    return 1;
}

// Answers whether an assignment may go ahead, without changing anything. An own property decides
// by itself; otherwise the chain does.
bool JS_CanPut(QXObjectBase* object, const char* name)
{
    RValue own;
    OwnThroughChain(object, &own, name);
    if (!IsAbsent(own)) return JS_IsAccessor(&own) ? HasSetter(own) : (own.flags & ERV_WRITABLE) != 0;
    if (!object->m_prototype) return object->IsExtensible();
    for (QXObjectBase* r = object; r; r = r->m_prototype) {
        RValue found;
        OwnThroughChain(r, &found, name);
        if (found.Kind() == VALUE_UNSET) continue;
        if (found.Kind() == VALUE_UNDEFINED || JS_IsAccessor(&found)) return object->IsExtensible();
        // Inherited read-only data blocks the assignment, even though the new property would
        // belong to object.
        return (found.flags & ERV_WRITABLE) != 0;
    }
    return object->IsExtensible();
}

// Example: the prototype has a writable x of 1 and object has none. Putting 5 passes the check,
// finds plain data on the chain and defines x on object with all attributes; the prototype keeps
// 1.
void JS_Object_Put(QXObjectBase* object, RValue* value, const char* name, bool throwFlag)
{
    if (!JS_CanPut(object, name)) {
        // Without the throw flag a forbidden assignment is dropped silently.
        if (throwFlag) QXError("NoMessage");
        return;
    }
    RValue own;
    OwnThroughChain(object, &own, name);
    if (own.Kind() != VALUE_UNSET && !JS_IsAccessor(&own)) {
        // Works on a copy, so the flags of the caller's value stay as they were.
        RValue described = *value;
        described.flags = own.flags;
        if (IsArgumentsObject(object))
            JS_Argument_Put(object, &described, name);
        else
            JS_DefineOwnProperty(object, name, &described, throwFlag);
        return;
    }
    // Starts at object itself, because an own accessor was passed over above and has to be found
    // here first.
    for (QXObjectBase* s = object; s; s = s->m_prototype) {
        RValue found;
        OwnThroughChain(s, &found, name);
        if (found.Kind() == VALUE_UNSET) continue;
        if (JS_IsAccessor(&found)) {
            Call_Accessor_Set(object, value, &found);
            return;
        }
        // The nearest property decides: plain data hides any accessor further up.
        break;
    }
    RValue described = *value;
    described.flags = kAllAttributes;
    JS_DefineOwnProperty(object, name, &described, throwFlag);
}

void F_JS_Object_Get(QXObjectBase* object, RValue* out, const char* name)
{
    SetUnsetValue(out);
    for (QXObjectBase* c = object; c; c = c->m_prototype) {
        RValue found;
        OwnThroughChain(c, &found, name);
        // Only unset moves on to the prototype. A property holding undefined ends the search and
        // hides an inherited one.
        if (found.Kind() == VALUE_UNSET) continue;
        if (!JS_IsAccessor(&found)) {
            CopyScriptValue(out, &found);
        } else if (HasGetter(found)) {
            Call_Accessor_Get(object, out, &found);
        } else {
            // An accessor without a getter reads as undefined, not as missing.
            SetUndefined(out);
        }
        return;
    }
}

void JS_DeleteProperty(QXObjectBase* object, RValue* out, const char* name, bool strict)
{
    uint64_t index;
    if (IsArgumentsObject(object) && DecimalName(name, false, index)) {
        QXObjectBase* elements = ElementObject(object);
        // The bound is the element object's variable count: with 3 elements, "2" has a cell and
        // "3" gives false.
        RValue* cell = (elements && index < uint64_t(elements->m_numVars)) ? elements->InternalGetQXVar(int(index)) : nullptr;
        if (cell) {
            RELEASE_RValue(cell);
            // A deleted element becomes undefined, not unset, and the element count stays the
            // same.
            SetUndefined(cell);
        }
        SetBool(out, cell != nullptr);
        return;
    }
    // Deleting a property that does not exist counts as success.
    SetBool(out, true);
    const int slot = Code_Variable_Find_Slot_From_Name(object, name);
    if (slot == -1) return;
    RValue* cell = object->InternalGetQXVar(slot);
    if (cell->Kind() == VALUE_UNSET) return;
    if (cell->flags & ERV_CONFIGURABLE) {
        RELEASE_RValue(cell);
        // The cell stays in place, marked unset, which lookups treat as missing. Its value is
        // released first, while the cell still refers to it.
        SetUnsetValue(cell);
        return;
    }
    if (strict) QXError("Trying to delete a non-configurable variable in a strict mode script.");
    SetBool(out, false);
}

void JS_Argument_Put(QXObjectBase* object, RValue* value, const char* name)
{
    ContextStackScope scope(object);
    uint64_t index;
    // The empty name stands for element 0 here, unlike in JS_Argument_Get and JS_DeleteProperty.
    if (DecimalName(name, true, index)) {
        QXObjectBase* elements = ElementObject(object);
        // Indices beyond the signed range have no cell to go to.
        if (!elements || index > 0x7FFFFFFF) return;
        ContextStackScope elementScope(elements);
        ASSIGN_RValue(elements->InternalGetQXVar(int(index)), value);
        return;
    }
    // Other names are ordinary properties. The result is ignored and the throw flag is off, so a
    // refusal passes unnoticed.
    JS_DefineOwnProperty(object, name, value, false);
}

void JS_Argument_Get(QXObjectBase* object, RValue* out, const char* name)
{
    ContextStackScope scope(nullptr);
    uint64_t index;
    QXObjectBase* elements = ElementObject(object);
    // An index at or past the element count is not an error; it is looked up as an ordinary
    // variable name below.
    if (elements && DecimalName(name, false, index) && index < uint32_t(elements->m_numVars)) {
        SetUnsetValue(out);
        ASSIGN_RValue(out, elements->InternalGetQXVar(int(index)));
        return;
    }
    SetUnsetValue(out);
    if (!object->m_pVars) return;
    const int slot = Code_Variable_Find_Slot_From_Name(object, name);
    if (const RValue* cell = slot == -1 ? nullptr : object->InternalReadQXVar(slot)) *out = *cell;
}

// The key is turned into text first, so a numeric key finds the variable of that name. On failure
// out is left untouched.
bool JSArrayGet(RValue* object, RValue* key, RValue* out)
{
    if (object->kind != VALUE_OBJECT || !object->pObj) return false;
    RValue name;
    SetUnsetValue(&name);
    const RValue* cell = nullptr;
    if (F_JS_ToString(&name, key) == 0 && name.Kind() == VALUE_STRING && name.pRefString && name.pRefString->m_thing)
        cell = object->pObj->FindValue(name.pRefString->m_thing);
    // The text must last until the search is done. The cell found belongs to the struct, not to
    // this temporary name.
    RELEASE_RValue(&name);
    if (!cell) return false;
    ASSIGN_RValue(out, cell);
    return true;
}

int HasInstance(QXObjectBase* method, RValue* value)
{
    // Tested before the method's prototype, so a value that is not an object gives 0 even when the
    // prototype is invalid. Callers must tell 2 from 1, as both are nonzero.
    if (value->Kind() != VALUE_OBJECT || !value->pObj) return 0;
    const RValue* prototype = method->InternalGetQXVar(0);
    if (prototype->Kind() != VALUE_OBJECT) return 2;
    // Starts at the value's prototype: an object is not an instance by being the prototype itself.
    for (QXObjectBase* p = value->pObj->m_prototype; p; p = p->m_prototype)
        if (p == prototype->pObj) return 1;
    return 0;
}

QXObjectBase* Create_StandardBuiltInObjectPrototype()
{
    // A new variable-name table (a new game) numbers "toString" afresh: the
    // prototype made under the old numbering is then made again.
    if (QXJSStandardBuiltInObjectPrototype &&
        Code_Variable_Find_Slot_From_Name(nullptr, "toString") == hashToString)
        return QXJSStandardBuiltInObjectPrototype;
    RValue holder;
    QXObjectBase* prototype = QXSetInstance(&holder);
    // The standard prototype ends the chain, which is what stops the walks over prototypes.
    prototype->m_prototype = nullptr;
    DeterminePotentialRoot(pGlobal, prototype);
    prototype->m_flags |= QXOBJ_EXTENSIBLE;
    prototype->m_kind = OBJECT_KIND_SHARED_PROTOTYPE;
    prototype->m_class = "struct";
    prototype->m_getOwnProperty = JS_DefaultGetOwnProperty;
    prototype->m_deleteProperty = JS_DeleteProperty;
    prototype->m_defineOwnProperty = JS_DefineOwnProperty_Internal;
    // The prototype outlives every struct that links to it.
    AddGlobalObject(prototype);
    // Both slots are needed before the next steps: hashLength inside MakeToStringMethod,
    // hashToString for the property it is stored under.
    hashToString = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "toString");
    hashLength = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "length");
    QXJSStandardBuiltInObjectPrototype = prototype;
    // Not enumerable, but scripts may replace or delete it.
    prototype->Add(hashToString, MakeToStringMethod(), int(ERV_CONFIGURABLE | ERV_WRITABLE));
    return prototype;
}

QXObjectBase* JS_NewSharedPrototype(const char* className)
{
    QXObjectBase* standard = Create_StandardBuiltInObjectPrototype();
    RValue holder;
    QXObjectBase* prototype = QXSetInstance(&holder);
    prototype->m_kind = OBJECT_KIND_SHARED_PROTOTYPE;
    // The pointer itself is kept, so the name must outlive the prototype.
    prototype->m_class = className;
    prototype->m_flags |= QXOBJ_EXTENSIBLE;
    // No define hook is set here; the search for one climbs to the standard prototype and finds
    // the default there.
    prototype->m_getOwnProperty = JS_DefaultGetOwnProperty;
    prototype->m_prototype = standard;
    DeterminePotentialRoot(prototype, standard);
    AddGlobalObject(prototype);
    return prototype;
}

RValue* NativeErrorCall(const char* name, QXObjectBase* prototype, RValue& result, CInstance*, CInstance*, int argc,
                        RValue* args)
{
    const char* message = argc > 0 ? QXGetString(args, 0) : "";
    // Needed even when a prototype is given, since the constructor holder below links to it.
    QXObjectBase* standard = Create_StandardBuiltInObjectPrototype();
    QXObjectBase* error = JS_NewPlainStruct(&result);
    error->m_prototype = prototype ? prototype : standard;
    DeterminePotentialRoot(error, error->m_prototype);
    error->m_class = "Error";
    // Flags of 0 keep the message, name and call stack read-only and out of enumeration.
    error->Add("message", message ? message : "", 0);
    error->Add("name", name, 0);
    // Where the error was made, for the handler that reports it.
    char* callstack = vmGetCallStack();
    error->Add("callstack", static_cast<const char*>(callstack), 0);
    // The call stack text is ours to free, once Add has used it.
    MemoryManager::Free(callstack);

    QXObjectBase* constructor = QXObjectBase::Alloc(unsigned(g_VarInstanceCount), VALUE_UNSET, OBJECT_KIND_STRUCT);
    constructor->m_prototype = standard;
    constructor->Add("constructor", error, int(ERV_CONFIGURABLE | ERV_WRITABLE));
    // The holder goes into variable 0 of the error and refers back to it through "constructor".
    // The cell returned is the one inside the error, while the error itself is in result.
    return error->Add(0, constructor, int(ERV_CONFIGURABLE | ERV_WRITABLE));
}
