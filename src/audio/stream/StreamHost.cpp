/*
 * Holds the one table of host entries that the decoding side calls through, filled with working
 * defaults from the start. Installing replaces each null entry by its default, so callers use the
 * entries without testing them for null. The table has no lock of its own, so an install must not
 * run beside calls that read it. The log and file functions at the end forward to whatever entries
 * are current.
 */
#include "audio/stream/StreamHost.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "audio/stream/DefaultLock.h"

namespace qxal {
namespace {

void DefaultLog(int, const char* text) { std::printf("%s", text); }
void* DefaultAlloc(size_t size) { return std::calloc(size, 1); }
void DefaultFree(void* memory) { std::free(memory); }

// Calls its completion before it returns, on the caller's thread. A null path counts as a failed
// open.
void DefaultOpen(const char* path, void* context, StreamFileLoaded onLoad, StreamFileFailed onError)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (file)
        onLoad(file, context);
    else
        onError(context);
}
int DefaultClose(StreamFile file) { return std::fclose(static_cast<FILE*>(file)); }
size_t DefaultRead(void* buffer, size_t size, size_t count, StreamFile file)
{
    return std::fread(buffer, size, count, static_cast<FILE*>(file));
}
int DefaultSeek(StreamFile file, int64_t offset, int whence)
{
    // fseeko and ftello take off_t, so offsets are not cut to a long where off_t is wider.
    return fseeko(static_cast<FILE*>(file), static_cast<off_t>(offset), whence);
}
int64_t DefaultTell(StreamFile file) { return ftello(static_cast<FILE*>(file)); }

// Starts at 1 because AL reserves 0 for no buffer; atomic, so callers on different threads get
// distinct names.
std::atomic<uint32_t> g_nextBufferName{1};
void DefaultGenBuffers(int count, uint32_t* names)
{
    for (int i = 0; i < count; ++i) names[i] = g_nextBufferName.fetch_add(1);
}
void DefaultDeleteBuffers(int, const uint32_t*) {}
void DefaultBufferDebugName(uint32_t, const char*) {}
void DefaultAttachQueue(int, BufferQueue*) {}
bool DefaultSourceName(int sourceIndex, uint32_t* name)
{
    *name = static_cast<uint32_t>(sourceIndex);
    return true;
}

// The handle is a heap std::thread that DefaultThreadJoin deletes, so it may be joined only once.
int DefaultThreadCreate(void** out, void (*fn)(void*), void* arg)
{
    *out = new std::thread(fn, arg);
    return 0;
}
int DefaultThreadJoin(void* handle)
{
    auto* thread = static_cast<std::thread*>(handle);
    if (thread->joinable()) thread->join();
    delete thread;
    return 0;
}

// Filled by position, so the order must follow the members of StreamHost. mutexDestroy, mutexLock,
// mutexUnlock and mutexWake share one signature: swapping two of them would still compile.
constexpr StreamHost kDefaults = {
    DefaultLog,     DefaultAlloc,      DefaultFree,       DefaultOpen,
    DefaultClose,   DefaultRead,       DefaultSeek,       DefaultTell,
    DefaultGenBuffers, DefaultDeleteBuffers, DefaultBufferDebugName, DefaultAttachQueue,
    DefaultSourceName, DefaultLockCreate, DefaultLockDestroy, DefaultLockLock,
    DefaultLockUnlock, DefaultLockWait, DefaultLockWake, DefaultThreadCreate, DefaultThreadJoin,
};

StreamHost g_host = kDefaults;

template <typename F>
void Take(F& slot, F entry, F fallback)
{
    slot = entry ? entry : fallback;
}

}  // namespace

void StreamHost_Install(const StreamHost* host)
{
    // A null host makes the defaults the source, which restores the whole table.
    const StreamHost& h = host ? *host : kDefaults;
    Take(g_host.log, h.log, kDefaults.log);
    Take(g_host.alloc, h.alloc, kDefaults.alloc);
    Take(g_host.free, h.free, kDefaults.free);
    Take(g_host.open, h.open, kDefaults.open);
    Take(g_host.close, h.close, kDefaults.close);
    Take(g_host.read, h.read, kDefaults.read);
    Take(g_host.seek, h.seek, kDefaults.seek);
    Take(g_host.tell, h.tell, kDefaults.tell);
    Take(g_host.genBuffers, h.genBuffers, kDefaults.genBuffers);
    Take(g_host.deleteBuffers, h.deleteBuffers, kDefaults.deleteBuffers);
    Take(g_host.bufferDebugName, h.bufferDebugName, kDefaults.bufferDebugName);
    Take(g_host.attachQueue, h.attachQueue, kDefaults.attachQueue);
    Take(g_host.sourceName, h.sourceName, kDefaults.sourceName);
    // A wait gives up a hold the way its lock was made to, so the lock
    // entries are taken all six or not at all.
    const bool ownLocks = h.mutexCreate && h.mutexDestroy && h.mutexLock && h.mutexUnlock && h.mutexWait && h.mutexWake;
    // A host that gives five of the six gets all defaults: DefaultLockWait casts its handle to a
    // DefaultLock, which another host's mutex is not.
    const StreamHost& locks = ownLocks ? h : kDefaults;
    g_host.mutexCreate = locks.mutexCreate;
    g_host.mutexDestroy = locks.mutexDestroy;
    g_host.mutexLock = locks.mutexLock;
    g_host.mutexUnlock = locks.mutexUnlock;
    g_host.mutexWait = locks.mutexWait;
    g_host.mutexWake = locks.mutexWake;
    Take(g_host.threadCreate, h.threadCreate, kDefaults.threadCreate);
    Take(g_host.threadJoin, h.threadJoin, kDefaults.threadJoin);
}

// Refers to the live table, so a reference kept by a caller shows a later install.
const StreamHost& StreamHost_Get() { return g_host; }

void StreamLog(int level, const char* format, ...)
{
    char text[1024] = {};
    va_list args;
    va_start(args, format);
    // Writes at most 1023 characters and the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_host.log(level, text);
}

void StreamFileOpen(const char* path, void* context, StreamFileLoaded onLoad, StreamFileFailed onError)
{
    g_host.open(path, context, onLoad, onError);
}
int StreamFileClose(StreamFile file) { return g_host.close(file); }
size_t StreamFileRead(void* buffer, size_t size, size_t count, StreamFile file)
{
    return g_host.read(buffer, size, count, file);
}
int StreamFileSeek(StreamFile file, int64_t offset, int whence) { return g_host.seek(file, offset, whence); }
int64_t StreamFileTell(StreamFile file) { return g_host.tell(file); }

}  // namespace qxal
