// What script functions ask of a skeleton sprite's shapes: the slots under a
// point, the setup pose's slot rows and the attachments skins give a slot.
#include <algorithm>
#include <cmath>
#include <memory>

#include "sprite/SkeletonInstance.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/skeleton/SkeletonBounds.h"
#include "sprite/skeleton/SkeletonTypes.h"

namespace {

// Which side of the edge a to b the point lies on.
float SlotEdgeSide(float px, float py, float ax, float ay, float bx, float by)
{
    // This is the cross product of the edge and the point's offset from a, so the sign gives the
    // side and zero means on the line. For the edge (0,0) to (10,0), the point (5,2) gives 5*0 -
    // 2*10 = -20.
    return (px - ax) * (by - ay) - (py - ay) * (bx - ax);
}

// Inside a convex outline when strictly on one side of every edge; either
// winding counts, so mirrored poses hit too.
bool InsideConvexOutline(const float* points, int count, float px, float py)
{
    // A point exactly on an edge adds to neither count and so is outside. A flat triangle holds no
    // point, as its edges cannot all give the same sign.
    int below = 0, above = 0;
    for (int k = 0; k < count; ++k) {
        const int next = (k + 1) % count;
        const float e = SlotEdgeSide(px, py, points[2 * k], points[2 * k + 1], points[2 * next], points[2 * next + 1]);
        below += e < 0, above += e > 0;
    }
    return below == count || above == count;
}

// The caller owns world as scratch space, so a walk over many slots can reuse one allocation.
bool SlotContains(spSlot* slot, float px, float py, std::vector<float>& world)
{
    spAttachment* a = slot->attachment;
    if (!a) return false;
    if (a->type == SP_ATTACHMENT_REGION) {
        float corners[8];
        spRegionAttachment_computeWorldVertices(static_cast<spRegionAttachment*>(a), slot, corners, 0, 2);
        return InsideConvexOutline(corners, 4, px, py);
    }
    if (a->type != SP_ATTACHMENT_MESH && a->type != SP_ATTACHMENT_BOUNDING_BOX) return false;
    auto* vertices = static_cast<spVertexAttachment*>(a);
    const int n = vertices->worldVerticesLength;
    if (n <= 0) return false;
    world.resize(size_t(n));
    spVertexAttachment_computeWorldVertices(vertices, slot, 0, n, world.data(), 0, 2);
    if (a->type == SP_ATTACHMENT_BOUNDING_BOX) {
        // A bounding box may be concave, which the convex test cannot handle, so it goes to the
        // polygon test.
        spPolygon polygon;
        polygon.vertices = world;
        polygon.count = n;
        return spPolygon_containsPoint(&polygon, px, py);
    }
    const auto* mesh = static_cast<spMeshAttachment*>(a);
    const size_t points = size_t(n / 2);
    // Leftover indices that make no full triangle are ignored. With n = 8 there are 4 points, so
    // index 4 would read world[8], past the end; that triangle is skipped and the others still
    // count.
    for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3) {
        float triangle[6];
        bool inRange = true;
        for (size_t k = 0; k < 3; ++k) {
            const size_t i = mesh->triangles[t + k];
            inRange = inRange && i < points;
            if (!inRange) break;
            triangle[2 * k] = world[2 * i], triangle[2 * k + 1] = world[2 * i + 1];
        }
        if (inRange && InsideConvexOutline(triangle, 3, px, py)) return true;
    }
    return false;
}

}  // namespace

void CSkeletonSprite::GetSlotsAtSpritePos(CInstance* instance, const char* animation, const char* skin, float frame,
                                          float xscale, float yscale, float angle, float x, float y,
                                          std::vector<std::string>& names)
{
    names.clear();
    if (!HasData()) return;
    spBone_setYDown(1);
    std::unique_ptr<CSkeletonInstance> temporary;
    CSkeletonInstance* pose = Skeleton_PoseOf(instance);
    const bool named = animation && *animation;
    // A named animation or skin is selected on the instance's own pose and stays selected after
    // the query; without a name the pose keeps what it has. A temporary pose has no such choice to
    // keep, so null is passed for a missing name.
    if (pose) {
        if (named) pose->SelectAnimationExt(animation, 0, true, nullptr);
        if (skin && *skin) pose->SelectSkin(skin);
    } else {
        temporary = std::make_unique<CSkeletonInstance>(this);
        pose = temporary.get();
        pose->SelectAnimationExt(named ? animation : nullptr, 0, true, nullptr);
        pose->SelectSkin(skin && *skin ? skin : nullptr);
    }
    if (!pose->Skeleton()) return;
    pose->SetAnimationTransform(frame, xscale, yscale, angle, instance, nullptr);
    // Poses are not turned; the drawing turns them by the angle. Turn the
    // point back instead.
    const float theta = angle * 3.14159265f / 180.0f;
    // With an angle of 90, c is 0 and s is 1, so the point (0,-10), above the origin as y runs
    // down, becomes (10,0), to the right of it in the unturned pose.
    const float c = std::cos(theta), s = std::sin(theta);
    const float px = x * c - y * s, py = x * s + y * c;
    std::vector<float> world;
    const std::vector<spSlot*>& order = pose->Skeleton()->drawOrder;
    // Later slots in the draw order cover earlier ones, so walking backwards puts the topmost hit
    // first in names.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (SlotContains(*it, px, py, world)) names.push_back((*it)->data->name);
}

void CSkeletonSprite::GetSlotData(std::vector<SkeletonSlotRow>& rows) const
{
    rows.clear();
    if (!m_data) return;
    for (const spSlotData* slot : m_data->slots)
        rows.push_back({slot->name, slot->boneData ? slot->boneData->name : "",
                        slot->hasAttachmentName ? slot->attachmentName : "(none)"});
}

std::vector<std::string> CSkeletonSprite::GetAttachmentsForSlot(const char* slot) const
{
    std::vector<std::string> names;
    // Missing data and a null name both become -1, the same result as an unknown slot.
    const int index = m_data && slot ? spSkeletonData_findSlotIndex(m_data, slot) : -1;
    if (index < 0) return names;
    for (const spSkin* skin : m_data->skins)
        for (const spSkinEntry& entry : spSkin_getAttachments(skin))
            if (entry.slotIndex == index) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    // unique drops only equal neighbours, so the sort must come first: b, a, b sorts to a, b, b
    // and ends as a, b.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}
