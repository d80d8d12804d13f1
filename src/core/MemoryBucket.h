// Fixed-size cell pool: pages of P bytes cut into S-byte cells, a free list
// linked through each free cell's first 8 bytes, and one lock. The
// allocator's size classes are instances; other pools reuse it.
//
// The size classes are also cached per thread (CellCache.h): a thread takes
// cells from its class and gives them back in chains of BatchCells() cells,
// so the class lock is taken once per chain rather than once per cell. The
// class counts cells sitting in thread caches as used; FreeCells, UsedCells
// and Check add the caches' figures back in when they are read.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/CellCache.h"
#include "core/MemoryManager.h"
#include "core/SLock.h"

// Free cells linked through their first 8 bytes, from head to tail.
struct CellChain {
    void* head = nullptr;
    void* tail = nullptr;
    int32_t count = 0;
};

class MemoryBucketBase {
public:
    // Counts the free cells into g_MemoryCheckCount (a checked pool also
    // stops the program on a free cell outside its pages).
    virtual void Check() = 0;
    virtual int GetSize() = 0;
    // False when the pool refuses the cell (only a checked pool does).
    virtual bool Free(void* cell) = 0;
    // Moves up to count free cells into out, adding a page when none is
    // free; false (reported) when no page could be added.
    virtual bool TakeCells(CellChain& out, int32_t count) = 0;
    // Takes back cells that TakeCells handed out, as one chain.
    virtual void GiveCells(const CellChain& chain) = 0;

    // The size class's slot in the thread caches; -1 for a pool that
    // threads do not cache.
    int CacheIndex() const { return m_CacheIndex; }
    // How many cells a thread cache takes or gives back at once.
    int32_t BatchCells() const { return m_BatchCells; }

protected:
    constexpr MemoryBucketBase(int cacheIndex, int32_t batchCells) : m_CacheIndex(cacheIndex), m_BatchCells(batchCells) {}
    ~MemoryBucketBase() = default;

private:
    int m_CacheIndex;
    int32_t m_BatchCells;
};

enum class MemoryBucketKind {
    SizeClass,   // pages go into the allocator's global page list; cached per thread
    Pool,        // pages known only to the pool
    CheckedPool, // as Pool; Free and Check verify cells against the pages
};

extern std::atomic<int32_t> g_MemoryCheckCount;
// Trace hook for every new page.
void printPageInfo(uint64_t pageBytes, int cellSize);
// Records the first failed check; the caller then stops the program.
void printCheckFail(void* cell, uint64_t pageBytes, int cellSize);

// The thread-cache slot of a size class: 8 ... 512 bytes, then 16384.
constexpr int SizeClassCacheIndex(int cellSize)
{
    int index = 0;
    for (int s = 8; s < cellSize && s < 512; s *= 2) ++index;
    return cellSize > 512 ? 7 : index;
}

template <int S, int P, MemoryBucketKind Kind = MemoryBucketKind::Pool>
class MemoryBucket final : public MemoryBucketBase {
    static_assert(S >= 8 && (S & (S - 1)) == 0, "cells hold a link and are aligned to their size");
    static_assert(P > S, "a page holds at least one cell");

public:
    static constexpr int kCellsPerPage = P / S - 1;
    // Page header (previous page, owner), then cells aligned to S.
    static constexpr uint64_t kPageBytes = uint64_t(P) + S + 16;
    // About 8 KiB of cells per chain between a thread cache and the class.
    static constexpr int32_t kBatchCells = 8192 / S > 128 ? 128 : 8192 / S < 2 ? 2 : 8192 / S;
    static constexpr bool kCached = Kind == MemoryBucketKind::SizeClass;

    constexpr MemoryBucket() : MemoryBucketBase(kCached ? SizeClassCacheIndex(S) : -1, kBatchCells) {}

    void Check() override
    {
        m_Lock.Lock();
        int32_t count = 0;
        auto visit = [&](void* first) {
            for (void* cell = first; cell; cell = Next(cell)) {
                if constexpr (Kind == MemoryBucketKind::CheckedPool) {
                    if (!ContainsLocked(cell)) {
                        printCheckFail(cell, kPageBytes, S);
                        std::abort();
                    }
                }
                ++count;
            }
        };
        visit(m_pFreeList);
        for (int i = 0; i < m_ChainCount; ++i) visit(m_Chains[i].head);
        m_Lock.Unlock();
        g_MemoryCheckCount.fetch_add(count + CachedCells(), std::memory_order_relaxed);
    }

    int GetSize() override { return S; }

    bool Free(void* cell) override
    {
        m_Lock.Lock();
        if constexpr (Kind == MemoryBucketKind::CheckedPool) {
            if (!ContainsLocked(cell)) {
                m_Lock.Unlock();
                return false;
            }
        }
        SetNext(cell, m_pFreeList);
        m_pFreeList = cell;
        --m_UsedCells;
        ++m_FreeCells;
        m_Lock.Unlock();
        return true;
    }

    bool TakeCells(CellChain& out, int32_t count) override
    {
        m_Lock.Lock();
        if (count == kBatchCells && m_ChainCount > 0) {
            out = m_Chains[--m_ChainCount];
        } else {
            if (!m_pFreeList && !AddPage()) {
                m_Lock.Unlock();
                // Reported outside the lock: the report reads every class's counts.
                ReportAllocationFailure(kPageBytes);
                return false;
            }
            // Cut from the head, keeping the list's order (a new page's
            // cells go out from the top down).
            out.head = out.tail = m_pFreeList;
            out.count = 1;
            while (out.count < count && Next(out.tail)) {
                out.tail = Next(out.tail);
                ++out.count;
            }
            m_pFreeList = Next(out.tail);
            SetNext(out.tail, nullptr);
        }
        m_UsedCells += out.count;
        m_FreeCells -= out.count;
        m_Lock.Unlock();
        return true;
    }

