// "DsMutex", the one lock of the containers: recursive for its holder, so a
// handler that holds it may call code that takes it again. Every container
// call takes it, and locked instructions are slow, so the thread that runs
// the game (the home thread) takes and gives it with plain stores and loads;
// other threads take it with one compare-exchange and then a process-wide
// barrier that makes the home thread's plain stores visible (they are rare:
// request completions and asynchronous events). A thread that finds the lock
// held sleeps in the kernel. Constant-initialised and never destroyed:
// containers may be touched before any constructor has run and while
// statics go away.
#pragma once

#include <atomic>
#include <cstdint>

namespace dslock {

// word: the lock among threads other than home, which home also takes when
// it has to wait: 0 free, 1 held, 2 held while a thread may sleep on it.
// homeIn: 1 while the home thread holds the lock (or is about to) without word.
// homeSleepers: threads asleep until homeIn drops.
// hasHome: a home thread exists (changed only by a holder of word).
// homeless: no thread can ever become home, the process-wide barrier being
// missing, so a holder of word has nothing to do after taking it (changed
// only by a holder of word).
// owner: the holder's token among the other threads, only ever equal to a
// thread's own token while that thread holds the lock, so any thread may
// compare it unordered. depth: that holder's re-entries.
// homeDepth: the home thread's re-entries, read and written by the home
// thread only (a new home begins after the old one left, ordered by word).
// homeByWord: the home thread holds word.
struct State {
    std::atomic<uint32_t> word{0};
    std::atomic<uint32_t> homeIn{0};
    std::atomic<uint32_t> homeSleepers{0};
    std::atomic<bool> hasHome{false};
    std::atomic<bool> homeless{false};
    std::atomic<const void*> owner{nullptr};
    int32_t depth = 0;
    int32_t homeDepth = 0;
    bool homeByWord = false;
};
inline constinit State g_state;
inline constinit thread_local char t_token = 0;
inline constinit thread_local bool t_home = false;

// The out-of-line halves: wait for word; home giving way to a holder of
// word; another thread, holding word, waiting for home to leave (or
// becoming home); giving word back to a sleeper; waking threads that wait
// for home.
[[gnu::cold]] void TakeWordContended();
[[gnu::cold]] void HomeTakeContended();
[[gnu::cold]] void OtherAfterWord();
[[gnu::cold]] void GiveWordToSleeper();
[[gnu::cold]] void WakeHomeSleepers();
// WakeHomeSleepers, then answer: a tail call for fast paths.
[[gnu::cold, gnu::noinline]] bool WakeHomeSleepersAnswering(bool answer);

}  // namespace dslock

inline void DsLockTake()
{
    using namespace dslock;
    if (t_home) {
        if (g_state.homeDepth++ != 0) return;
        // Announce, then look: a thread that took word either sees homeIn
        // after its barrier or is seen here.
        g_state.homeIn.store(1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (g_state.word.load(std::memory_order_acquire) != 0) HomeTakeContended();
        return;
    }
    const void* me = &t_token;
    if (g_state.owner.load(std::memory_order_relaxed) == me) {
        ++g_state.depth;
        return;
    }
    uint32_t expected = 0;
    if (!g_state.word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        TakeWordContended();
    if (!g_state.homeless.load(std::memory_order_relaxed)) {
        OtherAfterWord();
        if (t_home) {  // this thread has just become home, holding word
            g_state.homeDepth = 1;
            return;
        }
    }
    g_state.owner.store(me, std::memory_order_relaxed);
    g_state.depth = 1;
}

inline void DsLockGive()
{
    using namespace dslock;
    if (t_home) {
        if (--g_state.homeDepth != 0) return;
        if (!g_state.homeByWord) {
            g_state.homeIn.store(0, std::memory_order_release);
            if (g_state.homeSleepers.load(std::memory_order_relaxed) != 0) WakeHomeSleepers();
            return;
        }
        g_state.homeByWord = false;
    } else {
        if (--g_state.depth > 0) return;
        g_state.owner.store(nullptr, std::memory_order_relaxed);
    }
    if (g_state.word.load(std::memory_order_relaxed) == 1)
        g_state.word.store(0, std::memory_order_release);
    else
        GiveWordToSleeper();
}

// For fast paths that make no call of their own (so they save no
// registers): the home thread holding nothing takes the lock as DsLockTake
// would (kTaken), or finds word held after announcing itself (kHalfTaken:
// DsLockTakeFinish completes the take before anything else); any other
// thread, or the home thread inside the lock, changes nothing (kNotTaken).
// Given back with DsLockGive, or DsLockGiveQuickAnswering when kTaken and
// nothing was called since.
enum class DsQuickTake { kNotTaken, kTaken, kHalfTaken };

inline DsQuickTake DsLockTakeQuick()
{
    using namespace dslock;
    if (!t_home || g_state.homeDepth != 0) return DsQuickTake::kNotTaken;
    g_state.homeDepth = 1;
    g_state.homeIn.store(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return g_state.word.load(std::memory_order_acquire) != 0 ? DsQuickTake::kHalfTaken : DsQuickTake::kTaken;
}

inline void DsLockTakeFinish() { dslock::HomeTakeContended(); }

// DsLockGive for a kTaken take (the home thread's depth is 1 and it holds
// no word, as nothing has run since that could change either), in a caller
// that answers `answer` right after: the rare wake-up is a tail call, so a
// fast path that calls nothing else needs no stack frame.
inline bool DsLockGiveQuickAnswering(bool answer)
{
    using namespace dslock;
    g_state.homeDepth = 0;
    g_state.homeIn.store(0, std::memory_order_release);
    if (g_state.homeSleepers.load(std::memory_order_relaxed) != 0) [[unlikely]]
        return WakeHomeSleepersAnswering(answer);
    return answer;
}

// The lock held for a scope.
class DS_AutoMutex {
public:
    DS_AutoMutex() { DsLockTake(); }
    ~DS_AutoMutex() { DsLockGive(); }
    DS_AutoMutex(const DS_AutoMutex&) = delete;
    DS_AutoMutex& operator=(const DS_AutoMutex&) = delete;
};
