// Transform constraints pull bones toward a target bone: in world space
// (the bones' world matrices, which the applied values then follow) or in
// local space (the applied values), absolutely or added on.
#include <cmath>

#include "sprite/skeleton/Constraints.h"
#include "sprite/skeleton/SkeletonTypes.h"

namespace {

constexpr float kTcPi = 3.14159265358979323846f;
constexpr float kTcDegRad = kTcPi / 180.0f;

// Into [-pi, pi].
float TcWrapRadians(float r) { return r - std::floor((r + kTcPi) / (2 * kTcPi)) * 2 * kTcPi; }

// Edits each bone's world matrix in a fixed order: rotation, translation, scale, shear. Each step
// works on the matrix the step before it left, so changing the order changes the result. Columns
// (a, c) and (b, d) are the bone's x and y axes.
void WorldConstraint(spTransformConstraint* self)
{
    const spTransformConstraintData* d = self->data;
    const spBone* t = self->target;
    const float ta = t->a, tb = t->b, tc = t->c, td = t->d;
    // Offsets are given in the skeleton's own turning sense; a reflected
    // target (as every y-down pose is) turns the other way in the world.
    const float reflect = ta * td - tb * tc > 0 ? 1.0f : -1.0f;
    const float offsetRotation = d->offsetRotation * kTcDegRad * reflect;
    const float offsetShearY = d->offsetShearY * kTcDegRad * reflect;
    for (spBone* bone : self->bones) {
        if (self->mixRotate != 0) {
            float r = std::atan2(tc, ta) + offsetRotation;
            if (!d->relative) r -= std::atan2(bone->c, bone->a);
            // Wrapping comes before mixing, so the bone turns the short way. A target at 170 and a
            // bone at -170 degrees differ by 340, which wraps to -20; a mix of 0.5 then turns the
            // bone by -10, not by 170.
            r = TcWrapRadians(r) * self->mixRotate;
            const float cosr = std::cos(r), sinr = std::sin(r);
            // The old values are copied first, since a is overwritten before c is computed from
            // it. Turning both columns by one angle keeps their lengths and the shear.
            const float a = bone->a, b = bone->b, c = bone->c, dd = bone->d;
            bone->a = cosr * a - sinr * c;
            bone->b = cosr * b - sinr * dd;
            bone->c = sinr * a + cosr * c;
            bone->d = sinr * b + cosr * dd;
        }
        if (self->mixX != 0 || self->mixY != 0) {
            // The offset is a point in the target's space.
            const float x = ta * d->offsetX + tb * d->offsetY + t->worldX;
            const float y = tc * d->offsetX + td * d->offsetY + t->worldY;
            // Relative adds a share of the target point itself, absolute a share of the distance
            // to it. With worldX 10, x 30 and a mix of 0.25 the results are 17.5 and 15.
            if (d->relative) {
                bone->worldX += x * self->mixX;
                bone->worldY += y * self->mixY;
            } else {
                bone->worldX += (x - bone->worldX) * self->mixX;
                bone->worldY += (y - bone->worldY) * self->mixY;
            }
        }
        if (self->mixScaleX != 0) {
            const float s = std::sqrt(bone->a * bone->a + bone->c * bone->c);
            const float ts = std::sqrt(ta * ta + tc * tc);
            // In absolute mode a zero-length axis keeps k at 1, which avoids dividing by zero.
            // With s 2, ts 3, no offset and a mix of 0.5, k is 2.5 / 2 = 1.25.
            float k = 1;
            if (d->relative) k = (ts - 1 + d->offsetScaleX) * self->mixScaleX + 1;
            else if (s != 0) k = (s + (ts - s + d->offsetScaleX) * self->mixScaleX) / s;
            bone->a *= k;
            bone->c *= k;
        }
        if (self->mixScaleY != 0) {
            const float s = std::sqrt(bone->b * bone->b + bone->d * bone->d);
            const float ts = std::sqrt(tb * tb + td * td);
            float k = 1;
            if (d->relative) k = (ts - 1 + d->offsetScaleY) * self->mixScaleY + 1;
            else if (s != 0) k = (s + (ts - s + d->offsetScaleY) * self->mixScaleY) / s;
            bone->b *= k;
            bone->d *= k;
        }
        if (self->mixShearY != 0) {
            // The angle from the x axis to the y axis, the target's against
            // the bone's (a quarter turn, reflected or not, when unsheared).
            const float b = bone->b, dd = bone->d;
            const float by = std::atan2(dd, b);
            float r;
            if (d->relative) r = std::atan2(td, tb) - std::atan2(tc, ta) - reflect * kTcPi / 2;
            else r = std::atan2(td, tb) - std::atan2(tc, ta) - (by - std::atan2(bone->c, bone->a));
            // The new angle starts from the y axis's current one. With both x axes at 0, the
            // bone's y axis at 90 and the target's at 60 degrees, absolute r is -30, and a mix of
            // 0.5 gives 75.
            r = by + (TcWrapRadians(r) + offsetShearY) * self->mixShearY;
            // The axis is rebuilt at its old length, so shearing leaves the scale alone.
            const float s = std::sqrt(b * b + dd * dd);
            bone->b = std::cos(r) * s;
            bone->d = std::sin(r) * s;
        }
        spBone_updateAppliedTransform(bone);
    }
}

// Mixes the applied values, then rebuilds the matrix from them. Offsets need no conversion because
// the applied angles are in degrees too, and a mix of 0 leaves its value unchanged.
void LocalConstraint(spTransformConstraint* self)
{
    const spTransformConstraintData* d = self->data;
    const spBone* t = self->target;
    for (spBone* bone : self->bones) {
        float rotation = bone->arotation, x = bone->ax, y = bone->ay;
        float scaleX = bone->ascaleX, scaleY = bone->ascaleY, shearY = bone->ashearY;
        if (d->relative) {
            rotation += (t->arotation + d->offsetRotation) * self->mixRotate;
            x += (t->ax + d->offsetX) * self->mixX;
            y += (t->ay + d->offsetY) * self->mixY;
            // Scale is a factor here: a target scale of 1.5 with no offset and a mix of 0.5
            // multiplies the bone's by 1.25, and a target scale of 1 changes nothing.
            scaleX *= (t->ascaleX - 1 + d->offsetScaleX) * self->mixScaleX + 1;
            scaleY *= (t->ascaleY - 1 + d->offsetScaleY) * self->mixScaleY + 1;
            shearY += (t->ashearY + d->offsetShearY) * self->mixShearY;
        } else {
            rotation += (t->arotation - rotation + d->offsetRotation) * self->mixRotate;
            x += (t->ax - x + d->offsetX) * self->mixX;
            y += (t->ay - y + d->offsetY) * self->mixY;
            scaleX += (t->ascaleX - scaleX + d->offsetScaleX) * self->mixScaleX;
            scaleY += (t->ascaleY - scaleY + d->offsetScaleY) * self->mixScaleY;
            shearY += (t->ashearY - shearY + d->offsetShearY) * self->mixShearY;
        }
        spBone_updateWorldTransformWith(bone, x, y, rotation, scaleX, scaleY, bone->ashearX, shearY);
    }
}

}  // namespace

// With every mix at 0 neither path runs, so the bones' matrices and applied values are not even
// recomputed.
void spTransformConstraint_update(spTransformConstraint* self)
{
    if (!self->target || self->bones.empty()) return;
    if (self->mixRotate == 0 && self->mixX == 0 && self->mixY == 0 && self->mixScaleX == 0 && self->mixScaleY == 0 &&
        self->mixShearY == 0)
        return;
    if (self->data->local) LocalConstraint(self);
    else WorldConstraint(self);
}
