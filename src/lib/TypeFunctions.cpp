// is_* built-ins: what kind of value the game holds. None of them raises an
// error; every one answers a bool.
#include <cmath>

#include "core/Error.h"
#include "core/NumberParse.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "lib/MathFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/Calls.h"
#include "vm/FunctionTable.h"
#include "vm/ObjectConversions.h"

namespace {

// The argument's whole kind word, or undefined's when it is missing.
uint32_t KindWord(int argc, const RValue* args) { return argc >= 1 ? args[0].kind : uint32_t(VALUE_UNDEFINED); }

// Compares the whole kind word with a single kind. A missing argument counts as undefined, so
// is_undefined answers true without one and the other kinds false.
template <uint32_t Kind>
void F_IsKind(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBool(&result, KindWord(argc, args) == Kind);
}

void F_IsNumeric(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Goes by kind alone: bools and references count as numeric, while a string of digits does
    // not.
    const uint32_t k = KindWord(argc, args);
    SetBool(&result, k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_REF);
}

void F_IsStruct(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Any object passes unless it is an instance; a null object pointer answers false.
    SetBool(&result, argc >= 1 && args[0].kind == VALUE_OBJECT && args[0].pObj && args[0].pObj->m_kind != OBJECT_KIND_INSTANCE);
}

void F_IsMethod(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Only objects are asked here, whereas is_callable leaves the decision for every kind to
    // RValue_IsCallable.
    SetBool(&result, argc >= 1 && args[0].kind == VALUE_OBJECT && args[0].pObj && JS_IsCallable(&args[0]));
}

void F_IsCallable(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBool(&result, argc >= 1 && RValue_IsCallable(&args[0]));
}

void F_IsHandle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBool(&result, argc >= 1 && args[0].Kind() == VALUE_REF);
}

// The number the argument reads as, with the reader's errors kept quiet and
// the runtime's error state left as it was.
double QuietReal(RValue* args)
{
    // Both flags are saved first and put back after the try block, so a caller that was already
    // suppressing errors still is. Catching everything makes sure that the restore also runs when
    // the reader throws; the value is then NaN.
    const bool suppressed = fSuppressErrors;
    const bool occurred = g_CodeErrorOccurred;
    fSuppressErrors = true;
    double value = NAN;
    try {
        value = QXGetReal(args, 0);
    } catch (...) {
        value = NAN;
    }
    fSuppressErrors = suppressed;
    g_CodeErrorOccurred = occurred;
    return value;
}

void F_IsNaN(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        SetBool(&result, true);
        return;
    }
    switch (args[0].kind) {
    // These kinds are answered without calling the number reader.
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_ARRAY:
        SetBool(&result, true);
        return;
    case VALUE_STRING: {
        // Only whether the text parses matters, the parsed number is not looked at. A null string
        // or null text answers true.
        const RefString* text = args[0].pRefString;
        double parsed = 0;
        SetBool(&result, !text || !text->m_thing || !tryParseDouble(text->m_thing, parsed));
        return;
    }
    default:
        // A read that throws comes back as NaN, so it answers true here.
        SetBool(&result, std::isnan(QuietReal(args)));
    }
}

void F_IsInf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A read that throws gives NaN, which is not infinite, so the answer is false. Strings go
    // through the reader too, unlike in is_nan.
    SetBool(&result, argc >= 1 && std::isinf(QuietReal(args)));
}

}  // namespace

void AddTypeFunctions()
{
    // is_real accepts VALUE_REAL alone, so an int32, an int64 or a bool answers false here but
    // true in is_numeric.
    Function_Add("is_real", F_IsKind<VALUE_REAL>, 1, true);
    Function_Add("is_numeric", F_IsNumeric, 1, true);
    Function_Add("is_bool", F_IsKind<VALUE_BOOL>, 1, true);
    Function_Add("is_array", F_IsKind<VALUE_ARRAY>, 1, true);
    Function_Add("is_string", F_IsKind<VALUE_STRING>, 1, true);
    Function_Add("is_ptr", F_IsKind<VALUE_PTR>, 1, true);
    Function_Add("is_undefined", F_IsKind<VALUE_UNDEFINED>, 1, true);
    Function_Add("is_int32", F_IsKind<VALUE_INT32>, 1, true);
    Function_Add("is_int64", F_IsKind<VALUE_INT64>, 1, true);
    Function_Add("is_struct", F_IsStruct, 1, true);
    Function_Add("is_method", F_IsMethod, 1, true);
    Function_Add("is_callable", F_IsCallable, 1, true);
    Function_Add("is_handle", F_IsHandle, 1, true);
    Function_Add("is_nan", F_IsNaN, 1, true);
    Function_Add("is_infinity", F_IsInf, 1, true);
}
