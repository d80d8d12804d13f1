// The skeleton functions that make and show custom attachments and build
// skins from a skeleton's skins.
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/SkeletonSkin.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/bindings/SkeletonFunctionsShared.h"
#include "vm/StringResult.h"

namespace {

// The sprite a value names, quietly null when it names none.
CSprite* AttachmentSpriteArg(RValue* args, int index)
{
    // The slot table is passed here, unlike in the font readers, so the reader can look at the
    // slot as well as the range.
    return Sprite_Data(QXGetRef(args, index, REF_SPRITE, g_NumberOfSprites, g_SpriteItems.items, true, true));
}

// name, sprite, image, x and y offsets, x and y scales, rotation, then
// colour and alpha when coloured.
void CreateAttachmentFromArgs(RValue& result, CInstance* self, RValue* args, bool coloured, bool replace)
{
    // Each early return below leaves this -1; only a successful creation changes it to 1.
    SetReal(&result, -1);
    CSkeletonInstance* pose = SkeletonPoseOfSelf(self);
    if (!pose) return;
    const char* name = QXGetString(args, 0);
    const CSprite* sprite = AttachmentSpriteArg(args, 1);
    const int image = QXGetInt32(args, 2);
    // A negative image is refused here; an upper limit is not checked at this level.
    if (!sprite || image < 0) return;
    // The name is printed through a fallback because a sprite's name can be null.
    if (sprite->m_type != SPRITE_BITMAP) {
        DebugConsoleOutput("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                           sprite->m_name ? sprite->m_name : "");
        return;
    }
    // Arguments 8 and 9 are read only for the coloured forms, since the plain forms are registered
    // with eight arguments, 0 to 7. Those get white at full alpha, which leaves the image
    // untinted.
    const unsigned int colour = coloured ? SkeletonColourArg(args, 8) : 0xFFFFFFFFu;
    const float alpha = coloured ? QXGetFloat(args, 9) : 1.0f;
    if (pose->CreateAttachment(name, sprite, image, QXGetFloat(args, 3), QXGetFloat(args, 4), QXGetFloat(args, 5),
                               QXGetFloat(args, 6), QXGetFloat(args, 7), colour, alpha, replace))
        SetReal(&result, 1);
}

}  // namespace

// The second argument's kind picks the action: a string names an attachment, a number equal to -1
// clears the slot, and anything else is read as a sprite.
void F_SkeletonAttachmentSet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    CSkeletonInstance* pose = SkeletonPoseOfSelf(self);
    if (!pose) return;
    const char* slot = QXGetString(args, 0);
    const uint32_t kind = args[1].Kind();
    if (kind == VALUE_STRING) {
        pose->SetAttachment(slot, QXGetString(args, 1));
    } else if ((kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) && QXGetInt64(args, 1) == -1) {
        // A null name empties the slot. Another number, such as 5, fails the test above and goes
        // on to be read as a sprite index.
        pose->SetAttachment(slot, nullptr);
    } else {
        // A sprite: shown through an attachment named after it, made from its
        // first image the first time.
        const CSprite* sprite = AttachmentSpriteArg(args, 1);
        // The sprite's name doubles as the attachment's name, so a sprite without one cannot be
        // shown.
        if (!sprite || !sprite->m_name) return;
        // Looking up first means that a second call with the same sprite reuses the attachment.
        // Creation uses image 0, the sprite's origin as offsets, scale 1 and no rotation; if it
        // fails, the slot is left as it was and the result stays -1.
        if (!pose->FindAttachment(slot, sprite->m_name) &&
            !pose->CreateAttachment(sprite->m_name, sprite, 0, float(sprite->m_xOrigin), float(sprite->m_yOrigin),
                                    1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f, false))
            return;
        pose->SetAttachment(slot, sprite->m_name);
    }
    SetReal(&result, 1);
}

// The four create and replace functions differ only in the two flags: whether colour and alpha are
// read, and whether replacement is asked for.
void F_SkeletonAttachmentCreate(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CreateAttachmentFromArgs(result, self, args, false, false);
}

void F_SkeletonAttachmentCreateColour(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CreateAttachmentFromArgs(result, self, args, true, false);
}

void F_SkeletonAttachmentReplace(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CreateAttachmentFromArgs(result, self, args, false, true);
}

void F_SkeletonAttachmentReplaceColour(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CreateAttachmentFromArgs(result, self, args, true, true);
}

void F_SkeletonAttachmentDestroy(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    // The result is undefined whether or not the attachment was found; a miss only logs a line.
    SetUndefined(&result);
    CSkeletonInstance* pose = SkeletonPoseOfSelf(self);
    if (!pose) return;
    const char* name = QXGetString(args, 0);
    if (!pose->DestroyAttachment(name))
        DebugConsoleOutput("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n", name);
}

void F_SkeletonSkinSet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    CSkeletonInstance* pose = SkeletonPoseOfSelf(self);
    if (!pose) return;
    // A skin struct is tried first, and only a value that is not one is read as a skin name. A
    // custom skin that the pose refuses leaves -1, whereas selecting by name always reports 1.
    if (CSkeletonSkin* skin = SkeletonSkin_FromValue(&args[0])) {
        if (!pose->SelectCustomSkin(skin)) return;
    } else {
        pose->SelectSkin(QXGetString(args, 0));
    }
    SetReal(&result, 1);
}

void F_SkeletonSkinCreate(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetUndefined(&result);
    CSkeletonInstance* pose = SkeletonPoseOfSelf(self);
    if (!pose) return;
    const char* name = QXGetString(args, 0);
    // The kind is tested before pRefArray is touched, because that member means something only for
    // an array; an array value with no storage is refused too.
    if (args[1].Kind() != VALUE_ARRAY || !args[1].pRefArray) {
        QXError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", KindName(&args[1]));
        return;
    }
    // Every element is checked before the skin is made.
    RefDynamicArrayOfRValue* array = args[1].pRefArray;
    // An empty array passes, and the skin is then asked for with no source skins.
    const int32_t count = Array_GetLength(array);
    std::vector<std::string> names;
    names.reserve(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        RValue* element = Array_GetEntry(array, i);
        if (!element || element->Kind() != VALUE_STRING) {
            QXError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
                    element ? KindName(element) : "undefined");
            return;
        }
        // The element is passed as if it were an argument list of one, hence index 0.
        names.emplace_back(QXGetString(element, 0));
    }
    std::string copiedName = name;
    std::vector<const char*> pointers;
    pointers.reserve(names.size());
    // The pointers refer into the strings of names, so names must not grow or change from here
    // until the skin is made.
    for (const std::string& n : names) pointers.push_back(n.c_str());
    CSkeletonSkin* skin = pose->CreateSkinFromSkins(copiedName.c_str(), pointers.data(), int(pointers.size()));
    if (!skin) return;
    // The value is filled in by hand: the object pointer, cleared flags and the object kind must
    // all be set for the script to see a struct.
    result.pObj = skin;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}
