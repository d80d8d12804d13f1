// The runtime allocator's large-block figures read as one whole. Other
// threads change them under the allocator's large-block lock, so a reader
// while any other thread may allocate goes through here.
#pragma once

#include <cstdint>

struct LargeBlockFigures {
    int64_t total;  // bytes in large blocks (size-class pages among them)
    int64_t inUse;
};

LargeBlockFigures MemoryManager_LargeBlockFigures();
