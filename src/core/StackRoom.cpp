#include "core/StackRoom.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace {

struct StackBounds {
    uintptr_t low = 0;
    size_t size = 0;
    bool known = false;
};

// Read once per thread: the system's call walks the process's mappings.
const StackBounds& Bounds()
{
    thread_local StackBounds bounds = [] {
        StackBounds b;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return b;
        void* address = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &address, &size) == 0 && address && size > 0) {
            b.low = reinterpret_cast<uintptr_t>(address);
            b.size = size;
            b.known = true;
        }
        pthread_attr_destroy(&attr);
        return b;
    }();
    return bounds;
}

} // namespace

bool StackRoomRunningOut()
{
    const StackBounds& b = Bounds();
    if (!b.known) return false;
    // The frame address, not a local's: the sanitizer can move locals to a
    // stack of its own.
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const size_t left = here > b.low ? here - b.low : 0;
    return left < std::min<size_t>(b.size / 4, 512 * 1024);
}
