#include "object/CollisionHooks.h"

#include "object/Instance.h"

bool g_fast_collision_add_all_objects = false;

void CollisionMarkDirty(CInstance*) {}

void CollisionRemove(CInstance* instance)
{
    if (instance) instance->m_InstanceFlags &= ~INSTANCE_IN_TREE;
}
