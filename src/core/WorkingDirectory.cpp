/*
 * Keeps one heap copy of the game file's directory for the run; the pointer itself tells whether
 * it has been set.
 */
#include "core/WorkingDirectory.h"

#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"

char* pWorkingDirectory = nullptr;

void SetWorkingDirectory(const char* gameFile)
{
    if (pWorkingDirectory || !gameFile) return;
    const char* cut = strrchr(gameFile, '/');
    if (!cut) cut = strrchr(gameFile, '\\');
    // Counts the separator as well: "games/a/data.bin" gives 8, for "games/a/". Without a
    // separator n is 0 and the result is just the terminator.
    size_t n = cut ? static_cast<size_t>(cut - gameFile) + 1 : 0;
    auto* dir = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
    if (!dir) return;
    memcpy(dir, gameFile, n);
    dir[n] = '\0';
    pWorkingDirectory = dir;
    StartupConsoleOutput("#########################################################################\n");
    StartupConsoleOutput("####!!!!$$$$$$ pwd - %s\n", pWorkingDirectory);
    StartupConsoleOutput("#########################################################################\n");
}

void FreeWorkingDirectory()
{
    MemoryManager::Free(pWorkingDirectory);
    // The null lets the next run's SetWorkingDirectory store a new path.
    pWorkingDirectory = nullptr;
}
