// IK: solved in the space in which a bone's local rotation is measured (its
// parent's, or the skeleton's for a root or a bone that inherits no
// rotation), so the result is the local rotation a pose would key.
#include <algorithm>
#include <cmath>

#include "sprite/skeleton/Constraints.h"
#include "sprite/skeleton/SkeletonTypes.h"

namespace {

constexpr float kIkPi = 3.14159265358979323846f;
constexpr float kIkRadDeg = 180.0f / kIkPi;

// Into [-180, 180]: a rotation mixed in turns the short way.
float IkWrap(float degrees) { return degrees - std::floor((degrees + 180.0f) / 360.0f) * 360.0f; }

// The matrix that turns a bone's local rotation into world directions, and
// the bone's world origin.
struct IkFrame {
    float a, b, c, d;
    float originX, originY;
};

IkFrame FrameOf(const spBone* bone)
{
    const spSkeleton* skeleton = bone->skeleton;
    const float sx = skeleton->scaleX, sy = skeleton->scaleY * (spBone_isYDown() ? -1.0f : 1.0f);
    const spBone* parent = bone->parent;
    IkFrame f{sx, 0, 0, sy, 0, 0};
    if (!parent) {
        f.originX = bone->ax * sx + skeleton->x;
        f.originY = bone->ay * sy + skeleton->y;
        return f;
    }
    f.originX = parent->a * bone->ax + parent->b * bone->ay + parent->worldX;
    f.originY = parent->c * bone->ax + parent->d * bone->ay + parent->worldY;
    const spTransformMode mode = bone->data->transformMode;
    // Bones that inherit no rotation turn in the skeleton's axes.
    if (mode != SP_TRANSFORMMODE_ONLYTRANSLATION && mode != SP_TRANSFORMMODE_NOROTATIONORREFLECTION)
        f.a = parent->a, f.b = parent->b, f.c = parent->c, f.d = parent->d;
    return f;
}

// The world point as a vector from the frame's origin, in the frame's axes;
// false when the frame has no inverse.
bool IntoFrame(const IkFrame& f, float worldX, float worldY, float& x, float& y)
{
    const float det = f.a * f.d - f.b * f.c;
    if (det == 0 || !std::isfinite(det)) return false;
    const float dx = worldX - f.originX, dy = worldY - f.originY;
    x = (dx * f.d - dy * f.b) / det;
    y = (dy * f.a - dx * f.c) / det;
    return true;
}

}  // namespace

void spIkConstraint_apply1(spBone* bone, float targetX, float targetY, bool compress, bool stretch, bool uniform,
                           float mix)
{
    const IkFrame frame = FrameOf(bone);
    float tx, ty;
    float rotation = bone->arotation, sx = bone->ascaleX, sy = bone->ascaleY;
    if (IntoFrame(frame, targetX, targetY, tx, ty) && (tx != 0 || ty != 0)) {
        float aim = std::atan2(ty, tx) * kIkRadDeg - bone->ashearX;
        if (bone->ascaleX < 0) aim += 180;  // a mirrored bone points backwards
        rotation += IkWrap(aim - bone->arotation) * mix;
        const float length = bone->data->length * std::fabs(sx);
        const float distance = std::sqrt(tx * tx + ty * ty);
        if ((compress && distance < length) || (stretch && distance > length && length > 0.0001f)) {
            const float s = (distance / length - 1) * mix + 1;
            sx *= s;
            if (uniform) sy *= s;
        }
    }
    spBone_updateWorldTransformWith(bone, bone->ax, bone->ay, rotation, sx, sy, bone->ashearX, bone->ashearY);
}

void spIkConstraint_apply2(spBone* parent, spBone* child, float targetX, float targetY, int bendDirection,
                           bool stretch, bool uniform, float softness, float mix)
{
    const IkFrame frame = FrameOf(parent);
    float psx = parent->ascaleX, psy = parent->ascaleY;
    float parentRotation = parent->arotation, childRotation = child->arotation;
    float tx, ty;
    // Lengths in the parent bone's own units: its scale carries both bones.
    const float scale = std::fabs(psx);
    const float ax = child->ax, ay = child->ay;
    const float l1 = std::sqrt(ax * ax + ay * ay), l2 = child->data->length * child->ascaleX;
    if (scale > 0.0001f && IntoFrame(frame, targetX, targetY, tx, ty)) {
        float distance = std::sqrt(tx * tx + ty * ty) / scale;
        const float reach = l1 + std::fabs(l2);
        // Softness: over the last `softness` of reach the chain slows down,
        // easing (C1, quadratic) into full reach `softness` beyond it.
        const float soft = softness / scale;
        if (soft > 0 && distance > reach - soft) {
            const float into = distance - (reach - soft);
            distance = into >= 2 * soft ? reach : reach - soft + into - into * into / (4 * soft);
        }
        if (stretch && distance > reach && reach > 0.0001f) {
            const float s = (distance / reach - 1) * mix + 1;
            psx *= s;
            if (uniform) psy *= s;
        }
        const float aimAngle = std::atan2(ty, tx) * kIkRadDeg;
        const float childAngle = std::atan2(ay, ax) * kIkRadDeg;
        float tipX = ax, tipY = ay, bend = 0;
        if (l1 > 0.0001f && std::fabs(l2) > 0.0001f) {
            // The elbow angle from both lengths and the distance.
            const float cosBend =
                std::clamp((distance * distance - l1 * l1 - l2 * l2) / (2 * l1 * l2), -1.0f, 1.0f);
            bend = std::acos(cosBend) * kIkRadDeg * (bendDirection < 0 ? -1.0f : 1.0f);
            const float tipAngle = (childAngle + bend) / kIkRadDeg;
            tipX = ax + l2 * std::cos(tipAngle);
            tipY = ay + l2 * std::sin(tipAngle);
        }
        const float childAim = childAngle + bend - child->ashearX;
        const float parentAim = aimAngle - std::atan2(tipY, tipX) * kIkRadDeg - parent->ashearX;
        parentRotation += IkWrap(parentAim - parent->arotation) * mix;
        childRotation += IkWrap(childAim - child->arotation) * mix;
    }
    spBone_updateWorldTransformWith(parent, parent->ax, parent->ay, parentRotation, psx, psy, parent->ashearX,
                                    parent->ashearY);
    spBone_updateWorldTransformWith(child, child->ax, child->ay, childRotation, child->ascaleX, child->ascaleY,
                                    child->ashearX, child->ashearY);
}

void spIkConstraint_update(spIkConstraint* self)
{
    if (self->bones.empty() || !self->target) return;
    const spBone* target = self->target;
    if (self->bones.size() == 1)
        spIkConstraint_apply1(self->bones[0], target->worldX, target->worldY, self->compress, self->stretch,
                              self->data->uniform, self->mix);
    else
        spIkConstraint_apply2(self->bones[0], self->bones[1], target->worldX, target->worldY, self->bendDirection,
                              self->stretch, self->data->uniform, self->softness, self->mix);
}
