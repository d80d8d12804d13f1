#include "core/ValuePool.h"

#include "core/CollectorHooks.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"

RValue* pRValueFreeList = nullptr;
int64_t nRValueFreeCount = 0;

RValue* GetRValue()
{
    if (RValue* cell = pRValueFreeList) {
        pRValueFreeList = *reinterpret_cast<RValue**>(cell);
        --nRValueFreeCount;
        return cell;
    }
    // Paged cells come later; until then each new cell is its own block.
    return static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue), __FILE__, __LINE__, false));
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
