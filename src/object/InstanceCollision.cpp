// The narrow-phase tests of an instance against a point, rectangle,
// ellipse, line or another instance: the cached box first, then the
// separating-axis test of rotated rectangles, then the sprite's masks.
//
// In compatibility mode boxes hold whole pixels with right and bottom
// inclusive, so the box rejections widen by one and the integer mask tests
// are used.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/GameOptions.h"
#include "debug/Profiler.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "object/InstanceCollisionSprite.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/Sprite.h"
#include "sprite/SpritePreciseMath.h"

namespace {

// Either flag alone is enough. The shape tests ask this last in their box rejection,
// Collision_Instance asks it for both instances up front, and Collision_Skeleton leaves it to its
// caller.
bool Gone(const CInstance* instance)
{
    return (instance->m_InstanceFlags & (INSTANCE_DEAD | INSTANCE_PROVISIONALLY_DEAD)) != 0;
}

bool Compat() { return g_CollisionCompatibility != 0; }

using sprite_precise::Trunc;

// The index goes to Trunc without being rounded first, unlike Whole, and without the loop offset
// that CollisionImageIndex adds for skeletons.
int Frame(const CInstance* instance) { return Trunc(instance->m_ImageIndex); }

// Rounded to nearest, ties to even.
int Whole(float v) { return Trunc(std::nearbyint(v)); }

// The collision sprite when it has frames to test.
CSprite* FramedSprite(const CInstance* instance)
{
    // Null stands both for a missing sprite and for one with zero frames, so callers need a single
    // check.
    CSprite* sprite = CollisionSprite(instance);
    return sprite && sprite->m_numFrames > 0 ? sprite : nullptr;
}

// Whether [low, high] covers a pixel centre once the ends are rounded.
bool CoversCentre(float low, float high, float lowBias)
{
    // For 2.4 to 2.6 with a bias of 0.5 the floors are 2 and 3, so centre 2.5 is covered; for 2.6
    // to 3.4 both are 3 and nothing is. Since the floors are only compared for inequality, low
    // must not exceed high, which the callers' box rejection ensures.
    return std::floor(low + lowBias) != std::floor(high + 0.5f);
}

} // namespace

// Narrows in steps: cached box, rotated rectangle, then the pose or the mask. Each step may only
// turn a hit into a miss, so the cheap tests can end the work early.
bool Collision_Point(CInstance* instance, float x, float y, bool precise)
{
    // Has to run before the edges are compared, or a moved instance would be rejected by its old
    // box.
    Maybe_Compute_BoundingBox(instance, true);
    const tagQXRECT& b = instance->m_bbox;
    const float e = Compat() ? 1.0f : 0.0f;
    // Right and bottom are exclusive in normal mode: a box ending at 20 misses x = 20. In
    // compatibility mode the same box ends at 19 inclusive, and the added 1 lets x = 19.5 still
    // hit.
    if (x < b.left || y < b.top || x >= b.right + e || y >= b.bottom + e || Gone(instance)) return false;
    // An instance without a sprite has a point for a box, which the widening above stretches to a
    // pixel in compatibility mode; this check keeps it from being hit.
    CSprite* sprite = FramedSprite(instance);
    if (!sprite) return false;
    // For a rotated rectangle the cached box is only the upright bounds, so its empty corners have
    // to be ruled out even when precise is false.
    if (sprite->m_collisionKind == COLLISION_ROTATED_BBOX) {
        const bool hit = SeparatingAxisCollisionPoint(instance, x, y);
        if (!hit || !precise) return hit;
    } else if (!precise) {
        return true;
    }
    if (CSkeletonInstance* skeleton = GetCollisionSkeleton(instance)) {
        return skeleton->PointCollision(CollisionImageIndex(instance, true), instance->x, instance->y,
                                        instance->m_ImageScaleX, instance->m_ImageScaleY, instance->m_ImageAngle, x, y);
    }
    // For the kinds without a mask, the tests passed so far are already the whole answer.
    if (sprite->m_collisionKind != COLLISION_PRECISE) return true;
    if (Compat()) {
        return sprite->OrigPreciseCollisionPoint(Frame(instance), b, Whole(instance->x), Whole(instance->y),
                                                 instance->m_ImageScaleX, instance->m_ImageScaleY,
                                                 instance->m_ImageAngle, Whole(x), Whole(y));
    }
    // The instance's position loses its fraction here while the tested point keeps its own; the
    // compatibility call above rounds both.
    return sprite->PreciseCollisionPoint(Frame(instance), b, Trunc(instance->x), Trunc(instance->y),
                                         instance->m_ImageScaleX, instance->m_ImageScaleY, instance->m_ImageAngle, x,
                                         y);
}

