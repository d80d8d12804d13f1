/*
 * Builds posable skeletons from loaded skeleton data, turns their bone values into world matrices,
 * and picks the attachments that slots show. Animated or hand-set local bone values are first
 * copied to applied values; the update cache is then walked in order, with bones and constraints
 * working on the applied values and world matrices. Slots find attachments by slot index and name,
 * first in the current skin and then in the default skin of the data. A skeleton holds pointers
 * into its data, so the data must outlive it. World matrices stay as they were until
 * spSkeleton_updateWorldTransform runs again after a pose change.
 */
#include <algorithm>
#include <atomic>
#include <cmath>

#include "sprite/skeleton/Animation.h"
#include "sprite/skeleton/SkeletonTypes.h"

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.14159265358979323846f;
// Shared by every skeleton and read at each transform, so a change shows only when the bones are
// transformed again.
int g_yDown = 0;

float SkeletonCos(float degrees) { return std::cos(degrees * kDegRad); }
float SkeletonSin(float degrees) { return std::sin(degrees * kDegRad); }

}  // namespace

void spColor_setFromFloats(spColor* color, float r, float g, float b, float a)
{
    if (!color) return;
    *color = {r, g, b, a};
}

void spColor_setFromColor(spColor* color, const spColor* other)
{
    if (color && other) *color = *other;
}

void spColor_clamp(spColor* color)
{
    if (!color) return;
    for (float* c : {&color->r, &color->g, &color->b, &color->a}) *c = std::clamp(*c, 0.0f, 1.0f);
}

// Bones --------------------------------------------------------------------

void spBone_setYDown(int yDown) { g_yDown = yDown; }
int spBone_isYDown() { return g_yDown; }

// Resets the local values alone; the applied values and the world matrix keep the old pose until
// the next world update.
void spBone_setToSetupPose(spBone* self)
{
    const spBoneData* d = self->data;
    self->x = d->x, self->y = d->y, self->rotation = d->rotation;
    self->scaleX = d->scaleX, self->scaleY = d->scaleY, self->shearX = d->shearX, self->shearY = d->shearY;
}

// Works from the local values and runs no constraint. The parent's world matrix must already be up
// to date.
void spBone_updateWorldTransform(spBone* self)
{
    spBone_updateWorldTransformWith(self, self->x, self->y, self->rotation, self->scaleX, self->scaleY, self->shearX,
                                    self->shearY);
}

