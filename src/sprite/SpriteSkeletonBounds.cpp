// The box and size of a skeleton sprite: what its setup pose shows of
// regions and meshes, found on a pose made for the purpose; a sprite
// becoming a skeleton sprite.
#include <cmath>
#include <vector>

#include "core/QXRect.h"
#include "core/Saturate.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/skeleton/SkeletonTypes.h"

namespace {

// The setup pose's bounds: the default skin's first, then each skin in
// turn until one shows a region or a mesh.
bool SetupPoseBounds(CSkeletonSprite* skeleton, tagQXRECT& box)
{
    if (!skeleton || !skeleton->HasData()) return false;
    CSkeletonInstance pose(skeleton);
    spSkeleton* posed = pose.Skeleton();
    if (!posed) return false;
    // Rooms are y down, as every pose is.
    spBone_setYDown(1);
    spSkeleton_updateWorldTransform(posed);
    if (CSprite::GetSkeletonBounds(posed, box)) return true;
    for (spSkin* skin : skeleton->Data()->skins) {
        pose.SelectSkin(skin->name.c_str());
        spSkeleton_updateWorldTransform(posed);
        if (CSprite::GetSkeletonBounds(posed, box)) return true;
    }
    return false;
}

}  // namespace

bool CSprite::GetSkeletonBounds(spSkeleton* skeleton, tagQXRECT& box)
{
    box = {2147483648.0f, 2147483648.0f, -2147483648.0f, -2147483648.0f};
    if (!skeleton) return false;
    bool seen = false;
    std::vector<float> points;
    for (spSlot* slot : skeleton->slots) {
        spAttachment* attachment = slot->attachment;
        if (!attachment) continue;
        size_t count = 0;
        if (attachment->type == SP_ATTACHMENT_REGION) {
            points.resize(8);
            spRegionAttachment_computeWorldVertices(static_cast<spRegionAttachment*>(attachment), slot, points.data(),
                                                    0, 2);
            count = 8;
        } else if (attachment->type == SP_ATTACHMENT_MESH) {
            auto* mesh = static_cast<spMeshAttachment*>(attachment);
            if (mesh->worldVerticesLength < 2) continue;
            points.resize(size_t(mesh->worldVerticesLength));
            spVertexAttachment_computeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, points.data(), 0, 2);
            count = size_t(mesh->worldVerticesLength) & ~size_t(1);
        } else {
            continue;
        }
        seen = true;
        for (size_t k = 0; k < count; k += 2) {
            box.left = std::trunc(std::fmin(box.left, points[k]));
            box.right = std::trunc(std::fmax(box.right, points[k]));
            box.top = std::trunc(std::fmin(box.top, points[k + 1]));
            box.bottom = std::trunc(std::fmax(box.bottom, points[k + 1]));
        }
    }
    return seen;
}

bool CSprite::GetSkeletonSpriteSize(int& width, int& height) const
{
    tagQXRECT box{};
    if (!SetupPoseBounds(m_skeleton, box)) return false;
    // A damaged file may place its attachments anywhere a float reaches.
    width = TruncSaturated32(double(box.right) - double(box.left) + 0.5);
    height = TruncSaturated32(double(box.bottom) - double(box.top) + 0.5);
    return true;
}

void CSprite::ComputeSkeletonBoundingBox()
{
    tagQXRECT box{};
    if (SetupPoseBounds(m_skeleton, box)) m_bbox = box;
}

void CSprite::TakeSkeleton(CSkeletonSprite* skeleton)
{
    m_skeleton = skeleton;
    m_type = SPRITE_SKELETON;
    m_numFrames = kSkeletonFrameCount;
    // The size of what the setup pose shows; the size the file states when
    // it shows nothing.
    if (!GetSkeletonSpriteSize(m_width, m_height) && skeleton && skeleton->Data()) {
        m_width = TruncSaturated32(skeleton->Data()->width);
        m_height = TruncSaturated32(skeleton->Data()->height);
    }
    m_bboxMode = BBOX_FULL;
    m_collisionKind = COLLISION_BBOX;
    ComputeBoundingBox();
}
