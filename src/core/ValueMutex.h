// The value mutex ("MemoryManagerMutex"): held while a string record loses a
// reference, so a record shared with a worker thread is freed exactly once.
// Taking a reference is a plain increment and needs no lock.
#pragma once

// Makes the mutex when it does not exist yet (start-up calls it early).
void CREATE_RVALUE_MUTEX();
// Locks the mutex, making it first when needed. Recursive.
void LOCK_RVALUE_MUTEX();
void UNLOCK_RVALUE_MUTEX();
