// Sprite, mask and image state of an instance.
#include <cmath>

#include "core/Error.h"
#include "object/CollisionHooks.h"
#include "object/Instance.h"
#include "object/InstanceSkeleton.h"
#include "object/SpriteInfo.h"
#include "sprite/SkeletonInstance.h"

void CInstance::MarkBoxDirty()
{
    m_InstanceFlags |= INSTANCE_BBOX_DIRTY;
    CollisionMarkDirty(this);
}

void CInstance::RecomputePlainTransform()
{
    const bool plain = m_ImageScaleX == 1.0f && m_ImageScaleY == 1.0f && m_ImageAngle == 0.0f &&
                       m_ImageBlend == 0xFFFFFF && m_ImageAlpha == 1.0f;
    if (plain)
        m_InstanceFlags |= INSTANCE_PLAIN_TRANSFORM;
    else
        m_InstanceFlags &= ~INSTANCE_PLAIN_TRANSFORM;
}

void CInstance::SetSpriteIndex(int index)
{
    if (index == m_SpriteIndex) return;
    m_SkeletonFrameCount = -1.0f;
    m_SpriteIndex = index;
    DropSkeletonAnimation();  // a new pose comes with a skeleton sprite
    SpriteInfo info;
    const bool exists = Sprite_GetInstanceInfo(index, info);
    const int frames = exists ? info.frameCount : 0;
    if (frames > int(m_ImageIndex)) {
        m_ImageLoopOffset = 0.0f;
    } else {
        if (exists && info.hasFrameSequence) m_SequencePosition = info.firstSequenceKey;
        m_ImageIndex = 0.0f;
        m_ImageLoopOffset = 0.0f;
    }
    MarkBoxDirty();
}

void CInstance::Set_MaskIndex(int index)
{
    if (index == m_MaskIndex) return;
    m_MaskIndex = index;
    MarkBoxDirty();
}

float CInstance::GetImageIndex() const
{
    if (m_kind != OBJECT_KIND_INSTANCE) return 0.0f;
    if (!m_pSkeletonAnimation) return m_ImageIndex;
    // Reading the index keeps it on the same moment of the animation when
    // the animation's length in frames changed since the last read (a new
    // animation crossfading in): index and pose frame are scaled alike.
    auto* self = const_cast<CInstance*>(this);
    CSkeletonInstance* pose = self->SkeletonAnimation();
    if (!pose) return m_ImageIndex;
    float frames = SkeletonFrameCount(self);
    if (frames <= 0.0f) {
        SpriteInfo info;
        frames = Sprite_GetInstanceInfo(m_SpriteIndex, info) ? float(info.frameCount) : 0.0f;
    }
    const float seen = m_SkeletonFrameCount;
    if (frames > 0.0f && seen > 0.0f && frames != seen) {
        const float scale = frames / seen;
        self->m_ImageIndex *= scale;
        pose->ScaleFrame(scale);
    }
    self->m_SkeletonFrameCount = frames;
    return m_ImageIndex;
}

float CInstance::GetImageNumber() const
{
    SpriteInfo info;
    if (!Sprite_GetInstanceInfo(m_SpriteIndex, info)) return 0.0f;
    // A skeleton's frames are those of its animation on track 0.
    if (info.isSkeleton) return SkeletonFrameCount(const_cast<CInstance*>(this));
    return float(info.frameCount);
}

void CInstance::SetImageIndex(float index)
{
    m_ImageIndex = index;
    m_ImageLoopOffset = 0.0f;
}

void CInstance::SetImageScaleX(float scale)
{
    if (scale == m_ImageScaleX) return;
    m_ImageScaleX = scale;
    RecomputePlainTransform();
    MarkBoxDirty();
}

void CInstance::SetImageScaleY(float scale)
{
    if (scale == m_ImageScaleY) return;
    m_ImageScaleY = scale;
    RecomputePlainTransform();
    MarkBoxDirty();
}

void CInstance::SetImageAngle(float angle)
{
    if (std::isnan(angle)) {
        // A NaN angle would poison every box and collision test after it.
        QXError("Attempting to set image angle to NaN");
        return;
    }
    if (angle == m_ImageAngle) return;
    m_ImageAngle = angle;
    RecomputePlainTransform();
    MarkBoxDirty();
}

void CInstance::SetImageAlpha(float alpha)
{
    m_ImageAlpha = alpha;
    RecomputePlainTransform();
}

void CInstance::SetImageBlend(uint32_t colour)
{
    m_ImageBlend = colour;
    RecomputePlainTransform();
}

int CInstance::CollisionSpace() const
{
    if (m_InstanceFlags & INSTANCE_DOMAIN_2) return 2;
    return (m_InstanceFlags & INSTANCE_DOMAIN_1) ? 1 : 0;
}
