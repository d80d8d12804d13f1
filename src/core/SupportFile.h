// The game's temporary and cache directories. The temporary directory is
// made once per start, named after the game's project; the cache directory
// is made on first request. Both are admitted to the file white lists so
// that game code may open files inside them.
#pragma once

// What start-up provides: the host's temporary root and the game's
// cache directory (absolute paths), and the call that admits a directory to
// both white lists. Start-up sets them; unset, there is no temporary root,
// no cache directory and no white list.
struct SupportFileHooks {
    const char* (*tempRoot)();
    const char* (*cacheDirectory)();
    void (*admit)(const char* directory);
};
void SupportFile_SetHooks(const SupportFileHooks& hooks);

// Makes the temporary directory (MakeTempDir).
void INITIALIZE_Support_File();
// Removes the temporary directory and what was left in it, and forgets the
// cache directory (the next run may be another game's).
void FINALIZE_Support_File();

// "<temp root>/<project name or Solvane>.XXXXXX" made unique; on failure
// prints "Unable to create temporary directory - %s\n" and leaves none.
void MakeTempDir();

// The temporary directory, ending in "/", or null when making it failed.
const char* File_TempDir();

// The cache directory, made with its parents on first request and then
// remembered for the run; null when it could not be made (asked for again
// on the next request).
const char* File_CacheDir();
