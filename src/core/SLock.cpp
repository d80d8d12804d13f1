#include "core/SLock.h"

#include <sched.h>

namespace {

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

void SLock::LockContended()
{
    unsigned round = 0;
    do {
        // Wait for a release without writing to the line, backing off more
        // each round; past that the holder is busy for long (a page being
        // filled, or it lost its core), so give the core away.
        while (m_Held.load(std::memory_order_relaxed)) {
            if (round < 32) {
                for (unsigned i = 0, n = 1u << (round < 6 ? round : 6); i < n; ++i) CpuRelax();
            } else {
                sched_yield();
            }
            ++round;
        }
    } while (m_Held.exchange(true, std::memory_order_acquire));
}
