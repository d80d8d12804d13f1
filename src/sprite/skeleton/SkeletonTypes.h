// The skeleton model: data read once from a skeleton file (bones, slots,
// skins, attachments, events, animations) and the posed objects made from
// it (bones with world transforms, slots with attachments and colours).
#pragma once

#include <string>
#include <vector>

#include "sprite/skeleton/Atlas.h"
#include "sprite/skeleton/Constraints.h"

struct spColor {
    float r = 1, g = 1, b = 1, a = 1;
};
void spColor_setFromFloats(spColor* color, float r, float g, float b, float a);
void spColor_setFromColor(spColor* color, const spColor* other);
void spColor_clamp(spColor* color);

enum spTransformMode {
    SP_TRANSFORMMODE_NORMAL,
    SP_TRANSFORMMODE_ONLYTRANSLATION,
    SP_TRANSFORMMODE_NOROTATIONORREFLECTION,
    SP_TRANSFORMMODE_NOSCALE,
    SP_TRANSFORMMODE_NOSCALEORREFLECTION
};

enum spBlendMode { SP_BLEND_MODE_NORMAL, SP_BLEND_MODE_ADDITIVE, SP_BLEND_MODE_MULTIPLY, SP_BLEND_MODE_SCREEN };

struct spBoneData {
    int index = 0;
    std::string name;
    spBoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    spTransformMode transformMode = SP_TRANSFORMMODE_NORMAL;
};

struct spSlotData {
    int index = 0;
    std::string name;
    spBoneData* boneData = nullptr;
    spColor color;
    spColor darkColor{0, 0, 0, 1};
    bool hasDarkColor = false;
    std::string attachmentName;
    bool hasAttachmentName = false;
    spBlendMode blendMode = SP_BLEND_MODE_NORMAL;
};

struct spEventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
    std::string audioPath;
    float volume = 1, balance = 0;
};

struct spEvent {
    spEventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
    float volume = 1, balance = 0;
};

// Numbering as the skeleton tools' own runtimes (region 0, mesh 2, clipping 6).
enum spAttachmentType {
    SP_ATTACHMENT_REGION,
    SP_ATTACHMENT_BOUNDING_BOX,
    SP_ATTACHMENT_MESH,
    SP_ATTACHMENT_LINKED_MESH,
    SP_ATTACHMENT_PATH,
    SP_ATTACHMENT_POINT,
    SP_ATTACHMENT_CLIPPING
};

struct spAttachment {
    std::string name;
    spAttachmentType type = SP_ATTACHMENT_REGION;
    spColor color;
    virtual ~spAttachment() = default;
};
void spAttachment_dispose(spAttachment* attachment);

struct spRegionAttachment : spAttachment {
    std::string path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    spAtlasRegion* region = nullptr;  // not owned
    void* rendererObject = nullptr;   // the region again, as the drawing code expects
    float offset[8] = {};
    float uvs[8] = {};
};
void spRegionAttachment_updateOffset(spRegionAttachment* self);

// Vertices shared by meshes, bounding boxes, clipping polygons and paths:
// either x,y pairs in the slot bone's space (no bones) or, per vertex, a
// count followed by bone indices, with x,y,weight per influence.
struct spVertexAttachment : spAttachment {
    std::vector<int> bones;       // empty when unweighted
    std::vector<float> vertices;  // unweighted: x,y; weighted: x,y,weight per influence
    int worldVerticesLength = 0;  // 2 x vertex count
    spVertexAttachment* timelineAttachment = this;
};

struct spMeshAttachment : spVertexAttachment {
    std::string path;
    spAtlasRegion* region = nullptr;
    void* rendererObject = nullptr;
    std::vector<float> regionUVs;  // as read (over the original image)
    std::vector<float> uvs;        // on the page
    std::vector<unsigned short> triangles;
    int hullLength = 0;
    float width = 0, height = 0;
};
void spMeshAttachment_updateUVs(spMeshAttachment* self);

struct spBoundingBoxAttachment : spVertexAttachment {};

struct spClippingAttachment : spVertexAttachment {
    struct spSlotData* endSlot = nullptr;
};

// A chain of cubic curves: per point its incoming control, the point and its
// outgoing control; lengths holds the running length at each curve's end.
struct spPathAttachment : spVertexAttachment {
    bool closed = false, constantSpeed = true;
    std::vector<float> lengths;
};

struct spPointAttachment : spAttachment {
    float x = 0, y = 0, rotation = 0;
};

struct spSkinEntry {
    int slotIndex;
    std::string name;
    spAttachment* attachment;
    bool owned;  // false for entries copied from another skin
};

struct spSkin {
    std::string name;
    std::vector<spSkinEntry> entries;
    // The constraints (data of any kind) that act only while this skin shows.
    std::vector<const void*> constraints;
};
spSkin* spSkin_create(const char* name);
void spSkin_dispose(spSkin* self);
void spSkin_setAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment);
spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name);
// Adds every attachment of other (shared, not copied) to self.
void spSkin_copySkin(spSkin* self, const spSkin* other);
// The skin's entries, in the order they were added.
const std::vector<spSkinEntry>& spSkin_getAttachments(const spSkin* self);

struct spTimeline;

struct spAnimation {
    std::string name;
    float duration = 0;
    std::vector<spTimeline*> timelines;
    // Every property the timelines write, sorted (see spTimeline).
    std::vector<unsigned long long> propertyIds;
};
bool spAnimation_hasProperty(const spAnimation* animation, unsigned long long id);

