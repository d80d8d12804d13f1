// The method family: `method`, which the script engine provides
// (vm/MethodValues.cpp) as the struct runtime makes constructors with it,
// and method_get_index, method_get_self and method_call, which read method
// values and call them with arguments taken from an array.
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
#include "vm/MethodValues.h"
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
    Method_ResetCache();
    Function_Add("method", F_Method, 2, true);
    Function_Add("method_get_index", F_MethodGetIndex, 1, true);
    Function_Add("method_get_self", F_MethodGetObject, 1, true);
    Function_Add("method_call", F_MethodCall, -1, true);
}
