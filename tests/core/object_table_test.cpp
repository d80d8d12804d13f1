// The object table's slot hand-out and growth, and the value-cell pool.
#include <gtest/gtest.h>

#include <vector>

#include "core/CollectorHooks.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/SlotObjects.h"
#include "core/ValuePool.h"

namespace {

QXObjectBase* Fake(uintptr_t n) { return reinterpret_cast<QXObjectBase*>(n * 64); }

TEST(ObjectTable, HandsOutSlotsInOrderGrowsByHalfAndReusesFreedSlotsFirst)
{
    MemoryManager::Init();
    CSlotObjects table;
    for (int i = 0; i < 128; ++i) ASSERT_EQ(table.AllocSlot(Fake(i + 1)), i);
    EXPECT_EQ(table.m_capacity, 128);

    // The 129th object grows the table to 193 entries and takes slot 128.
    EXPECT_EQ(table.AllocSlot(Fake(1000)), 128);
    EXPECT_EQ(table.m_capacity, 193);
    EXPECT_EQ(table.m_allocWords, 7);

    // Freed slots come back before the new range, the last freed first.
    table.FreeSlot(5);
    table.FreeSlot(60);
    EXPECT_EQ(table.m_used, 127);
    EXPECT_FALSE(table.IsAllocated(60));
    EXPECT_EQ(table.m_searchStart, 5);
    EXPECT_EQ(table.AllocSlot(Fake(2000)), 60);
    EXPECT_EQ(table.AllocSlot(Fake(2001)), 5);
    EXPECT_EQ(table.AllocSlot(Fake(2002)), 129);
    EXPECT_EQ(table.Get(5), Fake(2001));
    EXPECT_TRUE(table.IsAllocated(129));

    while (table.m_used < table.m_capacity) table.AllocSlot(Fake(3000));
    EXPECT_EQ(table.AllocSlot(Fake(3001)), 193);
    EXPECT_EQ(table.m_capacity, 291);

    // With the stack replaced by one range (as compaction does), slots
    // still taken are passed over, and an empty stack falls back to a search.
    table.FreeSlot(7);
    table.ResetFreeRanges(0);
    EXPECT_EQ(table.AllocSlot(Fake(4000)), 7);
    table.FreeSlot(3);
    table.ResetFreeRanges(table.m_capacity);
    EXPECT_EQ(table.m_freeRangeCount, 0);
    EXPECT_EQ(table.AllocSlot(Fake(4001)), 3);
}

TEST(ValuePool, CellsComeFromTheFreeListFirstThenFromPagesTopDown)
{
    MemoryManager::Init();
    RValue* given = GetRValue();
    FreeRValue(given, nullptr);
    EXPECT_EQ(GetRValue(), given);

    // Empty the main free list: the pool hands out page cells from the top.
    std::vector<RValue*> drained;
    while (pRValueFreeList) drained.push_back(GetRValue());
    const int pages = GetRValuePoolPageCount();
    const int32_t poolFree = GetRValuePoolFreeCells();
    RValue* first = GetRValue();
    RValue* second = GetRValue();
    if (poolFree >= 2) {
        EXPECT_EQ(GetRValuePoolPageCount(), pages);
        EXPECT_EQ(second, first - 1);
    } else if (poolFree == 0) {
        EXPECT_EQ(GetRValuePoolPageCount(), pages + 1);
        EXPECT_EQ(GetRValuePoolFreeCells(), 65533);
    }
    EXPECT_EQ(GetRValueFreeSize(), uint64_t(GetRValuePoolFreeCells() + nRValueFreeCount) * 16u);

    // Cells the collector thread frees wait in its context.
    GCContext context;
    FreeRValue(first, &context);
    FreeRValue(second, &context);
    EXPECT_EQ(context.cellCount, 2u);
    EXPECT_EQ(context.pCellHead, second);
    EXPECT_EQ(context.pCellTail, first);
    for (RValue* cell : drained) FreeRValue(cell, nullptr);
    FreeRValue(first, nullptr);
    FreeRValue(second, nullptr);
}

}  // namespace
