/*
 * Recycles value cells through a last-in, first-out list threaded through the cells themselves,
 * and asks the page pool only when that list is empty. The list and its count change together
 * without a lock.
 */
#include "core/ValuePool.h"

#include "core/CollectorHooks.h"
#include "core/MemoryBucket.h"
#include "core/RValue.h"

RValue* pRValueFreeList = nullptr;
int64_t nRValueFreeCount = 0;

namespace {

// Pages of 1 MiB + 32 bytes, 65535 cells each; checked: a cell handed back
// from outside its pages is refused.
using RValuePool = MemoryBucket<16, 1048576, MemoryBucketKind::CheckedPool>;
constinit RValuePool g_rvaluePool;

}  // namespace

RValue* GetRValue()
{
    if (RValue* cell = pRValueFreeList) {
        pRValueFreeList = *reinterpret_cast<RValue**>(cell);
        --nRValueFreeCount;
        return cell;
    }
    return static_cast<RValue*>(g_rvaluePool.Alloc(false));
}

void FreeRValue(RValue* cell, GCContext* context)
{
    if (context) {
        context->AddCell(cell);
        return;
    }
    *reinterpret_cast<RValue**>(cell) = pRValueFreeList;
    pRValueFreeList = cell;
    ++nRValueFreeCount;
}

// Cells on the free list were not handed back to the pool, so the two counts are added.
uint64_t GetRValueFreeSize() { return (uint64_t(g_rvaluePool.FreeCells()) + uint64_t(nRValueFreeCount)) * sizeof(RValue); }

int GetRValuePoolPageCount() { return g_rvaluePool.PageCount(); }

int32_t GetRValuePoolFreeCells() { return g_rvaluePool.FreeCells(); }
