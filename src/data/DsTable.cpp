/*
 * Keeps containers in one slot table per class, so that a script handle comes down to an index.
 * Allocate fills slots, the argument readers turn handles back into containers or checked indices,
 * and DsDestroyNested empties a list's slot before deleting the list. Pass counters and the stamps
 * in the containers keep nested destruction from returning to a list it has already begun on.
 */
#include "data/DsTable.h"

#include <cmath>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/DsList.h"
#include "vm/ArgumentReaders.h"

double g_DsPrecision = 1e-8;
DsSlotTable g_DsTables[7];
uint32_t g_DsMapPass = 1;
uint32_t g_DsListPass = 1;
uint32_t g_DsSharedPass = 1;

namespace {

DsMapDestroyHook g_mapDestroyHook = nullptr;

} // namespace

int32_t DsSlotTable::Allocate(void* item)
{
    // Freed slots are reused first: with slots 0 to 2 handed out and 1 released, the next index is
    // 1 and count stays 3.
    for (int32_t i = 0; i < count; ++i) {
        if (!slots[i]) {
            slots[i] = item;
            return i;
        }
    }
    if (count >= capacity) {
        const int32_t grown = count + 16;
        slots = static_cast<void**>(!slots ? MemoryManager::Alloc(sizeof(void*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false) :
            MemoryManager::ReAlloc(slots, sizeof(void*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false));
        for (int32_t i = capacity; i < grown; ++i) slots[i] = nullptr;
        capacity = grown;
    }
    slots[count] = item;
    return count++;
}

int32_t DsSlotTable::CountLive(int32_t* highest) const
{
    int32_t live = 0;
    *highest = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (slots[i]) {
            ++live;
            *highest = i;
        }
    }
    return live;
}

void* DsArgumentSlow(RValue* args, int index, DsClass cls)
{
    DsSlotTable& table = DsTableOf(cls);
    const int32_t i = QXGetRef(args, index, DsRefTypeOf(cls), table.count, table.slots, false, false);
    // The check above only reports when errors are suppressed.
    return table.At(i);
}

int32_t DsArgumentIndex(RValue* args, int index, DsClass cls)
{
    DsSlotTable& table = DsTableOf(cls);
    // No slot array is passed, so a free slot within range is not refused here.
    const int32_t i = QXGetRef(args, index, DsRefTypeOf(cls), table.count, static_cast<void* const*>(nullptr), false,
                               false);
    return i >= 0 && i < table.count ? i : -1;
}

void DS_SetPrecision(double precision) { g_DsPrecision = std::fabs(precision); }

void DsSetMapDestroyHook(DsMapDestroyHook hook) { g_mapDestroyHook = hook; }

void DsDestroyNested(RValue* value)
{
    const uint32_t marks = value->kind & DS_MARKS;
    if (marks) {
        // The marks go first, so that a nested visit to this same value finds no container left to
        // destroy.
        value->kind &= ~DS_MARKS;
        const int32_t index = INT32_RValue(value);
        if (marks & DS_MARK_MAP) {
            if (g_mapDestroyHook) g_mapDestroyHook(index);
        } else if (CDS_List* list = DsAt<CDS_List>(DS_CLASS_LIST, index); list && !list->m_clearing && list->m_stamp < g_DsListPass) {
            // Stamp and pass become the same number, so the list is no longer below the pass: with
            // the shared pass at 5 both become 6, and 6 < 6 fails.
            ++g_DsSharedPass;
            g_DsListPass = g_DsSharedPass;
            list->m_stamp = g_DsSharedPass;
            DsTableOf(DS_CLASS_LIST).Release(index);
            delete list;
        }
    }
    value->kind &= 0xFFFF;
    RELEASE_RValue(value);
    SetUndefined(value);
}
