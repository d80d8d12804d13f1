// The skeleton script functions: animations and their frames, bounds,
// attachments, skins, slot colours, name lists of a skeleton sprite, and
// drawing skeletons without an instance, at a time, for another instance or
// as collision outlines. Custom attachments and skins, and the bone and slot
// exchanges with data structures, live beside this registrar.
// Each is a thin wrapper over the instance's pose or the sprite's skeleton.
#include <cmath>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "data/DsList.h"
#include "data/JsonValueHold.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/bindings/SkeletonFunctions.h"
#include "sprite/bindings/SkeletonFunctionsShared.h"
#include "sprite/skeleton/SkeletonTypes.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// Gives scripts control of skeleton animation and drawing. Handlers that act on the caller fetch
// its pose through PoseOf and fall back to a fixed result when there is none; handlers that name a
// sprite go through SkeletonSpriteArg and work on the sprite's skeleton. Queries that depend on
// the current frame first run PoseForInstance, which applies the instance's image index and
// transform to the pose. The blend settings and CSkeletonInstance::ms_drawInstance are state
// shared beyond one instance. AddSkeletonFunctions binds these handlers, and those defined beside
// them, to their script names.
CSkeletonInstance* PoseOf(CInstance* self) { return SkeletonPoseOfSelf(self); }

// Poses the instance's skeleton for its own image_index and transform.
void PoseForInstance(CInstance* instance, CSkeletonInstance* pose)
{
    // The loop offset is added once and then cleared, so posing the same instance again does not
    // shift the frame a second time. The read has to come before the clear.
    const float frame = instance->GetImageIndex() + instance->m_ImageLoopOffset;
    instance->m_ImageLoopOffset = 0.0f;
    // The shared pointer names the instance being posed for the length of the call. The earlier
    // value is put back afterwards, so posing one instance in the middle of work on another leaves
    // that work's pointer intact.
    CInstance* const saved = CSkeletonInstance::ms_drawInstance;
    CSkeletonInstance::ms_drawInstance = instance;
    pose->SetAnimationTransform(frame, instance->m_ImageScaleX, instance->m_ImageScaleY, instance->m_ImageAngle,
                                nullptr, Sprite_Data(instance->m_SpriteIndex));
    CSkeletonInstance::ms_drawInstance = saved;
}

// The skeleton sprite named by argument index; null for another kind.
CSprite* SkeletonSpriteArg(RValue* args, int index)
{
    // The reader itself reports a bad reference; a valid sprite of another kind comes back as a
    // quiet null, which leaves the wording of an error to the caller.
    CSprite* s = Sprite_Data(QXGetRef(args, index, REF_SPRITE, g_NumberOfSprites, g_SpriteItems.items, false, false));
    return s && s->m_type == SPRITE_SKELETON && s->m_skeleton && s->m_skeleton->HasData() ? s : nullptr;
}

unsigned int ColourArg(RValue* args, int index) { return SkeletonColourArg(args, index); }

// Track 0 of a selection that does not crossfade starts from its first frame.
void RestartTrackZero(CInstance* instance, CSkeletonInstance* pose)
{
    // The frame is held both by the instance and by the pose's track. Both are reset, or
    // PoseForInstance would later bring the instance's old frame back into the pose.
    instance->SetImageIndex(0.0f);
    pose->SetImageIndex(0, 0.0f);
}

// ---- Animations ----

void F_SkeletonAnimationSet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetReal(&result, 0);
    CSkeletonInstance* pose = PoseOf(self);
    if (!pose) return;
    // An omitted loop argument means looping. The count is tested first, so a missing argument is
    // never read.
    const bool loop = argc < 2 || QXGetBool(args, 1);
    // A false return means that no crossfade was started, and the new animation then begins at
    // frame 0. With a crossfade, the frame is left to the pose.
    if (!pose->SelectAnimation(QXGetString(args, 0), loop, self)) RestartTrackZero(self, pose);
    SetReal(&result, 1);
}

void F_SkeletonAnimationSetExt(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    CSkeletonInstance* pose = PoseOf(self);
    if (!pose) return;
    const int track = QXGetInt32(args, 1);
    const bool loop = argc < 3 || QXGetBool(args, 2);
    // The instance's image index belongs to track 0, so a change on another track must not rewind
    // it. The selection runs first in the condition, for any track.
    if (!pose->SelectAnimationExt(QXGetString(args, 0), track, loop, self) && track == 0) RestartTrackZero(self, pose);
    SetReal(&result, 1);
}

