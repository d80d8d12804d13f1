#include "core/LoadSave.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Console.h"
#include "core/FilePrePends.h"
#include "core/FileWhiteList.h"
#include "core/JobParts.h"
#include "core/MainThread.h"
#include "core/MemoryManager.h"
#include "core/SavePaths.h"
#include "core/WorkingDirectory.h"

namespace {

constexpr size_t kCap = SavePaths::kPathCapacity;
// Whole files are handed on with 32-bit signed lengths.
constexpr off_t kLargestFile = 0x7FFFFFFE;

// Backslashes are separators in game file names; turning them into "/"
// before any ".." is resolved keeps "..\\" from slipping past the checks.
bool Slashed(const char* name, char* out, size_t size)
{
    size_t n = strlen(name);
    if (n >= size) return false;
    for (size_t i = 0; i <= n; ++i) out[i] = name[i] == '\\' ? '/' : name[i];
    return true;
}

// The working directory, absolute and normalised with a trailing "/"; false
// while none is set. An empty one counts as unset: as a prefix it would
// match every path.
bool WorkingDirectory(char* out, size_t size)
{
    const char* wd = pWorkingDirectory;
    if (!wd || !wd[0]) return false;
    char slashed[kCap];
    return Slashed(wd, slashed, sizeof slashed) && SavePaths::NormaliseDirectory(nullptr, slashed, out, size);
}

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool CopyOut(char* dest, int size, const char* text)
{
    size_t n = strlen(text);
    if (n >= static_cast<size_t>(size)) return false;
    memcpy(dest, text, n + 1);
    return true;
}

int Refuse(char* dest, const char* name, const char* reason)
{
    dest[0] = '\0';
    DebugConsoleOutput("LoadSave: refused file name \"%s\": %s\n", name, reason);
    return -1;
}

// Absolute names that are not re-rooted may still be read where the game
// may look: the save area, the bundle and the white-listed places.
bool Readable(const char* path)
{
    return SavePaths::IsInside(path, GetSavePrePend()) || SavePaths::IsInside(path, GetFilePrePend()) ||
           WhiteListAllows(&g_pSaveWhiteList, path) || WhiteListAllows(&g_pLoadWhiteList, path);
}

// Writes land in the save area or a place white-listed for saving; the
// bundle is read-only.
bool Writable(const char* path, const char* name)
{
    if (SavePaths::IsInside(path, GetSavePrePend()) || WhiteListAllows(&g_pSaveWhiteList, path)) return true;
    DebugConsoleOutput("LoadSave: refused to write \"%s\": only the save area is writable\n", name);
    return false;
}

// A regular file that opens for reading. Directories and devices are not
// files here (a FIFO would block the reader), so the open does not wait.
int OpenRegular(const char* path, struct stat* info)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        int err = S_ISDIR(info->st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool OpensForReading(const char* path) { return LoadSave::OpenError(path) == 0; }

void LogOpenFailure(const char* path, int err)
{
    char text[256];
    DebugConsoleOutput("Unable to open file %s (%s)\n", path, strerror_r(err, text, sizeof text));
}

}  // namespace

namespace LoadSave {

int OpenError(const char* path)
{
    if (!path || !path[0]) return ENOENT;
    struct stat info = {};
    int fd = OpenRegular(path, &info);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

int _GetSaveFileName(char* dest, int size, const char* name)
{
    if (!dest || size <= 0) return -1;
    dest[0] = '\0';
    if (!name) return -1;

    const char* save = GetSavePrePend();
    if (!save[0]) return Refuse(dest, name, "there is no save area");
    char slashed[kCap];
    if (!Slashed(name, slashed, sizeof slashed)) return Refuse(dest, name, "the name is too long");

    char full[kCap];
    if (slashed[0] != '/') {
        if (!SavePaths::Normalise(save, slashed, full, sizeof full)) return Refuse(dest, name, "the name is too long");
        if (!SavePaths::IsInside(full, save)) return Refuse(dest, name, "it climbs out of the save area");
    } else {
        char absolute[kCap];
        if (!SavePaths::Normalise(nullptr, slashed, absolute, sizeof absolute))
            return Refuse(dest, name, "the name is too long");
        char wd[kCap];
        if (WorkingDirectory(wd, sizeof wd) && StartsWith(absolute, wd)) {
            if (!SavePaths::Normalise(save, absolute + strlen(wd), full, sizeof full))
                return Refuse(dest, name, "the name is too long");
        } else if (Readable(absolute)) {
            memcpy(full, absolute, strlen(absolute) + 1);
        } else {
            return Refuse(dest, name, "it lies outside the save area");
        }
    }
    if (!CopyOut(dest, size, full)) return Refuse(dest, name, "the path is too long");
    return 0;
}

int _GetBundleFileName(char* dest, int size, const char* name)
{
    if (!dest || size <= 0) return -1;
    dest[0] = '\0';
    if (!name) return -1;

    char slashed[kCap];
    if (!Slashed(name, slashed, sizeof slashed)) return -1;
    const char* bundle = GetFilePrePend();
    char wdText[kCap];
    const char* wd = WorkingDirectory(wdText, sizeof wdText) ? wdText : nullptr;

    char full[kCap];
    if (!SavePaths::Normalise(wd ? wd : bundle, slashed, full, sizeof full)) return -1;

    // The result is a leading directory plus the part below it.
    const char* lead;
    const char* rest;
    if (StartsWith(full, bundle)) {
        if (wd && StartsWith(full, wd)) {
            lead = wd;
            rest = full + strlen(wd);
        } else {
            lead = wd ? wd : bundle;
            rest = full + strlen(bundle);
        }
    } else if (wd && StartsWith(full, wd)) {
        lead = wd;
        rest = full + strlen(wd);
    } else {
        return 0;  // outside the bundle
    }

    size_t leadLen = strlen(lead);
    size_t restLen = strlen(rest);
    if (leadLen + restLen >= static_cast<size_t>(size)) return -1;
    memcpy(dest, lead, leadLen);
    memcpy(dest + leadLen, rest, restLen + 1);
    // The bundle holds its files under lower-case names with "_" for spaces.
    for (char* p = dest + leadLen; *p; ++p)
        *p = *p == ' ' ? '_' : static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return 0;
}

namespace {

// A large file read whole (the game file) lands in memory nobody has
// touched yet: backed by 2 MB pages it takes a fault per 2 MB instead of
// one per 4 KB, which is most of the cost of reading it. Only the aligned
// inside of the block can be backed so; the system may still decline.
void AskForLargePages(char* data, size_t size)
{
    constexpr uintptr_t kLarge = uintptr_t{2} << 20;
    if (size < 2 * kLarge) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLarge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A large file is read in slices, on the job manager's workers beside
// this thread: filling fresh memory costs more than the copy from the
// system's cache, and it spreads over processors.
struct SliceRead {
    int fd;
    char* data;
    size_t size;
    std::atomic<bool> shortRead{false};
};

constexpr size_t kReadSlice = size_t{4} << 20;

void ReadSlice(void* context, int32_t part)
{
    auto* r = static_cast<SliceRead*>(context);
    size_t at = size_t(part) * kReadSlice;
    const size_t end = at + kReadSlice < r->size ? at + kReadSlice : r->size;
    while (at < end) {
        const ssize_t got = ::pread(r->fd, r->data + at, end - at, off_t(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            r->shortRead.store(true, std::memory_order_relaxed);
            return;
        }
        at += size_t(got);
    }
}

// False when the file came short (it shrank under us).
bool ReadInSlices(int fd, char* data, size_t size)
{
    SliceRead r{fd, data, size};
    JobParts_Run(int32_t((size + kReadSlice - 1) / kReadSlice), ReadSlice, &r);
    return !r.shortRead.load(std::memory_order_relaxed);
}

} // namespace

char* _ReadFile(const char* path, uint32_t* length)
{
    if (length) *length = 0;
    if (!path) return nullptr;

    struct stat info = {};
    int fd = OpenRegular(path, &info);
    if (fd < 0) {
        LogOpenFailure(path, errno);
        return nullptr;
    }
    if (info.st_size > kLargestFile) {
        close(fd);
        LogOpenFailure(path, EFBIG);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        int err = errno;
        close(fd);
        LogOpenFailure(path, err);
        return nullptr;
    }
    setvbuf(file, nullptr, _IOFBF, 32 * 1024);

    size_t size = static_cast<size_t>(info.st_size);
    auto* data = static_cast<char*>(MemoryManager::Alloc(size + 1, __FILE__, __LINE__, false));
    if (!data) {
        ::fclose(file);
        return nullptr;
    }
    AskForLargePages(data, size);
    size_t done = 0;
    // Only the main thread runs parts (one run at a time).
    if (size >= 4 * kReadSlice && IsMainThread()) {
        if (ReadInSlices(fileno(file), data, size)) {
            done = size;
        } else {
            DebugConsoleOutput("read underflow detected\n");
            ::fclose(file);
            MemoryManager::Free(data);
            return nullptr;
        }
    }
    while (done < size) {
        size_t got = ::fread(data + done, 1, size - done, file);
        if (got < size - done) DebugConsoleOutput("read underflow detected\n");
        if (got == 0) break;  // the file shrank under us: nothing more will come
        done += got;
    }
    ::fclose(file);
    if (done < size) {
        MemoryManager::Free(data);
        return nullptr;
    }
    data[size] = '\0';
    if (length) *length = static_cast<uint32_t>(size);
    return data;
}

char* ReadSaveFile(const char* name, uint32_t* length)
{
    if (length) *length = 0;
    char path[kCap];
    if (_GetSaveFileName(path, sizeof path, name) != 0) return nullptr;
    return _ReadFile(path, length);
}

char* ReadBundleFile(const char* name, uint32_t* length)
{
    if (length) *length = 0;
    char path[kCap];
    if (_GetBundleFileName(path, sizeof path, name) != 0 || !path[0]) return nullptr;
    return _ReadFile(path, length);
}

bool ReadBundleFileAsync(const char* name, LoadSaveReadCallback callback, long user)
{
    if (!name || !callback) return false;
    uint32_t length = 0;
    char* data = ReadBundleFile(name, &length);
    callback(data, data ? static_cast<int>(length) : 0, user);
    return true;
}

bool WriteFile(const char* name, const void* data, size_t length)
{
    char path[kCap];
    if (_GetSaveFileName(path, sizeof path, name) != 0 || !Writable(path, name)) return false;
    if (!data && length > 0) return false;
    SavePaths::CreateParentDirectories(path);
    // The bytes go to a new file beside the old one, which the rename then
    // replaces whole: a write cut short leaves the old file as it was.
    char temporary[kCap + 8];
    if (snprintf(temporary, sizeof temporary, "%s.XXXXXX", path) >= int(sizeof temporary)) return false;
    int fd = mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) return false;
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t wrote = ::write(fd, bytes + done, length - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += size_t(wrote);
    }
    struct stat old = {};
    fchmod(fd, ::stat(path, &old) == 0 ? (old.st_mode & 07777) : 0644);
    bool ok = done == length && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary, path) == 0) return true;
    unlink(temporary);
    return false;
}

bool CanWriteSaveFile(const char* name)
{
    char path[kCap];
    return _GetSaveFileName(path, sizeof path, name) == 0 && Writable(path, name);
}

bool SaveFileExists(const char* name)
{
    char path[kCap];
    return _GetSaveFileName(path, sizeof path, name) == 0 && OpensForReading(path);
}

bool BundleFileExists(const char* name)
{
    char path[kCap];
    return _GetBundleFileName(path, sizeof path, name) == 0 && OpensForReading(path);
}

bool RemoveSaveFile(const char* name)
{
    char path[kCap];
    if (_GetSaveFileName(path, sizeof path, name) != 0 || !Writable(path, name)) return false;
    return ::remove(path) == 0;
}


}  // namespace LoadSave
