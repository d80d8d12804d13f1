// Script exceptions in flight: the globals the interpreter loops read to
// deliver a thrown value to a catch or finally block, the handler search
// and the throw.
#pragma once

#include <cstdint>

struct RValue;
struct VMExec;
class QXQBLException;

// The value in flight.
extern RValue exceptionVar;
// A thrown value has not been caught yet.
extern bool fThrownExceptionUnwinding;
// A handler was found: the loop of caughtExec delivers exceptionVar.
extern bool fDoExceptionUnwind;
// Where to deliver it.
extern VMExec* caughtExec;
extern uint8_t* pExceptionSP;
extern RValue* caughtArg;
extern int32_t caughtArgCount;
extern int32_t caughtContextStackTop;

// Whether any activation's innermost frame with a try record has a catch or
// finally target.
bool HasQBLExceptionHandler();
// Throws a script value: looks for a handler (UnwindExceptionStack).
void QXThrow(const RValue* value);
// Throws what a native exception carries: a thrown value, or for a script
// error the error struct.
void QXThrowException(const QXQBLException& exception);
// Finds the handler for exceptionVar and unwinds the script frames above
// it; without one, the value goes on to the top level as a native exception
// (or a script error "Unable to find a handler for exception ...").
void UnwindExceptionStack();