// Stores the given values as the applied ones, then builds the world matrix from them. The pair
// (a, c) is the bone's x axis in the world and (b, d) its y axis. A root with rotation 90, scale 1
// and an unscaled y-up skeleton gets a=0, c=1, b=-1, d=0.
void spBone_updateWorldTransformWith(spBone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY)
{
    self->ax = x, self->ay = y, self->arotation = rotation, self->ascaleX = scaleX, self->ascaleY = scaleY;
    self->ashearX = shearX, self->ashearY = shearY;
    const spSkeleton* skeleton = self->skeleton;
    const float sx = skeleton->scaleX;
    // Y-down is just a negated vertical scale, so every use of sy below carries the flip.
    const float sy = skeleton->scaleY * (g_yDown ? -1.0f : 1.0f);
    spBone* parent = self->parent;
    // A root has no parent matrix; the skeleton's own scale and position take that part, and they
    // reach the children through the root's matrix.
    if (!parent) {
        // Each axis has its own angle, so shear turns them apart: rotation 30 with shearY 10 puts
        // x at 30 and y at 130 degrees.
        float rx = rotation + shearX, ry = rotation + 90 + shearY;
        self->a = SkeletonCos(rx) * scaleX * sx;
        self->b = SkeletonCos(ry) * scaleY * sx;
        self->c = SkeletonSin(rx) * scaleX * sy;
        self->d = SkeletonSin(ry) * scaleY * sy;
        self->worldX = x * sx + skeleton->x;
        self->worldY = y * sy + skeleton->y;
        return;
    }
    float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // The position goes through the full parent matrix in every mode; the transform mode changes
    // only how the axes are inherited.
    self->worldX = pa * x + pb * y + parent->worldX;
    self->worldY = pc * x + pd * y + parent->worldY;
    switch (self->data->transformMode) {
    // The parent's matrix already holds the skeleton's scale, so this case returns instead of
    // breaking to the scaling at the end, which would apply it twice.
    case SP_TRANSFORMMODE_NORMAL: {
        float rx = rotation + shearX, ry = rotation + 90 + shearY;
        float la = SkeletonCos(rx) * scaleX, lb = SkeletonCos(ry) * scaleY;
        float lc = SkeletonSin(rx) * scaleX, ld = SkeletonSin(ry) * scaleY;
        self->a = pa * la + pb * lc;
        self->b = pa * lb + pb * ld;
        self->c = pc * la + pd * lc;
        self->d = pc * lb + pd * ld;
        return;
    }
    case SP_TRANSFORMMODE_ONLYTRANSLATION: {
        float rx = rotation + shearX, ry = rotation + 90 + shearY;
        self->a = SkeletonCos(rx) * scaleX;
        self->b = SkeletonCos(ry) * scaleY;
        self->c = SkeletonSin(rx) * scaleX;
        self->d = SkeletonSin(ry) * scaleY;
        break;
    }
    // Builds a parent matrix without reflection and takes the parent's angle off the child's. With
    // an evenly scaled parent at 40 degrees and a child rotation of 10, rx is -30, and the
    // parent's 40 brings it back to 10.
    case SP_TRANSFORMMODE_NOROTATIONORREFLECTION: {
        float s = pa * pa + pc * pc, prx;
        if (s > 0.0001f) {
            // The determinant over the squared x-axis length is the parent's height relative to
            // its width. Taking its absolute value drops any mirroring.
            s = std::fabs(pa * pd - pb * pc) / s;
            pa /= sx;
            pc /= sy;
            // With the minus signs further down, (pb, pd) makes a y axis at right angles to the
            // parent's x axis, so the parent's shear is lost.
            pb = pc * s;
            pd = pa * s;
            prx = std::atan2(pc, pa) * kRadDeg;
        } else {
            // The parent's x axis has almost no length and so no usable direction; the angle comes
            // from its y axis instead, and a y axis at 90 degrees gives 0.
            pa = 0;
            pc = 0;
            prx = 90 - std::atan2(pd, pb) * kRadDeg;
        }
        float rx = rotation + shearX - prx, ry = rotation + shearY - prx + 90;
        float la = SkeletonCos(rx) * scaleX, lb = SkeletonCos(ry) * scaleY;
        float lc = SkeletonSin(rx) * scaleX, ld = SkeletonSin(ry) * scaleY;
        self->a = pa * la - pb * lc;
        self->b = pa * lb - pb * ld;
        self->c = pc * la + pd * lc;
        self->d = pc * lb + pd * ld;
        break;
    }
    case SP_TRANSFORMMODE_NOSCALE:
    case SP_TRANSFORMMODE_NOSCALEORREFLECTION: {
        // Only the rotation goes through the parent here. Scale and shear join after the axis has
        // been brought to unit length, or they would be normalised away with the parent's scale.
        float cosr = SkeletonCos(rotation), sinr = SkeletonSin(rotation);
        float za = (pa * cosr + pb * sinr) / sx;
        float zc = (pc * cosr + pd * sinr) / sy;
        float s = std::sqrt(za * za + zc * zc);
        // The check avoids dividing by zero when the parent flattens this direction; the axis then
        // stays close to zero length.
        if (s > 0.00001f) s = 1 / s;
        za *= s;
        zc *= s;
        // Normally 1 by now. For a flattened axis it is near zero, which gives the y axis the same
        // tiny length.
        s = std::sqrt(za * za + zc * zc);
        // Only the mode that keeps reflection flips the y axis, and only for mirroring that comes
        // from the bones. With sx=1 and sy=-1 an unmirrored parent also has a negative
        // determinant; both sides are then true and nothing flips, as the final scaling by sy
        // supplies that sign.
        if (self->data->transformMode == SP_TRANSFORMMODE_NOSCALE && (pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0)))
            s = -s;
        float r = 3.14159265358979323846f / 2 + std::atan2(zc, za);
        float zb = std::cos(r) * s, zd = std::sin(r) * s;
        float la = SkeletonCos(shearX) * scaleX, lb = SkeletonCos(90 + shearY) * scaleY;
        float lc = SkeletonSin(shearX) * scaleX, ld = SkeletonSin(90 + shearY) * scaleY;
        self->a = za * la + zb * lc;
        self->b = za * lb + zb * ld;
        self->c = zc * la + zd * lc;
        self->d = zc * lb + zd * ld;
        break;
    }
    }
    // Only the modes that break out of the switch get here. Their axes were built without the
    // skeleton's scale, so it is put in now.
    self->a *= sx;
    self->b *= sx;
    self->c *= sy;
    self->d *= sy;
}

