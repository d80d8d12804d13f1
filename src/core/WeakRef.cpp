#include "core/WeakRef.h"

#include "core/RValue.h"

namespace {

// The last entry takes the removed one's place.
void RemoveFromTarget(QXObjectBase* target, CWeakRef* ref)
{
    for (uint32_t i = 0; i < target->m_numWeakRefs; ++i) {
        if (target->m_pWeakRefs[i] != ref) continue;
        target->m_pWeakRefs[i] = target->m_pWeakRefs[--target->m_numWeakRefs];
        return;
    }
}

}  // namespace

CWeakRef::CWeakRef() : QXObjectBase(0, VALUE_UNSET), m_pTarget(nullptr)
{
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_WEAKREF;
}

void CWeakRef::SetReference(QXObjectBase* target)
{
    if (m_pTarget && m_pTarget != target) RemoveFromTarget(m_pTarget, this);
    m_pTarget = target;
}

void CWeakRef::PreFree()
{
    if (m_pTarget) {
        RemoveFromTarget(m_pTarget, this);
        m_pTarget = nullptr;
    }
    QXObjectBase::PreFree();
}

void CWeakRef::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CWeakRef::ThreadFree(bool keepMap, GCContext* context)
{
    FreeVars(this, keepMap, context);
    delete this;
}
