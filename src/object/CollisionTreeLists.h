// The collision module's two intrusive rings of instances (s_dirty_list:
// boxes to bring up to date; s_test_list: instances the next collision
// stage searches for) and the per-domain tree slots. Private to the
// collision files.
#pragma once

#include <cstddef>

#include "object/CollisionTreeNodes.h"
#include "object/Instance.h"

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

// Read-ahead for a walk over a ring whose members are then looked up in
// their trees in turn (moved, or searched for): the member three places
// ahead is asked for, the leaf-map place of the one two ahead and the leaf
// of the next one, each once the step before has brought in what it reads.
// Leaves and map places lie far apart: without this every member waits for
// both.
template <CInstance* (*FromLink)(InstanceLinkNode*)>
void ReadAhead(const InstanceLinkNode& head, const InstanceLinkNode* current)
{
    const auto tree = [](const CInstance* instance) -> RTree* {
        return (instance->m_InstanceFlags & INSTANCE_IN_TREE) ? collision_trees[instance->CollisionSpace()] : nullptr;
    };
    InstanceLinkNode* next = current->m_pNext;
    if (next == &head) return;
    CInstance* first = FromLink(next);
    if (RTree* t = tree(first)) t->PrefetchLeaf(first);
    if ((next = next->m_pNext) == &head) return;
    CInstance* second = FromLink(next);
    if (RTree* t = tree(second)) t->PrefetchEntry(second);
    if ((next = next->m_pNext) != &head) Prefetch(FromLink(next));
}

// Deletes the trees for a mass removal; they are filled again from the
// room before their next use.
void DropTreesForRebuild();
void EnsureTreesRebuilt();

} // namespace collision_lists
