// The other events the runner raises by itself each step: outside room,
// intersect boundary, and outside view and view boundary for the eight views.
#include <algorithm>

#include "object/CollisionHooks.h"
#include "object/EventDispatch.h"
#include "object/SpriteInfo.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "runner/EventPass.h"
#include "runner/EventStages.h"
#include "runner/GameOptions.h"

namespace {

// Subtypes of the other event. The two view values are bases: view j raises kOutsideView + j and
// kViewBoundary + j, so view 2 raises 42 and 52.
constexpr int kOutsideRoom = 0;
constexpr int kIntersectBoundary = 1;
constexpr int kOutsideView = 40;
constexpr int kViewBoundary = 50;
// Set while the instance was outside the room at its last test.
constexpr uint32_t kWasOutsideRoom = 0x2000;

struct Point {
    float x;
    float y;
};

// A view as the view passes see it: integer bounds, and for a view with a
// camera the four corners in room space (edges run corner to corner).
struct ViewArea {
    // False by default, so a view slot that ComputeViewArea never fills is passed over by
    // ViewPass.
    bool visible = false;
    bool hasCamera = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    Point corners[4] = {};
};

// Negative when p lies on the inner side of the edge from a to b (for the
// runner's 2D cameras, whose corners wind that way).
float Side(const Point& a, const Point& b, const Point& p)
{
    // The cross product of the edge and the line from a to p. With a = (0, 0) and b = (10, 0), p =
    // (5, 5) gives 50 and p = (5, -5) gives -50; a point on the edge's line gives 0.
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

bool HasShape(const CInstance* instance)
{
    // Only the success of the lookup counts, info itself is dropped. Either the sprite or the mask
    // is enough; an instance with neither is tested by its position.
    SpriteInfo info;
    return Sprite_GetInstanceInfo(instance->m_SpriteIndex, info) || Sprite_GetInstanceInfo(instance->m_MaskIndex, info);
}

const tagQXRECT& Box(CInstance* instance)
{
    // The tests must read the box through here, not from m_bbox directly, or they could see bounds
    // that are still marked dirty.
    if (instance->m_InstanceFlags & INSTANCE_BBOX_DIRTY) Compute_BoundingBox(instance);
    return instance->m_bbox;
}

void BoxCorners(const tagQXRECT& box, Point (&corners)[4])
{
    corners[0] = {box.left, box.top};
    corners[1] = {box.right, box.top};
    corners[2] = {box.right, box.bottom};
    corners[3] = {box.left, box.bottom};
}

bool PositionOutsideRoom(const CInstance* instance, float width, float height)
{
    // The comparisons are strict, so an instance exactly at x = width still counts as inside.
    return instance->x < 0 || instance->x > width || instance->y < 0 || instance->y > height;
}

void OutsideRoomPass(const CRoom& room)
{
    const float width = float(room.m_width), height = float(room.m_height);
    ForEachListedInstance(EVENT_OTHER, kOutsideRoom, TakePassThreshold(), kPassSkipMask, [&](CInstance* instance) {
        bool outside;
        if (HasShape(instance)) {
            // The whole box has to be past one room edge; one that still touches it, such as right
            // = 0, is inside.
            const tagQXRECT& box = Box(instance);
            outside = box.right < 0 || box.left > width || box.bottom < 0 || box.top > height;
        } else {
            outside = PositionOutsideRoom(instance, width, height);
        }
        if (!outside) {
            instance->m_InstanceFlags &= ~kWasOutsideRoom;
            return;
        }
        // Once on leaving; again only after coming back in.
        if (!(instance->m_InstanceFlags & kWasOutsideRoom))
            Perform_Event(instance, instance, EVENT_OTHER, kOutsideRoom);
        // Set after the event whatever the event did to the position. If it moved the instance
        // back in, the next pass finds it inside and clears the flag.
        instance->m_InstanceFlags |= kWasOutsideRoom;
    });
}

void IntersectBoundaryPass(const CRoom& room)
{
    const float width = float(room.m_width), height = float(room.m_height);
    // No flag is kept here, unlike the outside room pass, so the event comes again on each step
    // while the condition holds.
    ForEachListedInstance(
        EVENT_OTHER, kIntersectBoundary, TakePassThreshold(), kViewPassSkipMask, [&](CInstance* instance) {
            bool crosses;
            if (HasShape(instance)) {
                const tagQXRECT& box = Box(instance);
                // A box wholly outside passes this test too. In a room 640 wide, a box from 630 to
                // 650 and one from 700 to 720 both raise the event.
                crosses = box.left < 0 || box.right > width || box.top < 0 || box.bottom > height;
            } else {
                crosses = PositionOutsideRoom(instance, width, height);
            }
            if (crosses) Perform_Event(instance, instance, EVENT_OTHER, kIntersectBoundary);
        });
}

void ComputeViewArea(const CRoomView& view, ViewArea& area)
{
    area = ViewArea{};
    area.visible = view.m_visible;
    if (!area.visible) return;
    CCamera* camera = CameraManager().GetCamera(view.m_cameraId);
    if (!camera) return;  // bounds stay 0, 0, 0, 0
    // The inverse matrix is read just below, so a pending change to the view has to be built into
    // it first.
    if (camera->IsViewDirty()) camera->BuildView();
    const float* m = camera->GetInvViewProjMat().m;
    static constexpr Point kClipCorners[4] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int k = 0; k < 4; ++k) {
        const Point& c = kClipCorners[k];
        // Takes a clip-space corner back to room space without a division by w. With m[0] = 320,
        // m[5] = 240, m[12] = 320, m[13] = 240 and the cross terms 0, corner (-1, 1) becomes (0,
        // 480) and (1, -1) becomes (640, 0).
        const Point p = {c.x * m[0] + c.y * m[4] + m[12], c.x * m[1] + c.y * m[5] + m[13]};
        area.corners[k] = p;
        minX = k == 0 ? p.x : std::min(minX, p.x);
        maxX = k == 0 ? p.x : std::max(maxX, p.x);
        minY = k == 0 ? p.y : std::min(minY, p.y);
        maxY = k == 0 ? p.y : std::max(maxY, p.y);
    }
    // The conversion cuts towards zero, so 10.9 becomes 10 and -0.5 becomes 0. The corners keep
    // their fractions.
    area.left = float(int32_t(minX));
    area.top = float(int32_t(minY));
    area.right = float(int32_t(maxX));
    area.bottom = float(int32_t(maxY));
    area.hasCamera = true;
}

bool BoxBeyondBounds(const tagQXRECT& box, const ViewArea& area)
{
    return box.right < area.left || box.left > area.right || box.bottom < area.top || box.top > area.bottom;
}

bool OutsideView(CInstance* instance, const ViewArea& area)
{
    const Point* c = area.corners;
    if (!HasShape(instance)) {
        const Point p = {instance->x, instance->y};
        if (p.x < area.left || p.x > area.right || p.y < area.top || p.y > area.bottom) return true;
        if (!area.hasCamera) return false;
        // The upright bounds of a rotated view are larger than the view, so a point within them is
        // tested against the real edges as well. A point exactly on an edge counts as outside.
        for (int e = 0; e < 4; ++e)
            if (Side(c[e], c[(e + 1) % 4], p) >= 0) return true;
        return false;
    }
    const tagQXRECT& box = Box(instance);
    if (BoxBeyondBounds(box, area)) return true;
    if (!area.hasCamera) return false;
    Point corners[4];
    BoxCorners(box, corners);
    // The box is outside only when all four corners lie on or beyond the same edge. Corners beyond
    // different edges prove nothing: a box that covers the whole view has all of its corners
    // outside.
    for (int e = 0; e < 4; ++e) {
        bool allOutside = true;
        for (const Point& p : corners) allOutside = allOutside && Side(c[e], c[(e + 1) % 4], p) >= 0;
        if (allOutside) return true;
    }
    return false;
}

bool OnViewBoundary(CInstance* instance, const ViewArea& area)
{
    if (!HasShape(instance)) return false;
    const tagQXRECT& box = Box(instance);
    if (BoxBeyondBounds(box, area)) return false;
    // Without a camera the bounds are all 0, so no box can lie strictly within them and a box that
    // reaches the origin is on the boundary.
    if (!area.hasCamera) {
        const bool inside = area.left < box.left && box.right < area.right && area.top < box.top &&
                            box.bottom < area.bottom;
        return !inside;
    }
    // Every edge must have a box corner on its inner side (the box is not
    // wholly outside) and some corner must lie outside some edge.
    Point corners[4];
    BoxCorners(box, corners);
    bool anyOutside = false;
    for (int e = 0; e < 4; ++e) {
        bool anyInside = false;
        for (const Point& p : corners) {
            const float side = Side(area.corners[e], area.corners[(e + 1) % 4], p);
            // A corner exactly on the edge counts for neither side here, so a box that only
            // touches the edge from within raises nothing.
            if (side < 0) anyInside = true;
            if (side > 0) anyOutside = true;
        }
        if (!anyInside) return false;
    }
    return anyOutside;
}

template <typename Test>
void ViewPass(const CRoom& room, const ViewArea (&areas)[kRoomViewCount], int firstSubtype, Test&& test)
{
    // Taken once and before the check, so the views of one pass share a threshold and it is taken
    // even in a room without views.
    const int64_t threshold = TakePassThreshold();
    if (!room.m_enableViews) return;
    for (int j = 0; j < kRoomViewCount; ++j) {
        if (!areas[j].visible) continue;
        const int subtype = firstSubtype + j;
        ForEachListedInstance(EVENT_OTHER, subtype, threshold, kViewPassSkipMask, [&](CInstance* instance) {
            if (test(instance, areas[j])) Perform_Event(instance, instance, EVENT_OTHER, subtype);
        });
    }
}

} // namespace

void HandleOther()
{
    CRoom* room = g_RunningRoom;
    if (!room) return;
    // The room passes come first, so a camera moved by their events is already seen in the view
    // areas below. One moved by a view event is seen in the next step.
    OutsideRoomPass(*room);
    IntersectBoundaryPass(*room);
    // View areas once per stage, not per instance.
    ViewArea areas[kRoomViewCount];
    if (room->m_enableViews) {
        for (int j = 0; j < kRoomViewCount; ++j)
            if (room->m_views[j]) ComputeViewArea(*room->m_views[j], areas[j]);
    }
    ViewPass(*room, areas, kOutsideView, OutsideView);
    ViewPass(*room, areas, kViewBoundary, OnViewBoundary);
}
