// Bones and slots as game code reads and sets them: setup data and current
// state of a bone as named values, and a row per slot.
#include <cmath>

#include "sprite/SkeletonInstance.h"
#include "sprite/skeleton/SkeletonTypes.h"

// The array's size is fixed at kCount: a name too many does not compile, and a name too few leaves
// a null entry at the end.
const char* const SkeletonBoneFields::kKeys[SkeletonBoneFields::kCount] = {
    "length", "x", "y", "angle", "xscale", "yscale", "worldX", "worldY",
    "worldAngleX", "worldAngleY", "worldScaleX", "worldScaleY", "appliedAngle"};

namespace {

using BoneField = SkeletonBoneFields;

// Turns (x, y) by degrees the way the drawing turns a skeleton: a positive
// angle turns counter-clockwise on the y-down screen.
void TurnLikeDrawing(float degrees, float& x, float& y)
{
    const float theta = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(theta), s = std::sin(theta);
    // Both results are formed before either is stored, as each needs the old x and y. At 90
    // degrees (1, 0) becomes (0, -1), which points up on the screen.
    const float tx = x * c + y * s, ty = -x * s + y * c;
    x = tx, y = ty;
}

}  // namespace

bool CSkeletonInstance::GetBoneData(const char* bone, SkeletonBoneFields& out) const
{
    const spBoneData* d = m_data && bone ? spSkeletonData_findBone(m_data, bone) : nullptr;
    if (!d) return false;
    out.Put(BoneField::kLength, d->length);
    out.Put(BoneField::kX, d->x);
    out.Put(BoneField::kY, d->y);
    out.Put(BoneField::kAngle, d->rotation);
    out.Put(BoneField::kXScale, d->scaleX);
    out.Put(BoneField::kYScale, d->scaleY);
    // A root bone answers with an empty parent name here, whereas GetBoneState leaves parent and
    // hasParent as they came in.
    out.parent = d->parent ? d->parent->name : "";
    out.hasParent = true;
    return true;
}

// Writes the setup data only, and only the fields marked present. The bones of m_skeleton are not
// touched, and world values or a parent passed in have no effect.
bool CSkeletonInstance::SetBoneData(const char* bone, const SkeletonBoneFields& in)
{
    spBoneData* d = m_data && bone ? spSkeletonData_findBone(m_data, bone) : nullptr;
    if (!d) return false;
    if (in.present[BoneField::kLength]) d->length = float(in.value[BoneField::kLength]);
    if (in.present[BoneField::kX]) d->x = float(in.value[BoneField::kX]);
    if (in.present[BoneField::kY]) d->y = float(in.value[BoneField::kY]);
    if (in.present[BoneField::kAngle]) d->rotation = float(in.value[BoneField::kAngle]);
    if (in.present[BoneField::kXScale]) d->scaleX = float(in.value[BoneField::kXScale]);
    if (in.present[BoneField::kYScale]) d->scaleY = float(in.value[BoneField::kYScale]);
    return true;
}

bool CSkeletonInstance::GetBoneState(float instanceX, float instanceY, float imageAngle, const char* bone,
                                     SkeletonBoneFields& out) const
{
    spBone* b = m_skeleton && bone ? spSkeleton_findBone(m_skeleton, bone) : nullptr;
    if (!b) return false;
    out.Put(BoneField::kX, b->x);
    out.Put(BoneField::kY, b->y);
    out.Put(BoneField::kAngle, b->rotation);
    out.Put(BoneField::kXScale, b->scaleX);
    out.Put(BoneField::kYScale, b->scaleY);
    float wx = b->worldX, wy = b->worldY;
    // The turn comes before the instance's position is added, so it is about the skeleton's
    // origin: world (10, 0) at image angle 90 with the instance at (100, 50) reads as (100, 40).
    TurnLikeDrawing(imageAngle, wx, wy);
    out.Put(BoneField::kWorldX, double(wx) + instanceX);
    out.Put(BoneField::kWorldY, double(wy) + instanceY);
    out.Put(BoneField::kWorldAngleX, spBone_getWorldRotationX(b) - imageAngle);
    out.Put(BoneField::kWorldAngleY, spBone_getWorldRotationY(b) - imageAngle);
    out.Put(BoneField::kWorldScaleX, spBone_getWorldScaleX(b));
    out.Put(BoneField::kWorldScaleY, spBone_getWorldScaleY(b));
    out.Put(BoneField::kAppliedAngle, b->arotation);
    if (b->parent) {
        out.parent = b->parent->data->name;
        out.hasParent = true;
    }
    return true;
}

