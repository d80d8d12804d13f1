/*
 * Keeps a doubly linked list whose first, last and count fields change together; it creates and
 * frees the nodes but leaves the instances they hold alone.
 */
#include "object/ObjectInstanceList.h"

void ObjectInstanceList::Append(CInstance* instance)
{
    // No duplicate check: an instance appended twice has two nodes, and Remove takes out one per
    // call.
    auto* node = new ObjectInstanceNode{nullptr, m_pLast, instance};
    if (m_pLast)
        m_pLast->m_pNext = node;
    else
        m_pFirst = node;
    m_pLast = node;
    ++m_count;
}

bool ObjectInstanceList::Remove(CInstance* instance)
{
    for (ObjectInstanceNode* node = m_pFirst; node; node = node->m_pNext) {
        if (node->m_pInstance != instance) continue;
        if (node->m_pPrev)
            node->m_pPrev->m_pNext = node->m_pNext;
        else
            m_pFirst = node->m_pNext;
        if (node->m_pNext)
            node->m_pNext->m_pPrev = node->m_pPrev;
        else
            m_pLast = node->m_pPrev;
        delete node;
        --m_count;
        return true;
    }
    return false;
}

void ObjectInstanceList::Clear()
{
    while (ObjectInstanceNode* node = m_pFirst) {
        m_pFirst = node->m_pNext;
        delete node;
    }
    m_pLast = nullptr;
    m_count = 0;
}
