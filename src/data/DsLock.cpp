#include "data/DsLock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace dslock {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the kernel sleeps on the lock word itself");

namespace {

uint32_t* Word() { return reinterpret_cast<uint32_t*>(&g_state.word); }

}  // namespace

void TakeContended()
{
    // Marking the word 2 tells the holder that someone may be asleep.
    while (g_state.word.exchange(2, std::memory_order_acquire) != 0) {
        // A holder that read 1 just before the mark gives the lock back with a
        // plain store and wakes nobody: the sleep is bounded so that such a
        // miss costs a millisecond, not the thread.
        timespec bound{0, 1000000};
        syscall(SYS_futex, Word(), FUTEX_WAIT_PRIVATE, 2u, &bound, nullptr, 0);
    }
}

void GiveToSleeper()
{
    g_state.word.store(0, std::memory_order_release);
    syscall(SYS_futex, Word(), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace dslock
