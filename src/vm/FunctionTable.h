// The built-in function table: every script function the runtime implements,
// registered once per start-up by name. Loaded bytecode calls functions by
// index (the loader resolves names once), so a call is an array access.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class CInstance;

// A built-in's implementation: (result, self, other, argument count, arguments).
using TRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// A built-in's direct form, which the interpreter tries first when a call
// passes exactly the arguments it serves: it either does the whole call,
// writing its result, or answers false having changed nothing, and the
// routine then runs as usual. It must raise no error or warning, run no
// game code, make no collectable object nor take a new reference to one,
// and leave the arguments as they are, so that skipping the routine's
// set-up (the running function, the collector's context entry, the code
// position) is invisible.
//
// Argument i is read where it lies, a stack slot or a local variable's own
// cell (no copy is made): a0 is the first, and those past the count it
// serves are null. An argument may be of any kind, including kinds the form
// does not serve, which it declines after its own one check of each.
using TDirectRoutine = bool (*)(RValue& result, const RValue* a0, const RValue* a1, const RValue* a2,
                                const RValue* a3);
// The most arguments a direct form serves.
constexpr int kMaxDirectArguments = 4;

// A direct form on argc arguments that lie side by side.
inline bool RunDirectOn(TDirectRoutine direct, RValue& result, const RValue* args, int argc)
{
    return direct(result, args, argc > 1 ? args + 1 : nullptr, argc > 2 ? args + 2 : nullptr,
                  argc > 3 ? args + 3 : nullptr);
}

struct RFunction {
    const char* f_name;   // not copied: registrars pass literals
    TRoutine f_routine;
    int32_t f_argnumb;    // -1: any number
    int32_t f_directArgc = 0;  // the argument count the direct form serves
    TDirectRoutine f_direct = nullptr;
};

// The call-index space shared by the interpreter, the loaders and script
// functions: built-ins below 100000, scripts from 100000, extension
// functions from 500000.
constexpr int kScriptCallIndexBase = 100000;
constexpr int kExtensionCallIndexBase = 500000;

// Read entries directly by index, always testing 0 <= index < g_FunctionCount.
extern RFunction* g_pFunctions;
extern int32_t g_FunctionCount;
extern int32_t g_FunctionCapacity;

// Registers a function; the flag is accepted and not recorded. The name is
// kept, not copied: it must outlive the registration (a literal, as the
// registrars give). A name given twice is reported and resolves to the later
// entry from then on.
void Function_Add(const char* name, TRoutine routine, int argc, bool flag);
// Swaps the handler of a registered function (dropping its direct form); an
// unknown name changes nothing.
void Function_Replace(const char* name, TRoutine routine);
// Gives a registered function its direct form for calls passing its
// declared count, or argc (at least 1) for a function taking any number;
// an unknown name, a function taking any number without argc, or a count
// past kMaxDirectArguments changes nothing.
void Function_SetDirect(const char* name, TDirectRoutine direct, int argc = 0);
// Any callable name to its call index: a script, then an extension function,
// then a built-in. False (index -1) for an unknown, null or empty name.
bool Code_Function_Find(const char* name, int* index);
// The built-in's index in the table only, or -1.
int Function_Find(const char* name);
// Copies the entry's fields; an index outside the table leaves them untouched.
void Code_Function_GET_the_function(int index, const char** name, TRoutine* routine, int* argc);

// Shut-down: frees the table and empties the name map, so the next start-up
// registers everything afresh from index 0.
void FINALIZE_Code_Function();
