// The plain allocation entry points of the script interface: memory-manager
// blocks, not cleared, that the caller frees with QXFree.
#pragma once

#include <cstdint>

void* QXAlloc(int32_t size);
void* QXRealloc(void* p, int32_t size);
void QXFree(void* p);
