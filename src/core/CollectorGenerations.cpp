// Generation records, root-set removal, the context stack and the
// collector-thread context's lists.
#include <algorithm>

#include "core/CollectorState.h"
#include "core/GCRootSet.h"
#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"

CGCGeneration GCGens[GC_GENERATION_COUNT];

namespace {

// Doubles the capacity from 1 (1, 2, 4, 8) and may move the list, so pointers into it do not
// survive a call.
template <typename T>
void GrowList(T*& list, int32_t& capacity)
{
    capacity = capacity ? capacity * 2 : 1;
    list = static_cast<T*>(MemoryManager::ReAlloc(list, sizeof(T) * uint64_t(capacity), __FILE__, __LINE__, false));
}

}  // namespace

QXObjectBase** g_contextStack = nullptr;
int32_t g_contextStackTop = 0;
int32_t g_contextStackMax = 0;

// The records are built during static initialisation. The efficiency read here is set from a
// constant in Collector.cpp, so it already holds its value whichever file is initialised first.
CGCGeneration::CGCGeneration() : m_pRoots(new GCRootSet(16)), m_referenceEfficiency(GCinitialcollectionefficiency) {}

CGCGeneration::~CGCGeneration()
{
    delete m_pRoots;
    MemoryManager::Free(m_pDynamicRoots);
}

void CGCGeneration::Reset()
{
    m_pRoots->Reset();
    // Only the count is cleared; the buffer and its capacity stay for reuse.
    m_dynamicRootCount = 0;
    // An empty range has its minimum above its maximum, so the first UpdateRange sets both ends to
    // its slot.
    m_slotMin = INT_MAX;
    m_slotMax = -1;
    m_lastCollectionFrame = -1;
    m_baseMarked = m_baseFreed = 0;
    m_marked = m_freed = 0;
    m_referenceEfficiency = GCinitialcollectionefficiency;
    m_prevRootAge = m_rootAge = 0;
}

void CGCGeneration::AddContainerRoot(QXObjectBase* object)
{
    if (!object) return;
    object->m_flags |= QXOBJ_ROOT | QXOBJ_MULTIGEN_ROOT;
    m_pRoots->Insert(object, object);
}

void CGCGeneration::InsertRoot(QXObjectBase* object) { m_pRoots->Insert(object, object); }

void CGCGeneration::RemoveRoot(QXObjectBase* object)
{
    if (object) m_pRoots->Remove(object);
}

// Without always, only objects of this record's own generation are taken, which relies on m_index
// having been set. Duplicates are not filtered out.
void CGCGeneration::AddDynamicRoot(QXObjectBase* object, bool always)
{
    if (!object || (!always && object->m_gen != m_index)) return;
    if (m_dynamicRootCount == m_dynamicRootCapacity) GrowList(m_pDynamicRoots, m_dynamicRootCapacity);
    m_pDynamicRoots[m_dynamicRootCount++] = object;
}

void CGCGeneration::UpdateRange(int32_t slot)
{
    m_slotMin = std::min(m_slotMin, slot);
    m_slotMax = std::max(m_slotMax, slot);
}

int32_t GetNewObjGCGen() { return NewObjGCgen; }

// Keeps the oldest generation hinted since the last use. DoGenerationalGC then raises a new cycle
// to one past it: a hint of 1 makes it collect at least generation 2.
void GCCollectHint(QXObjectBase* object)
{
    if (object) GenToCollectHint = std::max(GenToCollectHint, object->m_gen);
}

void RemoveGCRoot(QXObjectBase* object)
{
    if (!object) return;
    const int own = std::clamp(object->m_gen, 0, GC_GENERATION_COUNT - 1);
    // The write barrier enters an object in the set of its own generation or of younger ones, so
    // the sets from 0 up to its own are cleared.
    for (int g = 0; g <= own; ++g) GCGens[g].RemoveRoot(object);
    object->m_flags &= ~(QXOBJ_ROOT | QXOBJ_MULTIGEN_ROOT);
}

// Clears the places that may still point at an object about to go. Entries are set to null, not
// removed, so counts and positions stay valid; whoever reads these lists must expect null.
void GC_ForgetObject(QXObjectBase* object)
{
    if (object->m_flags & (QXOBJ_ROOT | QXOBJ_MULTIGEN_ROOT)) RemoveGCRoot(object);
    // Still on the grey list of a cycle that has not finished: the entry
    // must not reach freed memory.
    if (object->m_flags & QXOBJ_QUEUED) {
        for (int32_t i = 0; i < numGCRefs; ++i)
            if (pGCRefs[i].pointer == object && !pGCRefs[i].isValue) pGCRefs[i].pointer = nullptr;
        object->m_flags &= ~QXOBJ_QUEUED;
    }
    for (CGCGeneration& gen : GCGens) {
        for (int32_t i = 0; i < gen.m_dynamicRootCount; ++i)
            if (gen.m_pDynamicRoots[i] == object) gen.m_pDynamicRoots[i] = nullptr;
    }
    // The depth is unchanged, so pops still match their pushes.
    for (int32_t i = 0; i < g_contextStackTop; ++i)
        if (g_contextStack[i] == object) g_contextStack[i] = nullptr;
}

void GrowContextStack() { GrowList(g_contextStack, g_contextStackMax); }

QXObjectBase* GetContextStackTop() { return g_contextStackTop > 0 ? g_contextStack[g_contextStackTop - 1] : nullptr; }

// The link to the previous head overwrites the first bytes of the cell, so its old content must no
// longer be needed. The first cell added remains the tail.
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
        // GrowList changes the capacity it is given. The copy lets both parallel arrays reach the
        // new size before the shared capacity says so.
        int32_t capacity = decRefCapacity;
        GrowList(pDecRef, capacity);
        pDecRefRecycle = static_cast<uint8_t*>(
            MemoryManager::ReAlloc(pDecRefRecycle, uint64_t(capacity), __FILE__, __LINE__, false));
        decRefCapacity = capacity;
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
