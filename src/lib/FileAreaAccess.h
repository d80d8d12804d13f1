// The script library's reads of the runner's file areas (the runner
// provides these, runner/FileAreaAccess.cpp).
#pragma once

#include <cstdint>
#include <cstdio>

// The save-area file of that name opened for binary reading, or null when
// the name maps to no readable file there. *exists tells whether it exists
// (it may exist and still fail to open).
FILE* FileArea_OpenSaveFile(const char* name, bool* exists);
// The whole bundle file (a MemoryManager block the caller frees), or null
// when the bundle does not hold it.
char* FileArea_ReadBundleFile(const char* name, uint32_t* length);
