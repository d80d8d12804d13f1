/*
 * Serves the slow paths of the per-thread cell caches: filling an empty list, moving a full one
 * aside and handing chains back to the size classes. A cache starts Unused, becomes Live in Join
 * at its thread's first allocation or free, and ends Gone after CellCache_ReturnAll. Join also
 * links it into a global list and arms the thread-exit hook. That list and its links are guarded
 * by g_CachesLock, while the cells themselves are handled by the owning thread alone.
 */
#include "core/CellCache.h"

#include <pthread.h>

#include "core/MemoryBucket.h"
#include "core/SLock.h"

constinit thread_local CellCache t_CellCache;

namespace {

// The position here is the index callers pass, and it matches the slot number in every cache.
MemoryBucketBase* const g_CachedClasses[kCachedSizeClasses] = {&_8byte,   &_16byte,  &_32byte,  &_64byte,
                                                               &_128byte, &_256byte, &_512byte, &_16Kbyte};

// Guards the list of caches; the statistics walk it, threads join and leave.
constinit SLock g_CachesLock;
CellCache* g_Caches = nullptr;

void ReturnCellsAtExit(void*)
{
    CellCache_ReturnAll();
}

// Key whose destructor gives a thread's cells back when it exits. Key
// destructors run after the thread's own thread_local destructors, which
// may still free.
pthread_key_t ExitKey()
{
    // The static initialiser runs once even when threads race here, so all threads share one key.
    static const pthread_key_t key = [] {
        pthread_key_t made{};
        pthread_key_create(&made, ReturnCellsAtExit);
        return made;
    }();
    return key;
}

void Join(CellCache& cache)
{
    // Raising limit from 0 is what lets later frees take the inline path.
    for (int i = 0; i < kCachedSizeClasses; ++i) cache.slots[i].limit = g_CachedClasses[i]->BatchCells();
    g_CachesLock.Lock();
    cache.next = g_Caches;
    if (g_Caches) g_Caches->previous = &cache;
    g_Caches = &cache;
    g_CachesLock.Unlock();
    cache.state = CellCache::Live;
    // Key destructors run only for threads whose value is non-null, so this store is what arms the
    // exit hook. The value itself goes unused.
    pthread_setspecific(ExitKey(), &cache);
}

void Leave(CellCache& cache)
{
    g_CachesLock.Lock();
    if (cache.previous)
        cache.previous->next = cache.next;
    else
        g_Caches = cache.next;
    if (cache.next) cache.next->previous = cache.previous;
    cache.next = cache.previous = nullptr;
    g_CachesLock.Unlock();
}

// The list must not be empty. Only the owning thread writes count, so a relaxed load and store is
// enough; the statistics merely read it.
void* Pop(CellCache::Slot& slot)
{
    void* cell = slot.head;
    slot.head = *static_cast<void**>(cell);
    slot.count.store(slot.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return cell;
}

} // namespace

void* CellCache_AllocSlow(int index)
{
    CellCache& cache = t_CellCache;
    CellCache::Slot& slot = cache.slots[index];
    MemoryBucketBase* bucket = g_CachedClasses[index];
    if (cache.state == CellCache::Unused) Join(cache);
    if (cache.state == CellCache::Gone) {
        // After the cache is given back, cells are taken singly, so nothing is left stranded in a
        // list that no one would return.
        CellChain one;
        return bucket->TakeCells(one, 1) ? one.head : nullptr;
    }
    // A spare always holds exactly limit cells, so the count is restored without walking the chain
    // or asking the class.
    if (void* spare = slot.spare.load(std::memory_order_relaxed)) {
        slot.head = spare;
        slot.tail = slot.spareTail;
        slot.count.store(slot.limit, std::memory_order_relaxed);
        slot.spare.store(nullptr, std::memory_order_relaxed);
        return Pop(slot);
    }
    CellChain chain;
    if (!bucket->TakeCells(chain, slot.limit)) return nullptr;
    slot.head = chain.head;
    slot.tail = chain.tail;
    slot.count.store(chain.count, std::memory_order_relaxed);
    return Pop(slot);
}

void CellCache_FreeSlow(int index, void* cell)
{
    CellCache& cache = t_CellCache;
    CellCache::Slot& slot = cache.slots[index];
    MemoryBucketBase* bucket = g_CachedClasses[index];
    // An unused cache has limit 0, which is how its first free lands here.
    if (cache.state == CellCache::Unused) {
        // A cell from another thread's cache can be this thread's first.
        Join(cache);
        return CellCache_Free(index, cell);
    }
    if (cache.state == CellCache::Gone) {
        CellChain one{cell, cell, 1};
        *static_cast<void**>(cell) = nullptr;
        bucket->GiveCells(one);
        return;
    }
    // The list is full: it becomes the spare, and a spare already there
    // goes back to the class.
    if (void* spare = slot.spare.load(std::memory_order_relaxed)) {
        slot.spare.store(nullptr, std::memory_order_relaxed);
        bucket->GiveCells(CellChain{spare, slot.spareTail, slot.limit});
    }
    // With a limit of 32 and an empty cache, the 33rd free in a row moves 32 cells aside and
    // leaves 1 in the list; the 65th gives that spare back and sets the next 32 aside.
    slot.spareTail = slot.tail;
    slot.spare.store(slot.head, std::memory_order_relaxed);
    slot.head = nullptr;
    slot.count.store(0, std::memory_order_relaxed);
    // The count is 0 again, below the limit, so this call takes the inline path and doesn't come
    // back here.
    CellCache_Free(index, cell);
}

int32_t CellCache_CachedCells(int index)
{
    const int32_t batch = g_CachedClasses[index]->BatchCells();
    int32_t cells = 0;
    g_CachesLock.Lock();
    for (CellCache* cache = g_Caches; cache; cache = cache->next) {
        const CellCache::Slot& slot = cache->slots[index];
        cells += slot.count.load(std::memory_order_relaxed);
        // A spare has no count of its own; it is a full batch whenever it is set. Other threads
        // keep running during the walk, so the total is approximate.
        if (slot.spare.load(std::memory_order_relaxed)) cells += batch;
    }
    g_CachesLock.Unlock();
    return cells;
}

void CellCache_ReturnAll()
{
    CellCache& cache = t_CellCache;
    // A cache that never joined isn't in the global list and holds no cells, so marking it is
    // enough. A repeated call also ends here.
    if (cache.state != CellCache::Live) {
        cache.state = CellCache::Gone;
        return;
    }
    for (int i = 0; i < kCachedSizeClasses; ++i) {
        CellCache::Slot& slot = cache.slots[i];
        MemoryBucketBase* bucket = g_CachedClasses[i];
        CellChain list{slot.head, slot.tail, slot.count.load(std::memory_order_relaxed)};
        // The spare's size is read from limit, so this must come before limit is cleared below.
        CellChain spare{slot.spare.load(std::memory_order_relaxed), slot.spareTail, slot.limit};
        slot.head = slot.tail = nullptr;
        slot.count.store(0, std::memory_order_relaxed);
        slot.spare.store(nullptr, std::memory_order_relaxed);
        slot.limit = 0;
        if (list.count) bucket->GiveCells(list);
        if (spare.head) bucket->GiveCells(spare);
    }
    cache.state = CellCache::Gone;
    // The cache lives in thread-local storage, so it must be unlinked before the thread ends, or
    // the list would point at freed memory.
    Leave(cache);
}
