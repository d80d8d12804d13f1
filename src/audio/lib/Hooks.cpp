/*
 * Keeps the allocator, log, lock and thread tables in use and sends the library's calls through
 * them; the file table is held by FileManager instead. The defaults rest on the C library,
 * std::thread and the DefaultLock functions. A setter replaces a whole table or, given null, puts
 * the defaults back. Wrappers look up the current table at every call, so a handle must be
 * released under the table that made it: install tables before the first lock or thread exists.
 */
#include "audio/lib/Hooks.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include "audio/lib/FileManager.h"
#include "audio/stream/DefaultLock.h"

namespace qxal {
namespace {

void* DefaultAlloc(size_t size) { return calloc(size, 1); }
void* DefaultRealloc(void*, size_t size) { return calloc(size, 1); }
void DefaultFree(void* p) { free(p); }

// Completes before it returns: one of the two callbacks runs inside this call, so the request must
// be ready beforehand. The result is 0 even when the file can't be opened; only onError tells of
// that.
int DefaultOpen(const char* path, void* request, FileLoadFn onLoad, FileErrorFn onError)
{
    FILE* f = ::fopen(path, "rb");
    if (f) onLoad(f, request);
    else onError(request);
    return 0;
}
int DefaultClose(void* h) { return ::fclose(static_cast<FILE*>(h)); }
size_t DefaultRead(void* b, size_t s, size_t c, void* h) { return ::fread(b, s, c, static_cast<FILE*>(h)); }
int DefaultSeek(void* h, int64_t o, int w) { return ::fseek(static_cast<FILE*>(h), static_cast<long>(o), w); }
int64_t DefaultTell(void* h) { return ::ftell(static_cast<FILE*>(h)); }

int DefaultLog(int, const char* text) { return printf("%s", text); }

// The handle behind the default thread hooks. The flag is atomic because the joining thread sets
// it while the worker may be polling it.
struct DefaultThread {
    std::thread thread;
    std::atomic<int> stop{0};
};
int DefaultThreadCreate(void** out, void (*fn)(void*), void* arg)
{
    auto* t = new DefaultThread();
    t->stop.store(0);
    t->thread = std::thread([fn, arg] { fn(arg); });
    *out = t;
    return 0;
}
int DefaultThreadJoin(void* h)
{
    auto* t = static_cast<DefaultThread*>(h);
    if (t->thread.joinable()) {
        // Raised before the wait, since a worker that loops until asked to stop would otherwise
        // keep join waiting forever.
        t->stop.store(1);
        t->thread.join();
    }
    // The handle is gone after a join and must not be passed to any hook again.
    delete t;
    return 0;
}
void DefaultThreadSleep(uint64_t ms)
{
    if (ms == 0) return;
    // The count of nanoseconds must fit a signed 64-bit integer: 9,223,372,036,000 ms gives
    // 9,223,372,036,000,000,000 ns, just below the limit, so anything from there up takes the
    // maximum instead of overflowing.
    if (ms >= 9223372036000ull) std::this_thread::sleep_for(std::chrono::nanoseconds::max());
    else std::this_thread::sleep_for(std::chrono::nanoseconds(ms * 1000000ull));
}
int DefaultThreadStopRequested(void* h) { return static_cast<DefaultThread*>(h)->stop.load() & 1; }

constexpr AllocatorFns kDefaultAllocator = {DefaultAlloc, DefaultRealloc, DefaultFree};
constexpr FsFns kDefaultFs = {DefaultOpen, DefaultClose, DefaultRead, DefaultSeek, DefaultTell};
constexpr LogFns kDefaultLog = {DefaultLog};
constexpr MutexFns kDefaultMutex = {DefaultLockCreate, DefaultLockDestroy, DefaultLockLock,
                                    DefaultLockUnlock,  DefaultLockWait,    DefaultLockWake};
constexpr ThreadFns kDefaultThread = {DefaultThreadCreate, DefaultThreadJoin, DefaultThreadSleep,
                                      DefaultThreadStopRequested};

// Constant tables of function pointers initialise these before any constructor runs, so a static
// mutex elsewhere already finds working hooks.
AllocatorFns g_allocator = kDefaultAllocator;
LogFns g_log = kDefaultLog;
MutexFns g_mutex = kDefaultMutex;
ThreadFns g_thread = kDefaultThread;
std::string g_lastError;

// Every entry of a table is required: a table with a gap changes nothing.
template <typename Table, typename Entry>
int InstallTable(Table& target, const Table* fns, const Table& defaults, std::initializer_list<Entry> present,
                 const char* missing)
{
    if (!fns) {
        target = defaults;
        return kResultOk;
    }
    // Everything is checked before the target is touched, so a refused table leaves the previous
    // one working.
    for (bool ok : present) {
        if (!ok) {
            SetLastErrorMessage(missing);
            return kResultNullParameter;
        }
    }
    // The table is copied; the host's struct need not outlive the call, but its functions must.
    target = *fns;
    return kResultOk;
}

} // namespace

const AllocatorFns& Allocator() { return g_allocator; }
const FsFns& Filesystem() { return FileManager::Callbacks(); }
const MutexFns& MutexHooks() { return g_mutex; }
const ThreadFns& ThreadHooks() { return g_thread; }

// The pointer lasts only until the next message is set.
const char* LastErrorMessage() { return g_lastError.c_str(); }
void SetLastErrorMessage(const char* text) { g_lastError = text ? text : ""; }

const FsFns& DefaultFilesystem() { return kDefaultFs; }

mutex::mutex() : m_handle(g_mutex.create()) {}
mutex::~mutex()
{
    if (m_handle) g_mutex.destroy(m_handle);
}
// The source is left with no handle, so its destructor destroys nothing; it must not be locked
// afterwards.
mutex::mutex(mutex&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
void mutex::lock() { g_mutex.lock(m_handle); }
void mutex::unlock() { g_mutex.unlock(m_handle); }
void mutex::wait(int64_t nanoseconds) { g_mutex.wait(m_handle, nanoseconds); }
void mutex::wake() { g_mutex.wake(m_handle); }

thread::thread(void (*fn)(void*), void* arg) { g_thread.create(&m_handle, fn, arg); }
// Blocks until the thread function has returned.
thread::~thread() { join(); }
thread::thread(thread&& other) noexcept { std::swap(m_handle, other.m_handle); }
thread& thread::operator=(thread&& other) noexcept
{
    // The thread held here before moves to other and is joined when that object is destroyed, not
    // during the assignment.
    std::swap(m_handle, other.m_handle);
    return *this;
}
int thread::join()
{
    if (!m_handle) return 0;
    int result = g_thread.join(m_handle);
    // Clearing the handle makes a second join, or the destructor after an explicit join, return 0
    // without calling the hook.
    m_handle = nullptr;
    return result;
}
bool thread::stop_requested() const { return m_handle && g_thread.stop_requested(m_handle) != 0; }
void thread::sleep(uint64_t milliseconds) { g_thread.sleep(milliseconds); }

namespace log {
int _prelog(int level, const char* format, ...)
{
    char text[1024] = {};
    va_list args;
    va_start(args, format);
    // The length is that of the whole text: a 2,000-character message puts 1,023 characters in the
    // buffer but gives 2,000.
    int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!g_log.log) return length;
    return g_log.log(level, text);
}
} // namespace log

} // namespace qxal

