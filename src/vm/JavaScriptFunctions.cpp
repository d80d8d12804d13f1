#include "vm/JavaScriptFunctions.h"

#include "core/ArgumentReaders.h"
#include "core/Console.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "vm/Error.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

void F_JSPrint(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0) DebugConsoleOutput("%s", QXGetString(args, 0));
}

const char* TypeName(const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        return "number";
    case VALUE_STRING:
        return "string";
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        return "undefined";
    case VALUE_OBJECT:
        return (value->pObj && value->pObj->m_kind == OBJECT_KIND_SCRIPTREF) ? "function" : "object";
    case VALUE_NULL:
        return "object";
    case VALUE_BOOL:
        return "boolean";
    default:
        return "[[unknown]]";
    }
}

void F_JSTypeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue undefined;
    SetUndefined(&undefined);
    QXCreateString(&result, TypeName(argc > 0 ? &args[0] : &undefined));
}

void F_JSDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0) {
        RELEASE_RValue(&args[0]);
        SetUndefined(&args[0]);
    }
    SetUndefined(&result);
}

} // namespace

void InitJavaScriptFunctions()
{
    Function_Add("$PRINT", F_JSPrint, 1, true);
    Function_Add("$FAIL", F_JSError, 1, true);
    Function_Add("$ERROR", F_JSError, 1, true);
    Function_Add("ERROR", F_JSError, 1, true);
    Function_Add("testFailed", F_JSError, 1, true);
    Function_Add("@@typeof@@", F_JSTypeof, 1, true);
    Function_Add("@@delete@@", F_JSDelete, 1, true);
}
