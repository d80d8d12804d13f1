#include "core/ValueMutex.h"

#include <cstdlib>
#include <new>

#include "core/Mutex.h"

namespace {

// C-library storage: the mutex must not depend on the runtime allocator,
// whose own users release strings. Made once, thread-safely, and never freed
// so that releases during static destruction still find it.
Mutex* ValueMutex()
{
    static Mutex* const mutex = [] {
        void* storage = std::malloc(sizeof(Mutex));
        if (!storage) std::abort();
        return new (storage) Mutex("MemoryManagerMutex");
    }();
    return mutex;
}

}

void CREATE_RVALUE_MUTEX() { ValueMutex(); }

void LOCK_RVALUE_MUTEX() { ValueMutex()->Lock(); }

void UNLOCK_RVALUE_MUTEX() { ValueMutex()->Unlock(); }