    void GiveCells(const CellChain& chain) override
    {
        if (chain.count == 0) return;
        m_Lock.Lock();
        // Whole chains are kept as they came, to go out again whole.
        if (chain.count == kBatchCells && m_ChainCount < kStoredChains) {
            m_Chains[m_ChainCount++] = chain;
            SetNext(chain.tail, nullptr);
        } else {
            SetNext(chain.tail, m_pFreeList);
            m_pFreeList = chain.head;
        }
        m_UsedCells -= chain.count;
        m_FreeCells += chain.count;
        m_Lock.Unlock();
    }

    // A cell, or null when no page could be added (reported). A size
    // class hands it out through the calling thread's cache.
    void* Alloc(bool clear)
    {
        void* cell;
        if constexpr (kCached) {
            cell = CellCache_Alloc(SizeClassCacheIndex(S));
        } else {
            CellChain one;
            cell = TakeCells(one, 1) ? one.head : nullptr;
        }
        if (cell && clear) memset(cell, 0, S);
        return cell;
    }

    // True when p lies in the cell area of one of this pool's pages.
    bool Contains(const void* p)
    {
        m_Lock.Lock();
        bool found = ContainsLocked(p);
        m_Lock.Unlock();
        return found;
    }

    int32_t FreeCells()
    {
        m_Lock.Lock();
        int32_t n = m_FreeCells;
        m_Lock.Unlock();
        return n + CachedCells();
    }

    int32_t UsedCells()
    {
        m_Lock.Lock();
        int32_t n = m_UsedCells;
        m_Lock.Unlock();
        return n - CachedCells();
    }

    int PageCount()
    {
        m_Lock.Lock();
        int n = 0;
        for (void* page = m_pPages; page; page = Next(page)) ++n;
        m_Lock.Unlock();
        return n;
    }

private:
    // Whole chains kept apart from the free list so a cache refills
    // without walking cells under the lock. Room for many: the collector
    // thread frees a young cycle's structs in one go, and every chain past
    // this room would be walked cell by cell (each a cache miss, the cells
    // last touched on the other thread) when the program takes it back.
    static constexpr int kStoredChains = 256;

    static void* Next(void* cell) { return *static_cast<void**>(cell); }
    static void SetNext(void* cell, void* next) { *static_cast<void**>(cell) = next; }

    static int32_t CachedCells()
    {
        if constexpr (kCached)
            return CellCache_CachedCells(SizeClassCacheIndex(S));
        else
            return 0;
    }

    static uint8_t* FirstCell(void* page)
    {
        return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(page) + 16 + S) & ~uintptr_t(S - 1));
    }

    bool ContainsLocked(const void* p) const
    {
        auto addr = reinterpret_cast<uintptr_t>(p);
        for (void* page = m_pPages; page; page = Next(page)) {
            auto first = reinterpret_cast<uintptr_t>(FirstCell(page));
            if (addr >= first && addr < first + uint64_t(kCellsPerPage) * S) return true;
        }
        return false;
    }

    // Under the lock. Cells are chained from the highest down, so a new
    // page hands out its top cell first; the lowest links to the old list.
    bool AddPage()
    {
        printPageInfo(kPageBytes, S);
        auto* page = static_cast<uint8_t*>(MemoryManager::_Alloc(kPageBytes, __FILE__, __LINE__, false));
        if (!page) return false;
        memset(page + 16, 0x78, kPageBytes - 16);
        void** header = reinterpret_cast<void**>(page);
        header[0] = m_pPages;
        header[1] = static_cast<MemoryBucketBase*>(this);
        m_pPages = page;

        uint8_t* cell = FirstCell(page);
        void* below = m_pFreeList;
        for (int i = 0; i < kCellsPerPage; ++i, cell += S) {
            SetNext(cell, below);
            below = cell;
        }
        m_pFreeList = below;
        m_FreeCells += kCellsPerPage;
        if constexpr (Kind == MemoryBucketKind::SizeClass)
            addPageToGlobalPageList(page, page + kPageBytes - 1);
        return true;
    }

    void* m_pPages = nullptr;
    void* m_pFreeList = nullptr;
    int32_t m_UsedCells = 0; // handed out, including cells held in thread caches
    int32_t m_FreeCells = 0; // on the free list or in the kept chains
    SLock m_Lock;
    int m_ChainCount = 0;
    CellChain m_Chains[kStoredChains] = {};
};

// The allocator's size classes.
extern MemoryBucket<8, 131072, MemoryBucketKind::SizeClass> _8byte;
extern MemoryBucket<16, 262144, MemoryBucketKind::SizeClass> _16byte;
extern MemoryBucket<32, 262144, MemoryBucketKind::SizeClass> _32byte;
extern MemoryBucket<64, 524288, MemoryBucketKind::SizeClass> _64byte;
extern MemoryBucket<128, 524288, MemoryBucketKind::SizeClass> _128byte;
extern MemoryBucket<256, 1048576, MemoryBucketKind::SizeClass> _256byte;
extern MemoryBucket<512, 2097152, MemoryBucketKind::SizeClass> _512byte;
extern MemoryBucket<16384, 262144, MemoryBucketKind::SizeClass> _16Kbyte;
