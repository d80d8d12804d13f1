// Method values: `method`, which makes them (unbound ones of a function
// index once per index, from the method cache), the prototype every method
// shares, and method_get_index, method_get_self and method_call, which read
// them and call them with arguments taken from an array.
#include <algorithm>
#include <memory>
#include <vector>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/Error.h"
#include "core/GCObjectContainer.h"
#include "core/HashMap.h"
#include "core/ObjectBase.h"
#include "core/ObjectServices.h"
#include "core/RValue.h"
#include "core/ScriptRef.h"
#include "lib/MathFamilies.h"
#include "lib/MethodIndex.h"
#include "object/Instance.h"
#include "vm/ArgumentReaders.h"
#include "vm/Code.h"
#include "vm/FunctionTable.h"
#include "vm/MethodCalls.h"
#include "vm/ObjectConversions.h"
#include "vm/PropertyModel.h"
#include "vm/Script.h"
#include "vm/StaticObjects.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"
#include "vm/StructRuntimeHooks.h"
#include "vm/VariableTable.h"

namespace {

// The class of the method prototype; its address tells the prototype apart
// from any other object that may later take its place.
const char kMethodPrototypeClass[] = "[[Method]]";
// An instance id that leaves a method unbound when no instance has it.
constexpr int32_t kUnboundInstanceId = -16;
constexpr uint32_t kIndexBits = 0xFFFFFF;
constexpr uint32_t kNoFunctionBit = 1u << 24;

QXObjectBase* g_methodPrototype = nullptr;
int32_t g_methodPrototypeToString = -1;  // the "toString" slot it was made under

// Function index -> the unbound method made for it.
using MethodCache = CHashMap<int, CScriptRef*, 3>;
std::unique_ptr<MethodCache> g_methodCache;

// Still one of the objects kept alive for the run (a test or a restart may
// have freed the whole object world since): no pointer is followed before
// the global set vouches for it.
bool IsLiveGlobal(QXObjectBase* object)
{
    return object && pGCObjectContainer && pGCObjectContainer->m_pObjects->Contains(object);
}

bool MethodPrototypeIsCurrent()
{
    if (!IsLiveGlobal(g_methodPrototype)) return false;
    if (g_methodPrototype->m_kind != OBJECT_KIND_SHARED_PROTOTYPE || g_methodPrototype->m_class != kMethodPrototypeClass)
        return false;
    // A new variable-name table renumbers "toString".
    return hashToString < 0 || hashToString == g_methodPrototypeToString;
}

// The prototype's "toString". Taken over by a struct, it has no method to
// name, and must not read the struct as one.
void MethodPrototypeToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const auto* object = reinterpret_cast<const QXObjectBase*>(self);
    if (object && object->m_kind != OBJECT_KIND_SCRIPTREF) self = nullptr;
    F_QBL_Method_toString(result, self, other, argc, args);
}

// A new method value in result with the hooks every method has.
CScriptRef* NewMethod(RValue& result)
{
    CScriptRef* method = QXSetScriptRef(&result);
    result.flags = 0;
    method->m_flags |= QXOBJ_EXTENSIBLE;
    method->m_getOwnProperty = JS_DefaultGetOwnProperty;
    method->m_deleteProperty = JS_DeleteProperty;
    method->m_defineOwnProperty = JS_DefineOwnProperty_Internal;
    method->m_hasInstance = HasInstance;
    return method;
}

// A method that runs the script, sharing the script's static struct. A
// constructor also carries that struct as "prototype", so what `new` makes
// with it passes instanceof.
CScriptRef* MakeScriptMethod(RValue& result, CScript* script)
{
    CScriptRef* method = NewMethod(result);
    method->m_class = "method";
    QXObjectBase* statics = Script_GetStatic(script);
    SetObject(&method->m_staticValue, statics);
    DeterminePotentialRoot(method, statics);
    CCode* code = script->GetCode();
    if (code) {
        method->m_pScript = script;
    } else {
        method->m_native = reinterpret_cast<CScriptRef::NativeFunction>(const_cast<void*>(script->m_pNative));
    }
    method->m_name = script->m_pName;
    const bool constructor = (uint32_t(script->m_compileIndex) & kCodeConstructorBit) ||
                             (code && (code->m_codeFlags & kCodeIsConstructor));
    if (constructor) {
        method->m_flags |= QXOBJ_CONSTRUCTOR;
        method->Add(0, statics, 0);
    }
    return method;
}

// A copy of a method that runs no script (a built-in handler, a native
// function or an extension function), to be bound anew.
CScriptRef* CopyMethod(RValue& result, const CScriptRef* source)
{
    CScriptRef* method = NewMethod(result);
    method->m_class = source->m_class;
    method->m_builtIn = source->m_builtIn;
    method->m_native = source->m_native;
    method->m_extensionIndex = source->m_extensionIndex;
    method->m_construct = source->m_construct;
    method->m_hasInstance = source->m_hasInstance;
    method->m_name = source->m_name;
    method->m_pOwner = source->m_pOwner;
    method->m_flags |= source->m_flags & QXOBJ_CONSTRUCTOR;
    ASSIGN_RValue(&method->m_staticValue, &source->m_staticValue);
    if (RValue* prototype = source->InternalReadQXVar(0)) method->Add(0, *prototype, 0);
    if (hashLength >= 0)
        if (RValue* length = source->InternalReadQXVar(hashLength)) method->Add(hashLength, *length, 0);
    return method;
}

