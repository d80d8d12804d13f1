/*
 * Gives sequence objects their freeing and change tracking, where each object compares its own
 * indices with a shared counter.
 */
#include "sequence/AnimCurveBaseShim.h"

#include "core/RValue.h"

CSequenceBaseClass::CSequenceBaseClass() : QXObjectBase(0, VALUE_UNSET)
{
    TakeSlotAndGeneration();
    m_changeIndex = int32_t(GetNextSeqObjChangeIndex());
    m_updateIndex = m_changeIndex;
}

CSequenceBaseClass::~CSequenceBaseClass() = default;

void CSequenceBaseClass::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CSequenceBaseClass::ThreadFree(bool keepMap, GCContext* context)
{
    FreeVars(this, keepMap, context);
    delete this;
}

bool CSequenceBaseClass::IsDirty(int32_t since)
{
    const int32_t now = int32_t(GetCurrSeqObjChangeIndex());
    // UpdateDirtiness runs once per counter value. Storing the value read beforehand means a
    // change made during the update is noticed next time.
    if (m_updateIndex < now) {
        UpdateDirtiness();
        m_updateIndex = now;
    }
    return m_changeIndex > since;
}

void CSequenceBaseClass::MarkDirty() { m_changeIndex = int32_t(GetNextSeqObjChangeIndex()); }