// A number no other skeleton data of the run has: objects that outlive data
// (skins game code holds) tell their own data from data made later at the
// same address.
unsigned long long spSkeletonData_nextSerial();

struct spSkeletonData {
    const unsigned long long serial = spSkeletonData_nextSerial();
    std::string version, hash;
    float x = 0, y = 0, width = 0, height = 0, fps = 30;
    std::vector<spBoneData*> bones;
    std::vector<spSlotData*> slots;
    std::vector<spSkin*> skins;
    spSkin* defaultSkin = nullptr;
    std::vector<spEventData*> events;
    std::vector<spAnimation*> animations;
    std::vector<spIkConstraintData*> ikConstraints;
    std::vector<spTransformConstraintData*> transformConstraints;
    std::vector<spPathConstraintData*> pathConstraints;
};
void spSkeletonData_dispose(spSkeletonData* self);
spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* name);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name);
spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* name);
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* name);
int spSkeletonData_findBoneIndex(const spSkeletonData* self, const char* name);
int spSkeletonData_findSlotIndex(const spSkeletonData* self, const char* name);

// Posed objects -----------------------------------------------------------

struct spSkeleton;

struct spBone {
    spBoneData* data = nullptr;
    spSkeleton* skeleton = nullptr;
    spBone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // The values the world transform was last computed from.
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    float a = 1, b = 0, worldX = 0, c = 0, d = 1, worldY = 0;
};
// Skeleton space is y up unless set: a y-down renderer flips y.
void spBone_setYDown(int yDown);
int spBone_isYDown();
void spBone_setToSetupPose(spBone* self);
// From the local values; they become the applied ones.
void spBone_updateWorldTransform(spBone* self);
// From the given values, which become the applied ones.
void spBone_updateWorldTransformWith(spBone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY);
// The applied values that give the world transform a constraint set.
void spBone_updateAppliedTransform(spBone* self);
void spBone_worldToLocal(spBone* self, float worldX, float worldY, float* localX, float* localY);
void spBone_localToWorld(spBone* self, float localX, float localY, float* worldX, float* worldY);
float spBone_getWorldRotationX(spBone* self);
float spBone_getWorldRotationY(spBone* self);
float spBone_getWorldScaleX(spBone* self);
float spBone_getWorldScaleY(spBone* self);

struct spSlot {
    spSlotData* data = nullptr;
    spBone* bone = nullptr;
    spColor color;
    spColor darkColor{0, 0, 0, 1};
    bool hasDarkColor = false;
    spAttachment* attachment = nullptr;
    std::vector<float> deform;
};
void spSlot_setAttachment(spSlot* self, spAttachment* attachment);
void spSlot_setToSetupPose(spSlot* self);

struct spSkeleton {
    spSkeletonData* data = nullptr;
    std::vector<spBone*> bones;
    std::vector<spSlot*> slots;
    std::vector<spSlot*> drawOrder;
    spSkin* skin = nullptr;
    spColor color;
    float scaleX = 1, scaleY = 1, x = 0, y = 0;
    std::vector<spIkConstraint*> ikConstraints;
    std::vector<spTransformConstraint*> transformConstraints;
    std::vector<spPathConstraint*> pathConstraints;
    // What a world transform update runs, in order (see spSkeleton_updateCache).
    enum UpdateKind { kUpdateBone, kUpdateIk, kUpdateTransform, kUpdatePath };
    struct UpdateItem {
        UpdateKind kind;
        void* object;
    };
    std::vector<UpdateItem> updateCache;
};
spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* self);
void spSkeleton_updateWorldTransform(spSkeleton* self);
void spSkeleton_setToSetupPose(spSkeleton* self);
void spSkeleton_setBonesToSetupPose(spSkeleton* self);
void spSkeleton_setSlotsToSetupPose(spSkeleton* self);
spBone* spSkeleton_findBone(const spSkeleton* self, const char* name);
spIkConstraint* spSkeleton_findIkConstraint(const spSkeleton* self, const char* name);
spTransformConstraint* spSkeleton_findTransformConstraint(const spSkeleton* self, const char* name);
spPathConstraint* spSkeleton_findPathConstraint(const spSkeleton* self, const char* name);
spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* name);
// Shows the skin's attachments; with no skin before, slots take their setup
// attachments from it.
void spSkeleton_setSkin(spSkeleton* self, spSkin* skin);
int spSkeleton_setSkinByName(spSkeleton* self, const char* name);
spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slot, const char* name);
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* name);
// 0 when the slot or the attachment is unknown.
int spSkeleton_setAttachment(spSkeleton* self, const char* slot, const char* name);

// World vertices --------------------------------------------------------
// Four corners (BL, TL, TR, BR) of a region, written at offset with stride.
void spRegionAttachment_computeWorldVertices(spRegionAttachment* self, spSlot* slot, float* vertices, int offset,
                                             int stride);
// count floats (2 per vertex) from vertex float start.
void spVertexAttachment_computeWorldVertices(spVertexAttachment* self, spSlot* slot, int start, int count,
                                             float* worldVertices, int offset, int stride);

// Attachment loader: makes attachments whose regions come from an atlas.
struct spAttachmentLoader {
    spAtlas* atlas = nullptr;
    std::string error;
};
spAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas);
void spAttachmentLoader_dispose(spAttachmentLoader* self);
// Null (and the loader's error set) when a region attachment or mesh names a
// region the atlas lacks.
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin* skin, spAttachmentType type,
                                                  const char* name, const char* path);
