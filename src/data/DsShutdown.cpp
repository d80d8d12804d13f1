/*
 * Empties the container tables at shut-down by calling the script destroy handlers, one class
 * after another under a single lock.
 */
#include "data/DsShutdown.h"

#include "core/RValue.h"
#include "data/DsGridFunctions.h"
#include "data/DsListFunctions.h"
#include "data/DsMapFunctions.h"
#include "data/DsPriorityFunctions.h"
#include "data/DsStackQueueFunctions.h"
#include "data/DsTable.h"

namespace {

using Handler = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

void DestroyThrough(DsClass cls, Handler destroy)
{
    DsSlotTable& table = DsTableOf(cls);
    for (int32_t i = 0; i < table.count; ++i) {
        // The slot is tested just before its own call, so one emptied by an earlier destroy is
        // skipped.
        if (!table.slots[i]) continue;
        RValue result;
        SetUndefined(&result);
        RValue index;
        // The handler expects script arguments, so the slot number is wrapped as a real.
        SetReal(&index, i);
        destroy(result, nullptr, nullptr, 1, &index);
    }
}

} // namespace

void DsDestroyAllContainers()
{
    DS_AutoMutex lock;
    DestroyThrough(DS_CLASS_MAP, F_DsMapDestroy);
    DestroyThrough(DS_CLASS_LIST, F_DsListDestroy);
    DestroyThrough(DS_CLASS_STACK, F_DsStackDestroy);
    DestroyThrough(DS_CLASS_QUEUE, F_DsQueueDestroy);
    DestroyThrough(DS_CLASS_GRID, F_DsGridDestroy);
    DestroyThrough(DS_CLASS_PRIORITY, F_DsPriorityDestroy);
}
