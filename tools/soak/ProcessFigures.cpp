/*
 * Measures the running process by reading /proc/self. Memory comes from one line of page counts,
 * while descriptors and threads are counted as folder entries, with sockets picked out during the
 * descriptor walk. A figure whose source cannot be opened is -1.
 */
#include "ProcessFigures.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Entries of a /proc folder other than "." and ".."; each is also handed to
// each(name) when given.
template <typename Each>
int CountEntries(const char* folder, Each each)
{
    DIR* dir = opendir(folder);
    if (!dir) return -1;
    const int own = dirfd(dir);
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        // The descriptor that reads the folder is not one the game holds.
        if (own >= 0 && std::atoi(entry->d_name) == own && std::strcmp(folder, "/proc/self/fd") == 0) continue;
        ++count;
        each(entry->d_name);
    }
    closedir(dir);
    return count;
}

} // namespace

int64_t ResidentBytes()
{
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return -1;
    long long size = 0, resident = 0;
    const int read = std::fscanf(file, "%lld %lld", &size, &resident);
    std::fclose(file);
    // The second number counts resident pages, so 2500 pages of 4096 bytes give 10240000.
    return read == 2 ? int64_t(resident) * sysconf(_SC_PAGESIZE) : -1;
}

ProcessFigures ReadProcessFigures()
{
    ProcessFigures figures;
    figures.residentBytes = ResidentBytes();
    figures.descriptors = CountEntries("/proc/self/fd", [&](const char* name) {
        char path[64], target[256];
        std::snprintf(path, sizeof path, "/proc/self/fd/%s", name);
        // readlink adds no terminator and returns the length. A socket's link text starts with
        // "socket:", which the prefix test relies on.
        const ssize_t n = readlink(path, target, sizeof target - 1);
        if (n > 0 && std::strncmp(target, "socket:", 7) == 0) ++figures.sockets;
    });
    figures.threads = CountEntries("/proc/self/task", [](const char*) {});
    return figures;
}
