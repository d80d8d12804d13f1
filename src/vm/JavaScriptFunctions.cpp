/*
 * Provides the table entries through which compiled code reaches the runtime by name, together
 * with the handlers for printing, raising errors, typeof and delete. InitJavaScriptFunctions first
 * clears the cached prototypes and slots, then puts each name with its handler into the function
 * table. Handlers get their arguments in args and answer through result, and those defined here
 * check argc before they read an argument.
 */
#include "vm/JavaScriptFunctions.h"

#include "core/Console.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/PropertyModel.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"
#include "vm/TryFunctions.h"
#include "vm/UnhandledHandler.h"

namespace {

// The text goes in as an argument of a fixed "%s" format, so a percent sign in a script's text
// prints as it stands. A call without arguments prints nothing, and result is not written.
void F_JSPrint(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0) DebugConsoleOutput("%s", QXGetString(args, 0));
}

// "$ERROR", "$FAIL", "ERROR" and "testFailed" raise their argument's text.
void F_JSError(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A call without arguments still raises an error, with an empty text.
    QXErrorC(argc > 0 ? QXGetString(args, 0) : "");
}

// Follows JavaScript's typeof: null answers "object", and all the numeric kinds answer "number".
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
        // The pointer is tested before its kind is read, so an object value holding a null pointer
        // answers "object".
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
    // TypeName reads through its pointer, so a call without arguments needs a real value to point
    // at and answers "undefined".
    RValue undefined;
    SetUndefined(&undefined);
    QXCreateString(&result, TypeName(argc > 0 ? &args[0] : &undefined));
}

void F_JSDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0) {
        RELEASE_RValue(&args[0]);
        // Once released, the argument slot must not go on naming the old value, so it is marked
        // undefined.
        SetUndefined(&args[0]);
    }
    SetUndefined(&result);
}

} // namespace

void InitJavaScriptFunctions()
{
    // Each start numbers variable names afresh: the shared prototypes and
    // the slots they cached are made again on first use.
    QXJSStandardBuiltInObjectPrototype = nullptr;
    QXJSReferenceErrorPrototype = nullptr;
    hashToString = -1;
    hashLength = -1;
    UnhandledHandler_Reset();

    // Compiled code finds these handlers by their exact spelling, so a changed name here must
    // change there too.
    Function_Add("@@NewQBLObject@@", F_JSNewQBLObject, 0, true);
    Function_Add("@@NewQBLArray@@", F_NewQBLArray, 0, true);
    Function_Add("@@This@@", F_JSThis, 0, true);
    Function_Add("@@Global@@", F_JSGlobal, 0, true);
    Function_Add("@@try_hook@@", F_JSTryHook, 2, true);
    Function_Add("@@try_unhook@@", F_JSTryUnHook, 0, true);
    Function_Add("@@throw@@", F_JSThrow, 1, true);
    Function_Add("@@finish_catch@@", F_JSFinishCatch, 0, true);
    Function_Add("@@finish_finally@@", F_JSFinishFinally, 0, true);
    Function_Add("$PRINT", F_JSPrint, 1, true);
    Function_Add("$FAIL", F_JSError, 1, true);
    Function_Add("$ERROR", F_JSError, 1, true);
    Function_Add("ERROR", F_JSError, 1, true);
    Function_Add("testFailed", F_JSError, 1, true);
    Function_Add("@@typeof@@", F_JSTypeof, 1, true);
    Function_Add("@@new@@", F_JSNew, 1, true);
    Function_Add("@@delete@@", F_JSDelete, 1, true);
    Function_Add("exception_unhandled_handler", F_ExceptionUnhandledHandler, 1, true);
    Function_Add("@@instanceof@@", F_JSInstanceOf, 2, true);
    Function_Add("@@Null@@", F_JSNull, 0, true);
    Function_Add("@@NullObject@@", F_JSNullObject, 0, true);
    Function_Add("@@Other@@", F_JSOther, 0, true);
    Function_Add("@@GetInstance@@", F_JSGetInstance, 1, true);
    Function_Add("@@GlobalScope@@", F_JSGlobalScope, 0, true);
    Function_Add("@@NewObject@@", F_JSNewObject, 0, true);
    Function_Add("@@NewProperty@@", F_JSNewProperty, 0, true);
    Function_Add("@@CopyStatic@@", F_CopyStatic, 1, true);
    Function_Add("@@SetStatic@@", F_SetStatic, 1, true);
}
