#include "core/GCObjectContainer.h"

#include <algorithm>

#include "core/CollectorState.h"
#include "core/RValue.h"
#include "core/VariableSlots.h"

GCObjectContainer* pGCObjectContainer = nullptr;

GCObjectContainer::GCObjectContainer()
    : QXObjectBase(g_VarInstanceCount, VALUE_UNSET), m_pObjects(new GCObjectSet(8))
{
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_CONTAINER;
}

GCObjectContainer::~GCObjectContainer()
{
    // Freed directly (not by a shut-down): the next member makes a new one.
    if (pGCObjectContainer == this) pGCObjectContainer = nullptr;
    delete m_pObjects;
}

bool GCObjectContainer::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!QXObjectBase::Mark4GC(bits, bitCount)) return false;
    if (GCyoungmarking) {
        // All at once, leaving an older cycle's place among the members alone.
        const GCObjectSet::Element* elements = m_pObjects->GetElements();
        for (int32_t i = 0; i < m_pObjects->GetCapacity() && !GCyoungstopped; ++i)
            if (elements[i].hash) AddGCRefObj(elements[i].k, false, this, false);
        return true;
    }
    m_greyNext = 0;
    if (m_pObjects->GetCapacity() > GC_CHILDREN_PER_PART) GC_GreyRestLater(this);
    else MarkMoreChildren4GC();
    return true;
}

bool GCObjectContainer::MarkMoreChildren4GC()
{
    if (m_greyNext < 0) return false;
    const int32_t capacity = m_pObjects->GetCapacity();
    const GCObjectSet::Element* elements = m_pObjects->GetElements();
    const int32_t end = std::min(capacity, m_greyNext + GCchildrenThisPart);
    for (int32_t i = m_greyNext; i < end; ++i)
        if (elements[i].hash) GC_Prefetch(elements[i].k);
    for (int32_t i = m_greyNext; i < end; ++i)
        if (elements[i].hash) AddGCRefObj(elements[i].k, false, this, false);
    m_greyNext = end < capacity ? end : -1;
    return m_greyNext >= 0;
}

// The new member itself is greyed by the write barrier (the container is
// marked). Insertion pushes members of its run one or more places on; only
// a run that wraps past the last slot carries members from slots not yet
// greyed to slots already greyed, the run that starts at slot 0.
void GCObjectContainer::AddMember(QXObjectBase* object)
{
    const int32_t capacity = m_pObjects->GetCapacity();
    m_pObjects->Insert(object, object);
    if (m_greyNext <= 0) return;
    if (m_pObjects->GetCapacity() != capacity) {
        m_greyNext = 0;  // rehashed: every member may have moved
        return;
    }
    const GCObjectSet::Element* elements = m_pObjects->GetElements();
    for (int32_t i = 0; i < capacity && elements[i].hash; ++i) AddGCRefObj(elements[i].k, false, this, false);
}

// Removal pulls the rest of the run back one place: the member at the next
// slot to grey may land on the slot before it.
bool GCObjectContainer::RemoveMember(QXObjectBase* object)
{
    if (!m_pObjects->Remove(object)) return false;
    if (m_greyNext > 0) --m_greyNext;
    return true;
}

void GCObjectContainer::ShrinkMembers(int size)
{
    m_pObjects->Shrink(size);
    if (m_greyNext > 0) m_greyNext = 0;
}

void GCObjectContainer::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void GCObjectContainer::ThreadFree(bool keepMap, GCContext* context)
{
    FreeVars(this, keepMap, context);
    delete this;
}

GCObjectContainer* GCObjectContainer_Global()
{
    if (pGCObjectContainer) return pGCObjectContainer;
    auto* container = new GCObjectContainer();
    if (fGarbageCollection) {
        container->m_gen = GC_GENERATION_COUNT - 1;
        GCGens[GC_GENERATION_COUNT - 1].UpdateRange(container->m_slot);
        GCGens[GC_GENERATION_COUNT - 1].AddContainerRoot(container);
    }
    pGCObjectContainer = container;
    return container;
}
