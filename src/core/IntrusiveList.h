// Linking into lists whose nodes carry their own m_prev and m_next and whose
// list keeps m_pFirst, m_pLast and m_count (a room's layers, a layer's
// elements).
#pragma once

// Links `node` after `after`; a null `after` links it at the front.
template <class List, class Node>
void IntrusiveLinkAfter(List& list, Node* after, Node* node)
{
    node->m_prev = after;
    node->m_next = after ? after->m_next : list.m_pFirst;
    if (node->m_next)
        node->m_next->m_prev = node;
    else
        list.m_pLast = node;
    if (after)
        after->m_next = node;
    else
        list.m_pFirst = node;
    ++list.m_count;
}