void F_SkeletonAnimationGet(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    CSkeletonInstance* pose = PoseOf(self);
    // Without a pose the name is an empty string, so a script gets a string in either case.
    QXCreateString(&result, pose ? pose->GetAnimation(0) : "");
}

void F_SkeletonAnimationGetExt(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* pose = PoseOf(self);
    QXCreateString(&result, pose ? pose->GetAnimation(QXGetInt32(args, 0)) : "");
}

void F_SkeletonAnimationGetDuration(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* pose = PoseOf(self);
    // Without a pose the duration is 0, not the -1 that other functions here use.
    SetReal(&result, pose ? pose->GetDuration(QXGetString(args, 0)) : 0.0);
}

void F_SkeletonAnimationGetFrames(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* pose = PoseOf(self);
    SetReal(&result, pose ? pose->GetFrames(QXGetString(args, 0)) : 0.0);
}

void F_SkeletonAnimationClear(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetReal(&result, 0);
    CSkeletonInstance* pose = PoseOf(self);
    if (!pose) return;
    // Both extra arguments are optional: leaving them out clears the track with no fade and a
    // duration of 0.
    const bool fade = argc >= 2 && QXGetBool(args, 1);
    const float duration = argc >= 3 ? QXGetFloat(args, 2) : 0.0f;
    // The result stays 0 whether or not there was a pose to clear.
    pose->ClearAnimation(QXGetInt32(args, 0), fade, duration);
}

void F_SkeletonAnimationMix(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    CSkeletonInstance* pose = PoseOf(self);
    if (!pose) return;
    // The two animation names come first and the mix duration last; the pair is passed to the pose
    // in the order given.
    pose->SetAnimationMix(QXGetString(args, 0), QXGetString(args, 1), QXGetFloat(args, 2));
    SetReal(&result, 1);
}

void F_SkeletonAnimationGetFrame(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    CSkeletonInstance* pose = PoseOf(self);
    if (!pose) return;
    // Posing first brings the tracks up to date with the instance's image index, so the frame read
    // next is the current one and not that of the last draw.
    PoseForInstance(self, pose);
    SetReal(&result, pose->ImageIndex(QXGetInt32(args, 0)));
}

void F_SkeletonAnimationSetFrame(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    // Sets the pose's track only; the instance's own image index is not written here, unlike in
    // RestartTrackZero.
    if (CSkeletonInstance* pose = PoseOf(self)) pose->SetImageIndex(QXGetInt32(args, 0), QXGetFloat(args, 1));
}

void F_SkeletonAnimationIsLooping(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* pose = PoseOf(self);
    // Reads the track's setting without posing first, since looping does not depend on the current
    // frame.
    SetBool(&result, pose && pose->Looping(QXGetInt32(args, 0)));
}

void F_SkeletonAnimationIsFinished(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* pose = PoseOf(self);
    // Whether a track has finished depends on how far it has played, so the pose is brought up to
    // date before it is asked.
    if (pose) PoseForInstance(self, pose);
    SetBool(&result, pose && pose->Finished(QXGetInt32(args, 0)));
}

void F_SkeletonAnimationGetPosition(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    CSkeletonInstance* pose = PoseOf(self);
    if (!pose) return;
    // Done before the frame is read, for the same reason as in F_SkeletonAnimationGetFrame.
    PoseForInstance(self, pose);
    const int track = QXGetInt32(args, 0);
    const float n = pose->FrameCount(Sprite_Data(self->m_SpriteIndex), track);
    // No frames means no position: the -1 stays, and the division below is avoided.
    if (n == 0) return;
    // The frame is cut to a whole number before dividing, so the position moves in steps of one
    // frame. With 10 frames, frame 7.6 gives 7 / 10 = 0.7.
    const double position = std::trunc(double(pose->ImageIndex(track))) / double(n);
    // Limited to 0 to 1, so the -1 set at the top can only mean that there was no pose or no
    // frame.
    SetReal(&result, position < 0 ? 0.0 : position > 1 ? 1.0 : position);
}

