#include "core/FileNames.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Utf8.h"

namespace {

char* CopyPart(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(MEM_ALLOC(length + 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

const char* LastSeparator(const char* path) { return utf8_strrchr(path, '/', '\\'); }

bool DirectoryExists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

char* ExtractFilePath(const char* path, bool keepSeparator)
{
    if (!path) return nullptr;
    const char* separator = LastSeparator(path);
    if (!separator) return CopyPart("", 0);
    return CopyPart(path, static_cast<size_t>(separator - path) + (keepSeparator ? 1 : 0));
}

char* ExtractFileName(const char* path)
{
    if (!path) return nullptr;
    const char* separator = LastSeparator(path);
    const char* name = separator ? separator + 1 : path;
    return CopyPart(name, strlen(name));
}

char* ExtractFileExt(const char* path)
{
    if (!path) return nullptr;
    // Only the name part is searched: a dot in a directory name is no
    // extension of the file inside it.
    const char* separator = LastSeparator(path);
    const char* name = separator ? separator + 1 : path;
    const char* dot = utf8_strrchr(name, '.', '.');
    if (!dot) return CopyPart("", 0);
    return CopyPart(dot, strlen(dot));
}

char* ExtractFileDrive(const char* path)
{
    if (!path) return nullptr;
    return CopyPart(path, strlen(path));
}

bool ForceDirectories(const char* path)
{
    if (!path || !*path) return false;
    if (DirectoryExists(path)) return true;
    char* parent = ExtractFilePath(path, false);
    bool parentReady = !*parent || ForceDirectories(parent);
    MEM_FREE(parent);
    if (!parentReady) return false;
    if (mkdir(path, 0777) == 0) return true;
    // "Already exists" is success only when what exists is a directory (one
    // made meanwhile by someone else), not a file in the way.
    if (errno == EEXIST && DirectoryExists(path)) return true;
    DebugConsoleOutput("Error creating directory %s: %s\n", path, strerror(errno));
    return false;
}
