// The global object table: every collectable object holds one entry (its
// slot). The collector's mark bitmap, sweep ranges and compaction work on
// slots; the allocation bits let the sweep skip empty stretches 32 at a time.
#pragma once

#include <cstdint>

class QXObjectBase;

class CSlotObjects {
public:
    static constexpr int32_t kInitialCapacity = 128;

    CSlotObjects();
    ~CSlotObjects();
    CSlotObjects(const CSlotObjects&) = delete;
    CSlotObjects& operator=(const CSlotObjects&) = delete;

    // A free entry for the object; the table grows by half when full.
    int32_t AllocSlot(QXObjectBase* object);
    void FreeSlot(int32_t slot);
    QXObjectBase* Get(int32_t slot) const
    {
        return (slot >= 0 && slot < m_capacity) ? m_pEntries[slot] : nullptr;
    }
    bool IsAllocated(int32_t slot) const { return (m_pAllocBits[slot >> 5] >> (slot & 31)) & 1u; }
    // Moves the object at from to the free entry to (compaction).
    void Move(int32_t from, int32_t to);
    // The free-range stack becomes the single range [first, capacity - 1].
    void ResetFreeRanges(int32_t first);

    QXObjectBase** m_pEntries;
    int32_t m_capacity;
    int32_t m_used;
    int32_t m_searchStart;  // last entry handed out, lowered to any entry freed below it
    int32_t* m_pFreeRanges;  // {first, last} pairs; room for capacity pairs
    int32_t m_freeRangeCount;  // words in use (two per range)
    uint32_t* m_pAllocBits;
    int32_t m_allocWords;
    int64_t m_allocated = 0;  // entries ever handed out: the collector paces young cycles by it

private:
    void Grow();
    void PushRange(int32_t first, int32_t last);
};

// The process's table; it lives until the process ends (never destroyed, so
// objects still in it stay reachable to the very end).
CSlotObjects& SlotObjectsTable();
extern CSlotObjects& slotObjects;
