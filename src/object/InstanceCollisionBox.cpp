// An instance's bounding box from its collision sprite or its skeleton's
// pose, the rotated corners the separating-axis tests use, and skeleton
// selection.
#include <cmath>
#include <utility>

#include "core/Error.h"
#include "core/GameOptions.h"
#include "core/MathConstants.h"
#include "debug/Profiler.h"
#include "object/CollisionHooks.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "object/InstanceCollisionSprite.h"
#include "object/Object.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {


// A box of zero size at the position, for an instance with nothing to collide with. Clearing the
// precise flag matters too, as an earlier sprite may have left it set.
void SetPointBox(CInstance* instance)
{
    instance->m_bbox = {instance->x, instance->y, instance->x, instance->y};
    instance->m_InstanceFlags &= ~INSTANCE_PRECISE;
}

// A single NaN or infinite edge fails the box. NaN needs catching because every ordered comparison
// with it is false, so no range check would notice it.
bool Finite(const tagQXRECT& b)
{
    return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom);
}

// The object pointer may be null, which is why there are two messages. A null name is replaced by
// an empty string, since %s must not be given a null pointer.
void ReportInvalidBounds(CInstance* instance)
{
    const tagQXRECT& b = instance->m_bbox;
    if (instance->m_pObject) {
        QXError("Attempting to set Instance id %d with Object Index %d (%s) with invalid bound top %f bottom %f "
                "left %f right %f\n",
                instance->m_ID, instance->m_ObjectIndex,
                instance->m_pObject->m_pName ? instance->m_pObject->m_pName : "", double(b.top), double(b.bottom),
                double(b.left), double(b.right));
    } else {
        QXError("Attempting to set Instance id %d with Object Index %d with invalid bound top %f bottom %f left %f "
                "right %f\n",
                instance->m_ID, instance->m_ObjectIndex, double(b.top), double(b.bottom), double(b.left),
                double(b.right));
    }
}

} // namespace

// The box relative to the origin, scaled but neither rotated nor moved. Both Compute_BoundingBox
// and getPoints start from it, so a change here shifts the cached box and the rotated corners
// together.
tagQXRECT CollisionLocalBox(const CInstance* instance, const CSprite& sprite)
{
    if (sprite.EnabledNineSlice()) return sprite.GetScaledBoundingBox(instance->m_ImageScaleX, instance->m_ImageScaleY);
    const tagQXRECT& s = sprite.m_bbox;
    const float sx = instance->m_ImageScaleX;
    const float sy = instance->m_ImageScaleY;
    const float ox = float(sprite.m_xOrigin);
    const float oy = float(sprite.m_yOrigin);
    // The sprite's right and bottom are inclusive, hence the added 1: columns 0 to 15 with origin
    // 8 and scale 2 give -16 to 16. A negative scale leaves left greater than right, so callers
    // must not assume an order.
    return {sx * (std::fmin(s.left, s.right) - ox), sy * (std::fmin(s.top, s.bottom) - oy),
            sx * (std::fmax(s.left, s.right) - ox + 1.0f), sy * (std::fmax(s.top, s.bottom) - oy + 1.0f)};
}

// A mask replaces the sprite entirely; a negative mask index means there is none.
CSprite* CollisionSprite(const CInstance* instance)
{
    return Sprite_Data(instance->m_MaskIndex >= 0 ? instance->m_MaskIndex : instance->m_SpriteIndex);
}

