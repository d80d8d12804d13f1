// The audio library's five host hook tables (memory, files, logging, locks,
// threads) and the thin wrappers the rest of the library uses. The library
// never calls the operating system for these itself: a host may route them
// anywhere. A table left unset holds the defaults.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qxal {

struct AllocatorFns {
    void* (*alloc)(size_t size);
    void* (*realloc)(void* existing, size_t size);
    void (*free)(void* ptr);
};

using FileLoadFn = void (*)(void* handle, void* request);
using FileErrorFn = void (*)(void* request);
struct FsFns {
    int (*open)(const char* path, void* request, FileLoadFn onLoad, FileErrorFn onError);
    int (*close)(void* handle);
    size_t (*read)(void* buffer, size_t size, size_t count, void* handle);
    int (*seek)(void* handle, int64_t offset, int whence);
    int64_t (*tell)(void* handle);
};

struct LogFns {
    int (*log)(int level, const char* text);
};

// A lock's waits belong with the lock: a wait gives up the hold the caller
// took through lock, which only the table that made the lock knows how to.
struct MutexFns {
    void* (*create)();
    void (*destroy)(void* handle);
    void (*lock)(void* handle);
    void (*unlock)(void* handle);
    // Called holding the lock once: gives it up until wake is called on the
    // same lock or nanoseconds pass (negative: no limit), then takes it
    // again. It may return early; callers look at their condition again.
    void (*wait)(void* handle, int64_t nanoseconds);
    // Called holding the lock: ends every wait on it that has begun.
    void (*wake)(void* handle);
};

struct ThreadFns {
    int (*create)(void** outHandle, void (*fn)(void*), void* arg);
    int (*join)(void* handle);
    void (*sleep)(uint64_t milliseconds);
    int (*stop_requested)(void* handle);
};

// Result codes of the table setters.
constexpr int kResultOk = 0;
constexpr int kResultNullParameter = 3;

const AllocatorFns& Allocator();
const FsFns& Filesystem();
const MutexFns& MutexHooks();
const ThreadFns& ThreadHooks();

// The library's last error message, as the setters leave it.
const char* LastErrorMessage();
void SetLastErrorMessage(const char* text);

class mutex {
public:
    mutex();
    ~mutex();
    mutex(mutex&& other) noexcept;
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;
    void lock();
    void unlock();
    // The wait and wake of the mutex table, on this lock.
    void wait(int64_t nanoseconds);
    void wake();

private:
    void* m_handle;
};

// Scope guard over a qxal::mutex.
class lock_guard {
public:
    explicit lock_guard(mutex& m) : m_mutex(m) { m_mutex.lock(); }
    ~lock_guard() { m_mutex.unlock(); }
    lock_guard(const lock_guard&) = delete;
    lock_guard& operator=(const lock_guard&) = delete;

private:
    mutex& m_mutex;
};

class thread {
public:
    thread() = default;
    thread(void (*fn)(void*), void* arg);
    ~thread();
    thread(thread&& other) noexcept;
    thread& operator=(thread&& other) noexcept;
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    int join();
    bool stop_requested() const;
    bool joinable() const { return m_handle != nullptr; }
    static void sleep(uint64_t milliseconds);

private:
    void* m_handle = nullptr;
};

namespace log {
// Formats into a 1,024-byte buffer (longer text is cut) and hands it to the
// log hook; answers the hook's result, or the formatted length with no hook.
int _prelog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
} // namespace log

} // namespace qxal

extern "C" {
int QXAL_SetAllocatorFunctions(const qxal::AllocatorFns* fns);
int QXAL_SetFilesystemFunctions(const qxal::FsFns* fns);
int QXAL_SetLogFunctions(const qxal::LogFns* fns);
int QXAL_SetMutexFunctions(const qxal::MutexFns* fns);
int QXAL_SetThreadFunctions(const qxal::ThreadFns* fns);
}
