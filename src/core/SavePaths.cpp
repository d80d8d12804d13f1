/*
 * Works out where a game's save, cache and temporary files go, and turns paths into normalised
 * absolute ones. Normalising is purely textual, so symbolic links are not resolved: Normalise
 * builds its result one component at a time through AppendComponents. The directory lookups pass
 * environment or password-database values through NormaliseDirectory, and GameFolder then places a
 * game's folder below such a home. CreateParentDirectories is the one function here that changes
 * the file system.
 */
#include "core/SavePaths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SavePaths {

namespace {

// Appends the components of text to the normalised path held in out (length
// len, always starting with "/"). False when the result would not fit.
bool AppendComponents(const char* text, char* out, size_t size, size_t& len)
{
    const char* p = text;
    while (*p) {
        while (*p == '/') ++p;
        const char* start = p;
        while (*p && *p != '/') ++p;
        size_t n = static_cast<size_t>(p - start);
        // A trailing "/" yields an empty component; like ".", it adds nothing.
        if (n == 0 || (n == 1 && start[0] == '.')) continue;
        // Cuts back to the previous separator: "/a/b" becomes "/a/" and then "/a", while "/a"
        // stops at "/".
        if (n == 2 && start[0] == '.' && start[1] == '.') {
            while (len > 1 && out[len - 1] != '/') --len;
            if (len > 1) --len;  // drop the separator too, but never the root
            out[len] = '\0';
            continue;
        }
        // The root already ends in its separator: "/" plus "a" gives "/a", but "/a" plus "b" needs
        // one more character.
        size_t sep = len > 1 ? 1 : 0;
        // The extra 1 is the terminator. The test comes before the first write, so out is never
        // overrun.
        if (len + sep + n + 1 > size) return false;
        if (sep) out[len++] = '/';
        memcpy(out + len, start, n);
        len += n;
        out[len] = '\0';
    }
    return true;
}

bool EndsWithSlash(const char* text)
{
    size_t n = strlen(text);
    return n > 0 && text[n - 1] == '/';
}

}  // namespace

bool NormaliseDirectory(const char* base, const char* path, char* out, size_t size)
{
    if (!Normalise(base, path, out, size)) return false;
    size_t len = strlen(out);
    // The index is valid because a successful Normalise leaves at least "/".
    if (out[len - 1] == '/') return true;
    if (len + 2 > size) {
        out[0] = '\0';
        return false;
    }
    out[len] = '/';
    out[len + 1] = '\0';
    return true;
}

