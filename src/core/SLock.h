// Read-write lock that the runtime only ever takes exclusively, so it is
// built as a small exclusive spin lock: one atomic exchange to take it, a
// plain store to release it. Holders keep it for a few list operations;
// a waiter spins briefly and then yields its time slice. The allocator
// takes several of these per call, which is why it has to stay this cheap.
#pragma once

#include <atomic>

class SLock {
public:
    // Constant-initialised, so statically placed locks work before any
    // constructor has run (the allocator takes them from the first operator new).
    constexpr SLock() = default;

    void Init() { m_Held.store(false, std::memory_order_relaxed); }

    void Lock()
    {
        if (m_Held.exchange(true, std::memory_order_acquire)) LockContended();
    }

    void Unlock() { m_Held.store(false, std::memory_order_release); }

private:
    void LockContended();

    std::atomic<bool> m_Held{false};
};
