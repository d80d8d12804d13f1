// The game's unhandled-exception function: set by
// "exception_unhandled_handler", called by the top-level handler with what
// left script code, its result the process's exit status.
#pragma once

struct RValue;
class CInstance;
class QXQBLException;

// The handler value: a method object, or undefined for none.
extern RValue unhandledException;

// "exception_unhandled_handler"(handler): sets the handler (undefined clears
// it); the result is the previous one.
void F_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A new game starts without a handler.
void UnhandledHandler_Reset();
// Calls the handler with the exception's value (the error struct for a
// script error). False when there is none or it raised an error itself;
// otherwise status is its result as a 32-bit integer, 1 when it gave none.
bool UnhandledHandler_Call(const QXQBLException& exception, int& status);