using namespace qxal;

int QXAL_SetAllocatorFunctions(const AllocatorFns* fns)
{
    // The list is built before InstallTable can test for null, so each entry checks fns itself
    // before reading through it.
    return InstallTable<AllocatorFns, bool>(g_allocator, fns, kDefaultAllocator,
                                            {fns && fns->alloc, fns && fns->realloc, fns && fns->free},
                                            "Required allocator function was not supplied\n");
}
int QXAL_SetFilesystemFunctions(const FsFns* fns)
{
    if (!fns) {
        FileManager::SetCallbacks(kDefaultFs);
        return kResultOk;
    }
    if (!fns->open || !fns->close || !fns->read || !fns->seek || !fns->tell) {
        SetLastErrorMessage("Required filesystem function was not supplied\n");
        return kResultNullParameter;
    }
    FileManager::SetCallbacks(*fns);
    return kResultOk;
}
int QXAL_SetLogFunctions(const LogFns* fns)
{
    return InstallTable<LogFns, bool>(g_log, fns, kDefaultLog, {fns && fns->log},
                                      "Required logging function was not supplied\n");
}
int QXAL_SetMutexFunctions(const MutexFns* fns)
{
    return InstallTable<MutexFns, bool>(
        g_mutex, fns, kDefaultMutex,
        {fns && fns->create, fns && fns->destroy, fns && fns->lock, fns && fns->unlock, fns && fns->wait, fns && fns->wake},
        "Required mutex function was not supplied\n");
}
int QXAL_SetThreadFunctions(const ThreadFns* fns)
{
    return InstallTable<ThreadFns, bool>(
        g_thread, fns, kDefaultThread,
        {fns && fns->create, fns && fns->join, fns && fns->sleep, fns && fns->stop_requested},
        "Required thread function was not supplied\n");
}
