// How instance changes reach the collision trees: dirty marks, entry into
// the room, box recomputations and removal.
#include "object/CollisionHooks.h"

#include <algorithm>

#include "object/CollisionTree.h"
#include "object/CollisionTreeLists.h"
#include "object/CollisionTreeNodes.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "object/Object.h"

using namespace collision_lists;

bool g_fast_collision_add_all_objects = false;

namespace {

// A mass removal (more than this many instances marked dead at once)
// rebuilds the trees instead of removing entries one by one.
constexpr int32_t kRebuildTreesAbove = 250;

RTreeRect Ordered(const tagQXRECT& box)
{
    return {std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
            std::max(box.top, box.bottom)};
}

// Takes the instance's entry out: from its domain's tree under box, else
// anywhere in it, else from another domain's tree (its layer may have moved
// it to another domain since it entered). An entry never found is simply
// forgotten.
void RemoveEntry(CInstance* instance, const tagQXRECT& box)
{
    const int domain = instance->CollisionSpace();
    RTree* own = collision_trees[domain];
    if (own && own->Remove(Ordered(box), instance)) return;
    for (int d = 0; d < 3; ++d) {
        RTree* tree = collision_trees[d];
        if (d == domain || !tree || tree->m_searching || tree->m_root->count == 0) continue;
        if (tree->RemoveRect(RTree::NodeCover(tree->m_root), instance, &tree->m_root) == 0) return;
    }
}

} // namespace

void CollisionMarkDirty(CInstance* instance)
{
    if (!instance) return;
    const CObjectQB* object = instance->m_pObject;
    const uint32_t objectFlags = object ? object->m_flags : 0;
    if (!(objectFlags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_IN_COLLISION)) &&
        !(instance->m_InstanceFlags & INSTANCE_SOLID))
        return;
    PushFront(s_dirty_list, instance->m_DirtyLink);
    if (objectFlags & OBJECT_FLAG_COLLISION_EVENTS) PushFront(s_test_list, instance->m_TestLink);
}

void CollisionInsert(CInstance* instance)
{
    if (!instance) return;
    Compute_BoundingBox(instance, true);
    if (instance->m_pObject && (instance->m_pObject->m_flags & OBJECT_FLAG_COLLISION_EVENTS))
        PushFront(s_test_list, instance->m_TestLink);
}

void CollisionUpdate(CInstance* instance, const tagQXRECT& oldBox)
{
    const CObjectQB* object = instance ? instance->m_pObject : nullptr;
    if (!object) return;
    const uint32_t flags = instance->m_InstanceFlags;
    if (!(flags & INSTANCE_IN_TREE) && (flags & INSTANCE_SKIP_MASK)) return;
    RTree* tree = GetCollisionTreeForDomain(instance->CollisionSpace());
    if (tree->m_searching || !(object->m_flags & OBJECT_FLAG_TREE_ALLOWED)) return;
    if (!(object->m_flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_IN_COLLISION)) &&
        !g_fast_collision_add_all_objects && !(flags & INSTANCE_SOLID))
        return;
    if ((flags & INSTANCE_MANAGED) && enableManagedObjects) return;
    if (flags & INSTANCE_IN_TREE) RemoveEntry(instance, oldBox);
    tree->Insert(Ordered(instance->m_bbox), instance);
    instance->m_InstanceFlags |= INSTANCE_IN_TREE;
}

void CollisionRemove(CInstance* instance)
{
    if (!instance) return;
    if (instance->m_InstanceFlags & INSTANCE_IN_TREE) {
        // The first removal of a mass sweep drops the trees; the rest find
        // nothing to do.
        if ((instance->m_InstanceFlags & INSTANCE_DEAD) && CInstance::ms_markedCount > kRebuildTreesAbove)
            DropTreesForRebuild();
        RemoveEntry(instance, instance->m_bbox);
        instance->m_InstanceFlags &= ~INSTANCE_IN_TREE;
    }
    Unlink(instance->m_DirtyLink);
    Unlink(instance->m_TestLink);
}

bool CollisionIsRemoved(CInstance*) { return false; }
