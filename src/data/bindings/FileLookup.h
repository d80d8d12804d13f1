// Where the file functions find a game's file: the save area first, then the
// bundle. Names that would leave the file areas are refused (logged on the
// debug console by the areas), never looked for elsewhere.
#pragma once

#include <cstddef>

#include "core/SavePaths.h"

enum class FileWhere { Refused, Missing, SaveArea, Bundle };

struct FilePath {
    char text[SavePaths::kPathCapacity] = {};
};

// Where the named file is, with its full path in path; for a missing file
// the save-area path (where a write would put it).
FileWhere LocateGameFile(const char* name, FilePath* path);
