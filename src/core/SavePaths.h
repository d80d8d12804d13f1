// Where the game's file areas live on this host, and the lexical path
// handling that keeps names inside them. Every directory answer is absolute,
// lexically normalised and ends in "/".
#pragma once

#include <cstddef>

namespace SavePaths {

// Longest path the runner handles, terminator included.
constexpr size_t kPathCapacity = 2048;

// Joins a relative path to base (an absolute directory; the process's current
// directory when base is null or empty) and resolves ".", ".." and repeated
// "/" without touching the file system. ".." at the root stays at the root.
// A trailing "/" on the path is kept. False, with out emptied, when the
// result does not fit.
bool Normalise(const char* base, const char* path, char* out, size_t size);

// Normalise, then make sure the result ends in "/".
bool NormaliseDirectory(const char* base, const char* path, char* out, size_t size);

// True when path is dir itself or lies below it (whole components only:
// "/a/bc" is not inside "/a/b"). dir may end in "/"; both are normalised.
bool IsInside(const char* path, const char* dir);

// The process's current directory.
bool CurrentDirectory(char* out, size_t size);

// Per-user data and cache homes: $XDG_DATA_HOME / $XDG_CACHE_HOME when they
// are absolute, else ~/.local/share/ and ~/.cache/.
bool DataHome(char* out, size_t size);
bool CacheHome(char* out, size_t size);

// The default save area of a game: <data home>/solvane/<game name>/.
bool DefaultSaveRoot(const char* gameName, char* out, size_t size);

// The runner's cache folder of a game: <cache home>/solvane/<game name>/runner/.
bool DefaultCacheDir(const char* gameName, char* out, size_t size);

// $TMPDIR when it is absolute, else /tmp/.
bool TempDirectory(char* out, size_t size);

// Full path of the running executable (no trailing "/").
bool ExecutablePath(char* out, size_t size);

// Creates every missing directory of the path's directory part (the text up
// to its last "/"). True when that directory exists afterwards.
bool CreateParentDirectories(const char* path);

}  // namespace SavePaths
