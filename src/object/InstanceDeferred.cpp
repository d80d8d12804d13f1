/*
 * Holds instances whose changes wait for the frame loop, in two arrays that keep arrival order and
 * one set allocated on demand. They store bare pointers and own no instance, so an instance must
 * go through RemoveFromActiveLists before its memory is released.
 */
#include "object/InstanceDeferred.h"

#include "core/MemoryManager.h"

InstanceArray g_InstanceChangeArray;
InstanceArray g_InstanceChangeDepth;
InstanceSet* g_InstanceActivateDeactive = nullptr;
bool g_ActiveListDirty = false;
bool g_DeactiveListDirty = false;

InstanceArray::~InstanceArray() { MemoryManager::Free(m_data); }

bool InstanceArray::Contains(const CInstance* instance) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_data[i] == instance) return true;
    return false;
}

void InstanceArray::AppendOnce(CInstance* instance)
{
    if (Contains(instance)) return;
    if (m_count >= m_capacity) {
        // Capacity runs 0, 16, 32, 64, so the seventeenth distinct instance causes the second
        // allocation.
        m_capacity = m_capacity == 0 ? 16 : m_capacity * 2;
        m_data = static_cast<CInstance**>(
            MemoryManager::ReAlloc(m_data, sizeof(CInstance*) * uint64_t(m_capacity), __FILE__, __LINE__, false));
    }
    m_data[m_count++] = instance;
}

void InstanceArray::Remove(CInstance* instance)
{
    // Compacts in place and keeps the order: taking B from A, B, C moves C to slot 1.
    int32_t kept = 0;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_data[i] != instance) m_data[kept++] = m_data[i];
    m_count = kept;
}

InstanceSet& PendingActivations()
{
    if (!g_InstanceActivateDeactive) g_InstanceActivateDeactive = new InstanceSet();
    return *g_InstanceActivateDeactive;
}

void RemoveFromActiveLists(CInstance* instance)
{
    // Tests the pointer instead of calling PendingActivations, so freeing an instance never
    // allocates the set.
    if (g_InstanceActivateDeactive) g_InstanceActivateDeactive->Remove(instance);
    g_InstanceChangeDepth.Remove(instance);
    g_InstanceChangeArray.Remove(instance);
}
