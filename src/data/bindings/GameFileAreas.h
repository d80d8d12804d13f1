// What the file functions need from the runner: the full paths of game file
// names in its two file areas, and its command line. The runner provides
// these (runner/FileAreaAccess.cpp). A name refused by the areas (one that
// climbs out with "..", or an absolute path elsewhere) is logged on the
// debug console with the reason.
#pragma once

#include <cstddef>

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

// The runner's command-line arguments; null outside 0 .. count - 1.
int GameFile_ParamCount();
const char* GameFile_ParamStr(int index);