// Beyond the box and rotated-rectangle tests, a precise call goes to the pose or the mask, and
// other calls in normal mode still need the overlap to cover a pixel centre.
bool Collision_Rectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise)
{
    Maybe_Compute_BoundingBox(instance, true);
    const tagQXRECT& b = instance->m_bbox;
    const float e = Compat() ? 1.0f : 0.0f;
    const float minX = std::min(x1, x2);
    const float maxX = std::max(x1, x2);
    const float minY = std::min(y1, y2);
    const float maxY = std::max(y1, y2);
    // The edges are treated unevenly: in normal mode a rectangle that ends exactly on the box's
    // left edge stays in, while one that starts exactly on its right edge is out.
    if (minX >= b.right + e || maxX < b.left || minY >= b.bottom + e || maxY < b.top || Gone(instance)) return false;
    CSprite* sprite = FramedSprite(instance);
    if (!sprite) return false;
    if (sprite->m_collisionKind == COLLISION_ROTATED_BBOX && !SeparatingAxisCollisionBox(instance, x1, y1, x2, y2)) {
        return false;
    }
    // Compute_BoundingBox sets this flag for precise sprites and for poses that have bounding
    // boxes. Without it there is nothing finer to ask, and the box overlap below decides.
    if (precise && (instance->m_InstanceFlags & INSTANCE_PRECISE)) {
        if (CSkeletonInstance* skeleton = GetCollisionSkeleton(instance)) {
            // Only compatibility mode snaps the rectangle to whole pixels before the pose sees it.
            const bool round = Compat();
            auto r = [round](float v) { return round ? std::nearbyint(v) : v; };
            return skeleton->RectangleCollision(CollisionImageIndex(instance, true), instance->x, instance->y,
                                                instance->m_ImageScaleX, instance->m_ImageScaleY,
                                                instance->m_ImageAngle, r(minX), r(minY), r(maxX), r(maxY));
        }
        if (Compat()) {
            const tagQXRECT rect{std::nearbyint(minX), std::nearbyint(minY), std::nearbyint(maxX),
                                 std::nearbyint(maxY)};
            return sprite->OrigPreciseCollisionRectangle(Frame(instance), b, Whole(instance->x), Whole(instance->y),
                                                         instance->m_ImageScaleX, instance->m_ImageScaleY,
                                                         instance->m_ImageAngle, rect);
        }
        return sprite->PreciseCollisionRectangle(Frame(instance), b, instance->x, instance->y,
                                                 instance->m_ImageScaleX, instance->m_ImageScaleY,
                                                 instance->m_ImageAngle, tagQXRECT{minX, minY, maxX, maxY});
    }
    // Compatibility boxes already hold whole pixels, so overlapping ones share at least one pixel.
    if (Compat()) return true;
    // The overlap of the two boxes must cover a centre on both axes. With the bias of 0.5, a
    // centre exactly on the high end counts and one exactly on the low end does not: 2.2 to 2.5
    // passes, 2.5 to 3.0 fails.
    return CoversCentre(std::max(minX, b.left), std::min(maxX, b.right), 0.5f) &&
           CoversCentre(std::max(minY, b.top), std::min(maxY, b.bottom), 0.5f);
}

