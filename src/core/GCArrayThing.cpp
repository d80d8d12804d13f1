#include "core/GCArrayThing.h"

#include <algorithm>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/Timing.h"

GCArrayThing::GCArrayThing() : QXObjectBase(0, VALUE_UNSET)
{
    m_pArray = static_cast<RefDynamicArrayOfRValue*>(
        MemoryManager::Alloc(sizeof(RefDynamicArrayOfRValue), __FILE__, __LINE__, true));
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_ARRAY;
}

GCArrayThing::~GCArrayThing()
{
    if (!m_pArray) return;
    for (int32_t i = 0; i < m_pArray->m_length; ++i) {
        RELEASE_RValue(&m_pArray->m_pItems[i]);
        SetUndefined(&m_pArray->m_pItems[i]);
    }
    MemoryManager::Free(m_pArray->m_pItems);
    MemoryManager::Free(m_pArray);
}

bool GCArrayThing::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!QXObjectBase::Mark4GC(bits, bitCount)) return false;
    if (GCyoungmarking) {
        // Within one step and beside an older cycle's greying in parts,
        // whose place in the elements stays where it is.
        if (m_pArray)
            for (int32_t i = 0; i < m_pArray->m_length && !GCyoungstopped; ++i) AddGCRefRValue(&m_pArray->m_pItems[i], this);
        return true;
    }
    m_greyNext = 0;
    // (A part that met its deadline leaves the rest for later too.)
    if (m_pArray && m_pArray->m_length > GC_CHILDREN_PER_PART) GC_GreyRestLater(this);
    else if (MarkMoreChildren4GC()) GC_GreyRestLater(this);
    return true;
}

// The elements written meanwhile went through the write barrier, which
// greys what a marked holder receives; elements moved within the storage
// did not, so their move lowers m_greyNext (GC_ArrayElementsMoved).
bool GCArrayThing::MarkMoreChildren4GC()
{
    if (!m_pArray || m_greyNext < 0) {
        m_greyNext = -1;
        return false;
    }
    const int32_t length = m_pArray->m_length;
    int32_t end = length - m_greyNext > GCchildrenThisPart ? m_greyNext + GCchildrenThisPart : length;
    for (int32_t i = m_greyNext; i < end; ++i) {
        const RValue& item = m_pArray->m_pItems[i];
        if (item.Kind() == VALUE_OBJECT || item.Kind() == VALUE_ARRAY) GC_Prefetch(item.pObj);
    }
    // The clock is read every eight children; the part always greys some.
    constexpr int32_t kChildrenBetweenLooks = 8;
    for (int32_t i = m_greyNext; i < end; ++i) {
        if (GCpartDeadline >= 0 && i > m_greyNext && (i - m_greyNext) % kChildrenBetweenLooks == 0 &&
            Timing_Time() > GCpartDeadline) {
            end = i;
            break;
        }
        AddGCRefRValue(&m_pArray->m_pItems[i], this);
    }
    m_greyNext = end < length ? end : -1;
    return m_greyNext >= 0;
}

void GC_ArrayElementsMoved(RefDynamicArrayOfRValue* array, int32_t first)
{
    GCArrayThing* holder = array ? array->m_pHolder : nullptr;
    if (holder && holder->m_greyNext > first) holder->m_greyNext = std::max(first, 0);
}

void GCArrayThing::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void GCArrayThing::ThreadFree(bool keepMap, GCContext* context)
{
    FreeVars(this, keepMap, context);
    if (m_pArray) {
        for (int32_t i = 0; i < m_pArray->m_length; ++i) {
            RValue* element = &m_pArray->m_pItems[i];
            const uint32_t kind = element->Kind();
            // The element lives in this holder's storage: it is released by
            // the main thread, and never recycled as a pool cell.
            if (context && (kind == VALUE_STRING || kind == VALUE_ARRAY)) {
                context->AddDecRef(element, 0);
            } else {
                RELEASE_RValue(element);
                SetUndefined(element);
            }
        }
        m_pArray->m_length = 0;
    }
    // The main thread's releases point into the element storage, so the
    // holder waits for the collector thread's next batch.
    if (context) context->AddDeferredHolder(this);
    else delete this;
}