void Compute_BoundingBox(CInstance* instance, bool updateTree)
{
    ProfileStageScope profiled(kStageComputeBoundingBox);
    // A copy, not a reference: the box is overwritten below and CollisionUpdate needs the previous
    // one.
    const tagQXRECT old = instance->m_bbox;
    // Must precede the read of m_pMaskSkeleton, since it may delete that pose or build another.
    MaskCollisionSkeleton(instance);
    const bool compat = g_CollisionCompatibility != 0;
    const CSprite* sprite = CollisionSprite(instance);
    bool moveInTree = false;
    // The mask's pose is posed for nobody: its events reach no instance.
    CSkeletonInstance* const mask = instance->m_pMaskSkeleton;
    // The instance's own pose is considered only without a mask. A mask that has no pose falls
    // through to the plain sprite branches.
    CSkeletonInstance* skeleton = mask ? mask : instance->m_MaskIndex < 0 ? GetCollisionSkeleton(instance) : nullptr;
    if (skeleton) {
        // The box of the pose's bounding boxes; without any, a point.
        CInstance* const saved = CSkeletonInstance::ms_drawInstance;
        // This static is shared by all skeletons, so the previous value is saved first and put
        // back once the box is computed.
        CSkeletonInstance::ms_drawInstance = mask ? nullptr : instance;
        const float frame = CollisionImageIndex(instance, !mask);
        tagQXRECT box{};
        if (skeleton->ComputeBoundingBox(&box, frame, instance->x, instance->y, instance->m_ImageScaleX,
                                         instance->m_ImageScaleY, instance->m_ImageAngle)) {
            instance->m_bbox = box;
            instance->m_InstanceFlags |= INSTANCE_PRECISE;
            moveInTree = true;
        } else {
            SetPointBox(instance);
        }
        CSkeletonInstance::ms_drawInstance = saved;
    } else if (!sprite) {
        SetPointBox(instance);
    } else {
        const bool nineSlice = sprite->EnabledNineSlice() != nullptr;
        const float x = instance->x;
        const float y = instance->y;
        tagQXRECT& box = instance->m_bbox;
        if (instance->m_ImageAngle != 0.0f) {
            tagQXRECT local = CollisionLocalBox(instance, *sprite);
            // Makes up for the 1 taken off the right and bottom edges after the rotation.
            if (nineSlice && compat) {
                local.right += 1.0f;
                local.bottom += 1.0f;
            }
            const float a = instance->m_ImageAngle * kPi / 180.0f;
            const float c = std::cos(a);
            const float s = std::sin(a);
            const float lx[4] = {local.left, local.right, local.right, local.left};
            const float ly[4] = {local.top, local.top, local.bottom, local.bottom};
            for (int i = 0; i < 4; ++i) {
                // With y growing downward, a positive angle turns counter-clockwise on screen: at
                // 90 degrees the local point (10, 0) lands at (x, y - 10).
                const float X = x + lx[i] * c + ly[i] * s;
                const float Y = y - lx[i] * s + ly[i] * c;
                // The first corner sets all four edges, because the box still holds its old values
                // and would otherwise never shrink.
                if (i == 0 || X < box.left) box.left = X;
                if (i == 0 || X > box.right) box.right = X;
                if (i == 0 || Y < box.top) box.top = Y;
                if (i == 0 || Y > box.bottom) box.bottom = Y;
            }
            if (compat) {
                box.left = std::nearbyint(box.left);
                box.top = std::nearbyint(box.top);
                // Rounding first and then subtracting gives inclusive pixels: edges of 10.3 and
                // 20.4 become 10 and 19.
                box.right = std::nearbyint(box.right) - 1.0f;
                box.bottom = std::nearbyint(box.bottom) - 1.0f;
            }
        } else if (nineSlice) {
            const tagQXRECT local = CollisionLocalBox(instance, *sprite);
            box = {local.left + x, local.top + y, local.right + x, local.bottom + y};
        } else {
            const tagQXRECT& s = sprite->m_bbox;
            const float sx = instance->m_ImageScaleX;
            const float sy = instance->m_ImageScaleY;
            // With columns 0 to 15, origin 8, scale 2 and x = 100, left is 84 and right is 84 + 32
            // = 116, or 115 once made inclusive in compatibility mode.
            box.left = sx * (s.left - float(sprite->m_xOrigin)) + x;
            box.right = box.left + sx * (s.right - s.left + 1.0f);
            box.top = sy * (s.top - float(sprite->m_yOrigin)) + y;
            box.bottom = box.top + sy * (s.bottom - s.top + 1.0f);
            if (compat) {
                box.left = std::nearbyint(box.left);
                box.right = std::nearbyint(box.right);
                box.top = std::nearbyint(box.top);
                box.bottom = std::nearbyint(box.bottom);
            }
            // A negative scale mirrors the box, and the swap has to come before the subtraction
            // below. At scale -1 the same sprite gives left 108 and right 92; swapped and reduced
            // that is 92 to 107, whereas reducing first would shift the wrong edge.
            if (box.left > box.right) std::swap(box.left, box.right);
            if (box.top > box.bottom) std::swap(box.top, box.bottom);
            if (compat) {
                box.right -= 1.0f;
                box.bottom -= 1.0f;
            }
        }
        // The rectangle, ellipse and line tests read this flag to decide whether to go on to the
        // mask.
        if (sprite->m_collisionKind == COLLISION_PRECISE) {
            instance->m_InstanceFlags |= INSTANCE_PRECISE;
        } else {
            instance->m_InstanceFlags &= ~INSTANCE_PRECISE;
        }
        moveInTree = true;
    }
    // Cleared even when the box turns out not to be finite, so the error is not raised again until
    // something marks the box dirty.
    instance->m_InstanceFlags &= ~INSTANCE_BBOX_DIRTY;
    if (!Finite(instance->m_bbox)) {
        ReportInvalidBounds(instance);
        return;
    }
    // Point boxes never get here with moveInTree set, so they do not move the instance in the
    // tree.
    if (updateTree && moveInTree) CollisionUpdate(instance, old);
}