// The script a function index names past the built-ins: a code index below
// 100000, a script id above.
CScript* ScriptOfIndex(uint32_t g)
{
    return g < uint32_t(kScriptCallIndexBase) ? Script_FindCompileIndex(int(g))
                                              : Script_Data(int(g - kScriptCallIndexBase));
}

// Whether a cached method is still the live method made for index i.
bool CachedMethodIsCurrent(const CScriptRef* method, int32_t i)
{
    if (!IsLiveGlobal(const_cast<CScriptRef*>(method)) || method->m_kind != OBJECT_KIND_SCRIPTREF) return false;
    const uint32_t g = uint32_t(i) & kIndexBits;
    if (g < uint32_t(g_FunctionCount)) return method->m_builtIn == g_pFunctions[g].f_routine;
    if (const CScript* script = ScriptOfIndex(g))
        return script->GetCode() ? method->m_pScript == script
                                 : method->m_native && reinterpret_cast<const void*>(method->m_native) == script->m_pNative;
    return method->m_extensionIndex == int32_t(g) - kExtensionCallIndexBase;
}

// The context argument: the object to bind to, or null for unbound. False
// after an error.
bool ReadContext(RValue* args, CInstance* self, CInstance* other, QXObjectBase** bound)
{
    *bound = nullptr;
    const RValue& context = args[0];
    switch (context.Kind()) {
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
    case VALUE_NULL:
        return true;
    case VALUE_OBJECT:
        *bound = context.pObj;  // a struct without object leaves it unbound
        return true;
    default:
        break;
    }
    const int32_t id = QXGetInt32(args, 0);
    *bound = QXQBL_GetObject(reinterpret_cast<QXObjectBase*>(self), reinterpret_cast<QXObjectBase*>(other), id);
    if (!*bound && id != kUnboundInstanceId) {
        QXError("Unable to find instance for id %d", id);
        return false;
    }
    return true;
}

// A new method for a function index; null when there is none, with the
// result left undefined (bit 24 set) or made a struct without object
// (nothing has that index).
CScriptRef* MethodOfIndex(RValue& result, int32_t i)
{
    const uint32_t g = uint32_t(i) & kIndexBits;
    if (i != -1 && g < uint32_t(g_FunctionCount)) {
        CScriptRef* method = JS_SetupFunction(g_pFunctions[g].f_routine, g_pFunctions[g].f_argnumb, false);
        method->m_name = g_pFunctions[g].f_name;
        SetObject(&result, method);
        return method;
    }
    if (uint32_t(i) & kNoFunctionBit) return nullptr;
    if (CScript* script = ScriptOfIndex(g)) return MakeScriptMethod(result, script);
    if (g > uint32_t(kExtensionCallIndexBase)) {
        CScriptRef* method = NewMethod(result);
        method->m_extensionIndex = int32_t(g) - kExtensionCallIndexBase;
        return method;
    }
    SetObject(&result, nullptr);
    return nullptr;
}

void Bind(CScriptRef* method, QXObjectBase* bound)
{
    SetObject(&method->m_boundSelf, bound);
    DeterminePotentialRoot(method, bound);
}

} // namespace

QXObjectBase* GetMethodPrototype()
{
    if (MethodPrototypeIsCurrent()) return g_methodPrototype;
    RValue holder;
    QXObjectBase* prototype = QXSetInstance(&holder);
    prototype->m_kind = OBJECT_KIND_SHARED_PROTOTYPE;
    prototype->m_class = kMethodPrototypeClass;
    prototype->m_flags |= QXOBJ_EXTENSIBLE;
    prototype->m_getOwnProperty = JS_DefaultGetOwnProperty;
    AddGlobalObject(prototype);
    // Known before "toString" is made: that function object is a method too,
    // and takes this prototype.
    g_methodPrototype = prototype;
    g_methodPrototypeToString = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "toString");
    CScriptRef* toString = JS_SetupFunction(MethodPrototypeToString, 0, false);
    toString->m_name = "toString";
    prototype->Add(g_methodPrototypeToString, toString, int(ERV_CONFIGURABLE | ERV_WRITABLE));
    return prototype;
}

