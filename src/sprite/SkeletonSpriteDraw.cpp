// The ways a skeleton sprite is drawn: for an instance (its own pose), a
// frame of a named animation and skin, the pose at a time, and the outlines
// of a pose's bounding boxes. Each poses first, then hands the skeleton to
// DrawSkeleton.
#include <cmath>
#include <cstring>
#include <memory>

#include "core/Timing.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/skeleton/AnimationState.h"

namespace {

bool Named(const char* name) { return name && *name; }

// Selects the animation on track 0 (a name other than the one playing;
// none: the data's first again) and the skin; true when track 0 changed.
bool SelectFor(CSkeletonInstance& pose, const char* animation, const char* skin)
{
    spTrackEntry* before = pose.State() ? spAnimationState_getCurrent(pose.State(), 0) : nullptr;
    const spAnimation* was = before ? before->animation : nullptr;
    if (!Named(animation)) pose.SelectAnimationExt(nullptr, 0, true, nullptr);
    else if (std::strcmp(animation, pose.GetAnimation(0)) != 0) pose.SelectAnimationExt(animation, 0, true, nullptr);
    if (!Named(skin)) pose.SelectSkin(nullptr);
    else if (std::strcmp(skin, pose.GetSkin()) != 0) pose.SelectSkin(skin);
    spTrackEntry* after = pose.State() ? spAnimationState_getCurrent(pose.State(), 0) : nullptr;
    return (after ? after->animation : nullptr) != was;
}

}  // namespace

void CSkeletonSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle,
                           unsigned int colour, float alpha, CSprite* sprite)
{
    CInstance* instance = CSkeletonInstance::ms_drawInstance;
    if (CSkeletonInstance* pose = Skeleton_PoseOf(instance)) {
        spBone_setYDown(1);
        if (!pose->Skeleton()) return;
        pose->SetAnimationTransform(frame, xscale, yscale, angle, instance, sprite);
        DrawSkeleton(pose->Skeleton(), x, y, colour, alpha, angle);
        if (pose->m_drawCollision) DrawCollisionBounds(pose->RotatedBounds(), x, y);
        return;
    }
    Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr, sprite);
}

void CSkeletonSprite::Draw(const char* animation, const char* skin, float frame, float x, float y, float xscale,
                           float yscale, float angle, unsigned int colour, float alpha, CInstance* instance,
                           CSprite* sprite)
{
    if (!HasData()) return;
    spBone_setYDown(1);
    std::unique_ptr<CSkeletonInstance> temporary;
    CSkeletonInstance* pose = Skeleton_PoseOf(instance);
    if (!pose) {
        temporary = std::make_unique<CSkeletonInstance>(this);
        pose = temporary.get();
    }
    if (SelectFor(*pose, animation, skin)) pose->MarkChanged();
    pose->SetAnimationTransform(frame, xscale, yscale, angle, nullptr, sprite);
    if (pose->Skeleton()) DrawSkeleton(pose->Skeleton(), x, y, colour, alpha, angle);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                               float yscale, float angle, unsigned int colour, float alpha)
{
    if (!HasData()) return;
    spBone_setYDown(1);
    CSkeletonInstance pose(this);
    SelectFor(pose, animation, skin);
    spTrackEntry* entry = pose.State() ? spAnimationState_getCurrent(pose.State(), 0) : nullptr;
    const float duration = entry && entry->animation ? entry->animation->duration : 0.0f;
    const float frames = duration * float(g_GameTimer.GetFPS());
    // A zero duration would divide by zero: such an animation has frame 0 only.
    const float frame = duration > 0 ? std::floor(frames * time / duration + 0.5f) : 0.0f;
    pose.SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    if (pose.Skeleton()) DrawSkeleton(pose.Skeleton(), x, y, colour, alpha, angle);
}

void CSkeletonSprite::DrawFrame(const CSkeletonInstance* source, const char* animation, const char* skin, float frame,
                                float x, float y, float xscale, float yscale, float angle, unsigned int colour,
                                float alpha)
{
    if (!HasData() || !source || !source->Skeleton()) return;
    spBone_setYDown(1);
    CSkeletonInstance copy(*source);
    if (!copy.Skeleton()) return;
    if (SelectFor(copy, animation, skin)) copy.MarkChanged();
    copy.SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    // What the instance shows of its own attachments shows on the copy.
    for (const spSlot* slot : source->Skeleton()->slots)
        copy.SetAttachment(slot->data->name.c_str(), slot->attachment ? slot->attachment->name.c_str() : nullptr,
                           true);
    DrawSkeleton(copy.Skeleton(), x, y, colour, alpha, angle);
}

void CSkeletonSprite::DrawCollision(const char* animation, float frame, float x, float y, float xscale,
                                    float yscale, float angle, unsigned int, CSprite* sprite)
{
    if (!HasData()) return;
    spBone_setYDown(1);
    CSkeletonInstance pose(this);
    SelectFor(pose, animation, nullptr);
    pose.SetAnimationTransform(frame, xscale, yscale, angle, nullptr, sprite);
    DrawCollisionBounds(pose.RotatedBounds(), x, y);
}
