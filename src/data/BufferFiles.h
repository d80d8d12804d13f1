// The file areas as buffers save and load them; the runner provides these
// (runner/FileAreaAccess.cpp). Names are confined: writes land in the save
// area, reads come from the save area and then the bundle, and a name that
// would leave them is refused with a line on the debug console.
#pragma once

#include <cstddef>
#include <cstdint>

// True only when every byte reached the file.
bool BufferFile_Write(const char* name, const void* data, size_t length);
// The whole file (a memory-manager block the caller frees) from the save
// area, else the bundle; null when neither holds a readable file.
char* BufferFile_Read(const char* name, uint32_t* length);
// True when the name maps to a readable file of the bundle.
bool BufferFile_InBundle(const char* name);
// True when the name maps into the save area, where writes go; a refusal is
// logged. Files that game code names are checked with it before use.
bool SaveFile_NameAllowed(const char* name);
