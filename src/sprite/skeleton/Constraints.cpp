/*
 * Resets constraints to their setup values and builds the list that tells a skeleton in which
 * order to pose bones and run constraints. The builder takes the constraints active for the
 * current skin by their order value, appends the bones each one reads, then the constraint, and
 * marks the descendants of the bones it moved for posing again. Bones still unmarked as posed
 * follow at the end. A bone can thus appear in the list more than once.
 */
#include "sprite/skeleton/Constraints.h"

#include <algorithm>

#include "sprite/skeleton/SkeletonTypes.h"

// Copies the values that can be keyed; uniform is not among them, as spIkConstraint_update reads
// it from the data.
void spIkConstraint_setToSetupPose(spIkConstraint* self)
{
    const spIkConstraintData* d = self->data;
    self->mix = d->mix, self->softness = d->softness, self->bendDirection = d->bendDirection;
    self->compress = d->compress, self->stretch = d->stretch;
}

void spTransformConstraint_setToSetupPose(spTransformConstraint* self)
{
    const spTransformConstraintData* d = self->data;
    self->mixRotate = d->mixRotate, self->mixX = d->mixX, self->mixY = d->mixY;
    self->mixScaleX = d->mixScaleX, self->mixScaleY = d->mixScaleY, self->mixShearY = d->mixShearY;
}

// The modes and offsetRotation have no posed copy: spPathConstraint_update takes them from the
// data.
void spPathConstraint_setToSetupPose(spPathConstraint* self)
{
    const spPathConstraintData* d = self->data;
    self->position = d->position, self->spacing = d->spacing;
    self->mixRotate = d->mixRotate, self->mixX = d->mixX, self->mixY = d->mixY;
}

namespace {

// Builds the update order: a bone is appended once its parent is, and a
// constraint once what it reads is; the bones a constraint moves count as
// posed by it, and their descendants are posed again after it.
class UpdateCacheBuilder {
public:
    // Flags are indexed by the bone data's index, so each index must be unique and below the
    // number of bones.
    explicit UpdateCacheBuilder(spSkeleton* skeleton) : m_skeleton(skeleton), m_sorted(skeleton->bones.size(), 0) {}

    void Build()
    {
        m_skeleton->updateCache.clear();
        struct Pending {
            int order, kind;
            size_t index;
        };
        std::vector<Pending> pending;
        for (size_t i = 0; i < m_skeleton->ikConstraints.size(); ++i) {
            const spIkConstraintData* d = m_skeleton->ikConstraints[i]->data;
            if (Active(d, d->skinRequired)) pending.push_back({d->order, 0, i});
        }
        for (size_t i = 0; i < m_skeleton->transformConstraints.size(); ++i) {
            const spTransformConstraintData* d = m_skeleton->transformConstraints[i]->data;
            if (Active(d, d->skinRequired)) pending.push_back({d->order, 1, i});
        }
        for (size_t i = 0; i < m_skeleton->pathConstraints.size(); ++i) {
            const spPathConstraintData* d = m_skeleton->pathConstraints[i]->data;
            if (Active(d, d->skinRequired)) pending.push_back({d->order, 2, i});
        }
        // Being stable, the sort keeps IK before transform before path when orders are equal. IK
        // 1, transform 0 and path 1 run as transform, IK, path.
        std::stable_sort(pending.begin(), pending.end(),
                         [](const Pending& a, const Pending& b) { return a.order < b.order; });
        for (const Pending& p : pending) {
            if (p.kind == 0) Ik(m_skeleton->ikConstraints[p.index]);
            else if (p.kind == 1) Transform(m_skeleton->transformConstraints[p.index]);
            else Path(m_skeleton->pathConstraints[p.index]);
        }
        // Picks up bones no constraint needed and descendants whose flags the last constraints
        // cleared.
        for (spBone* bone : m_skeleton->bones) Sort(bone);
    }

private:
    // Data that requires a skin is active just while the current skin lists it, matched by
    // address; with no skin set it is left out of the cache.
    bool Active(const void* data, bool skinRequired) const
    {
        if (!skinRequired) return true;
        const spSkin* skin = m_skeleton->skin;
        return skin && std::find(skin->constraints.begin(), skin->constraints.end(), data) != skin->constraints.end();
    }

    unsigned char& SortedFlag(const spBone* bone) { return m_sorted[size_t(bone->data->index)]; }

