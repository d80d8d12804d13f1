// Locks and threads of the decoding side, made through the stream host's
// entries. Each keeps the entries it was made with, so that it is released
// through the same ones even if the host is installed again meanwhile.
#pragma once

#include <chrono>
#include <cstdint>

namespace qxal {

// A lock its holder may enter again, and the waits on it.
class StreamMutex {
public:
    StreamMutex();
    ~StreamMutex();
    StreamMutex(const StreamMutex&) = delete;
    StreamMutex& operator=(const StreamMutex&) = delete;
    void lock() { m_lock(m_handle); }
    void unlock() { m_unlock(m_handle); }

    // Held once by the caller: gives the lock up until done() holds. Whoever
    // makes done() hold does so under the lock and then calls Wake.
    template <typename Done>
    void WaitFor(Done done)
    {
        while (!done()) m_wait(m_handle, -1);
    }
    // The same, ending at the deadline too.
    template <typename Done>
    void WaitUntil(std::chrono::steady_clock::time_point deadline, Done done)
    {
        while (!done()) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= left.zero()) return;
            m_wait(m_handle, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
        }
    }
    // Called holding the lock: every wait on it looks at its condition again.
    void Wake() { m_wake(m_handle); }

private:
    void* m_handle;
    void (*m_destroy)(void*);
    void (*m_lock)(void*);
    void (*m_unlock)(void*);
    void (*m_wait)(void*, int64_t);
    void (*m_wake)(void*);
};

class StreamLock {
public:
    explicit StreamLock(StreamMutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~StreamLock() { m_mutex.unlock(); }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    StreamMutex& m_mutex;
};

// A thread running fn(arg); empty by default. Destroying a started thread
// joins it.
class StreamThread {
public:
    StreamThread() = default;
    ~StreamThread() { Join(); }
    StreamThread(const StreamThread&) = delete;
    StreamThread& operator=(const StreamThread&) = delete;

    // False when the host could not start it.
    bool Start(void (*fn)(void*), void* arg);
    void Join();
    bool Started() const { return m_handle != nullptr; }

private:
    void* m_handle = nullptr;
    int (*m_join)(void*) = nullptr;
};

}  // namespace qxal
