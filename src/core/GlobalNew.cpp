// Global operator new and delete through the runtime allocator. Off in the
// sanitizer build, where the sanitizers must see every heap block.
#ifdef SOLVANE_GLOBAL_NEW

#include <new>

#include "core/MemoryManager.h"

namespace {

// Memory from operator new is always zeroed; 0 bytes gives null.
void* NewBlock(std::size_t size)
{
    if (size == 0) return nullptr;
    void* p = MemoryManager::_Alloc(size, __FILE__, __LINE__, true);
    if (!p) ReportAllocationFailure(size);
    return p;
}

// A throwing new must not hand null to the constructor that follows it.
void* NewBlockOrThrow(std::size_t size)
{
    void* p = NewBlock(size);
    if (!p && size != 0) throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(std::size_t size) { return NewBlockOrThrow(size); }
void* operator new[](std::size_t size) { return NewBlockOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size); }

void operator delete(void* p) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p) noexcept { MemoryManager::Free(p, false); }
void operator delete(void* p, std::size_t) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p, std::size_t) noexcept { MemoryManager::Free(p, false); }
void operator delete(void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p, false); }

#endif