// Recovers applied values from a world matrix that was set directly; the world matrix itself is
// only read. Under an unscaled, unrotated parent, a=0, c=2, b=-1, d=0 reads back as rotation 90,
// scaleX 2, scaleY 1 and no shear.
void spBone_updateAppliedTransform(spBone* self)
{
    // The local matrix is the parent's inverse times the world one; it is
    // read back as rotation, scales and a y shear (no x shear).
    const spSkeleton* skeleton = self->skeleton;
    const float sx = skeleton->scaleX, sy = skeleton->scaleY * (g_yDown ? -1.0f : 1.0f);
    float pa, pb, pc, pd, px, py;
    if (const spBone* parent = self->parent) {
        pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d, px = parent->worldX, py = parent->worldY;
    } else {
        // For a root, the skeleton's scale and position act as the parent, matching the root
        // branch of spBone_updateWorldTransformWith.
        pa = sx, pb = 0, pc = 0, pd = sy, px = skeleton->x, py = skeleton->y;
    }
    const float det = pa * pd - pb * pc;
    // A flattened parent has no inverse, so the earlier applied values are left untouched.
    if (det == 0 || !std::isfinite(det)) return;
    const float ia = pd / det, ib = -pb / det, ic = -pc / det, id = pa / det;
    const float dx = self->worldX - px, dy = self->worldY - py;
    self->ax = dx * ia + dy * ib;
    self->ay = dx * ic + dy * id;
    const float ra = ia * self->a + ib * self->c, rb = ia * self->b + ib * self->d;
    const float rc = ic * self->a + id * self->c, rd = ic * self->b + id * self->d;
    // The four matrix numbers cannot fix two scales, a rotation and two shears, so the x shear is
    // set to zero and the y shear takes up the skew.
    self->ashearX = 0;
    self->ascaleX = std::sqrt(ra * ra + rc * rc);
    if (self->ascaleX > 0.0001f) {
        const float localDet = ra * rd - rb * rc;
        // The determinant keeps its sign, so mirroring ends up in scaleY: a determinant of -6 with
        // scaleX 2 gives -3.
        self->ascaleY = localDet / self->ascaleX;
        self->ashearY = std::atan2(ra * rb + rc * rd, localDet) * kRadDeg;
        self->arotation = std::atan2(rc, ra) * kRadDeg;
    } else {
        // With no x axis to measure from, dividing by its length would blow up; size and angle are
        // read from the y axis instead.
        self->ascaleX = 0;
        self->ascaleY = std::sqrt(rb * rb + rd * rd);
        self->ashearY = 0;
        self->arotation = 90 - std::atan2(rd, rb) * kRadDeg;
    }
}

// Undoes spBone_localToWorld through the inverse matrix. For a bone at world x 10 with a=d=2 and
// b=c=0, world x 14 becomes local x 2.
void spBone_worldToLocal(spBone* self, float worldX, float worldY, float* localX, float* localY)
{
    float det = self->a * self->d - self->b * self->c;
    float x = worldX - self->worldX, y = worldY - self->worldY;
    // A bone scaled flat has no inverse; the outputs are still written, as zero, so callers never
    // read unset values.
    if (det == 0 || !std::isfinite(det)) {
        *localX = 0, *localY = 0;
        return;
    }
    float inv = 1 / det;
    *localX = (x * self->d * inv - y * self->b * inv);
    *localY = (y * self->a * inv - x * self->c * inv);
}

void spBone_localToWorld(spBone* self, float localX, float localY, float* worldX, float* worldY)
{
    *worldX = localX * self->a + localY * self->b + self->worldX;
    *worldY = localX * self->c + localY * self->d + self->worldY;
}

