#include "object/CollisionHooks.h"

#include "object/Instance.h"

bool g_fast_collision_add_all_objects = false;

void CollisionMarkDirty(CInstance*) {}

void CollisionRemove(CInstance* instance)
{
    if (instance) instance->m_InstanceFlags &= ~INSTANCE_IN_TREE;
}

void Compute_BoundingBox(CInstance*) {}

bool Collision_Point(CInstance* instance, float x, float y, bool)
{
    if (instance->m_InstanceFlags & INSTANCE_BBOX_DIRTY) Compute_BoundingBox(instance);
    const tagQXRECT& box = instance->m_bbox;
    return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}
