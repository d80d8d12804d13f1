// Per-thread caches of size-class cells. A thread allocates from and frees
// into its own cache without any lock; a cache that runs dry takes a chain
// of cells from the class, and one that holds too many gives a chain back.
// A cell freed on another thread than the one that took it simply joins
// the freeing thread's cache, so frees across threads meet only at those
// chain hand-overs. A thread that exits gives all its cells back.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kCachedSizeClasses = 8;

struct CellCache {
    struct Slot {
        void* head = nullptr; // cells linked through their first 8 bytes
        void* tail = nullptr; // last cell of the list, valid while count > 0
        std::atomic<int32_t> count{0};
        // Cells the list takes before its chain moves aside: the class's
        // batch, or 0 before the thread's first cell and after its exit,
        // which sends every free to the slow path.
        int32_t limit = 0;
        // A full batch set aside, so a thread hovering around the limit
        // does not hand chains back and forth.
        std::atomic<void*> spare{nullptr};
        void* spareTail = nullptr;
    };
    enum State : uint8_t { Unused, Live, Gone };

    Slot slots[kCachedSizeClasses];
    CellCache* next = nullptr; // all caches, for the statistics
    CellCache* previous = nullptr;
    State state = Unused;
};

extern constinit thread_local CellCache t_CellCache;

void* CellCache_AllocSlow(int index);
void CellCache_FreeSlow(int index, void* cell);
// Free cells of a class held in all threads' caches.
int32_t CellCache_CachedCells(int index);
// Gives the calling thread's cells back to their classes; the thread's
// later allocations and frees go straight to the classes. Runs on its own
// at thread exit.
void CellCache_ReturnAll();

// A cell of the class in slot index, or null when no page could be added.
inline void* CellCache_Alloc(int index)
{
    CellCache::Slot& slot = t_CellCache.slots[index];
    void* cell = slot.head;
    if (!cell) return CellCache_AllocSlow(index);
    void* const next = *static_cast<void**>(cell);
    slot.head = next;
    // The next cell is fetched while the caller fills this one: cells freed
    // on another thread (the collector's) are cold here, and the next
    // allocation would wait for its link.
    __builtin_prefetch(next, 1);
    slot.count.store(slot.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return cell;
}

inline void CellCache_Free(int index, void* cell)
{
    CellCache::Slot& slot = t_CellCache.slots[index];
    int32_t count = slot.count.load(std::memory_order_relaxed);
    if (count >= slot.limit) return CellCache_FreeSlow(index, cell);
    *static_cast<void**>(cell) = slot.head;
    if (count == 0) slot.tail = cell;
    slot.head = cell;
    slot.count.store(count + 1, std::memory_order_relaxed);
}
