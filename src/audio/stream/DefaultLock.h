// The lock the library's hook tables fall back to when their host gives
// none: a recursive mutex with a condition beside it, so that a thread can
// give the lock up while it waits to be woken.
#pragma once

#include <cstdint>

namespace qxal {

void* DefaultLockCreate();
void DefaultLockDestroy(void* lock);
void DefaultLockLock(void* lock);
void DefaultLockUnlock(void* lock);
// The caller holds the lock once. Gives it up until DefaultLockWake is
// called on the same lock or nanoseconds pass (negative: no limit), then
// takes it again; it may also return early.
void DefaultLockWait(void* lock, int64_t nanoseconds);
// Ends every wait on the lock that has begun.
void DefaultLockWake(void* lock);

}  // namespace qxal
