// The script resource functions: whether a script exists, the name of a
// script, built-in or method, and calling one by index or method with
// arguments given directly or taken from an array.
#include "lib/ScriptResourceFunctions.h"

#include <algorithm>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ScriptRef.h"
#include "lib/MethodIndex.h"
#include "vm/ArgumentReaders.h"
#include "vm/AssetArguments.h"
#include "vm/FunctionTable.h"
#include "vm/ObjectConversions.h"
#include "vm/Script.h"
#include "vm/StringResult.h"
#include "vm/VM.h"

namespace {

// Call indexes below this value pick a built-in by its place in g_pFunctions; from here on they
// pick a script, so Call checks 100005 as script 5.
constexpr int32_t kScriptBase = 100000;

void F_ScriptExists(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const int32_t index = QXGetAssetRef(a, 0, REF_SCRIPT, 0, AssetArgMode::Quiet);
    SetReal(&r, Script_Exists(index) ? 1 : 0);
}

// A callable value is answered from its method, anything else is read as an index. A method that
// still has no name after the search leaves the result untouched.
void F_ScriptGetName(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    if (JS_IsCallable(&a[0])) {
        CScriptRef* method = MethodOf(&a[0]);
        if (!method) return;
        // A nameless method takes the name of the script its native function belongs to. The name
        // is stored in the method, so a later call skips the search.
        if (!method->m_name && method->m_native) {
            if (const CScript* script = Script_FindCallQXC(reinterpret_cast<const void*>(method->m_native)))
                method->m_name = script->m_pName;
        }
        if (method->m_name) QXCreateString(&r, method->m_name);
        return;
    }
    const int32_t index = QXGetAssetRef(a, 0, REF_SCRIPT, 0, AssetArgMode::Names);
    // The order of these tests matters: only 0 to g_FunctionCount - 1 may reach the table lookup
    // at the end. An index between the table's end and 100000 gives "<unknown>".
    if (index <= -1) return (void)QXCreateString(&r, "<undefined>");
    if (index >= kScriptBase) return (void)QXCreateString(&r, Script_Id_Name(index));
    if (index >= g_FunctionCount) return (void)QXCreateString(&r, "<unknown>");
    QXCreateString(&r, g_pFunctions[index].f_name);
}

// The call index a function argument names: a method's, or a script or
// built-in index.
int32_t FunctionArg(int argc, RValue* args, int i)
{
    // A call without the function reads it as undefined: the reader refuses it.
    RValue none;
    SetUndefined(&none);
    if (i >= argc) args = &none, i = 0;
    if (const CScriptRef* method = MethodOf(&args[i])) return MethodGetIndex(method);
    return QXGetAssetRef(args, i, REF_SCRIPT, 0, AssetArgMode::Names);
}

// Calls what index names with the arguments, as a call from new would be
// flagged while it runs.
void Call(RValue& result, CInstance* self, CInstance* other, int32_t index, int argc, RValue* args)
{
    // The destructor puts the earlier flag back on every way out, a script error included, so
    // nested calls each restore what they found.
    struct ConstructorFlag {
        int32_t saved = QXCConstructorCalledFromNew;
        ConstructorFlag() { QXCConstructorCalledFromNew = 1; }
        ~ConstructorFlag() { QXCConstructorCalledFromNew = saved; }
    } flag;
    // Built-ins write straight into the caller's result; only scripts go through the temporary
    // below.
    if (index >= 0 && index < kScriptBase && index < g_FunctionCount) {
        Script_Perform(index, self, other, argc, &result, args);
        return;
    }
    if (index < kScriptBase || !Script_Exists(index - kScriptBase))
        return QXError("Trying to execute non-existing script.");
    // The script writes to a temporary, so result keeps its old value until the call has
    // succeeded. If it throws, only the temporary is released.
    RValue temporary;
    SetUndefined(&temporary);
    try {
        Script_Perform(index, self, other, argc, &temporary, args);
    } catch (...) {
        RELEASE_RValue(&temporary);
        throw;
    }
    // The old value is released before it is overwritten. The temporary is not released after
    // this, as result now holds its value.
    RELEASE_RValue(&result);
    result = temporary;
}

void F_ScriptExecute(RValue& r, CInstance* self, CInstance* other, int argc, RValue* a)
{
    const int32_t index = FunctionArg(argc, a, 0);
    // The function itself is not passed on: with argc 3, the callee gets two arguments starting at
    // a + 1.
    Call(r, self, other, index, argc > 0 ? argc - 1 : 0, argc > 1 ? a + 1 : nullptr);
}

void F_ScriptExecuteExt(RValue& r, CInstance* self, CInstance* other, int argc, RValue* a)
{
    const int32_t index = FunctionArg(argc, a, 0);
    const RefDynamicArrayOfRValue* array = argc >= 2 && a[1].Kind() == VALUE_ARRAY ? a[1].pRefArray : nullptr;
    const int32_t n = array ? array->m_length : 0;
    if (argc == 2 && !array) return QXError("script_execute_ext : argument 2 is not an array");
    int32_t offset = 0;
    int32_t count = n;
    if (argc >= 3) {
        offset = QXGetInt32(a, 2);
        // An offset equal to the length is allowed and leaves no arguments. For a value that is
        // not an array n is 0, so a non-zero offset is reported before the wrong type.
        if (offset < 0 || offset > n) return QXError("array base offset %d is out of range 0..%d", offset, n);
        count = n - offset;
        // The count is cut to what the array holds: length 5, offset 2 and count 10 pass elements
        // 2 to 4. A negative count ends up as a call without arguments.
        if (argc >= 4) count = std::min(count, QXGetInt32(a, 3));
        if (!array) return QXError("script_execute_ext : argument 2 is not an array");
    }
    if (argc < 2 || count <= 0) return Call(r, self, other, index, 0, nullptr);
    // The arguments are copies: the called code may change the array.
    std::vector<RValue> copies(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        SetUndefined(&copies[size_t(i)]);
        ASSIGN_RValue(&copies[size_t(i)], &array->m_pItems[offset + i]);
    }
    // Declared after the vector, so it is destroyed first and releases the copies while they still
    // exist, whether Call returns or throws.
    struct Release {
        std::vector<RValue>& values;
        ~Release()
        {
            for (RValue& v : values) RELEASE_RValue(&v);
        }
    } release{copies};
    Call(r, self, other, index, count, copies.data());
}

} // namespace

void InitScriptResourceFunctions()
{
    Function_Add("script_exists", F_ScriptExists, 1, true);
    Function_Add("script_get_name", F_ScriptGetName, 1, true);
    Function_Add("script_execute", F_ScriptExecute, -1, true);
    Function_Add("script_execute_ext", F_ScriptExecuteExt, -1, true);
}
