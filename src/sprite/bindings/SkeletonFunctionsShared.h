// What the skeleton function files share: the self instance's pose, colour
// arguments, and the handlers the registrar lists from the other files.
#pragma once

#include "core/RValue.h"
#include "object/Instance.h"
#include "vm/ArgumentReaders.h"

class CSkeletonInstance;

// The self instance's pose; null (after the script error) without an
// instance, null without a skeleton sprite.
inline CSkeletonInstance* SkeletonPoseOfSelf(CInstance* self)
{
    CInstance* instance = QXEnsureSelfInstance(self);
    return instance ? instance->SkeletonAnimation() : nullptr;
}

inline unsigned int SkeletonColourArg(RValue* args, int index)
{
    return static_cast<unsigned int>(QXGetInt32(args, index));
}

#define SKELETON_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// Custom attachments and skins (SkeletonAttachmentFunctions).
SKELETON_HANDLER(F_SkeletonAttachmentSet);
SKELETON_HANDLER(F_SkeletonAttachmentCreate);
SKELETON_HANDLER(F_SkeletonAttachmentCreateColour);
SKELETON_HANDLER(F_SkeletonAttachmentReplace);
SKELETON_HANDLER(F_SkeletonAttachmentReplaceColour);
SKELETON_HANDLER(F_SkeletonAttachmentDestroy);
SKELETON_HANDLER(F_SkeletonSkinSet);
SKELETON_HANDLER(F_SkeletonSkinCreate);
// Bones and slots through ds_maps and ds_lists (SkeletonDataFunctions).
SKELETON_HANDLER(F_SkeletonFindSlot);
SKELETON_HANDLER(F_SkeletonBoneDataGet);
SKELETON_HANDLER(F_SkeletonBoneDataSet);
SKELETON_HANDLER(F_SkeletonBoneStateGet);
SKELETON_HANDLER(F_SkeletonBoneStateSet);
SKELETON_HANDLER(F_SkeletonSlotDataInstance);
SKELETON_HANDLER(F_SkeletonSlotData);
#undef SKELETON_HANDLER