void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    SetUndefined(&result);
    if (argc < 2) {
        QXError("method :: takes 2 arguments");
        return;
    }
    QXObjectBase* bound = nullptr;
    if (!ReadContext(args, self, other, &bound)) return;

    const RValue& function = args[1];
    if (function.Kind() == VALUE_OBJECT) {
        // Rebinding a method: a new one each time, never cached.
        CScriptRef* source = MethodOf(&function);
        if (!source) return;
        CScript* script = source->m_pScript;
        if (!script && source->m_native) script = Script_FindCallQXC(reinterpret_cast<const void*>(source->m_native));
        CScriptRef* method = script ? MakeScriptMethod(result, script) : CopyMethod(result, source);
        if (bound) Bind(method, bound);
        return;
    }

    const int32_t i = QXGetInt32(args, 1);
    if (!bound && g_methodCache) {
        if (CScriptRef** cached = g_methodCache->Find(i); cached && CachedMethodIsCurrent(*cached, i)) {
            SetObject(&result, *cached);
            return;
        }
    }
    CScriptRef* method = MethodOfIndex(result, i);
    if (!method) return;
    if (bound) {
        Bind(method, bound);
        return;
    }
    if (!g_methodCache) g_methodCache = std::make_unique<MethodCache>();
    g_methodCache->Insert(i, method);
    AddGlobalObject(method);
}

int32_t MethodGetIndex(const CScriptRef* method)
{
    if (!method) return -1;
    if (!method->m_pScript && !method->m_native) {
        if (!method->m_builtIn) return -1;
        for (int32_t i = g_FunctionCount - 1; i >= 0; --i)
            if (g_pFunctions[i].f_routine == method->m_builtIn) return i;
        return -1;
    }
    for (int32_t i = Script_Number() - 1; i >= 0; --i) {
        const CScript* script = Script_Data(i);
        if (!script) continue;
        const bool match = script->GetCode() ? script == method->m_pScript
                                             : (script->m_pNative && script->m_pNative == method->m_native);
        if (match) return 100000 + i;
    }
    return -1;
}

namespace {

// The method object the argument holds, or null for any other value (the
// callable test raises for kinds it cannot judge).
const CScriptRef* MethodArgument(int argc, RValue* args)
{
    if (argc < 1 || !JS_IsCallable(&args[0]) || args[0].Kind() != VALUE_OBJECT) return nullptr;
    if (args[0].pObj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    return static_cast<const CScriptRef*>(args[0].pObj);
}

void F_MethodGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CScriptRef* method = MethodArgument(argc, args);
    if (!method) return;
    SetRef(&result, REF_SCRIPT, MethodGetIndex(method));
}

void F_MethodGetObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CScriptRef* method = MethodArgument(argc, args);
    if (!method || method->m_boundSelf.Kind() != VALUE_OBJECT || !method->m_boundSelf.pObj) return;
    QXObjectBase* bound = method->m_boundSelf.pObj;
    if (bound->m_kind == OBJECT_KIND_INSTANCE) {
        SetRef(&result, REF_INSTANCE, static_cast<CInstance*>(bound)->m_ID);
        return;
    }
    ASSIGN_RValue(&result, &method->m_boundSelf);
}

void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 1) {
        QXError("method_call : wrong number of arguments");
        return;
    }
    RValue* method = QXGetMethod(args, 0, self, other);
    if (!method) return;
    if (argc == 1) {
        CALL_RValue(self, other, &result, method, 0, nullptr);
        return;
    }
    if (args[1].Kind() != VALUE_ARRAY) {
        QXError("method_call : argument 1 must be an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[1].pRefArray;
    const int32_t length = array ? array->m_length : 0;
    int32_t offset = 0;
    int32_t count = length;
    if (argc >= 3) {
        offset = QXGetInt32(args, 2);
        if (offset < 0) offset += length;
        offset = std::clamp(offset, 0, length);  // an offset still before the array starts at 0
        if (argc >= 4) count = QXGetInt32(args, 3);
    }
    if (count >= 0) {
        const int32_t n = std::min(count, length - offset);
        CALL_RValue(self, other, &result, method, n, n > 0 ? array->m_pItems + offset : nullptr);
        return;
    }
    // Backwards: a start at the length itself names no element, so it
    // begins at the last one.
    if (length == 0) {
        CALL_RValue(self, other, &result, method, 0, nullptr);
        return;
    }
    offset = std::min(offset, length - 1);
    const int32_t n = std::min<int64_t>(-int64_t(count), int64_t(offset) + 1);
    std::vector<RValue> reversed(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        SetUndefined(&reversed[size_t(k)]);
        ASSIGN_RValue(&reversed[size_t(k)], &array->m_pItems[offset - k]);
    }
    struct Release {
        std::vector<RValue>& values;
        ~Release()
        {
            for (RValue& v : values) RELEASE_RValue(&v);
        }
    } release{reversed};
    CALL_RValue(self, other, &result, method, n, reversed.data());
}

}  // namespace

void AddMethodFunctions()
{
    // A new start: methods and the prototype of the last one are not reused.
    g_methodCache = std::make_unique<MethodCache>();
    g_methodPrototype = nullptr;
    Function_Add("method", F_Method, 2, true);
    Function_Add("method_get_index", F_MethodGetIndex, 1, true);
    Function_Add("method_get_self", F_MethodGetObject, 1, true);
    Function_Add("method_call", F_MethodCall, -1, true);
}
