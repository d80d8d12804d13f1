// Locks and threads of the decoding side, made through the stream host's
// entries. Each keeps the entries it was made with, so that it is released
// through the same ones even if the host is installed again meanwhile.
#pragma once

#include <cstdint>

namespace qxal {

// A lock its holder may enter again.
class StreamMutex {
public:
    StreamMutex();
    ~StreamMutex();
    StreamMutex(const StreamMutex&) = delete;
    StreamMutex& operator=(const StreamMutex&) = delete;
    void lock() { m_lock(m_handle); }
    void unlock() { m_unlock(m_handle); }

private:
    void* m_handle;
    void (*m_destroy)(void*);
    void (*m_lock)(void*);
    void (*m_unlock)(void*);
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
