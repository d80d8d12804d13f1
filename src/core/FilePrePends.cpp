/*
 * Works out the directory prefixes from the host's choices, filling gaps with defaults, and caches
 * them in one shared struct. The setters store a choice under g_lock and clear g_valid; the next
 * getter that goes through Current() sees the cleared flag and recomputes all prefixes together.
 * Those getters return pointers into the shared struct, so a text held across a setter changes in
 * place at the next recompute. The temporary directory and the executable path stand apart: they
 * are found once and ignore the flag.
 */
#include "core/FilePrePends.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/SavePaths.h"

namespace {

constexpr size_t kCap = SavePaths::kPathCapacity;

// What the host chose; empty texts mean "use the default".
struct HostChoice {
    char bundle[kCap];
    char save[kCap];
    char gameName[256];
};

struct PrePends {
    char bundle[kCap];
    char save[kCap];
    char cache[kCap];
};

std::mutex g_lock;
HostChoice g_host;
PrePends g_prePends;
// Readers on loading workers take the prefixes without the lock once they
// are computed; the flag publishes them.
std::atomic<bool> g_valid{false};

// The bundle folder's own name, the stand-in for the application identifier.
void BundleFolderName(const char* bundle, char* out, size_t size)
{
    // For "/opt/mygame/" the length is 12, end drops to 11 past the slash, start walks back to 5,
    // and the 6 bytes "mygame" are copied.
    size_t end = strlen(bundle);
    while (end > 0 && bundle[end - 1] == '/') --end;
    size_t start = end;
    while (start > 0 && bundle[start - 1] != '/') --start;
    size_t n = end - start;
    if (n == 0 || n >= size) {
        snprintf(out, size, "%s", "game");
        return;
    }
    memcpy(out, bundle + start, n);
    out[n] = '\0';
}

// The caller holds g_lock. The bundle must be settled first, because the game name may be taken
// from it, and the save and cache defaults are built from the game name.
void Compute()
{
    PrePends& p = g_prePends;
    if (g_host.bundle[0])
        memcpy(p.bundle, g_host.bundle, kCap);
    else if (!SavePaths::CurrentDirectory(p.bundle, kCap))
        snprintf(p.bundle, kCap, "%s", "/");

    char gameName[256];
    if (g_host.gameName[0])
        memcpy(gameName, g_host.gameName, sizeof gameName);
    else
        BundleFolderName(p.bundle, gameName, sizeof gameName);

    // An empty save prefix means "no save area": every save-area name is
    // then refused rather than landing relative to the current directory.
    if (g_host.save[0])
        memcpy(p.save, g_host.save, kCap);
    else
        SavePaths::DefaultSaveRoot(gameName, p.save, kCap);
    SavePaths::DefaultCacheDir(gameName, p.cache, kCap);
}

const PrePends& Current()
{
    // The acquire load pairs with the release store below, so a reader that sees true also sees
    // the finished texts. The second check, under the lock, stops threads that waited from
    // computing again.
    if (!g_valid.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_valid.load(std::memory_order_relaxed)) {
            Compute();
            g_valid.store(true, std::memory_order_release);
        }
    }
    return g_prePends;
}

bool SetRoot(char* slot, const char* path)
{
    // A null or empty path leaves this empty, which restores the default. A path that cannot be
    // normalised returns before the slot is touched, so the earlier choice stays.
    char full[kCap] = "";
    if (path && path[0] && !SavePaths::NormaliseDirectory(nullptr, path, full, sizeof full)) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    memcpy(slot, full, kCap);
    g_valid.store(false, std::memory_order_release);
    return true;
}

}  // namespace

bool LoadSave_SetBundleRoot(const char* path) { return SetRoot(g_host.bundle, path); }

bool LoadSave_SetSaveRoot(const char* path) { return SetRoot(g_host.save, path); }

bool LoadSave_SetGameName(const char* name)
{
    // The name becomes a single folder name inside default paths, so a slash, "." or ".." would
    // lead to another folder. With 256 bytes of room, 255 characters pass and 256 are refused.
    if (name && name[0] &&
        (strlen(name) >= sizeof g_host.gameName || strchr(name, '/') || strcmp(name, ".") == 0 ||
         strcmp(name, "..") == 0))
        return false;
    std::lock_guard<std::mutex> hold(g_lock);
    snprintf(g_host.gameName, sizeof g_host.gameName, "%s", name ? name : "");
    g_valid.store(false, std::memory_order_release);
    return true;
}

void LoadSave_MarkPrePendsStale()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_valid.store(false, std::memory_order_release);
}

const char* SysGetFilePrePend() { return Current().bundle; }

const char* SysGetSavePrePend() { return Current().save; }

const char* GetFilePrePend() { return SysGetFilePrePend(); }

const char* GetSavePrePend() { return SysGetSavePrePend(); }

const char* GetCacheDirPath() { return Current().cache; }

const char* GetTempDirPath()
{
    static char path[kCap];
    static std::once_flag once;
    // Threads that arrive during the first call wait until the path is filled.
    std::call_once(once, [] { SavePaths::TempDirectory(path, sizeof path); });
    return path;
}

const char* GetExeName()
{
    static char path[kCap];
    static std::once_flag once;
    std::call_once(once, [] { SavePaths::ExecutablePath(path, sizeof path); });
    return path;
}