void Maybe_Compute_BoundingBox(CInstance* instance, bool updateTree)
{
    // Comes first because a changed mask marks the box dirty, which the next check must see.
    MaskCollisionSkeleton(instance);
    if (instance->m_InstanceFlags & INSTANCE_BBOX_DIRTY) {
        Compute_BoundingBox(instance, updateTree);
        return;
    }
    // Without a skeleton, a box that is not dirty is current.
    if (!UseSkeletonCollision(instance)) return;
    CSkeletonInstance* skeleton = GetCollisionSkeleton(instance);
    if (!skeleton) return;
    // A pose that changed since the box was computed changes the box.
    CInstance* const saved = CSkeletonInstance::ms_drawInstance;
    CSkeletonInstance::ms_drawInstance = instance->m_pMaskSkeleton ? nullptr : instance;
    const bool changed = skeleton->SetAnimationTransform(CollisionImageIndex(instance, true), instance->m_ImageScaleX,
                                                         instance->m_ImageScaleY, instance->m_ImageAngle, nullptr,
                                                         Sprite_Data(instance->m_SpriteIndex));
    CSkeletonInstance::ms_drawInstance = saved;
    if (changed) Compute_BoundingBox(instance, updateTree);
}

// Corners are neither rounded nor made inclusive, even in compatibility mode. Without a sprite all
// four fall on the instance's position.
void getPoints(CInstance* instance, s_points& out)
{
    const CSprite* sprite = CollisionSprite(instance);
    tagQXRECT local{0.0f, 0.0f, 0.0f, 0.0f};
    if (sprite) local = CollisionLocalBox(instance, *sprite);
    // The negated angle with the usual rotation formula gives the same turn as
    // Compute_BoundingBox: at 90 degrees (10, 0) again goes to (x, y - 10).
    const float theta = -instance->m_ImageAngle * kPi / 180.0f;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const float x = instance->x;
    const float y = instance->y;
    auto corner = [&](float lx, float ly, float& ox, float& oy) {
        ox = x + lx * c - ly * s;
        oy = y + lx * s + ly * c;
    };
    corner(local.left, local.top, out.x0, out.y0);
    corner(local.right, local.top, out.x1, out.y1);
    corner(local.right, local.bottom, out.x2, out.y2);
    corner(local.left, local.bottom, out.x3, out.y3);
}

// With a mask set this only returns the stored pose, possibly null, and never falls back to the
// instance's own skeleton. MaskCollisionSkeleton has to have run since the mask changed.
CSkeletonInstance* GetCollisionSkeleton(CInstance* instance)
{
    if (instance->m_MaskIndex >= 0) return instance->m_pMaskSkeleton;
    const CSprite* sprite = Sprite_Data(instance->m_SpriteIndex);
    if (sprite && sprite->m_type == SPRITE_SKELETON && sprite->m_collisionKind == COLLISION_SKELETON)
        return instance->SkeletonAnimation();
    return nullptr;
}

namespace {

// The skeleton a mask sprite of collision kind 3 poses; null for any other
// mask, and for one that says skeleton but carries no skeleton data (it
// collides as a plain sprite would).
CSkeletonSprite* MaskSkeletonSprite(const CInstance* instance)
{
    const CSprite* mask = instance->m_MaskIndex >= 0 ? Sprite_Data(instance->m_MaskIndex) : nullptr;
    if (!mask || mask->m_collisionKind != COLLISION_SKELETON || !mask->m_skeleton) return nullptr;
    return mask->m_skeleton->HasData() ? mask->m_skeleton : nullptr;
}

}  // namespace

bool UseSkeletonCollision(CInstance* instance)
{
    // Asks the mask's sprite rather than the stored pose, so the answer holds even before
    // MaskCollisionSkeleton has built one.
    if (instance->m_MaskIndex >= 0) return MaskSkeletonSprite(instance) != nullptr;
    return GetCollisionSkeleton(instance) != nullptr;
}

CSkeletonInstance* MaskCollisionSkeleton(CInstance* instance)
{
    // A reference to the instance's field, so the assignment below stores the new pose there.
    CSkeletonInstance*& pose = instance->m_pMaskSkeleton;
    CSkeletonSprite* const wanted = MaskSkeletonSprite(instance);
    // Compares skeleton data, not mask indices: switching between masks that share the same data
    // keeps the pose.
    if (pose && wanted && pose->Data() == wanted->Data()) return pose;
    if (!pose && !wanted) return nullptr;
    // The instance owns this pose, so pointers obtained earlier are dangling after a mask change.
    delete pose;
    pose = wanted ? new CSkeletonInstance(wanted) : nullptr;
    // The cached box was computed for the previous mask state and no longer applies.
    instance->MarkBoxDirty();
    return pose;
}

float CollisionImageIndex(CInstance* instance, bool consume)
{
    const CSprite* mask = instance->m_MaskIndex >= 0 ? Sprite_Data(instance->m_MaskIndex) : nullptr;
    // Returns before the loop offset is touched, so it stays pending even with consume.
    if (mask && mask->m_collisionKind == COLLISION_SKELETON) return 0.0f;
    float index = instance->m_ImageIndex;
    if (consume) {
        // With index 0.5 and offset 4, the first consuming call returns 4.5 and the next one 0.5.
        index += instance->m_ImageLoopOffset;
        instance->m_ImageLoopOffset = 0.0f;
    }
    return index;
}
