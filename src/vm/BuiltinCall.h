// Running a built-in handler. Every caller (compiled calls, method values,
// method_call, script_execute) goes through here, so an argument the caller
// left out reads as undefined, and its reader reports it as it reports any
// undefined argument, instead of whatever lies past the arguments passed (a
// caller's stack values, or no array at all).
#pragma once

#include "vm/FunctionTable.h"

class CScriptRef;

// The slots beyond argc that are filled with undefined (at most this many
// are offered in all; no registered built-in declares more).
constexpr int kMaxPaddedArguments = 64;

void RunBuiltinPadded(TRoutine routine, int declared, RValue& result, CInstance* self, CInstance* other, int argc,
                      RValue* args);

// Calls routine with argc arguments; when fewer than `declared` were passed,
// it sees `declared` slots, the missing ones undefined. A built-in that takes
// any number (-1) is offered one slot, so a call with none never hands it a
// missing array.
inline void RunBuiltin(TRoutine routine, int declared, RValue& result, CInstance* self, CInstance* other, int argc,
                       RValue* args)
{
    if (argc >= (declared < 0 ? 1 : declared)) [[likely]] {
        routine(result, self, other, argc, args);
        return;
    }
    RunBuiltinPadded(routine, declared < 0 ? 1 : declared, result, self, other, argc, args);
}

// The argument count a method value declares ("length"; 0 without one).
int DeclaredLength(const CScriptRef* method);
