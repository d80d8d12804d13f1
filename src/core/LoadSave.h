// The game's two file areas: the read-only bundle, which holds the game
// data file and everything shipped with it, and the read-write save area.
// Names given by the game are mapped into one of them; names that would
// leave them are refused (logged on the debug console). Whole-file reads
// return blocks from MemoryManager::Alloc (length + 1 bytes, a NUL after the
// data) that the caller frees with MemoryManager::Free. The file stream over
// an in-memory copy is in core/FileStream.h; the prefixes in
// core/FilePrePends.h.
#pragma once

#include <cstddef>
#include <cstdint>

// Called with (data or null, length, user value); the callee owns the data.
using LoadSaveReadCallback = void (*)(const char* data, int length, long user);

namespace LoadSave {

// Full save-area path of a name: relative names go below the save prefix,
// absolute names below the working directory are re-rooted there, other
// absolute names must already lie in the save area, the bundle or a white
// listed place. "\" counts as "/"; case is kept. 0, or -1 with an empty
// result for a null name, a refused name or a path too long for size.
int _GetSaveFileName(char* dest, int size, const char* name);

// Full bundle path of a name: resolved against the working directory (the
// bundle prefix while there is none), the part below that directory lower-
// cased with spaces as "_". An empty result with 0 means that the name lies
// outside the bundle; -1 for a null name or a path too long for size.
int _GetBundleFileName(char* dest, int size, const char* name);

// Why the file at path (a full path, or one relative to the current
// directory) would not open as a regular file for reading: an errno value
// (EISDIR for a directory), or 0 when it opens.
int OpenError(const char* path);

// Reads a whole regular file given by full path. Null when it cannot be read.
char* _ReadFile(const char* path, uint32_t* length);

char* ReadSaveFile(const char* name, uint32_t* length);
char* ReadBundleFile(const char* name, uint32_t* length);

// Reads the bundle file now and hands it to the callback. False without a
// name or a callback.
bool ReadBundleFileAsync(const char* name, LoadSaveReadCallback callback, long user);

// Writes the whole file into the save area, creating missing directories,
// through a temporary file renamed over the old one (never half written).
// True only when every byte reached the file.
bool WriteFile(const char* name, const void* data, size_t length);

// True when WriteFile may write the name: it maps into the save area or a
// place white-listed for saving. A refusal is logged.
bool CanWriteSaveFile(const char* name);

// True when the mapped path is a regular file that opens for reading.
bool SaveFileExists(const char* name);
bool BundleFileExists(const char* name);

// True when the save-area file was removed.
bool RemoveSaveFile(const char* name);


}  // namespace LoadSave
