// The function a method value runs, as an index of the call index space.
#pragma once

#include <cstdint>

class CScriptRef;

// A built-in's table index, 100000 + a script's index, or -1 when nothing
// matches.
int32_t MethodGetIndex(const CScriptRef* method);