void F_SkeletonAnimationSetPosition(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    CSkeletonInstance* pose = PoseOf(self);
    if (!pose) return;
    const int track = QXGetInt32(args, 0);
    const float n = pose->FrameCount(Sprite_Data(self->m_SpriteIndex), track);
    if (n == 0) return;
    // Only the fraction counts, so 1.25 acts as 0.25, and exactly 1 acts as 0 and selects the
    // first frame.
    double fraction = std::fmod(QXGetReal(args, 1), 1.0);
    // fmod of an infinite or NaN input is NaN, which would pass through the comparisons below
    // unchanged; it becomes 0 instead.
    if (!std::isfinite(fraction)) fraction = 0;
    // fmod keeps the sign, so a negative position counts back from the end: -0.25 becomes 0.75,
    // which is frame 7 of 10.
    if (fraction < 0) fraction += 1;
    double frame = std::trunc(fraction * n);
    // Adding 1 to a tiny negative fraction can round to exactly 1, which would give frame 10 of
    // 10; the limit makes it 9, the last one.
    frame = frame < 0 ? 0 : frame > n - 1 ? n - 1 : frame;
    pose->SetImageIndex(track, float(frame));
}

void F_SkeletonAnimationGetEventFrames(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    std::vector<float> frames;
    CSkeletonInstance* pose = PoseOf(self);
    if (!pose || !pose->GetAnimationEventFrames(QXGetString(args, 0), QXGetString(args, 1), frames)) {
        // Failure is an array holding a single -1, not a number, so a script can index the result
        // either way.
        CreateArray(&result, 1, -1.0);
        return;
    }
    // Built empty and then grown by one entry per event frame, in the order the pose listed them.
    CreateArray(&result, 0);
    for (float f : frames) {
        RValue v;
        SetReal(&v, f);
        AddRValueToArray(&result, &v);
    }
}

// ---- Bounds ----

void F_SkeletonGetMinmax(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    CSkeletonInstance* pose = PoseOf(self);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The pose can also refuse, and the answer is then four zeros with no instance position added.
    if (!pose || !pose->GetBoundingBox(minX, minY, maxX, maxY)) {
        CreateArray(&result, 4, 0.0, 0.0, 0.0, 0.0);
        return;
    }
    // The box is relative to the instance, so its position is added to both corners, giving left,
    // top, right and bottom in room coordinates.
    CreateArray(&result, 4, double(minX + self->x), double(minY + self->y), double(maxX + self->x),
                double(maxY + self->y));
}

void F_SkeletonGetNumBounds(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    CSkeletonInstance* pose = PoseOf(self);
    SetReal(&result, pose ? pose->GetNumBoundingBoxAttachments() : 0);
}

void F_SkeletonGetBounds(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* pose = PoseOf(self);
    std::string name;
    std::vector<float> points;
    if (!pose || !pose->GetBoundingBoxAttachment(QXGetInt32(args, 0), name, points)) {
        // Each entry is a number and a text, and a null text marks a number. No such box therefore
        // gives [0, ""], which has the same first two entries as a found one.
        CreateArrayValOrString(&result, 2, 0.0, static_cast<const char*>(nullptr), 0.0, "");
        return;
    }
    // The points are flat x and y pairs, so half their count is the number of corners. Eight
    // floats give [4, name] followed by eight coordinates, ten entries in all.
    CreateArrayValOrString(&result, 2, double(points.size() / 2), static_cast<const char*>(nullptr), 0.0,
                           name.c_str());
    // Testing i + 1 keeps the read of y inside the vector, so an odd trailing value would be
    // skipped.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        RValue v;
        // The corners are relative to the instance, so its position is added. The one value is
        // reused because it only ever holds a number.
        SetReal(&v, double(points[i] + self->x));
        AddRValueToArray(&result, &v);
        SetReal(&v, double(points[i + 1] + self->y));
        AddRValueToArray(&result, &v);
    }
}

// ---- Attachments ----

void F_SkeletonAttachmentGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* pose = PoseOf(self);
    QXCreateString(&result, pose ? pose->GetAttachment(QXGetString(args, 0)) : "");
}

void F_SkeletonAttachmentExists(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* pose = PoseOf(self);
    // Without a pose the answer is undefined rather than false, which keeps "no skeleton" apart
    // from "no such attachment".
    if (!pose) return SetUndefined(&result);
    // No slot is named, unlike in F_SkeletonAttachmentSet, which looks within one slot.
    SetBool(&result, pose->FindAttachment(nullptr, QXGetString(args, 0)) != nullptr);
}

// ---- Skins ----

void F_SkeletonSkinGet(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    CSkeletonInstance* pose = PoseOf(self);
    QXCreateString(&result, pose ? pose->GetSkin() : "");
}

// ---- Slots and the collision outline ----

