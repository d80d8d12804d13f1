// The collision module's two intrusive rings of instances (s_dirty_list:
// boxes to bring up to date; s_test_list: instances the next collision
// stage searches for) and the per-domain tree slots. Private to the
// collision files.
#pragma once

#include <cstddef>

#include "object/Instance.h"

class RTree;

namespace collision_lists {

extern InstanceLinkNode s_dirty_list;
extern InstanceLinkNode s_test_list;

inline bool Linked(const InstanceLinkNode& node) { return node.m_pList != nullptr; }

inline void Unlink(InstanceLinkNode& node)
{
    if (!node.m_pList) return;
    node.m_pPrev->m_pNext = node.m_pNext;
    node.m_pNext->m_pPrev = node.m_pPrev;
    node.m_pNext = node.m_pPrev = &node;
    node.m_pList = nullptr;
}

// New members go to the front; a member already there moves to the front.
inline void PushFront(InstanceLinkNode& head, InstanceLinkNode& node)
{
    Unlink(node);
    node.m_pNext = head.m_pNext;
    node.m_pPrev = &head;
    head.m_pNext->m_pPrev = &node;
    head.m_pNext = &node;
    node.m_pList = &head;
}

inline void UnlinkAll(InstanceLinkNode& head)
{
    while (head.m_pNext != &head) Unlink(*head.m_pNext);
}

// The instance a ring node belongs to.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline CInstance* FromTestLink(InstanceLinkNode* node)
{
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(node) - offsetof(CInstance, m_TestLink));
}
inline CInstance* FromDirtyLink(InstanceLinkNode* node)
{
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(node) - offsetof(CInstance, m_DirtyLink));
}
#pragma GCC diagnostic pop

// Asks for the fields the collision code reads of an instance, ahead of
// its turn in a list walk: instances lie far apart in memory.
inline void Prefetch(const CInstance* instance)
{
    __builtin_prefetch(&instance->m_pObject);
    __builtin_prefetch(&instance->m_InstanceFlags);
    __builtin_prefetch(&instance->x);
    __builtin_prefetch(&instance->m_bbox);
    __builtin_prefetch(&instance->m_MaskIndex);
    __builtin_prefetch(&instance->m_TestLink);
    __builtin_prefetch(&instance->m_DirtyLink);
    __builtin_prefetch(&instance->m_CollisionPass);
}

// The three trees, null until first use.
extern RTree* collision_trees[3];

// Deletes the trees for a mass removal; they are filled again from the
// room before their next use.
void DropTreesForRebuild();
void EnsureTreesRebuilt();

} // namespace collision_lists