// The angle of the x axis in the world, in degrees from -180 to 180. It includes everything
// inherited and any y-down flip, so it can differ from the local rotation.
float spBone_getWorldRotationX(spBone* self) { return std::atan2(self->c, self->a) * kRadDeg; }
float spBone_getWorldRotationY(spBone* self) { return std::atan2(self->d, self->b) * kRadDeg; }
// A length, so never negative: a mirrored bone reports the same scale as an unmirrored one.
float spBone_getWorldScaleX(spBone* self) { return std::sqrt(self->a * self->a + self->c * self->c); }
float spBone_getWorldScaleY(spBone* self) { return std::sqrt(self->b * self->b + self->d * self->d); }

// Slots --------------------------------------------------------------------

void spSlot_setAttachment(spSlot* self, spAttachment* attachment)
{
    // Setting the attachment already shown keeps its deform, which lets animation set the same one
    // repeatedly without losing vertex changes.
    if (self->attachment == attachment) return;
    // Deform keys of the old attachment mean nothing to a new one, unless
    // both follow the same timelines.
    auto* oldVertex = dynamic_cast<spVertexAttachment*>(self->attachment);
    // The cast gives null for an empty slot as well as for an attachment without vertices, so a
    // change from or to either one drops the deform.
    auto* newVertex = dynamic_cast<spVertexAttachment*>(attachment);
    if (!oldVertex || !newVertex || oldVertex->timelineAttachment != newVertex->timelineAttachment)
        self->deform.clear();
    self->attachment = attachment;
}

void spSlot_setToSetupPose(spSlot* self)
{
    self->color = self->data->color;
    self->darkColor = self->data->darkColor;
    self->hasDarkColor = self->data->hasDarkColor;
    if (!self->data->hasAttachmentName) {
        spSlot_setAttachment(self, nullptr);
        return;
    }
    // Emptying the slot first gets past the early return in spSlot_setAttachment. Without it, a
    // slot already showing its setup attachment would keep the deform of the last animation.
    self->attachment = nullptr;
    spSlot_setAttachment(self, spSkeleton_getAttachmentForSlotIndex(self->bone->skeleton, self->data->index,
                                                                     self->data->attachmentName.c_str()));
}

// Skins --------------------------------------------------------------------

unsigned long long spSkeletonData_nextSerial()
{
    // Data may be read on a loading thread.
    static std::atomic<unsigned long long> next{0};
    // Counts up before returning, so the first serial is 1, and two threads cannot receive the
    // same number.
    return ++next;
}

spSkin* spSkin_create(const char* name)
{
    auto* skin = new spSkin;
    skin->name = name ? name : "";
    return skin;
}

// Frees only the attachments this skin owns. Entries that came from spSkin_copySkin still belong
// to the source skin, which has to outlive their use here.
void spSkin_dispose(spSkin* self)
{
    if (!self) return;
    for (spSkinEntry& e : self->entries)
        if (e.owned) spAttachment_dispose(e.attachment);
    delete self;
}

namespace {
// Keeps at most one entry for each pair of slot index and name: a second put replaces the first in
// place instead of appending.
void PutSkinEntry(spSkin* self, int slotIndex, const char* name, spAttachment* attachment, bool owned)
{
    for (spSkinEntry& e : self->entries) {
        if (e.slotIndex == slotIndex && e.name == name) {
            // Putting the same attachment again must not free it, hence the comparison. A replaced
            // one is freed at once, so no slot may still be showing it.
            if (e.owned && e.attachment != attachment) spAttachment_dispose(e.attachment);
            e.attachment = attachment;
            e.owned = owned;
            return;
        }
    }
    self->entries.push_back({slotIndex, name, attachment, owned});
}
}  // namespace

void spSkin_setAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment)
{
    if (self && name) PutSkinEntry(self, slotIndex, name, attachment, true);
}

// A linear search comparing the cheap slot index before the name. Null means not found as well as
// a null skin or name.
spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name)
{
    if (!self || !name) return nullptr;
    for (const spSkinEntry& e : self->entries)
        if (e.slotIndex == slotIndex && e.name == name) return e.attachment;
    return nullptr;
}

void spSkin_copySkin(spSkin* self, const spSkin* other)
{
    // Copying a skin onto itself would mark its own entries as not owned, and spSkin_dispose would
    // then never free them.
    if (!self || !other || self == other) return;
    // The attachments are shared, not duplicated, so they are entered as not owned; freeing them
    // from both skins would be a double free.
    for (const spSkinEntry& e : other->entries) PutSkinEntry(self, e.slotIndex, e.name.c_str(), e.attachment, false);
}

