// "DsMutex", the one lock of the containers: recursive for its holder, so a
// handler that holds it may call code that takes it again. Every map call
// takes it, so taking it costs one atomic compare-exchange and giving it
// back one release store; a thread that finds it held sleeps in the kernel.
// Constant-initialised and never destroyed: containers may be touched
// before any constructor has run and while statics go away.
#pragma once

#include <atomic>
#include <cstdint>

namespace dslock {

// word: 0 free, 1 held, 2 held while another thread may be asleep on it.
// owner: the holder's token, only ever equal to a thread's own token while
// that thread holds the lock, so any thread may compare it unordered.
// depth: the holder's re-entries, touched by the holder alone.
struct State {
    std::atomic<uint32_t> word{0};
    std::atomic<const void*> owner{nullptr};
    int32_t depth = 0;
};
inline constinit State g_state;
inline constinit thread_local char t_token = 0;

// The contended halves: wait for the lock / give it back to a sleeper.
void TakeContended();
void GiveToSleeper();

}  // namespace dslock

inline void DsLockTake()
{
    using namespace dslock;
    const void* me = &t_token;
    if (g_state.owner.load(std::memory_order_relaxed) == me) {
        ++g_state.depth;
        return;
    }
    uint32_t expected = 0;
    if (!g_state.word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        TakeContended();
    g_state.owner.store(me, std::memory_order_relaxed);
    g_state.depth = 1;
}

inline void DsLockGive()
{
    using namespace dslock;
    if (--g_state.depth > 0) return;
    g_state.owner.store(nullptr, std::memory_order_relaxed);
    if (g_state.word.load(std::memory_order_relaxed) == 1)
        g_state.word.store(0, std::memory_order_release);
    else
        GiveToSleeper();
}

// Whether the calling thread holds the lock.
inline bool DsLockHeld() { return dslock::g_state.owner.load(std::memory_order_relaxed) == &dslock::t_token; }

// The lock held for a scope.
class DS_AutoMutex {
public:
    DS_AutoMutex() { DsLockTake(); }
    ~DS_AutoMutex() { DsLockGive(); }
    DS_AutoMutex(const DS_AutoMutex&) = delete;
    DS_AutoMutex& operator=(const DS_AutoMutex&) = delete;
};
