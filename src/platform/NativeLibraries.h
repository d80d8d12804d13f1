// Native functions in shared libraries the game's bundle carries: loading a
// library by its file name (never from outside the bundle), finding its
// functions by name, the list of definitions that extension functions and
// external_define make, and calls through a definition with the arguments
// converted to what its declared kinds say.
#pragma once

#include <cstdint>

struct CInstance;
struct RValue;

constexpr int kNativeMaxArguments = 16;
// Above this many arguments a native function takes numbers only.
constexpr int kNativeMaxMixedArguments = 4;
constexpr int kNativePathSize = 1024;

// Calling conventions of a definition: on this platform the plain and the
// standard one are the same native convention.
constexpr int32_t kConventionPlain = 0;
constexpr int32_t kConventionStandard = 1;

// Opens the library `fileName` of the bundle and writes its path. Null (with
// a line on the release console naming the library and why) when the name
// leaves the bundle or the library cannot be loaded.
void* DLL_TryLoadModule(const char* fileName, char* path, int pathSize);
// The address of `name` in the module; null when it has none.
void* DLL_GetFunctionAddress(void* module, const char* name);
// The path DLL_TryLoadModule would write for that file name; the buffer is
// left unchanged for a name that leaves the bundle.
void DLL_GetFullPath(const char* fileName, char* path, int pathSize);
void DLL_Unload(void* module);

// Defines a native function: the index of its definition, or -1 (with a
// line on the release console) when there is no module, no such function
// or too many arguments. A definition of the same path and name is updated
// and keeps its index. argKinds: 0 number, anything else text.
int32_t DLL_Define(void* module, const char* path, const char* name, int32_t convention, int32_t argCount,
                   const int32_t* argKinds, bool resultIsText);
// Calls definition `index`. The result is the number 0 when the index names
// no live definition or the arguments do not fit its declaration (with a
// line on the release console).
void DLL_Call(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result);
// Unloads the library of that file name; calls through its definitions then
// give the number 0.
void DLL_Free(const char* fileName);
// Forgets every definition (the run ends; whoever loaded a module closes it).
void DLL_FreeAll();