namespace {

bool HomeDirectory(char* out, size_t size)
{
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return NormaliseDirectory("/", home, out, size);
    struct passwd entry;
    struct passwd* found = nullptr;
    char scratch[4096];
    // getpwuid_r also returns 0 when there is no entry, hence the test of found. The directory
    // text lives in scratch, so it must be copied out before returning.
    if (getpwuid_r(getuid(), &entry, scratch, sizeof scratch, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return NormaliseDirectory("/", found->pw_dir, out, size);
    if (size) out[0] = '\0';
    return false;
}

// An XDG base directory: the variable when it holds an absolute path (the
// convention ignores relative ones), else the fallback below the home.
bool XdgHome(const char* variable, const char* fallback, char* out, size_t size)
{
    const char* value = getenv(variable);
    if (value && value[0] == '/') return NormaliseDirectory("/", value, out, size);
    // A separate buffer is needed because Normalise overwrites out before it reads base.
    char home[kPathCapacity];
    if (!HomeDirectory(home, sizeof home)) {
        if (size) out[0] = '\0';
        return false;
    }
    return NormaliseDirectory(home, fallback, out, size);
}

// <home>/solvane/<game name>/<tail> as a directory. The game name is one
// path component: anything that could climb or split it is refused.
bool GameFolder(const char* home, const char* gameName, const char* tail, char* out, size_t size)
{
    if (size) out[0] = '\0';
    if (!gameName || !gameName[0] || strchr(gameName, '/') || strcmp(gameName, ".") == 0 ||
        strcmp(gameName, "..") == 0)
        return false;
    char relative[kPathCapacity];
    int n = snprintf(relative, sizeof relative, "solvane/%s/%s", gameName, tail);
    // snprintf answers the length it wanted to write, so a value at or above the buffer size means
    // the name was cut short.
    if (n < 0 || static_cast<size_t>(n) >= sizeof relative) return false;
    return NormaliseDirectory(home, relative, out, size);
}

}  // namespace

bool Normalise(const char* base, const char* path, char* out, size_t size)
{
    if (!out || size < 2) return false;
    out[0] = '\0';
    if (!path) return false;

    char cwd[kPathCapacity];
    // An absolute path ignores base, so the current directory is looked up just for a relative
    // path without one.
    if (path[0] != '/' && (!base || !base[0])) {
        if (!getcwd(cwd, sizeof cwd)) return false;
        base = cwd;
    }

    out[0] = '/';
    out[1] = '\0';
    size_t len = 1;
    // The path's ".." components may climb out of base: "/a/b" with "../c" gives "/a/c". Staying
    // below a directory is a separate test, made with IsInside.
    if (path[0] != '/' && !AppendComponents(base, out, size, len)) {
        out[0] = '\0';
        return false;
    }
    if (!AppendComponents(path, out, size, len)) {
        out[0] = '\0';
        return false;
    }
    // An empty path stands for base itself, so base's ending then decides whether a "/" is kept.
    const char* last = path[0] ? path : base;
    if (len > 1 && last && EndsWithSlash(last)) {
        if (len + 2 > size) {
            out[0] = '\0';
            return false;
        }
        out[len++] = '/';
        out[len] = '\0';
    }
    return true;
}

bool IsInside(const char* path, const char* dir)
{
    if (!path || !dir || !dir[0]) return false;
    size_t n = strlen(dir);
    if (dir[n - 1] == '/') --n;  // compare without the trailing "/"
    if (strncmp(path, dir, n) != 0) return false;
    // The character after the match must end a component: for "/a/b", "/a/b/c" passes and "/a/bc"
    // does not. With the root as dir, n is 0 and any path that gets here is inside.
    return path[n] == '\0' || path[n] == '/' || n == 0;
}

bool CurrentDirectory(char* out, size_t size)
{
    char cwd[kPathCapacity];
    if (!getcwd(cwd, sizeof cwd)) {
        if (size) out[0] = '\0';
        return false;
    }
    return NormaliseDirectory("/", cwd, out, size);
}

bool DataHome(char* out, size_t size) { return XdgHome("XDG_DATA_HOME", ".local/share", out, size); }

bool CacheHome(char* out, size_t size) { return XdgHome("XDG_CACHE_HOME", ".cache", out, size); }

bool DefaultSaveRoot(const char* gameName, char* out, size_t size)
{
    char home[kPathCapacity];
    if (!DataHome(home, sizeof home)) {
        if (size) out[0] = '\0';
        return false;
    }
    return GameFolder(home, gameName, "", out, size);
}

bool DefaultCacheDir(const char* gameName, char* out, size_t size)
{
    char home[kPathCapacity];
    if (!CacheHome(home, sizeof home)) {
        if (size) out[0] = '\0';
        return false;
    }
    return GameFolder(home, gameName, "runner", out, size);
}

bool TempDirectory(char* out, size_t size)
{
    const char* value = getenv("TMPDIR");
    return NormaliseDirectory("/", value && value[0] == '/' ? value : "/tmp", out, size);
}

bool ExecutablePath(char* out, size_t size)
{
    if (!out || size == 0) return false;
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    // readlink writes no terminator and cuts long targets silently, so a completely filled buffer
    // counts as a failure.
    if (n <= 0 || static_cast<size_t>(n) >= size - 1) {
        out[0] = '\0';
        return false;
    }
    out[n] = '\0';
    return true;
}

bool CreateParentDirectories(const char* path)
{
    if (!path) return false;
    const char* slash = strrchr(path, '/');
    if (!slash) return true;  // the current directory
    size_t n = static_cast<size_t>(slash - path);
    if (n == 0) return true;  // the root
    char dir[kPathCapacity];
    if (n >= sizeof dir) return false;
    memcpy(dir, path, n);
    dir[n] = '\0';
    // Starts at 1 to skip a leading "/" and includes n so that the last component is made too:
    // "/a/b/f" creates "/a", then "/a/b".
    for (size_t i = 1; i <= n; ++i) {
        if (dir[i] != '/' && dir[i] != '\0') continue;
        // Failures are judged once at the end: an existing directory may
        // still refuse mkdir (EACCES, EROFS) on the way down.
        char held = dir[i];
        // Ends the string at this separator for mkdir; the character is put back afterwards so the
        // next round sees the longer path.
        dir[i] = '\0';
        mkdir(dir, 0755);
        dir[i] = held;
    }
    struct stat info;
    return stat(dir, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace SavePaths