    // The bone after its unsorted ancestors (a loop: chains may be deep).
    void Sort(spBone* bone)
    {
        m_chain.clear();
        // Stops at the first ancestor already posed. With the root posed, sorting its grandchild
        // collects grandchild, child, and the reversed loop appends child, grandchild. A null bone
        // appends nothing.
        for (spBone* b = bone; b && !SortedFlag(b); b = b->parent) m_chain.push_back(b);
        for (auto it = m_chain.rbegin(); it != m_chain.rend(); ++it) {
            m_skeleton->updateCache.push_back({spSkeleton::kUpdateBone, *it});
            SortedFlag(*it) = 1;
        }
    }

    // After a constraint: the moved bones' descendants are posed again from
    // them; the moved bones themselves stay as the constraint left them.
    void AfterConstraint(const std::vector<spBone*>& moved)
    {
        // Parents precede their children: one pass finds every descendant.
        m_below.assign(m_skeleton->bones.size(), 0);
        for (const spBone* bone : moved) m_below[size_t(bone->data->index)] = 1;
        for (spBone* bone : m_skeleton->bones) {
            if (!bone->parent || !m_below[size_t(bone->parent->data->index)]) continue;
            m_below[size_t(bone->data->index)] = 1;
            SortedFlag(bone) = 0;
        }
        // Must follow the loop, which also clears moved bones that descend from other moved ones.
        // If IK moves a thigh and its shin, the loop clears shin and foot; this restores the shin,
        // and the foot is posed again later.
        for (spBone* bone : moved) SortedFlag(bone) = 1;
    }

    void Ik(spIkConstraint* c)
    {
        if (c->bones.empty() || !c->target) return;
        Sort(c->target);
        // The moved bones are not sorted themselves: IK poses them from their local values and
        // needs just the parent's world matrix. A root's null parent is fine here.
        Sort(c->bones.front()->parent);
        m_skeleton->updateCache.push_back({spSkeleton::kUpdateIk, c});
        AfterConstraint(c->bones);
    }

    void Transform(spTransformConstraint* c)
    {
        if (c->bones.empty() || !c->target) return;
        Sort(c->target);
        // Unlike in Ik, the moved bones are appended before the constraint.
        for (spBone* bone : c->bones) Sort(bone);
        m_skeleton->updateCache.push_back({spSkeleton::kUpdateTransform, c});
        AfterConstraint(c->bones);
    }

    void Path(spPathConstraint* c)
    {
        if (c->bones.empty() || !c->target) return;
        // The path follows its slot's bone, or the bones its vertices are
        // weighted to, in any skin's path attachment for the slot.
        Sort(c->target->bone);
        const int slotIndex = c->target->data->index;
        for (const spSkin* skin : m_skeleton->data->skins)
            for (const spSkinEntry& e : skin->entries) {
                if (e.slotIndex != slotIndex || !e.attachment || e.attachment->type != SP_ATTACHMENT_PATH) continue;
                const auto* path = static_cast<const spPathAttachment*>(e.attachment);
                // The list is a count followed by that many bone indices, per vertex: {2, 4, 7, 1,
                // 3} sorts bones 4 and 7, then 3. An unweighted path has an empty list and follows
                // the slot's bone alone.
                for (size_t k = 0; k < path->bones.size();) {
                    const int n = path->bones[k++];
                    for (int j = 0; j < n && k < path->bones.size(); ++j, ++k)
                        Sort(m_skeleton->bones[size_t(path->bones[k])]);
                }
            }
        // The path update blends from the bones' current world transforms, so they have to be
        // posed before it runs.
        for (spBone* bone : c->bones) Sort(bone);
        m_skeleton->updateCache.push_back({spSkeleton::kUpdatePath, c});
        AfterConstraint(c->bones);
    }

    spSkeleton* m_skeleton;
    // m_sorted marks bones whose latest pose is already in the cache; m_below is refilled for each
    // constraint.
    std::vector<unsigned char> m_sorted, m_below;
    std::vector<spBone*> m_chain;
};

}  // namespace

// Rebuilds the whole cache. Its entries are raw pointers and depend on the current skin, so call
// this again after the skin, bones or constraints change.
void spSkeleton_updateCache(spSkeleton* self)
{
    if (self) UpdateCacheBuilder(self).Build();
}
