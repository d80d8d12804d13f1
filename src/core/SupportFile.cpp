#include "core/SupportFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/Console.h"
#include "core/FileNames.h"
#include "core/FileWhiteList.h"
#include "core/GameFile.h"

namespace {

SupportFileHooks g_hooks = {};

char g_tempPath[1024];
bool g_tempValid = false;

std::string g_cachePath;
bool g_cacheMade = false;

} // namespace

void SupportFile_SetHooks(const SupportFileHooks& hooks) { g_hooks = hooks; }

void INITIALIZE_Support_File() { MakeTempDir(); }

void FINALIZE_Support_File()
{
    // The next run may be another game, with another cache directory. The
    // places admitted for this run go with it: each start admits its own, so
    // kept entries would pile up and keep a removed directory open to the
    // next game.
    g_cachePath.clear();
    g_cacheMade = false;
    FreeWhiteList(&g_pLoadWhiteList);
    FreeWhiteList(&g_pSaveWhiteList);
    // The host's temporary root outlives the run; what the run made there
    // would otherwise pile up, one directory per start.
    if (!g_tempValid) return;
    std::error_code ignored;
    std::filesystem::remove_all(g_tempPath, ignored);
    g_tempValid = false;
    g_tempPath[0] = '\0';
}

void MakeTempDir()
{
    g_tempValid = false;
    g_tempPath[0] = '\0';
    const char* root = g_hooks.tempRoot ? g_hooks.tempRoot() : nullptr;
    if (!root || !root[0]) {
        DebugConsoleOutput("Unable to create temporary directory - %s\n", strerror(ENOENT));
        return;
    }
    const char* name = g_Header.projectName.empty() ? "Solvane" : g_Header.projectName.c_str();
    // The root usually ends in "/" already; a doubled separator is harmless
    // but untidy in the name game code sees.
    const size_t rootLength = strlen(root);
    const int rootKeep = int(rootLength > 1 && root[rootLength - 1] == '/' ? rootLength - 1 : rootLength);
    const int n = snprintf(g_tempPath, sizeof g_tempPath, "%.*s/%s.XXXXXX", rootKeep, root, name);
    // Room for the "/" appended on success.
    if (n < 0 || size_t(n) + 2 > sizeof g_tempPath) {
        g_tempPath[0] = '\0';
        DebugConsoleOutput("Unable to create temporary directory - %s\n", strerror(ENAMETOOLONG));
        return;
    }
    if (!mkdtemp(g_tempPath)) {
        g_tempPath[0] = '\0';
        DebugConsoleOutput("Unable to create temporary directory - %s\n", strerror(errno));
        return;
    }
    strcat(g_tempPath, "/");
    g_tempValid = true;
    if (g_hooks.admit) g_hooks.admit(g_tempPath);
}

const char* File_TempDir() { return g_tempValid ? g_tempPath : nullptr; }

const char* File_CacheDir()
{
    if (g_cacheMade) return g_cachePath.c_str();
    const char* path = g_hooks.cacheDirectory ? g_hooks.cacheDirectory() : nullptr;
    if (!path || !path[0]) return nullptr;
    // A directory that could not be made is asked for again next time
    // rather than handed out unchecked.
    if (!ForceDirectories(path)) return nullptr;
    g_cachePath = path;
    g_cacheMade = true;
    if (g_hooks.admit) g_hooks.admit(g_cachePath.c_str());
    return g_cachePath.c_str();
}