// Sets angle and scales first, then the position, either from a world position or from local x and
// y. Only the bone's local values are written; its world values are read as they were last
// computed.
bool CSkeletonInstance::SetBoneState(float instanceX, float instanceY, float imageAngle, const char* bone,
                                     const SkeletonBoneFields& in)
{
    spBone* b = m_skeleton && bone ? spSkeleton_findBone(m_skeleton, bone) : nullptr;
    if (!b) return false;
    if (in.present[BoneField::kAngle]) b->rotation = float(in.value[BoneField::kAngle]);
    if (in.present[BoneField::kXScale]) b->scaleX = float(in.value[BoneField::kXScale]);
    if (in.present[BoneField::kYScale]) b->scaleY = float(in.value[BoneField::kYScale]);
    // The asked-for world position in room coordinates, else where the bone is.
    float roomX = b->worldX, roomY = b->worldY;
    // The same steps as in GetBoneState, so a coordinate that is not given keeps the value a
    // script would read there.
    TurnLikeDrawing(imageAngle, roomX, roomY);
    roomX += instanceX, roomY += instanceY;
    if (in.present[BoneField::kWorldX]) roomX = float(in.value[BoneField::kWorldX]);
    if (in.present[BoneField::kWorldY]) roomY = float(in.value[BoneField::kWorldY]);
    float wx = roomX - instanceX, wy = roomY - instanceY;
    // Undoes the offset and the turn. In the example of GetBoneState, asking for worldX 105 gives
    // room (105, 40), offset (5, -10) and, turned back by 90 degrees, world (10, 5).
    TurnLikeDrawing(-imageAngle, wx, wy);
    // The way to room coordinates and back leaves rounding errors, so a difference under 0.01 on
    // both axes counts as no move and local x and y are used instead.
    if (std::fabs(wx - b->worldX) >= 0.01f || std::fabs(wy - b->worldY) >= 0.01f) {
        if (b->parent) {
            // A bone's x and y are in its parent's space, so the conversion goes through the
            // parent and not the bone itself.
            spBone_worldToLocal(b->parent, wx, wy, &b->x, &b->y);
        } else {
            // A root bone's parent space is the skeleton's own: its position,
            // scales and the y-down flip.
            const float sx = m_skeleton->scaleX, sy = m_skeleton->scaleY * (spBone_isYDown() ? -1.0f : 1.0f);
            // An axis scaled to zero cannot be inverted, so the bone keeps its old coordinate on
            // it.
            if (sx != 0) b->x = (wx - m_skeleton->x) / sx;
            if (sy != 0) b->y = (wy - m_skeleton->y) / sy;
        }
        // A world position that moves the bone wins: x and y given in the same call are ignored.
        return true;
    }
    if (in.present[BoneField::kX]) b->x = float(in.value[BoneField::kX]);
    if (in.present[BoneField::kY]) b->y = float(in.value[BoneField::kY]);
    return true;
}

void CSkeletonInstance::GetSlotData(std::vector<SkeletonSlotRow>& rows) const
{
    // Cleared before the check, so that without a skeleton the caller gets no rows instead of old
    // ones.
    rows.clear();
    if (!m_skeleton) return;
    for (const spSlot* slot : m_skeleton->slots)
        rows.push_back({slot->data->name, slot->data->boneData ? slot->data->boneData->name : "",
                        slot->attachment ? slot->attachment->name : "(none)"});
}
