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
// its turn in a list walk: instances lie far apart in memory. The position,
// scales and angle only when its box is to be computed.
inline void Prefetch(const CInstance* instance, bool boxToCompute = true)
{
    ReadAheadAt(&instance->m_pObject);
    ReadAheadAt(&instance->m_InstanceFlags);
    if (boxToCompute) ReadAheadAt(&instance->x);
    ReadAheadAt(&instance->m_bbox);
    ReadAheadAt(&instance->m_MaskIndex);
    ReadAheadAt(&instance->m_TestLink);
    ReadAheadAt(&instance->m_DirtyLink);
    ReadAheadAt(&instance->m_CollisionPass);
}

// The three trees, null until first use.
extern RTree* collision_trees[3];

// Read-ahead for a walk over a ring whose members are then looked up in
// their trees in turn (moved, or searched for): for the members one to four
// places ahead, the leaf's grandparent, its parent, the leaf and the member
// itself are asked for, each once the step before has brought in what it
// reads. The instances the walks go through push the lower levels of the
// trees out of the caches: without this every member waits for each level
// in turn.
template <CInstance* (*FromLink)(InstanceLinkNode*)>
void ReadAhead(const InstanceLinkNode& head, const InstanceLinkNode* current)
{
    constexpr int kAhead = 4;
    InstanceLinkNode* next = current->m_pNext;
    for (int ahead = 1; ahead <= kAhead && next != &head; ++ahead, next = next->m_pNext) {
        CInstance* member = FromLink(next);
        if (ahead == kAhead) {
            Prefetch(member, FromLink == &FromDirtyLink);
            continue;
        }
        if (!(member->m_InstanceFlags & INSTANCE_IN_TREE)) continue;
        if (const RTree* tree = collision_trees[member->CollisionSpace()])
            tree->PrefetchLeaf(member, kAhead - 1 - ahead);
    }
}

// Deletes the trees for a mass removal; they are filled again from the
// room before their next use.
void DropTreesForRebuild();
void EnsureTreesRebuilt();

} // namespace collision_lists
