// Fixed-size cell pool: pages of P bytes cut into S-byte cells, a free list
// linked through each free cell's first 8 bytes, and one lock. The
// allocator's size classes are instances; other pools reuse it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/SLock.h"

class MemoryBucketBase {
public:
    // Counts the free cells into g_MemoryCheckCount (a checked pool also
    // stops the program on a free cell outside its pages).
    virtual void Check() = 0;
    virtual int GetSize() = 0;
    // False when the pool refuses the cell (only a checked pool does).
    virtual bool Free(void* cell) = 0;

protected:
    constexpr MemoryBucketBase() = default;
    ~MemoryBucketBase() = default;
};

enum class MemoryBucketKind {
    SizeClass,   // pages go into the allocator's global page list
    Pool,        // pages known only to the pool
    CheckedPool, // as Pool; Free and Check verify cells against the pages
};

extern std::atomic<int32_t> g_MemoryCheckCount;
// Trace hook for every new page.
void printPageInfo(uint64_t pageBytes, int cellSize);
// Records the first failed check; the caller then stops the program.
void printCheckFail(void* cell, uint64_t pageBytes, int cellSize);

template <int S, int P, MemoryBucketKind Kind = MemoryBucketKind::Pool>
class MemoryBucket final : public MemoryBucketBase {
    static_assert(S >= 8 && (S & (S - 1)) == 0, "cells hold a link and are aligned to their size");
    static_assert(P > S, "a page holds at least one cell");

public:
    static constexpr int kCellsPerPage = P / S - 1;
    // Page header (previous page, owner), then cells aligned to S.
    static constexpr uint64_t kPageBytes = uint64_t(P) + S + 16;

    constexpr MemoryBucket() = default;

    void Check() override
    {
        m_Lock.Lock();
        int32_t count = 0;
        for (void* cell = m_pFreeList; cell; cell = Next(cell)) {
            if constexpr (Kind == MemoryBucketKind::CheckedPool) {
                if (!ContainsLocked(cell)) {
                    printCheckFail(cell, kPageBytes, S);
                    std::abort();
                }
            }
            ++count;
        }
        g_MemoryCheckCount.fetch_add(count, std::memory_order_relaxed);
        m_Lock.Unlock();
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

    // A cell, or null when no page could be added (reported).
    void* Alloc(bool clear)
    {
        m_Lock.Lock();
        if (!m_pFreeList && !AddPage()) {
            m_Lock.Unlock();
            // Reported outside the lock: the report reads every class's counts.
            ReportAllocationFailure(kPageBytes);
            return nullptr;
        }
        void* cell = m_pFreeList;
        m_pFreeList = Next(cell);
        ++m_UsedCells;
        --m_FreeCells;
        m_Lock.Unlock();
        if (clear) memset(cell, 0, S);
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
        return n;
    }

    int32_t UsedCells()
    {
        m_Lock.Lock();
        int32_t n = m_UsedCells;
        m_Lock.Unlock();
        return n;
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
    static void* Next(void* cell) { return *static_cast<void**>(cell); }
    static void SetNext(void* cell, void* next) { *static_cast<void**>(cell) = next; }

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
    int32_t m_UsedCells = 0;
    int32_t m_FreeCells = 0;
    SLock m_Lock;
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