void F_SkeletonCollisionDrawSet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    CSkeletonInstance* pose = PoseOf(self);
    if (!pose) return;
    // Only a flag on the pose is changed here; nothing is drawn by this call.
    pose->m_drawCollision = QXGetBool(args, 0);
    SetReal(&result, 1);
}

void F_SkeletonSlotColourSet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    CSkeletonInstance* pose = PoseOf(self);
    if (!pose) return;
    const char* slot = QXGetString(args, 0);
    // Colour and alpha are kept apart and set by separate calls, which matches the two separate
    // getters below.
    pose->SetSlotColour(slot, ColourArg(args, 1));
    pose->SetSlotAlpha(slot, QXGetFloat(args, 2));
    SetReal(&result, 1);
}

void F_SkeletonSlotColourGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* pose = PoseOf(self);
    // Widened to double before the choice, so the -1 for no pose cannot turn into a large unsigned
    // colour.
    SetReal(&result, pose ? double(pose->GetSlotColour(QXGetString(args, 0))) : -1.0);
}

void F_SkeletonSlotAlphaGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* pose = PoseOf(self);
    SetReal(&result, pose ? pose->GetSlotAlpha(QXGetString(args, 0)) : -1.0);
}

// ---- Name lists of a skeleton sprite ----

template <typename Items>
void FillList(RValue& result, RValue* args, const char* refusal, const Items& items)
{
    // The body shared by the four name lists. The caller supplies the error text and a function
    // that picks one vector from the skeleton data, whose elements need only be pointers to
    // something with a name.
    SetReal(&result, -1);
    CSprite* s = SkeletonSpriteArg(args, 0);
    // The text goes through "%s" so that it is printed as it stands and not read as a format.
    if (!s) return QXError("%s", refusal);
    CDS_List* list = F_DsListGetCDS(QXGetInt32(args, 1));
    if (!list) return;
    // The names are appended to whatever the list already holds; the list is not cleared.
    for (const auto* item : items(s->m_skeleton->Data())) {
        JsonValueHold name;
        QXCreateString(&name.v, item->name.c_str());
        list->Add(&name.v);
    }
}

void F_SkeletonAnimationList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The return type is spelled out as a reference because a lambda would otherwise return the
    // vector by value and copy it on each call. The other three lists do the same.
    FillList(result, args, "skeleton_animation_list: Sprite is not a Skeleton",
             [](spSkeletonData* d) -> const std::vector<spAnimation*>& { return d->animations; });
}

void F_SkeletonSkinList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FillList(result, args, "skeleton_skin_list: Sprite is not a Skeleton",
             [](spSkeletonData* d) -> const std::vector<spSkin*>& { return d->skins; });
}

void F_SkeletonBoneList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FillList(result, args, "skeleton_bone_list: Sprite is not a Skeleton",
             [](spSkeletonData* d) -> const std::vector<spBoneData*>& { return d->bones; });
}

void F_SkeletonSlotList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FillList(result, args, "skeleton_slot_list: Sprite is not a Skeleton",
             [](spSkeletonData* d) -> const std::vector<spSlotData*>& { return d->slots; });
}

// ---- Drawing ----

void F_DrawSkeleton(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    CSprite* s = SkeletonSpriteArg(args, 0);
    if (!s) return;
    // The index is taken from the sprite found, so the comparison below is between two table
    // indices and not with the script's reference value.
    const int32_t index = s->m_index;
    // The instance's own pose (its slot changes, its attachments) only when
    // it shows this sprite.
    const auto* object = reinterpret_cast<const QXObjectBase*>(self);
    // The order of the tests matters: self may be null or a struct that is not an instance, and
    // m_SpriteIndex may be read only once the kind has shown that it is one.
    CInstance* instance =
        object && object->m_kind == OBJECT_KIND_INSTANCE && self->m_SpriteIndex == index ? self : nullptr;
    s->m_skeleton->Draw(QXGetString(args, 1), QXGetString(args, 2), QXGetFloat(args, 3), QXGetFloat(args, 4),
                        QXGetFloat(args, 5), QXGetFloat(args, 6), QXGetFloat(args, 7), QXGetFloat(args, 8),
                        ColourArg(args, 9), QXGetFloat(args, 10), instance, s);
}

