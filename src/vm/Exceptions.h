// Script exceptions in flight: the globals the interpreter loops read to
// deliver a thrown value to a catch or finally block, the handler search and
// the throw. Try records do not exist yet: no frame holds one, so there is
// never a handler and every throw goes to the top level.
#pragma once

#include <cstdint>

struct RValue;
struct VMExec;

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

// Whether any frame of any activation has a try record with a catch or
// finally target.
bool HasQBLExceptionHandler();
// Throws a script value: looks for a handler (UnwindExceptionStack).
void QXThrow(const RValue* value);
// Finds the handler for exceptionVar; without one, the value goes on to the
// top level.
void UnwindExceptionStack();
