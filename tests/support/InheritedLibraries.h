// Shared libraries a forked child inherits already loaded.
//
// A game started in a fresh child loads the graphics driver (Mesa's EGL
// library, its driver and LLVM) and whatever else its start opens, and
// applies their relocations, in every child: a good part of a short child's
// processor time. A parent that forks many such children can load the same
// libraries once: each child then finds them loaded (dlopen returns the
// loaded object) and its own code runs as before. Only the loading is
// shared; nothing of the libraries is started in the parent (no display, no
// thread: threads do not survive a fork).
//
// The first child says which system libraries it had loaded at its end
// (WriteLoadedLibraries); the parent loads those it lacks
// (LoadLibrariesOf).
#pragma once

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The paths of the shared objects this process has loaded, in load order.
inline std::vector<std::string> LoadedLibraries()
{
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

// A game's own libraries (extensions in its bundle) stay the child's.
inline bool IsSystemLibrary(const std::string& path)
{
    return path.rfind("/usr/lib/", 0) == 0 || path.rfind("/lib/", 0) == 0 || path.rfind("/lib64/", 0) == 0;
}

// Writes the loaded system libraries to fd, one path a line. A few kB: a
// pipe takes them without a reader waiting.
inline void WriteLoadedLibraries(int fd)
{
    std::string text;
    for (const std::string& path : LoadedLibraries())
        if (IsSystemLibrary(path)) text += path + "\n";
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n <= 0) return;
        at += size_t(n);
    }
}

inline int ThreadCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

struct LoadedLater {
    int loaded = 0;       // libraries this process had not loaded
    int failed = 0;       // of those, the ones that would not load here
    int threadsBefore = 0; // threads of this process before the loading
    int threadsAfter = 0;  // and afterwards
};

// Loads each library of list (one path a line) this process lacks, with
// every symbol bound now so that no child binds one again. Handles are
// kept: the libraries stay for the process's life.
inline LoadedLater LoadLibrariesOf(const std::string& list)
{
    LoadedLater result;
    result.threadsBefore = ThreadCount();
    const std::vector<std::string> have = LoadedLibraries();
    std::istringstream lines(list);
    for (std::string path; std::getline(lines, path);) {
        if (!IsSystemLibrary(path) || std::find(have.begin(), have.end(), path) != have.end()) continue;
        // A library with a symbol nothing calls loads only lazily.
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) || dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL))
            ++result.loaded;
        else
            ++result.failed;
    }
    result.threadsAfter = ThreadCount();
    return result;
}

} // namespace testsupport
