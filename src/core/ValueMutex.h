// The value mutex ("MemoryManagerMutex"), for code that must hold string
// reference counts still across several steps. A single release does not
// take it: with a second thread in the process the count's decrement is
// atomic, so a record shared with another thread is still freed exactly
// once (RefString_Release). Taking a reference is a plain increment.
#pragma once

// Makes the mutex when it does not exist yet (start-up calls it early).
void CREATE_RVALUE_MUTEX();
// Locks the mutex, making it first when needed. Recursive.
void LOCK_RVALUE_MUTEX();
void UNLOCK_RVALUE_MUTEX();