// Works from the ellipse's bounding rectangle first, then cuts off the rectangle's corners with
// InEll, and only then looks at the instance's own shape.
bool Collision_Ellipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise)
{
    Maybe_Compute_BoundingBox(instance, true);
    const tagQXRECT& b = instance->m_bbox;
    // In normal mode the right and bottom edges are pulled in by a hair, so a rectangle starting
    // just short of them is rejected too.
    const float m = Compat() ? 1.0f : -0.00001f;
    const float minX = std::min(x1, x2);
    const float maxX = std::max(x1, x2);
    const float minY = std::min(y1, y2);
    const float maxY = std::max(y1, y2);
    if (minX >= b.right + m || maxX < b.left || minY >= b.bottom + m || maxY < b.top || Gone(instance)) return false;
    // A flat ellipse is its rectangle.
    if (std::nearbyint(x1) == std::nearbyint(x2) || std::nearbyint(y1) == std::nearbyint(y2)) {
        // Flatness is judged on rounded corners, so x from 10.2 to 10.4 counts as flat, but the
        // rectangle test receives the corners unrounded.
        return Collision_Rectangle(instance, x1, y1, x2, y2, precise);
    }
    tagQXRECT ellipse{minX, minY, maxX, maxY};
    if (Compat()) {
        ellipse = {std::nearbyint(minX), std::nearbyint(minY), std::nearbyint(maxX), std::nearbyint(maxY)};
    }
    // Diagonal to the box, the ellipse touches it only if it holds a corner.
    const float cx = (ellipse.left + ellipse.right) / 2.0f;
    const float cy = (ellipse.top + ellipse.bottom) / 2.0f;
    // If the centre lies within the box's span on one axis, overlapping bounds are enough.
    // Otherwise they are not: for a box 0 to 10 and an ellipse 8 to 28 on both axes, the bounds
    // overlap, yet the nearest corner (10, 10) is about 11.3 from the centre (18, 18), beyond the
    // radius of 10.
    if ((cx < b.left || cx > b.right) && (cy < b.top || cy > b.bottom)) {
        if (!InEll(ellipse, b.left, b.top) && !InEll(ellipse, b.left, b.bottom) && !InEll(ellipse, b.right, b.top) &&
            !InEll(ellipse, b.right, b.bottom)) {
            return false;
        }
    }
    CSprite* sprite = FramedSprite(instance);
    if (!sprite) return false;
    // The corner check above used the upright box; a rotated rectangle fills only part of it and
    // needs its own test.
    if (sprite->m_collisionKind == COLLISION_ROTATED_BBOX) {
        const bool hit = SeparatingAxisCollisionEllipse(instance, x1, y1, x2, y2);
        if (!hit || !precise) return hit;
    } else if (!precise) {
        return true;
    }
    if (!(instance->m_InstanceFlags & INSTANCE_PRECISE)) return true;
    // The finest ellipse tests take whole pixels in both modes, and the instance's position is
    // rounded with them, unlike in the rectangle and line tests.
    const tagQXRECT whole{std::nearbyint(ellipse.left), std::nearbyint(ellipse.top), std::nearbyint(ellipse.right),
                          std::nearbyint(ellipse.bottom)};
    if (CSkeletonInstance* skeleton = GetCollisionSkeleton(instance)) {
        return skeleton->EllipseCollision(CollisionImageIndex(instance, true), std::nearbyint(instance->x),
                                          std::nearbyint(instance->y), instance->m_ImageScaleX,
                                          instance->m_ImageScaleY, instance->m_ImageAngle, &whole);
    }
    return sprite->PreciseCollisionEllipse(Frame(instance), b, Whole(instance->x), Whole(instance->y),
                                           instance->m_ImageScaleX, instance->m_ImageScaleY, instance->m_ImageAngle,
                                           whole);
}

