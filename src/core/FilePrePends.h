// The directory prefixes of the game's file areas. Each answer is an
// absolute, normalised path of at most 2047 characters ending in "/" (the
// executable path excepted), computed on first use and again after the
// prefixes are marked stale.
#pragma once

// Host set-up, called before the runner starts. The bundle is the folder
// that holds games/game.ios (the current directory when none is given); the
// save area defaults to <data home>/solvane/<game name>/, where the game name
// defaults to the bundle folder's own name. A null or empty argument restores
// the default. False when the path cannot be used (too long).
bool LoadSave_SetBundleRoot(const char* path);
bool LoadSave_SetSaveRoot(const char* path);
bool LoadSave_SetGameName(const char* name);

// Makes the next query recompute every prefix (a new game is about to run).
void LoadSave_MarkPrePendsStale();

// Bundle and save-area prefixes as the platform reports them, and as the
// runner hands them on.
const char* SysGetFilePrePend();
const char* SysGetSavePrePend();
const char* GetFilePrePend();
const char* GetSavePrePend();

// The runner's cache directory, the temporary directory and the executable.
const char* GetCacheDirPath();
const char* GetTempDirPath();
const char* GetExeName();
