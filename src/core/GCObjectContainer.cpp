#include "core/GCObjectContainer.h"

#include "core/CollectorState.h"
#include "core/RValue.h"
#include "vm/VariableTable.h"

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
    for (auto& element : *m_pObjects) AddGCRefObj(element.k, false, this, false);
    return true;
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