// Clips the segment to the box's columns and then compares the clipped ends with its rows. The
// later tests receive the clipped segment, not the caller's.
bool Collision_Line(CInstance* instance, float x1, float y1, float x2, float y2, bool precise)
{
    Maybe_Compute_BoundingBox(instance, true);
    const tagQXRECT& b = instance->m_bbox;
    const bool compat = Compat();
    const float minX = std::min(x1, x2);
    const float maxX = std::max(x1, x2);
    const float minY = std::min(y1, y2);
    const float maxY = std::max(y1, y2);
    float o;
    if (compat) {
        if (minX >= b.right + 1.0f || maxX < b.left || minY >= b.bottom + 1.0f || maxY < b.top || Gone(instance)) {
            return false;
        }
        o = 1.0f;
    } else {
        if (b.right <= minX || maxX < b.left || b.bottom <= minY || maxY < b.top || Gone(instance)) return false;
        // This offset only moves the column where the segment is cut on the right; the rejection
        // above compares with the plain edges.
        o = -0.00001f;
    }
    // Puts the ends in left-to-right order for the clipping below. Both coordinates are swapped
    // together, so the segment itself stays the same.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Clip the segment to the box's columns.
    if (b.left > x1) {
        // Here x2 is at least b.left, as the rejection above guarantees, so x2 - x1 is positive.
        // The height must be computed before x1 is overwritten: for (0, 0) to (20, 10) and a left
        // edge of 4, y1 becomes 4 * 10 / 20 = 2.
        y1 += (b.left - x1) * (y2 - y1) / (x2 - x1);
        x1 = b.left;
    }
    const float right = b.right + o;
    // A vertical segment already lies within the columns: moving its end
    // sideways would only corrupt it.
    if (x2 > right && x2 != x1) {
        // Measured from the already clipped start, which lies on the same line. Continuing the
        // example with right at 14, y2 = 2 + 10 * 8 / 16 = 7.
        y2 = y1 + (right - x1) * (y2 - y1) / (x2 - x1);
        x2 = right;
    }
    // Within the columns, a segment misses the box only if both ends lie above it or both below.
    // Without the clipping, a steep segment could pass beside the box and still seem to cross its
    // rows.
    if (y1 < b.top && y2 < b.top) return false;
    if (compat ? (y1 >= b.bottom + 1.0f && y2 >= b.bottom + 1.0f) : (y1 > b.bottom && y2 > b.bottom)) return false;
    CSprite* sprite = FramedSprite(instance);
    if (!sprite) return false;
    if (sprite->m_collisionKind == COLLISION_ROTATED_BBOX) {
        const bool hit = SeparatingAxisCollisionLine(instance, x1, y1, x2, y2);
        if (!hit || !precise) return hit;
    } else if (!precise) {
        return true;
    }
    // Same flag as in the rectangle test: without a mask or pose boxes, the hit found so far
    // stands.
    if (!(instance->m_InstanceFlags & INSTANCE_PRECISE)) return true;
    if (CSkeletonInstance* skeleton = GetCollisionSkeleton(instance)) {
        return skeleton->LineCollision(CollisionImageIndex(instance, true), instance->x, instance->y,
                                       instance->m_ImageScaleX, instance->m_ImageScaleY, instance->m_ImageAngle, x1, y1,
                                       x2, y2);
    }
    // Rounding comes after the clipping, so the whole-pixel ends are those of the clipped segment.
    if (compat) {
        return sprite->OrigPreciseCollisionLine(Frame(instance), b, Whole(instance->x), Whole(instance->y), Whole(x1),
                                                Whole(y1), Whole(x2), Whole(y2), instance->m_ImageScaleX,
                                                instance->m_ImageScaleY, instance->m_ImageAngle);
    }
    return sprite->PreciseCollisionLine(Frame(instance), b, instance->x, instance->y, instance->m_ImageScaleX,
                                        instance->m_ImageScaleY, instance->m_ImageAngle, x1, y1, x2, y2);
}

// Pairs with a skeleton leave early for Collision_Skeleton. The rest pass through boxes,
// separating axes where rotation matters, and masks if either sprite has a precise one.
bool Collision_Instance(CInstance* instance, CInstance* other, bool updateBoxes)
{
    ProfileStageScope profiled(kStageCollisionInstance);
    if (!other || other == instance || Gone(instance) || Gone(other)) return false;
    // Comes before the box update because Collision_Skeleton refreshes both boxes itself, whatever
    // updateBoxes says. The instance with the skeleton must be its first argument, hence the
    // swapped order in the second call.
    if (UseSkeletonCollision(instance)) return Collision_Skeleton(instance, other, true);
    if (UseSkeletonCollision(other)) return Collision_Skeleton(other, instance, true);
    // The dirty flag is all that needs checking, as instances whose pose can change the box have
    // left above. With updateBoxes false the cached boxes are used as they stand, so the caller
    // must have them current.
    if (updateBoxes) {
        if (other->m_InstanceFlags & INSTANCE_BBOX_DIRTY) Compute_BoundingBox(other, true);
        if (instance->m_InstanceFlags & INSTANCE_BBOX_DIRTY) Compute_BoundingBox(instance, true);
    }
    const tagQXRECT& a = instance->m_bbox;
    const tagQXRECT& b = other->m_bbox;
    const bool compat = Compat();
    const float e = compat ? 1.0f : 0.0f;
    // Boxes that merely touch do not collide. In compatibility mode a right edge of 19 against a
    // left edge of 20 is a miss, while 19 against 19 shares a pixel column and goes on.
    if (b.left >= a.right + e || a.left >= b.right + e || b.top >= a.bottom + e || a.top >= b.bottom + e) return false;
    CSprite* sprite = FramedSprite(instance);
    CSprite* otherSprite = FramedSprite(other);
    if (!sprite || !otherSprite) return false;
    const int k1 = sprite->m_collisionKind;
    const int k2 = otherSprite->m_collisionKind;
    const bool anyPrecise = k1 == COLLISION_PRECISE || k2 == COLLISION_PRECISE;
    const bool anyRotated = instance->m_ImageAngle != 0.0f || other->m_ImageAngle != 0.0f;
    // Turned masks are checked here as well, so that pairs whose rotated boxes are apart never
    // reach the per-pixel test.
    if (k1 == COLLISION_ROTATED_BBOX || k2 == COLLISION_ROTATED_BBOX || (anyPrecise && anyRotated)) {
        if (!SeparatingAxisCollision(instance, other)) return false;
    }
    // One precise sprite is enough to require the mask test; the other sprite goes along with its
    // own frame, box and transform.
    if (anyPrecise) {
        if (compat) {
            return sprite->OrigPreciseCollision(Frame(instance), a, instance->x, instance->y, instance->m_ImageScaleX,
                                                instance->m_ImageScaleY, instance->m_ImageAngle, otherSprite,
                                                Frame(other), b, other->x, other->y, other->m_ImageScaleX,
                                                other->m_ImageScaleY, other->m_ImageAngle);
        }
        return sprite->PreciseCollision(Frame(instance), a, instance->x, instance->y, instance->m_ImageScaleX,
                                        instance->m_ImageScaleY, instance->m_ImageAngle, otherSprite, Frame(other), b,
                                        other->x, other->y, other->m_ImageScaleX, other->m_ImageScaleY,
                                        other->m_ImageAngle);
    }
    if (compat) return true;
    // The slightly smaller bias lets a centre exactly on the low end count: an overlap from 2.5 to
    // 3.0 gives floors 2 and 3 and passes, where Collision_Rectangle's 0.5 would reject it.
    return CoversCentre(std::max(a.left, b.left), std::min(a.right, b.right), 0.49999f) &&
           CoversCentre(std::max(a.top, b.top), std::min(a.bottom, b.bottom), 0.49999f);
}

