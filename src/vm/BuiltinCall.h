// Running a built-in handler. Every caller (compiled calls, method values,
// method_call, script_execute) goes through here, so an argument the caller
// left out reads as undefined, and its reader reports it as it reports any
// undefined argument, instead of whatever lies past the arguments passed (a
// caller's stack values, or no array at all).
#pragma once

#include "core/CollectorHooks.h"
#include "vm/Exceptions.h"
#include "vm/FunctionTable.h"
#include "vm/ProfileHooks.h"
#include "vm/VM.h"

class CScriptRef;

// The slots beyond argc that are filled with undefined (at most this many
// are offered in all; no registered built-in declares more).
constexpr int kMaxPaddedArguments = 64;

// Runs routine on a copy of the arguments holding max(argc, declared) slots,
// the missing ones undefined. Under AddressSanitizer the slots past those
// are unreadable, so a handler that reads beyond what it was offered is
// caught (too many arguments for the copy, and the try hook's, which mark
// the stack by where they lie, are handed over in place).
void RunBuiltinPadded(TRoutine routine, int declared, RValue& result, CInstance* self, CInstance* other, int argc,
                      RValue* args);

// Calls routine with argc arguments; when fewer than `declared` were passed,
// it sees `declared` slots, the missing ones undefined. A built-in that takes
// any number (-1) is offered one slot, so a call with none never hands it a
// missing array.
inline void RunBuiltin(TRoutine routine, int declared, RValue& result, CInstance* self, CInstance* other, int argc,
                       RValue* args)
{
#ifndef __SANITIZE_ADDRESS__
    if (argc >= (declared < 0 ? 1 : declared)) [[likely]] {
        routine(result, self, other, argc, args);
        return;
    }
#endif
    // Under AddressSanitizer every call goes through the copy: arguments
    // read where they lie are followed by the caller's values, and a read
    // past the registered count would find one of them unnoticed.
    RunBuiltinPadded(routine, declared < 0 ? 1 : declared, result, self, other, argc, args);
}

// The argument count a method value declares ("length"; 0 without one).
int DeclaredLength(const CScriptRef* method);

// The running built-in for argument messages, restored also when an error
// leaves the built-in.
class CurrentFunction {
public:
    explicit CurrentFunction(RFunction* function) : m_saved(pFunction) { pFunction = function; }
    ~CurrentFunction() { pFunction = m_saved; }
    CurrentFunction(const CurrentFunction&) = delete;
    CurrentFunction& operator=(const CurrentFunction&) = delete;

private:
    RFunction* m_saved;
};

// Calls function (an entry of the table) from exec's code with the argc
// arguments at sp, read where they lie; the result takes the deepest
// argument's slot once the arguments are released, and the new stack
// pointer is answered. While an exception is being delivered the stack is
// left to the delivery.
inline uint8_t* CallBuiltinOnStack(RFunction* function, int argc, uint8_t* sp, VMExec* exec, bool contextEntry)
{
    RValue result;
    SetUndefined(&result);
    {
        ProfileScope profiled(kProfileBuiltin, int(function - g_pFunctions));
        CurrentFunction running(function);
        ContextStackScope entry(nullptr, contextEntry);
        RunBuiltin(function->f_routine, function->f_argnumb, result, reinterpret_cast<CInstance*>(exec->pSelf),
                   reinterpret_cast<CInstance*>(exec->pOther), argc, reinterpret_cast<RValue*>(sp));
    }
    pCurrentExec = exec;
    if (fDoExceptionUnwind) [[unlikely]] {
        RELEASE_RValue(&result);
        return sp;
    }
    RValue* values = reinterpret_cast<RValue*>(sp);
    for (int i = 0; i < argc; ++i) RELEASE_RValue(&values[i]);
    uint8_t* dest = sp + argc * 16 - 16;
    StackWrite(dest, result);
    return dest;
}
