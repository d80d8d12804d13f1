#include "data/DsLock.h"

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include "core/MainThread.h"

namespace dslock {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the kernel sleeps on the lock words themselves");

namespace {

uint32_t* Raw(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

// Sleeps while word holds value. Bounded: a plain store that gives a lock
// back can miss a sleeper that arrived an instant before it, and such a
// miss must cost a millisecond, not the thread.
void SleepWhile(std::atomic<uint32_t>& word, uint32_t value)
{
    timespec bound{0, 1000000};
    syscall(SYS_futex, Raw(word), FUTEX_WAIT_PRIVATE, value, &bound, nullptr, 0);
}

void WakeOne(std::atomic<uint32_t>& word) { syscall(SYS_futex, Raw(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

// The barrier that runs on every thread of the process at once: after it,
// the home thread's earlier stores are visible here and its later loads see
// this thread's earlier stores. Registered once; without it there is no
// home thread and every thread takes word.
bool BarrierReady()
{
    static int ready = 0;  // changed only by a holder of word
    if (ready == 0)
        ready = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 ? 1 : -1;
    return ready > 0;
}

void Barrier()
{
    // A forked child may lack the registration of its parent: register again.
    if (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return;
    syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0);
    syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

void TakeWord()
{
    uint32_t expected = 0;
    if (!g_state.word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        TakeWordContended();
}

void GiveWord()
{
    if (g_state.word.load(std::memory_order_relaxed) == 1)
        g_state.word.store(0, std::memory_order_release);
    else
        GiveWordToSleeper();
}

// A home thread stops being home when it ends, so that the next game's
// thread can become home.
struct LeaveHomeAtExit {
    bool armed = false;
    ~LeaveHomeAtExit()
    {
        if (!armed || !t_home) return;
        // Holding word, no other thread is inside, and home is not either.
        TakeWord();
        g_state.hasHome.store(false, std::memory_order_relaxed);
        t_home = false;
        GiveWord();
    }
};

}  // namespace

void TakeWordContended()
{
    // Marking the word 2 tells the holder that someone may be asleep.
    while (g_state.word.exchange(2, std::memory_order_acquire) != 0) SleepWhile(g_state.word, 2);
}

void HomeTakeContended()
{
    // Another thread holds word (and may be waiting for home to leave): step
    // back, then queue for word like any thread.
    g_state.homeIn.store(0, std::memory_order_release);
    WakeHomeSleepers();
    TakeWord();
    g_state.homeByWord = true;
}

void OtherAfterWord()
{
    if (!g_state.hasHome.load(std::memory_order_relaxed)) {
        if (!IsMainThread()) return;
        if (!BarrierReady()) {
            g_state.homeless.store(true, std::memory_order_relaxed);
            return;
        }
        static thread_local LeaveHomeAtExit leave;
        leave.armed = true;
        t_home = true;
        g_state.homeByWord = true;
        g_state.hasHome.store(true, std::memory_order_relaxed);
        return;
    }
    Barrier();
    while (g_state.homeIn.load(std::memory_order_acquire) != 0) {
        g_state.homeSleepers.fetch_add(1, std::memory_order_seq_cst);
        if (g_state.homeIn.load(std::memory_order_acquire) != 0) SleepWhile(g_state.homeIn, 1);
        g_state.homeSleepers.fetch_sub(1, std::memory_order_relaxed);
    }
}

void GiveWordToSleeper()
{
    g_state.word.store(0, std::memory_order_release);
    WakeOne(g_state.word);
}

void WakeHomeSleepers()
{
    if (g_state.homeSleepers.load(std::memory_order_relaxed) != 0)
        syscall(SYS_futex, Raw(g_state.homeIn), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

bool WakeHomeSleepersAnswering(bool answer)
{
    WakeHomeSleepers();
    return answer;
}

}  // namespace dslock