const std::vector<spSkinEntry>& spSkin_getAttachments(const spSkin* self) { return self->entries; }

// Skeleton data --------------------------------------------------------------

void spSkeletonData_dispose(spSkeletonData* self)
{
    if (!self) return;
    for (spAnimation* a : self->animations) spAnimation_dispose(a);
    for (spSkin* s : self->skins) spSkin_dispose(s);
    for (spEventData* e : self->events) delete e;
    for (spSlotData* s : self->slots) delete s;
    for (spBoneData* b : self->bones) delete b;
    for (spIkConstraintData* c : self->ikConstraints) delete c;
    for (spTransformConstraintData* c : self->transformConstraints) delete c;
    for (spPathConstraintData* c : self->pathConstraints) delete c;
    delete self;
}

namespace {
template <typename T>
T* FindNamed(const std::vector<T*>& list, const char* name)
{
    // Comparing a std::string with a null pointer is undefined, so a null name counts as not
    // found. With duplicate names the first in the list wins.
    if (!name) return nullptr;
    for (T* item : list)
        if (item->name == name) return item;
    return nullptr;
}
}  // namespace

spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* name)
{
    return self ? FindNamed(self->bones, name) : nullptr;
}
spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* name)
{
    return self ? FindNamed(self->slots, name) : nullptr;
}
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name)
{
    return self ? FindNamed(self->skins, name) : nullptr;
}
spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* name)
{
    return self ? FindNamed(self->events, name) : nullptr;
}
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* name)
{
    return self ? FindNamed(self->animations, name) : nullptr;
}
int spSkeletonData_findBoneIndex(const spSkeletonData* self, const char* name)
{
    spBoneData* bone = spSkeletonData_findBone(self, name);
    // The index stored in the bone data is returned, and spSkeleton_create relies on it matching
    // the bone's place in the list.
    return bone ? bone->index : -1;
}
// Gives -1 for an unknown slot, which spSkeleton_getAttachmentForSlotIndex turns into a null
// attachment.
int spSkeletonData_findSlotIndex(const spSkeletonData* self, const char* name)
{
    spSlotData* slot = spSkeletonData_findSlot(self, name);
    return slot ? slot->index : -1;
}

// Skeletons ------------------------------------------------------------------

spSkeleton* spSkeleton_create(spSkeletonData* data)
{
    if (!data) return nullptr;
    auto* self = new spSkeleton;
    self->data = data;
    for (spBoneData* bd : data->bones) {
        auto* bone = new spBone;
        bone->data = bd;
        bone->skeleton = self;
        // Looks the parent up among the bones made so far, so the data must list parents before
        // children: while bone 3 is being built, only indices 0 to 2 exist.
        bone->parent = bd->parent ? self->bones[static_cast<size_t>(bd->parent->index)] : nullptr;
        spBone_setToSetupPose(bone);
        self->bones.push_back(bone);
    }
    for (spSlotData* sd : data->slots) {
        auto* slot = new spSlot;
        slot->data = sd;
        slot->bone = self->bones[static_cast<size_t>(sd->boneData->index)];
        self->slots.push_back(slot);
    }
    // A separate list of the same slot pointers. Reordering it for drawing leaves the slots list
    // alone, where positions must keep matching slot indices.
    self->drawOrder = self->slots;
    // Translates bones of the data into this skeleton's own bones by index, keeping their order.
    auto bonesOf = [&](const std::vector<spBoneData*>& data) {
        std::vector<spBone*> bones;
        for (const spBoneData* b : data) bones.push_back(self->bones[static_cast<size_t>(b->index)]);
        return bones;
    };
    for (spIkConstraintData* d : data->ikConstraints) {
        auto* c = new spIkConstraint;
        c->data = d;
        c->bones = bonesOf(d->bones);
        c->target = self->bones[static_cast<size_t>(d->target->index)];
        self->ikConstraints.push_back(c);
    }
    for (spTransformConstraintData* d : data->transformConstraints) {
        auto* c = new spTransformConstraint;
        c->data = d;
        c->bones = bonesOf(d->bones);
        c->target = self->bones[static_cast<size_t>(d->target->index)];
        self->transformConstraints.push_back(c);
    }
    for (spPathConstraintData* d : data->pathConstraints) {
        auto* c = new spPathConstraint;
        c->data = d;
        c->bones = bonesOf(d->bones);
        // Unlike the other two kinds, a path constraint targets a slot, so the index is one into
        // the slots.
        c->target = self->slots[static_cast<size_t>(d->target->index)];
        self->pathConstraints.push_back(c);
    }
    // The cache has to exist before the world update, which walks nothing else. The setup pose
    // comes between them because slots have no colours or attachments until then.
    spSkeleton_updateCache(self);
    spSkeleton_setToSetupPose(self);
    spSkeleton_updateWorldTransform(self);
    return self;
}

