// Constraints of a skeleton: IK (one bone turned toward a target, or two
// bent to reach it), transform (bones pulled toward a target bone's
// transform) and path (bones placed along a path attachment). Their data
// is read once with the skeleton; each skeleton holds the posed values that
// timelines key, and the order in which bones and constraints update.
#pragma once

#include <string>
#include <vector>

struct spBoneData;
struct spSlotData;
struct spBone;
struct spSlot;
struct spSkeleton;

struct spIkConstraintData {
    std::string name;
    int order = 0;
    bool skinRequired = false;
    std::vector<spBoneData*> bones;  // one, or a parent and its child
    spBoneData* target = nullptr;
    int bendDirection = 1;
    bool compress = false, stretch = false, uniform = false;
    float mix = 1, softness = 0;
};

struct spTransformConstraintData {
    std::string name;
    int order = 0;
    bool skinRequired = false;
    std::vector<spBoneData*> bones;
    spBoneData* target = nullptr;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    bool relative = false, local = false;
};

enum spPositionMode { SP_POSITION_MODE_FIXED, SP_POSITION_MODE_PERCENT };
enum spSpacingMode {
    SP_SPACING_MODE_LENGTH,
    SP_SPACING_MODE_FIXED,
    SP_SPACING_MODE_PERCENT,
    SP_SPACING_MODE_PROPORTIONAL
};
enum spRotateMode { SP_ROTATE_MODE_TANGENT, SP_ROTATE_MODE_CHAIN, SP_ROTATE_MODE_CHAIN_SCALE };

struct spPathConstraintData {
    std::string name;
    int order = 0;
    bool skinRequired = false;
    std::vector<spBoneData*> bones;
    spSlotData* target = nullptr;  // the slot showing the path
    spPositionMode positionMode = SP_POSITION_MODE_PERCENT;
    spSpacingMode spacingMode = SP_SPACING_MODE_LENGTH;
    spRotateMode rotateMode = SP_ROTATE_MODE_TANGENT;
    float offsetRotation = 0, position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

// Posed constraints: the keyed values, starting from the data's.
struct spIkConstraint {
    spIkConstraintData* data = nullptr;
    std::vector<spBone*> bones;
    spBone* target = nullptr;
    int bendDirection = 1;
    bool compress = false, stretch = false;
    float mix = 1, softness = 0;
};

struct spTransformConstraint {
    spTransformConstraintData* data = nullptr;
    std::vector<spBone*> bones;
    spBone* target = nullptr;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
};

struct spPathConstraint {
    spPathConstraintData* data = nullptr;
    std::vector<spBone*> bones;
    spSlot* target = nullptr;
    float position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
    // Scratch kept between updates so posing allocates nothing.
    std::vector<float> spaces, lengths, positions, world, curves, segments;
};

void spIkConstraint_setToSetupPose(spIkConstraint* self);
void spTransformConstraint_setToSetupPose(spTransformConstraint* self);
void spPathConstraint_setToSetupPose(spPathConstraint* self);

// Each poses its bones' world transforms; the bones they read are posed.
void spIkConstraint_update(spIkConstraint* self);
void spTransformConstraint_update(spTransformConstraint* self);
void spPathConstraint_update(spPathConstraint* self);

// One bone turned so its x axis points at (targetX, targetY) in world
// space, by mix; compress and stretch scale it to the target's distance.
void spIkConstraint_apply1(spBone* bone, float targetX, float targetY, bool compress, bool stretch, bool uniform,
                           float mix);
// A parent and its child bent so the child's tip reaches the target, the
// bend on the side bendDirection names; softness eases the last stretch of
// reach, stretch scales the parent beyond it.
void spIkConstraint_apply2(spBone* parent, spBone* child, float targetX, float targetY, int bendDirection,
                           bool stretch, bool uniform, float softness, float mix);

// The order in which the skeleton poses bones and runs constraints: each
// constraint after what it reads, the bones it moves' children after it.
void spSkeleton_updateCache(spSkeleton* self);
