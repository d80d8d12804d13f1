// The built-in variables whose state is the interpreter's: the running
// call's arguments (`argument_relative` takes nStartGlobalVariables,
// `argument` the next slot and `argument0` .. `argument15` the sixteen after
// it, which the interpreter's argument reads count on), the constants and
// the last error.
#include <limits>

#include "core/Array.h"
#include "core/RValue.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinValues.h"
#include "core/Error.h"
#include "vm/VM.h"
#include "vm/VarInstructions.h"
#include "vm/bindings/ScriptVariables.h"

namespace {

using builtin::SetShared;
using builtin::SetText;

constexpr int kArgumentVariables = 16;

// ---- The running call's arguments.

bool GV_ArgumentRelative(CInstance*, int32_t, RValue* out)
{
    // Event code runs with the flag cleared, and nothing else sets it.
    SetReal(out, 0.0);
    return true;
}

bool GV_Argument(CInstance*, int32_t index, RValue* out)
{
    if (index < 0 || index >= ArgumentCount || !pCurrentArgs) {
        QXError("illegal access of argument, argument is not provided to script");
        return false;
    }
    CopyScriptValue(out, &pCurrentArgs[index]);
    return true;
}

// Writes argument n of the running call; a slot the call does not hold
// has nowhere to go and is left alone.
bool StoreArgument(int n, int32_t index, RValue* value)
{
    if (n >= ArgumentCount || !pCurrentArgs) return true;
    RValue* argument = &pCurrentArgs[n];
    // The caller still owns the string its argument holds.
    if (argument->Kind() == VALUE_STRING && argument->pRefString) ++argument->pRefString->m_refCount;
    SET_RValue(argument, value, nullptr, index);
    return true;
}

bool SV_Argument(CInstance*, int32_t index, RValue* value)
{
    const int n = (index >= 0 && index < kArgumentVariables) ? index : 0;
    return StoreArgument(n, ARRAY_INDEX_NO_INDEX, value);
}

template <int K>
bool GV_ArgumentK(CInstance*, int32_t index, RValue* out)
{
    if (K >= ArgumentCount || !pCurrentArgs) {
        SetUndefined(out);
        return true;
    }
    if (index == ARRAY_INDEX_NO_INDEX) {
        CopyScriptValue(out, &pCurrentArgs[K]);
        return true;
    }
    return GET_RValue(out, &pCurrentArgs[K], nullptr, index, false, false);
}

template <int K>
bool SV_ArgumentK(CInstance*, int32_t index, RValue* value)
{
    return StoreArgument(K, index, value);
}

bool GV_ArgumentCount(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(ArgumentCount));
    return true;
}

// ---- Constants.

bool GV_PointerInvalid(CInstance*, int32_t, RValue* out)
{
    out->v64 = -1;
    out->flags = 0;
    out->kind = VALUE_PTR;
    return true;
}

bool GV_PointerNull(CInstance*, int32_t, RValue* out)
{
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_PTR;
    return true;
}

bool GV_Undefined(CInstance*, int32_t, RValue* out)
{
    SetUndefined(out);
    return true;
}

bool GV_NaN(CInstance*, int32_t, RValue* out)
{
    SetReal(out, std::numeric_limits<double>::quiet_NaN());
    return true;
}

bool GV_Infinity(CInstance*, int32_t, RValue* out)
{
    SetReal(out, std::numeric_limits<double>::infinity());
    return true;
}

// ---- The last error.

bool GV_ErrorOccurred(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_ErrorDisplayed ? 1.0 : 0.0);
    return true;
}

bool SV_ErrorOccurred(CInstance*, int32_t, RValue* value)
{
    g_ErrorDisplayed = REAL_RValue_Ex(value) >= 0.5;
    return true;
}

bool GV_ErrorLast(CInstance*, int32_t, RValue* out)
{
    if (g_LastErrorMessage.Kind() == VALUE_STRING)
        SetShared(out, g_LastErrorMessage.pRefString);
    else
        SetText(out, "");
    return true;
}

bool SV_ErrorLast(CInstance*, int32_t, RValue* value)
{
    if (value->Kind() == VALUE_STRING) ASSIGN_RValue(&g_LastErrorMessage, value);
    return true;
}

#define ARGUMENT_K(k) {"argument" #k, GV_ArgumentK<k>, SV_ArgumentK<k>}

const BuiltinFill kScriptVariables[] = {
    {"argument_relative", GV_ArgumentRelative, nullptr},
    {"argument", GV_Argument, SV_Argument},
    ARGUMENT_K(0), ARGUMENT_K(1), ARGUMENT_K(2), ARGUMENT_K(3), ARGUMENT_K(4), ARGUMENT_K(5), ARGUMENT_K(6),
    ARGUMENT_K(7), ARGUMENT_K(8), ARGUMENT_K(9), ARGUMENT_K(10), ARGUMENT_K(11), ARGUMENT_K(12), ARGUMENT_K(13),
    ARGUMENT_K(14), ARGUMENT_K(15),
    {"argument_count", GV_ArgumentCount, nullptr},
    {"pointer_invalid", GV_PointerInvalid, nullptr},
    {"pointer_null", GV_PointerNull, nullptr},
    {"undefined", GV_Undefined, nullptr},
    {"NaN", GV_NaN, nullptr},
    {"infinity", GV_Infinity, nullptr},
    {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
    {"error_last", GV_ErrorLast, SV_ErrorLast},
};

} // namespace

void InitScriptVariables() { Variable_BuiltIn_FillAll(kScriptVariables); }
