// The extension functions made callable: each id bound, when the game file
// is read, to a native function of a library the bundle carries or to a
// platform-class call; calls by id; the files' init functions run when the
// game starts and their final functions when it ends.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// Binds every function of the loaded packages (a package in the folder
// "TamloGames" and files named without a "." or with a ".qbl" extension
// stay unbound). A library that cannot be loaded and a function it lacks
// are named on the release console and stay unbound.
void Extension_PrePrepare();
// Calls extension function `id`: false, the result untouched, for an id
// that is out of range or unbound.
bool Extension_Call_DLL_Function(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);
// Runs every file's init (final) function; false after an error raised for
// a script that fails or a function that cannot be found.
bool Extension_Initialize();
bool Extension_Finalize();
// Closes the libraries the binding loaded and forgets the binding.
void Extension_Unbind();

// The id of the extension function of that name, or -1.
int Extension_FunctionIdForCall(const char* name);
