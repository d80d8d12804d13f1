#include "vm/UnhandledHandler.h"

#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/ScriptRef.h"
#include "vm/Calls.h"
#include "vm/Exceptions.h"
#include "vm/ObjectConversions.h"
#include "vm/StructRuntime.h"
#include "vm/TryErrorStruct.h"

RValue unhandledException = {{0}, 0, VALUE_UNDEFINED};

namespace {

// The handler an argument names, or false after raising the error that says
// why it cannot be one.
bool HandlerOf(const RValue* arg, RValue* handler)
{
    switch (arg->Kind()) {
    case VALUE_UNDEFINED:
        SetUndefined(handler);
        return true;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
        if (!RValue_IsCallable(arg)) {
            QXError("attempting to call invalid function with script index %d", INT32_RValue(arg));
            return false;
        }
        // The method cache's unbound method for the function.
        RValue pair[2];
        SetUndefined(&pair[0]);
        SetReal(&pair[1], double(INT32_RValue(arg)));
        SetUndefined(handler);
        F_Method(*handler, nullptr, nullptr, 2, pair);
        return MethodOf(handler) != nullptr;
    }
    case VALUE_OBJECT:
        if (MethodOf(arg)) {
            *handler = *arg;
            return true;
        }
        break;
    case VALUE_STRING:
    case VALUE_NULL:
    case VALUE_UNSET:
        break;
    default:
        QXError("unhandled type for JS_IsCallable %d", int(arg->Kind()));
        break;
    }
    QXError("argument needs to be callable");
    return false;
}

} // namespace

void F_ExceptionUnhandledHandler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue undefined;
    SetUndefined(&undefined);
    RValue handler;
    if (!HandlerOf(argc > 0 ? &args[0] : &undefined, &handler)) return;
    // The handler lives as long as it is set: the collector sees it among
    // the global container's members.
    if (unhandledException.Kind() == VALUE_OBJECT) RemoveGlobalObject(unhandledException.pObj);
    if (handler.Kind() == VALUE_OBJECT) AddGlobalObject(handler.pObj);
    result = unhandledException;
    unhandledException = handler;
}

void UnhandledHandler_Reset()
{
    // The previous game's objects went with it.
    SetUndefined(&unhandledException);
}

bool UnhandledHandler_Call(const QXQBLException& exception, int& status)
{
    if (!JS_IsCallable(&unhandledException)) return false;
    fThrownExceptionUnwinding = false;
    RValue value;
    SetUndefined(&value);
    if (const QXErrorRecord* error = exception.Error())
        TryError_MakeStruct(&value, *error);
    else
        ASSIGN_RValue(&value, exception.GetExceptionObject());
    RValue result;
    SetReal(&result, 1.0);
    RValue* argv[1] = {&value};
    bool called = true;
    try {
        QXQBL_CallMethod(pGlobal, pGlobal, &result, 1, &unhandledException, argv);
    } catch (const QXQBLException&) {
        // A handler that fails itself: the game's own error is reported.
        called = false;
    }
    if (called) {
        fSuppressErrors = true;
        status = result.Kind() == VALUE_UNDEFINED ? 1 : INT32_RValue(&result);
    }
    RELEASE_RValue(&result);
    RELEASE_RValue(&value);
    return called;
}
