// The runtime's one allocator. Every allocation names its source file and
// line (accepted, not recorded). Small requests come from fixed size classes
// whose pages are never returned; everything else is a large block: a system
// allocation with a 32-byte guard header in front of the caller's bytes.
// All operations may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

class MemoryBucketBase;

class MemoryManager {
public:
    // Receives (user, name, value) for each figure of DumpMemory.
    using DumpCallback = void (*)(void* user, const char* name, uint64_t value);

    // Enables the size classes; may be called again (the start-up sequence does).
    static void Init();
    // Size 0 gives null without a report; other failures are reported.
    static void* Alloc(uint64_t size, const char* file, int line, bool clear);
    // As Alloc, but size 0 is served too and failure is not reported.
    static void* _Alloc(uint64_t size, const char* file, int line, bool clear);
    // align: a power of two. Null on failure, not reported.
    static void* AllocAligned(uint64_t size, int align, const char* file, int line, bool clear);
    // Null is ignored. A pointer the manager did not hand out goes to the system free.
    static void Free(void* p, bool stripeHeld = false);
    // Keeps the block only when the new size equals its old size exactly.
    static void* ReAlloc(void* p, uint64_t size, const char* file, int line, bool clear);
    static void SetLength(void** p, uint64_t size, const char* file, int line);
    // True for a live large block (a size-class cell answers false).
    static bool IsAllocated(void* p);
    // Bytes usable at p (at least what was asked for); 0 for a pointer the
    // manager did not hand out.
    static uint64_t UsableSize(const void* p);
    static void DumpMemory(DumpCallback callback, void* user, bool quiet);
    static void Memory_Tick();

    // The size class whose page holds p, or null.
    static MemoryBucketBase* FindBucket(const void* p);

    // Large-block figures (size-class pages are large blocks too).
    static int64_t m_Total;
    static int64_t m_Peak;
    static int64_t m_InUse;
    static int32_t m_StandardCount;
    static int32_t m_StandardSize;
    static uint32_t m_FrameCount;
};

// Cell from a size class, or null (size not served, or classes not enabled).
void* bucketAlloc(uint64_t size, bool clear);
// Bytes held in free cells of the size classes and the interpreter stack pool.
uint64_t bucketFreeSize();
void addPageToGlobalPageList(void* first, void* last);
void ReportAllocationFailure(uint64_t size);

// Entry points for C code built against the runtime allocator.
extern "C" {
void* _malloc(size_t size);
void* _calloc(size_t count, size_t size);
void* _realloc(void* p, size_t size);
char* _strdup(const char* text);
void _free(void* p);
}

#define MEM_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MEM_FREE(p) MemoryManager::Free(p)