// Pose against pose when both have one, otherwise pose against the other's box or mask. It brings
// both boxes up to date itself, so callers need not.
bool Collision_Skeleton(CInstance* skeletonInstance, CInstance* other, bool precise)
{
    Maybe_Compute_BoundingBox(skeletonInstance, true);
    Maybe_Compute_BoundingBox(other, true);
    const tagQXRECT& s = skeletonInstance->m_bbox;
    const tagQXRECT& o = other->m_bbox;
    const float b = Compat() ? 1.0f : -0.00001f;
    // The other box's right and bottom are widened by a full pixel in both modes; only the
    // skeleton's own edges depend on the mode.
    if (o.left >= s.right + b || o.right + 1.0f <= s.left || o.top >= s.bottom + b || o.bottom + 1.0f <= s.top) {
        return false;
    }
    const CSprite* otherSprite = FramedSprite(other);
    if (!otherSprite) return false;
    if (!precise) return true;
    CSkeletonInstance* skeleton = GetCollisionSkeleton(skeletonInstance);
    if (!skeleton) return false;
    // Read once and kept, because the call clears the loop offset and a second one would return
    // the index without it.
    const float frame = CollisionImageIndex(skeletonInstance, true);
    if (CSkeletonInstance* theirs = GetCollisionSkeleton(other)) {
        return skeleton->SkeletonCollision(frame, skeletonInstance->x, skeletonInstance->y,
                                           skeletonInstance->m_ImageScaleX, skeletonInstance->m_ImageScaleY,
                                           skeletonInstance->m_ImageAngle, theirs, CollisionImageIndex(other, true),
                                           other->x, other->y, other->m_ImageScaleX, other->m_ImageScaleY,
                                           other->m_ImageAngle);
    }
    // For any kind but a precise mask, overlapping boxes already count as a hit.
    if (otherSprite->m_collisionKind != COLLISION_PRECISE) return true;
    const CSprite* mask = other->m_MaskIndex >= 0 ? otherSprite : nullptr;
    const int otherFrame = mask && mask->m_collisionKind == COLLISION_SKELETON ? 0 : Frame(other);
    return skeleton->SpriteCollision(frame, skeletonInstance->x, skeletonInstance->y, skeletonInstance->m_ImageScaleX,
                                     skeletonInstance->m_ImageScaleY, skeletonInstance->m_ImageAngle, otherSprite,
                                     &other->m_bbox, otherFrame, other->x, other->y, other->m_ImageScaleX,
                                     other->m_ImageScaleY, other->m_ImageAngle);
}