// Frees the instance only; its data and skin are left alone. The draw order repeats the slot
// pointers, so slots are deleted through the slots list once.
void spSkeleton_dispose(spSkeleton* self)
{
    if (!self) return;
    for (spIkConstraint* c : self->ikConstraints) delete c;
    for (spTransformConstraint* c : self->transformConstraints) delete c;
    for (spPathConstraint* c : self->pathConstraints) delete c;
    for (spSlot* s : self->slots) delete s;
    for (spBone* b : self->bones) delete b;
    delete self;
}

// Resets each bone's applied values from its local ones, then runs the cache. The reset stops
// constraint results of the previous update from building up, and the local pose stays as
// animation left it.
void spSkeleton_updateWorldTransform(spSkeleton* self)
{
    if (!self) return;
    // Constraints read the applied values of bones posed before them.
    for (spBone* bone : self->bones) {
        bone->ax = bone->x, bone->ay = bone->y, bone->arotation = bone->rotation;
        bone->ascaleX = bone->scaleX, bone->ascaleY = bone->scaleY;
        bone->ashearX = bone->shearX, bone->ashearY = bone->shearY;
    }
    // The order of the cache matters: a bone run before its parent would use the parent's matrix
    // from the previous update.
    for (const spSkeleton::UpdateItem& item : self->updateCache) {
        switch (item.kind) {
        case spSkeleton::kUpdateBone: {
            auto* bone = static_cast<spBone*>(item.object);
            // Passes the applied values, not the local ones, so that changes a constraint made to
            // them earlier in this walk are kept.
            spBone_updateWorldTransformWith(bone, bone->ax, bone->ay, bone->arotation, bone->ascaleX, bone->ascaleY,
                                            bone->ashearX, bone->ashearY);
            break;
        }
        case spSkeleton::kUpdateIk: spIkConstraint_update(static_cast<spIkConstraint*>(item.object)); break;
        case spSkeleton::kUpdateTransform:
            spTransformConstraint_update(static_cast<spTransformConstraint*>(item.object));
            break;
        case spSkeleton::kUpdatePath: spPathConstraint_update(static_cast<spPathConstraint*>(item.object)); break;
        }
    }
}

// Also resets the constraints' own settings. World matrices follow only at the next world update.
void spSkeleton_setBonesToSetupPose(spSkeleton* self)
{
    for (spBone* bone : self->bones) spBone_setToSetupPose(bone);
    for (spIkConstraint* c : self->ikConstraints) spIkConstraint_setToSetupPose(c);
    for (spTransformConstraint* c : self->transformConstraints) spTransformConstraint_setToSetupPose(c);
    for (spPathConstraint* c : self->pathConstraints) spPathConstraint_setToSetupPose(c);
}

void spSkeleton_setSlotsToSetupPose(spSkeleton* self)
{
    // Undoes any reordering of the draw order by copying the setup order back.
    self->drawOrder = self->slots;
    for (spSlot* slot : self->slots) spSlot_setToSetupPose(slot);
}

void spSkeleton_setToSetupPose(spSkeleton* self)
{
    if (!self) return;
    spSkeleton_setBonesToSetupPose(self);
    spSkeleton_setSlotsToSetupPose(self);
}

spBone* spSkeleton_findBone(const spSkeleton* self, const char* name)
{
    if (!self || !name) return nullptr;
    for (spBone* bone : self->bones)
        if (bone->data->name == name) return bone;
    return nullptr;
}

namespace {
template <typename T>
T* FindConstraint(const std::vector<T*>& list, const char* name)
{
    if (!name) return nullptr;
    for (T* c : list)
        if (c->data->name == name) return c;
    return nullptr;
}
}  // namespace

