// The file areas as every layer's files reach them: the read-only bundle and
// the read-write save area (core/LoadSave.h maps the names). Names are
// confined: writes land in the save area, reads come from the save area and
// then the bundle, and a name that would leave them (one that climbs out
// with "..", or an absolute path elsewhere) is refused with a line on the
// debug console giving the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Buffers, ini files, secure maps, archives, saved games and high scores
// save and load whole files through these.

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

// The script file functions work on full paths.

// The full save-area path of a name, for reading what the game saved.
// False (logged) when the name lies outside every place the game may read.
bool GameFile_SavePath(const char* name, char* path, size_t size);
// As GameFile_SavePath, and also false (logged) unless the game may write
// there: writes land only in the save area.
bool GameFile_WritablePath(const char* name, char* path, size_t size);
// The full bundle path of a name; false when it lies outside the bundle.
bool GameFile_BundlePath(const char* name, char* path, size_t size);
// True when the full path is a regular file that opens for reading.
bool GameFile_IsFile(const char* path);
// True when the full path names the save area's own folder.
bool GameFile_IsSaveRoot(const char* path);

// The script library reads these.

// The save-area file of that name opened for binary reading, or null when
// the name maps to no readable file there. *exists tells whether it exists
// (it may exist and still fail to open).
FILE* FileArea_OpenSaveFile(const char* name, bool* exists);
// The whole bundle file (a MemoryManager block the caller frees), or null
// when the bundle does not hold it.
char* FileArea_ReadBundleFile(const char* name, uint32_t* length);
