#include "object/InstanceCollision.h"

#include "object/Instance.h"

// Boxes and masks come with sprites; until then the box stays as set and
// precise tests use the box as well.
void Compute_BoundingBox(CInstance*) {}

bool Collision_Point(CInstance* instance, float x, float y, bool)
{
    if (instance->m_InstanceFlags & INSTANCE_BBOX_DIRTY) Compute_BoundingBox(instance);
    const tagQXRECT& box = instance->m_bbox;
    return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}
