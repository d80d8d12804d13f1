#include "audio/stream/DefaultLock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qxal {

namespace {

struct DefaultLock {
    std::recursive_mutex mutex;
    std::condition_variable_any woken;
};

// Longer waits end after a day, as they may end early: the time then stays
// well inside the clock's range when added to its present time.
constexpr int64_t kLongestWaitNanoseconds = int64_t(86400) * 1000000000;

}  // namespace

void* DefaultLockCreate() { return new DefaultLock(); }
void DefaultLockDestroy(void* lock) { delete static_cast<DefaultLock*>(lock); }
void DefaultLockLock(void* lock) { static_cast<DefaultLock*>(lock)->mutex.lock(); }
void DefaultLockUnlock(void* lock) { static_cast<DefaultLock*>(lock)->mutex.unlock(); }

void DefaultLockWait(void* lock, int64_t nanoseconds)
{
    auto* l = static_cast<DefaultLock*>(lock);
    std::unique_lock<std::recursive_mutex> hold(l->mutex, std::adopt_lock);
    if (nanoseconds < 0)
        l->woken.wait(hold);
    else
        l->woken.wait_for(hold, std::chrono::nanoseconds(std::min(nanoseconds, kLongestWaitNanoseconds)));
    hold.release();  // the caller's hold again
}

void DefaultLockWake(void* lock) { static_cast<DefaultLock*>(lock)->woken.notify_all(); }

}  // namespace qxal
