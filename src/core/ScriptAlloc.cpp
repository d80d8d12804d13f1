/*
 * Forwards script allocations to the memory manager, passing a negative size as 0 because it would
 * otherwise convert to a huge unsigned count.
 */
#include "core/ScriptAlloc.h"

#include "core/MemoryManager.h"

void* QXAlloc(int32_t size) { return MemoryManager::Alloc(uint64_t(size > 0 ? size : 0), __FILE__, __LINE__, false); }

void* QXRealloc(void* p, int32_t size)
{
    return MemoryManager::ReAlloc(p, uint64_t(size > 0 ? size : 0), __FILE__, __LINE__, false);
}

void QXFree(void* p) { MemoryManager::Free(p); }
