/*
 * Keeps the collector's shared state and bookkeeping but collects nothing: the write barrier and
 * the greying calls have empty bodies. The rest is storage: the lists of a GCContext, a stack of
 * context objects, and a table that gives each object a slot number. The arrays double through
 * MemoryManager::ReAlloc when full, so a pointer into one must not be kept across an addition.
 */
#include "core/CollectorHooks.h"

#include <algorithm>

#include "core/MemoryManager.h"
#include "core/ObjectBase.h"

bool fGarbageCollection = true;
int32_t NewObjGCgen = 0;
int32_t GenToCollectHint = -1;
int32_t MaxGen = 5;
bool IgnoreGen = true;
int32_t objectstouched = 0;
int32_t disposeSlotID = -1;
CGCGeneration GCGens[GC_GENERATION_COUNT];
QXObjectBase* pObjectGCFreeList[GC_FREE_LIST_KINDS];
QXObjectBase* pObjectGCFreeListTail[GC_FREE_LIST_KINDS];

void CGCGeneration::UpdateRange(int32_t slot)
{
    m_slotMin = std::min(m_slotMin, slot);
    m_slotMax = std::max(m_slotMax, slot);
}

namespace {

// Lists of plain entries double when full (1 at first).
int32_t Doubled(int32_t capacity) { return capacity ? capacity * 2 : 1; }

template <typename T>
void Resize(T*& list, int32_t capacity)
{
    list = static_cast<T*>(MemoryManager::ReAlloc(list, sizeof(T) * uint64_t(capacity), __FILE__, __LINE__, true));
}

template <typename T>
void GrowList(T*& list, int32_t& capacity)
{
    capacity = Doubled(capacity);
    Resize(list, capacity);
}

}  // namespace

// Cells are linked through their own first bytes, newest first, so adding one destroys what it
// held there and needs no allocation.
void GCContext::AddCell(RValue* cell)
{
    *reinterpret_cast<RValue**>(cell) = pCellHead;
    if (!pCellHead) pCellTail = cell;
    pCellHead = cell;
    ++cellCount;
}

void GCContext::AddDecRef(RValue* cell, uint8_t recycle)
{
    if (decRefCount == decRefCapacity) {
        // One capacity covers both arrays, so both are resized before either is written; index i
        // in one belongs to index i in the other.
        decRefCapacity = Doubled(decRefCapacity);
        Resize(pDecRef, decRefCapacity);
        Resize(pDecRefRecycle, decRefCapacity);
    }
    pDecRef[decRefCount] = cell;
    pDecRefRecycle[decRefCount] = recycle;
    ++decRefCount;
}

void GCContext::AddDeferredHolder(GCArrayThing* holder)
{
    if (deferredCount == deferredCapacity) GrowList(pDeferredHolders, deferredCapacity);
    pDeferredHolders[deferredCount++] = holder;
}

int32_t GetNewObjGCGen() { return NewObjGCgen; }

void DeterminePotentialRoot(QXObjectBase* container, QXObjectBase* object) {}

void GCCollectHint(QXObjectBase* object)
{
    // Starts at -1, so a hint for generation 0 already counts.
    if (object) GenToCollectHint = std::max(GenToCollectHint, object->m_gen);
}

void AddGCRefObj(QXObjectBase* object, bool force, QXObjectBase* container, bool flag) {}
void AddGCRefRValue(RValue* value, QXObjectBase* container) {}

namespace {
QXObjectBase** g_contextStack = nullptr;
int32_t g_contextStackTop = 0;
int32_t g_contextStackMax = 0;
}  // namespace

void PushContextStack(QXObjectBase* object)
{
    if (!fGarbageCollection) return;
    if (g_contextStackTop == g_contextStackMax) GrowList(g_contextStack, g_contextStackMax);
    g_contextStack[g_contextStackTop++] = object;
}

// Pushes are skipped while collection is off but pops are not, so the depth stops at 0 instead of
// going negative.
void PopContextStack(int count) { g_contextStackTop = std::max(g_contextStackTop - count, 0); }

QXObjectBase* GetContextStackTop() { return g_contextStackTop > 0 ? g_contextStack[g_contextStackTop - 1] : nullptr; }

namespace {
// Entries, then a stack of freed entries that are handed out again first.
QXObjectBase** g_slotEntries = nullptr;
int32_t g_slotCapacity = 0;
// One past the highest slot ever handed out; slots from here on have never been used.
int32_t g_slotHighWater = 0;
int32_t* g_freeSlots = nullptr;
int32_t g_freeSlotCount = 0;
int32_t g_freeSlotCapacity = 0;
}  // namespace

// Freed slots are reused last in, first out: after freeing 3 and then 7, the next two objects get
// 7 and 3. The table grows only when no freed slot is left.
int32_t SlotObjects_AllocSlot(QXObjectBase* object)
{
    int32_t slot;
    if (g_freeSlotCount > 0) {
        slot = g_freeSlots[--g_freeSlotCount];
    } else {
        if (g_slotHighWater == g_slotCapacity) GrowList(g_slotEntries, g_slotCapacity);
        slot = g_slotHighWater++;
    }
    g_slotEntries[slot] = object;
    return slot;
}

void SlotObjects_FreeSlot(int32_t slot)
{
    // The null test turns away a second free of the same slot, which would otherwise be listed
    // twice and later given to two objects.
    if (slot < 0 || slot >= g_slotHighWater || !g_slotEntries[slot]) return;
    g_slotEntries[slot] = nullptr;
    if (g_freeSlotCount == g_freeSlotCapacity) GrowList(g_freeSlots, g_freeSlotCapacity);
    g_freeSlots[g_freeSlotCount++] = slot;
}

// Answers null for a number out of range as well as for a freed slot. A reused slot yields its new
// object, so a number kept past the free may name another one.
QXObjectBase* SlotObjects_Get(int32_t slot)
{
    return (slot >= 0 && slot < g_slotHighWater) ? g_slotEntries[slot] : nullptr;
}