spIkConstraint* spSkeleton_findIkConstraint(const spSkeleton* self, const char* name)
{
    return self ? FindConstraint(self->ikConstraints, name) : nullptr;
}
spTransformConstraint* spSkeleton_findTransformConstraint(const spSkeleton* self, const char* name)
{
    return self ? FindConstraint(self->transformConstraints, name) : nullptr;
}
spPathConstraint* spSkeleton_findPathConstraint(const spSkeleton* self, const char* name)
{
    return self ? FindConstraint(self->pathConstraints, name) : nullptr;
}

spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* name)
{
    if (!self || !name) return nullptr;
    for (spSlot* slot : self->slots)
        if (slot->data->name == name) return slot;
    return nullptr;
}

// Switches skins while keeping slots on matching attachments. Setting null only removes the skin:
// slots go on showing what they show.
void spSkeleton_setSkin(spSkeleton* self, spSkin* skin)
{
    if (!self || self->skin == skin) return;
    if (skin) {
        if (self->skin) {
            // Slots showing an attachment of the old skin show the new
            // skin's attachment of that name.
            for (spSlot* slot : self->slots) {
                if (!slot->attachment) continue;
                // The slot knows its attachment but not the name it was stored under, so the old
                // skin is searched by pointer. If it holds the attachment as "head", the new skin
                // is asked for "head"; if that has none, the slot stays as it is. Attachments from
                // elsewhere, such as the default skin, match nothing and are kept.
                for (const spSkinEntry& e : self->skin->entries) {
                    if (e.slotIndex == slot->data->index && e.attachment == slot->attachment) {
                        spAttachment* next = spSkin_getAttachment(skin, e.slotIndex, e.name.c_str());
                        if (next) spSlot_setAttachment(slot, next);
                        break;
                    }
                }
            }
        } else {
            // With no old skin to match against, each slot tries its setup attachment name in the
            // new skin.
            for (spSlot* slot : self->slots) {
                if (!slot->data->hasAttachmentName) continue;
                spAttachment* a = spSkin_getAttachment(skin, slot->data->index, slot->data->attachmentName.c_str());
                if (a) spSlot_setAttachment(slot, a);
            }
        }
    }
    // Worked out before the skin pointer changes, because the old skin counts too: losing
    // constraints needs a new cache just as gaining them does.
    const bool constraintsChange = (self->skin && !self->skin->constraints.empty()) || (skin && !skin->constraints.empty());
    self->skin = skin;
    // Constraints a skin carries act only while it shows.
    if (constraintsChange) spSkeleton_updateCache(self);
}

// Returns 1 on success. A null name removes the skin, while an unknown name returns 0 and leaves
// the current skin in place.
int spSkeleton_setSkinByName(spSkeleton* self, const char* name)
{
    if (!self) return 0;
    if (!name) {
        spSkeleton_setSkin(self, nullptr);
        return 1;
    }
    spSkin* skin = spSkeletonData_findSkin(self->data, name);
    if (!skin) return 0;
    spSkeleton_setSkin(self, skin);
    return 1;
}

// The current skin wins over the default one, so a skin need only hold the attachments that
// differ.
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* name)
{
    if (!self || !name || slotIndex < 0) return nullptr;
    if (self->skin) {
        if (spAttachment* a = spSkin_getAttachment(self->skin, slotIndex, name)) return a;
    }
    if (self->data->defaultSkin) return spSkin_getAttachment(self->data->defaultSkin, slotIndex, name);
    return nullptr;
}

spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slot, const char* name)
{
    return spSkeleton_getAttachmentForSlotIndex(self, spSkeletonData_findSlotIndex(self ? self->data : nullptr, slot),
                                                name);
}

// Returns 0 for an unknown slot or attachment and leaves the slot unchanged. A null name is a
// valid request to empty the slot.
int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* name)
{
    spSlot* slot = spSkeleton_findSlot(self, slotName);
    if (!slot) return 0;
    if (!name) {
        spSlot_setAttachment(slot, nullptr);
        return 1;
    }
    spAttachment* a = spSkeleton_getAttachmentForSlotIndex(self, slot->data->index, name);
    if (!a) return 0;
    spSlot_setAttachment(slot, a);
    return 1;
}
