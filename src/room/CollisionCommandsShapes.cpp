// The narrow-phase tests the collision commands use, and self placed
// somewhere for the length of a test.
#include "object/InstanceCollision.h"
#include "room/CollisionCommandsSearch.h"

namespace collision_search {

bool HitPoint(CInstance* instance, float x, float y, bool precise) { return Collision_Point(instance, x, y, precise); }

bool HitRectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise)
{
    return Collision_Rectangle(instance, x1, y1, x2, y2, precise);
}

bool HitEllipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise)
{
    return Collision_Ellipse(instance, x1, y1, x2, y2, precise);
}

bool HitLine(CInstance* instance, float x1, float y1, float x2, float y2, bool precise)
{
    return Collision_Line(instance, x1, y1, x2, y2, precise);
}

bool HitInstance(CInstance* candidate, CInstance* placed, bool updateBoxes)
{
    return Collision_Instance(candidate, placed, updateBoxes);
}

PlacedAt::PlacedAt(CInstance* self, float x, float y)
    : m_self(self), m_x(self->x), m_y(self->y), m_box(self->m_bbox), m_dirty(self->m_InstanceFlags & INSTANCE_BBOX_DIRTY)
{
    m_self->SetPosition(x, y);
    // Self's tree entry stays at its real place: the searches skip self.
    Compute_BoundingBox(m_self, false);
}

PlacedAt::~PlacedAt()
{
    m_self->x = m_x;
    m_self->y = m_y;
    m_self->m_bbox = m_box;
    m_self->m_InstanceFlags = (m_self->m_InstanceFlags & ~INSTANCE_BBOX_DIRTY) | m_dirty;
}

} // namespace collision_search