void F_DrawSkeletonTime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    CSprite* s = SkeletonSpriteArg(args, 0);
    if (!s) return;
    // Takes no instance, so what is drawn comes from the sprite, the names and the time alone,
    // never from a caller's slot changes.
    s->m_skeleton->DrawTime(QXGetString(args, 1), QXGetString(args, 2), QXGetFloat(args, 3), QXGetFloat(args, 4),
                            QXGetFloat(args, 5), QXGetFloat(args, 6), QXGetFloat(args, 7), QXGetFloat(args, 8),
                            ColourArg(args, 9), QXGetFloat(args, 10));
}

void F_DrawSkeletonInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    // Only the instance is required: a call may stop after any argument, and
    // what it leaves out takes the plain drawing's value.
    auto number = [&](int i, float fallback) { return i < argc ? QXGetFloat(args, i) : fallback; };
    // A name that is left out becomes an empty string.
    auto text = [&](int i) { return i < argc ? QXGetString(args, i) : ""; };
    const int id = QXGetInt32(args, 0);
    // A negative id is never looked up, so it takes the same path as an id that no instance has.
    CInstance* instance = id >= 0 ? CInstance::ms_ID2Instance.Find(id) : nullptr;
    if (!instance) {
        // A missing instance or pose only logs a line and draws nothing; the script goes on.
        DebugConsoleOutput("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSkeletonInstance* pose = instance->SkeletonAnimation();
    if (!pose) {
        DebugConsoleOutput("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // The sprite is the one the instance shows at the moment, since the call does not name one;
    // its skeleton draws the pose found above.
    CSprite* s = Sprite_Data(instance->m_SpriteIndex);
    if (!s || s->m_type != SPRITE_SKELETON || !s->m_skeleton) return;
    // The pose comes from the named instance, while position, scale and colour come from the
    // arguments. A call with just an id and an animation name draws at 0, 0 with scale 1, no
    // rotation, white, and 1 for the last argument.
    s->m_skeleton->DrawFrame(pose, text(1), text(2), number(3, 0), number(4, 0), number(5, 0), number(6, 1),
                             number(7, 1), number(8, 0), argc > 9 ? ColourArg(args, 9) : 0xFFFFFFu, number(10, 1));
}

void F_DrawSkeletonCollision(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    CSprite* s = SkeletonSpriteArg(args, 0);
    if (!s) return;
    // There is no skin name here, so each argument after the animation sits one place earlier than
    // in draw_skeleton: x is argument 2 and the colour is argument 8.
    s->m_skeleton->DrawCollision(QXGetString(args, 1), QXGetFloat(args, 2), QXGetFloat(args, 3), QXGetFloat(args, 4),
                                 QXGetFloat(args, 5), QXGetFloat(args, 6), QXGetFloat(args, 7), ColourArg(args, 8), s);
}

void F_DrawEnableSkeletonBlendmodes(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    // This setting belongs to no instance or sprite, so it stays in force for later skeleton
    // drawing until a script changes it.
    Skeleton_SetBlendModes(QXGetBool(args, 0));
}

void F_DrawGetEnableSkeletonBlendmodes(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBool(&result, Skeleton_BlendModes());
}

void F_DrawEnableSkeletonBlendOverride(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    // A setting separate from the blend modes above, with its own getter; changing one does not
    // write the other.
    Skeleton_SetBlendOverride(QXGetBool(args, 0));
}

void F_DrawGetEnableSkeletonBlendOverride(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBool(&result, Skeleton_BlendOverride());
}

}  // namespace

// Binds each script name to its handler with an argument count. Handlers that read optional
// arguments test argc themselves, so the count given here has to stay in step with the arguments
// that a handler reads without testing.
void AddSkeletonFunctions()
{
    Function_Add("skeleton_animation_set", F_SkeletonAnimationSet, 1, true);
    Function_Add("skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2, true);
    Function_Add("skeleton_animation_get", F_SkeletonAnimationGet, 0, true);
    Function_Add("skeleton_animation_get_ext", F_SkeletonAnimationGetExt, 1, true);
    Function_Add("skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1, true);
    Function_Add("skeleton_animation_get_frames", F_SkeletonAnimationGetFrames, 1, true);
    Function_Add("skeleton_animation_clear", F_SkeletonAnimationClear, 1, true);
    Function_Add("skeleton_animation_mix", F_SkeletonAnimationMix, 3, true);
    Function_Add("skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1, true);
    Function_Add("skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2, true);
    Function_Add("skeleton_animation_is_looping", F_SkeletonAnimationIsLooping, 1, true);
    Function_Add("skeleton_animation_is_finished", F_SkeletonAnimationIsFinished, 1, true);
    Function_Add("skeleton_animation_get_position", F_SkeletonAnimationGetPosition, 1, true);
    Function_Add("skeleton_animation_set_position", F_SkeletonAnimationSetPosition, 2, true);
    Function_Add("skeleton_animation_get_event_frames", F_SkeletonAnimationGetEventFrames, 2, true);
    Function_Add("skeleton_get_minmax", F_SkeletonGetMinmax, 0, true);
    Function_Add("skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0, true);
    Function_Add("skeleton_get_bounds", F_SkeletonGetBounds, 1, true);
    Function_Add("skeleton_find_slot", F_SkeletonFindSlot, 3, true);
    Function_Add("skeleton_attachment_set", F_SkeletonAttachmentSet, 2, true);
    Function_Add("skeleton_attachment_get", F_SkeletonAttachmentGet, 1, true);
    Function_Add("skeleton_attachment_create", F_SkeletonAttachmentCreate, 8, true);
    Function_Add("skeleton_attachment_create_colour", F_SkeletonAttachmentCreateColour, 10, true);
    // Both spellings of colour share one handler, here and in the replace and slot colour
    // functions, so a change to the handler reaches both names.
    Function_Add("skeleton_attachment_create_color", F_SkeletonAttachmentCreateColour, 10, true);
    Function_Add("skeleton_attachment_replace", F_SkeletonAttachmentReplace, 8, true);
    Function_Add("skeleton_attachment_replace_colour", F_SkeletonAttachmentReplaceColour, 10, true);
    Function_Add("skeleton_attachment_replace_color", F_SkeletonAttachmentReplaceColour, 10, true);
    Function_Add("skeleton_attachment_destroy", F_SkeletonAttachmentDestroy, 1, true);
    Function_Add("skeleton_attachment_exists", F_SkeletonAttachmentExists, 1, true);
    Function_Add("skeleton_skin_set", F_SkeletonSkinSet, 2, true);
    Function_Add("skeleton_skin_get", F_SkeletonSkinGet, 2, true);
    Function_Add("skeleton_skin_create", F_SkeletonSkinCreate, 2, true);
    Function_Add("skeleton_bone_data_get", F_SkeletonBoneDataGet, 2, true);
    Function_Add("skeleton_bone_data_set", F_SkeletonBoneDataSet, 2, true);
    Function_Add("skeleton_bone_state_get", F_SkeletonBoneStateGet, 2, true);
    Function_Add("skeleton_bone_state_set", F_SkeletonBoneStateSet, 2, true);
    Function_Add("skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1, true);
    Function_Add("skeleton_slot_colour_set", F_SkeletonSlotColourSet, 3, true);
    Function_Add("skeleton_slot_color_set", F_SkeletonSlotColourSet, 3, true);
    Function_Add("skeleton_slot_colour_get", F_SkeletonSlotColourGet, 1, true);
    Function_Add("skeleton_slot_color_get", F_SkeletonSlotColourGet, 1, true);
    Function_Add("skeleton_slot_alpha_get", F_SkeletonSlotAlphaGet, 1, true);
    Function_Add("skeleton_slot_data_instance", F_SkeletonSlotDataInstance, 1, true);
    Function_Add("skeleton_animation_list", F_SkeletonAnimationList, 2, true);
    Function_Add("skeleton_skin_list", F_SkeletonSkinList, 2, true);
    Function_Add("skeleton_bone_list", F_SkeletonBoneList, 2, true);
    Function_Add("skeleton_slot_list", F_SkeletonSlotList, 2, true);
    Function_Add("skeleton_slot_data", F_SkeletonSlotData, 2, true);
    Function_Add("draw_skeleton", F_DrawSkeleton, 11, true);
    Function_Add("draw_skeleton_time", F_DrawSkeletonTime, 11, true);
    // Registered with 4, although the handler tests argc for every argument after the instance and
    // can take up to 11.
    Function_Add("draw_skeleton_instance", F_DrawSkeletonInstance, 4, true);
    Function_Add("draw_skeleton_collision", F_DrawSkeletonCollision, 9, true);
    Function_Add("draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendmodes, 1, true);
    Function_Add("draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendmodes, 0, true);
    Function_Add("draw_enable_skeleton_blend_override", F_DrawEnableSkeletonBlendOverride, 1, true);
    Function_Add("draw_get_enable_skeleton_blend_override", F_DrawGetEnableSkeletonBlendOverride, 0, true);
}
