// sprite_get_info: a new struct describing one sprite, its keys stored by
// variable slot from the shared key table.
#include "draw/SpriteInfoFunctions.h"

#include <iterator>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/PageEntry.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "core/VariableSlots.h"
#include "sequence/SpriteSequence.h"
#include "sprite/NineSlice.h"
#include "sprite/NineSliceObject.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/skeleton/SkeletonTypes.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/PropertyModel.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"

namespace {

// A sprite's fields are copied into a new script struct, with nested structs for its frames,
// bones, slots, messages and keyframes. F_SpriteGetInfo runs the whole job: it adds what sprites
// have in common, then the part that depends on the type, then the nine-slice and sequence data.
// The helpers turn an InfoKey into a variable slot through InfoKey_Slot, and AddArray builds each
// list but a slot's attachments by calling back once per element. The state they share is a cache
// of slots, filled on first use and taken again when the variable table has changed. The names
// below are indexed by InfoKey, so their order must match that enumeration.
constexpr const char* kKeyNames[] = {
    "width", "height", "xoffset", "yoffset", "transparent", "smooth", "preload", "type", "bbox_left", "bbox_top",
    "bbox_right", "bbox_bottom", "name", "num_subimages", "frame_speed", "frame_type", "use_mask", "rotated_bounds",
    "num_masks", "x", "y", "w", "h", "x_offset", "y_offset", "crop_width", "crop_height", "original_width",
    "original_height", "texture", "frames", "num_atlas", "atlas_textures", "premultiplied", "animation_names",
    "skin_names", "parent", "index", "rotation", "scale_x", "scale_y", "shear_x", "shear_y", "transform_mode",
    "bones", "bone", "attachment", "red", "green", "blue", "alpha", "blend_mode", "dark_red", "dark_green",
    "dark_blue", "dark_alpha", "attachments", "slots", "nineslice", "frame", "message", "messages", "duration",
    "image_index", "frame_info",
};
// This catches a missing or extra name but not two that have changed places. Such a swap would
// compile and put values under the wrong keys.
static_assert(std::size(kKeyNames) == INFO_KEY_COUNT, "one name per key");


// Holds the slot for the name at the same index in kKeyNames. The contents mean something only
// while g_keysResolved is true.
int g_keySlots[INFO_KEY_COUNT];
bool g_keysResolved = false;

// Going through InfoKey_Slot for each key, and not straight to the array, means the cache is
// checked before each use.
int Slot(InfoKey key) { return InfoKey_Slot(key); }

void AddNumber(QXObjectBase* o, InfoKey key, double value) { o->Add(Slot(key), value, 0); }
// Separate from AddNumber so that the value reaches Add as a bool and is not first turned into a
// double.
void AddBool(QXObjectBase* o, InfoKey key, bool value) { o->Add(Slot(key), value, 0); }
// Stores the key with an undefined value, so a script finds the key there even when the sprite has
// nothing for it.
void AddUndefined(QXObjectBase* o, InfoKey key)
{
    RValue none;
    SetUndefined(&none);
    o->Add(Slot(key), none, 0);
}

// An array filled from the last element to the first, so that the first
// assignment sizes it; a list with nothing in it is the number 0.
template <typename Fill>
void AddArray(QXObjectBase* o, InfoKey key, int count, Fill fill)
{
    if (count <= 0) return AddNumber(o, key, 0.0);
    RValue array;
    // The array value is put together by hand, so its storage, flags and kind must all be set
    // before the first element goes in.
    array.pRefArray = ARRAY_RefAlloc();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    for (int i = count - 1; i >= 0; --i) {
        RValue item;
        // The item starts as undefined, and a callback that writes nothing leaves it so. That is
        // how a frame without a page entry becomes an undefined element and the later frames keep
        // their positions.
        SetUndefined(&item);
        fill(i, item);
        SET_RValue_Array(&array, &item, nullptr, i);
        RELEASE_RValue(&item);
    }
    o->Add(Slot(key), array, 0);
    RELEASE_RValue(&array);
}

void FrameStruct(const QXTPageEntry* e, RValue& out)
{
    // The new struct is placed in out, and the returned pointer serves to add its keys. The other
    // struct builders here work the same way.
    QXObjectBase* frame = JS_NewPlainStruct(&out);
    AddNumber(frame, INFO_X, e->x);
    AddNumber(frame, INFO_Y, e->y);
    AddNumber(frame, INFO_W, e->w);
    AddNumber(frame, INFO_H, e->h);
    AddNumber(frame, INFO_X_OFFSET, e->XOffset);
    AddNumber(frame, INFO_Y_OFFSET, e->YOffset);
    AddNumber(frame, INFO_CROP_WIDTH, e->CropWidth);
    AddNumber(frame, INFO_CROP_HEIGHT, e->CropHeight);
    AddNumber(frame, INFO_ORIGINAL_WIDTH, e->ow);
    AddNumber(frame, INFO_ORIGINAL_HEIGHT, e->oh);
    AddNumber(frame, INFO_TEXTURE, e->tp);
}

// The sprite's nine-slice settings as their live struct: writing to it
// changes the sprite.
void AddNineSlice(QXObjectBase* o, CNineSliceData* slices)
{
    if (!slices) return AddUndefined(o, INFO_NINESLICE);
    RValue value;
    NineSlice_ToValue(slices, &value);
    o->Add(Slot(INFO_NINESLICE), value, 0);
}

// One {frame, message} struct per text, keyframe by keyframe; the texts of
// a keyframe are those of its first channel.
void AddMessages(QXObjectBase* o, const KeyframeStore<CMessageEventKey>& store)
{
    // The text is a pointer into the keyframe store, so the store must stay unchanged until the
    // array has been built.
    struct Item {
        float frame;
        const std::string* text;
    };
    // The list is flattened first because AddArray needs the total count at the start and asks for
    // elements by index, last one first. Two keyframes with two texts and one text give three
    // items, and the third carries the second keyframe's frame.
    std::vector<Item> items;
    for (int32_t k = 0; k < store.getKeyframeCount(); ++k) {
        const Keyframe<CMessageEventKey>* key = store.At(k);
        for (const auto& channel : *key->m_channels) {
            for (const std::string& text : channel.v->m_events) items.push_back({key->m_key, &text});
            break;
        }
    }
    AddArray(o, INFO_MESSAGES, int(items.size()), [&](int i, RValue& item) {
        QXObjectBase* m = JS_NewPlainStruct(&item);
        AddNumber(m, INFO_FRAME, items[size_t(i)].frame);
        m->Add(Slot(INFO_MESSAGE), items[size_t(i)].text->c_str(), 0);
    });
}

// One {frame, duration, image_index} struct per keyframe of the frames
// track.
void AddFrameInfo(QXObjectBase* o, const KeyframeStore<CSpriteFramesTrackKey>& store)
{
    AddArray(o, INFO_FRAME_INFO, store.getKeyframeCount(), [&](int i, RValue& item) {
        const Keyframe<CSpriteFramesTrackKey>* key = store.At(i);
        QXObjectBase* f = JS_NewPlainStruct(&item);
        AddNumber(f, INFO_FRAME, key->m_key);
        AddNumber(f, INFO_DURATION, key->m_length);
        // A keyframe that has no channels reports image 0. Otherwise the first channel decides and
        // the rest are ignored.
        int32_t image = 0;
        for (const auto& channel : *key->m_channels) {
            image = channel.v->m_imageIndex;
            break;
        }
        AddNumber(f, INFO_IMAGE_INDEX, image);
    });
}

void AddString(QXObjectBase* o, InfoKey key, const std::string& text) { o->Add(Slot(key), text.c_str(), 0); }

template <typename Named>
void AddNames(QXObjectBase* o, InfoKey key, const std::vector<Named*>& items)
{
    // Works for any element type with a name string, which lets the animations and skins share it.
    AddArray(o, key, int(items.size()), [&](int i, RValue& item) { QXCreateString(&item, items[size_t(i)]->name.c_str()); });
}

void BoneStruct(const spBoneData* b, RValue& out)
{
    QXObjectBase* bone = JS_NewPlainStruct(&out);
    // The parent is given by name, and a root bone, which has none, gets the key with an undefined
    // value.
    if (b->parent) AddString(bone, INFO_PARENT, b->parent->name);
    else AddUndefined(bone, INFO_PARENT);
    AddString(bone, INFO_NAME, b->name);
    AddNumber(bone, INFO_INDEX, b->index);
    // "length" shares the slot the built-in prototypes give the name.
    const int length = hashLength >= 0 ? hashLength : Code_Variable_FindAlloc_Slot_From_Name(nullptr, "length");
    bone->Add(length, double(b->length), 0);
    AddNumber(bone, INFO_X, b->x);
    AddNumber(bone, INFO_Y, b->y);
    AddNumber(bone, INFO_ROTATION, b->rotation);
    AddNumber(bone, INFO_SCALE_X, b->scaleX);
    AddNumber(bone, INFO_SCALE_Y, b->scaleY);
    AddNumber(bone, INFO_SHEAR_X, b->shearX);
    AddNumber(bone, INFO_SHEAR_Y, b->shearY);
    AddNumber(bone, INFO_TRANSFORM_MODE, b->transformMode);
}

void SlotStruct(const CSkeletonSprite* k, const spSlotData* d, RValue& out)
{
    QXObjectBase* slot = JS_NewPlainStruct(&out);
    AddString(slot, INFO_NAME, d->name);
    AddNumber(slot, INFO_INDEX, d->index);
    // A slot without a bone or a named attachment still gets strings here, unlike a bone's missing
    // parent, which is undefined.
    AddString(slot, INFO_BONE, d->boneData ? d->boneData->name : "(none)");
    AddString(slot, INFO_ATTACHMENT, d->hasAttachmentName ? d->attachmentName : "");
    // The colour parts are handed on as the skeleton data holds them, without scaling.
    AddNumber(slot, INFO_RED, d->color.r);
    AddNumber(slot, INFO_GREEN, d->color.g);
    AddNumber(slot, INFO_BLUE, d->color.b);
    AddNumber(slot, INFO_ALPHA, d->color.a);
    AddNumber(slot, INFO_BLEND_MODE, d->blendMode);
    // For a slot without a dark colour these four keys are missing altogether, not undefined, so a
    // script has to test for them before reading.
    if (d->hasDarkColor) {
        AddNumber(slot, INFO_DARK_RED, d->darkColor.r);
        AddNumber(slot, INFO_DARK_GREEN, d->darkColor.g);
        AddNumber(slot, INFO_DARK_BLUE, d->darkColor.b);
        AddNumber(slot, INFO_DARK_ALPHA, d->darkColor.a);
    }
    // An array even when empty: the key is the slot's own list.
    const std::vector<std::string> names = k->GetAttachmentsForSlot(d->name.c_str());
    RValue list{};
    SetUndefined(&list);
    // Created with no elements and then appended to. AddArray would not do here, since it stores
    // the number 0 for an empty list.
    CreateArray(&list, 0);
    for (const std::string& name : names) {
        // Made undefined each time: QXCreateString releases what the value
        // held, and the last turn's released string must not be released twice.
        RValue item{};
        SetUndefined(&item);
        QXCreateString(&item, name.c_str());
        AddRValueToArray(&list, &item);
        RELEASE_RValue(&item);
    }
    slot->Add(Slot(INFO_ATTACHMENTS), list, 0);
    RELEASE_RValue(&list);
}

void F_SpriteGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = QXGetRef(args, 0, REF_SPRITE, g_NumberOfSprites, g_SpriteItems.items, false, false);
    const CSprite* s = Sprite_Data(index);
    // With no record the function stops before it touches the result, which stays as the caller
    // passed it.
    if (!s) return;
    // The returned slot is not used. The call is there to fill or refresh the slot cache before
    // the struct is begun.
    InfoKey_Slot(INFO_WIDTH);
    int frames = s->m_numFrames;
    // A bitmap sprite whose entry table or first entry is missing reports no frames. This also
    // protects the frames list below, which indexes the table: with a count of 0 its callback
    // never runs.
    if (frames > 0 && s->m_type == SPRITE_BITMAP && (!s->m_pageEntries || !s->m_pageEntries[0])) frames = 0;

    // The old value has to be let go before the new struct takes its place, and the struct is then
    // filled in directly inside the result.
    RELEASE_RValue(&result);
    QXObjectBase* info = JS_NewPlainStruct(&result);
    AddNumber(info, INFO_WIDTH, s->m_width);
    AddNumber(info, INFO_HEIGHT, s->m_height);
    AddNumber(info, INFO_XOFFSET, s->m_xOrigin);
    AddNumber(info, INFO_YOFFSET, s->m_yOrigin);
    AddBool(info, INFO_TRANSPARENT, s->m_transparent);
    AddBool(info, INFO_SMOOTH, s->m_smooth);
    AddBool(info, INFO_PRELOAD, s->m_preload);
    AddNumber(info, INFO_TYPE, s->m_type);
    AddNumber(info, INFO_BBOX_LEFT, s->m_bbox.left);
    AddNumber(info, INFO_BBOX_TOP, s->m_bbox.top);
    AddNumber(info, INFO_BBOX_RIGHT, s->m_bbox.right);
    AddNumber(info, INFO_BBOX_BOTTOM, s->m_bbox.bottom);
    info->Add(Slot(INFO_NAME), s->m_name ? s->m_name : "", 0);
    AddNumber(info, INFO_NUM_SUBIMAGES, frames);
    // A sprite's sequence, when it has one, says how fast it plays.
    const CSpriteSequence* seq = SpriteSequence_Of(s);
    AddNumber(info, INFO_FRAME_SPEED, seq ? seq->playbackSpeed : s->m_playbackSpeed);
    AddNumber(info, INFO_FRAME_TYPE, seq ? seq->playbackSpeedType : s->m_playbackSpeedType);
    // Both flags come from one collision kind, so at most one of them is true. For any other kind
    // both are false.
    AddBool(info, INFO_USE_MASK, s->m_collisionKind == COLLISION_PRECISE);
    AddBool(info, INFO_ROTATED_BOUNDS, s->m_collisionKind == COLLISION_ROTATED_BBOX);
    // Counts the masks in m_masks when that is set, and otherwise reports the count kept for the
    // sprite's data.
    AddNumber(info, INFO_NUM_MASKS, s->m_masks ? s->m_numMasks : s->m_numDataMasks);

    // The frames key exists only for bitmap sprites and the skeleton keys only for skeleton ones.
    // Other types, and a skeleton sprite with no skeleton attached, get neither group.
    if (s->m_type == SPRITE_BITMAP) {
        AddArray(info, INFO_FRAMES, frames, [&](int i, RValue& item) {
            // A frame without an entry has nothing to describe.
            if (const QXTPageEntry* e = s->m_pageEntries[i]) FrameStruct(e, item);
        });
    } else if (s->m_type == SPRITE_SKELETON && s->m_skeleton) {
        const CSkeletonSprite* k = s->m_skeleton;
        AddNumber(info, INFO_NUM_ATLAS, k->GetNumAtlasTextures());
        AddArray(info, INFO_ATLAS_TEXTURES, k->GetNumAtlasTextures(),
                 [&](int i, RValue& item) { SetReal(&item, double(k->GetAtlasTextureID(i))); });
        AddBool(info, INFO_PREMULTIPLIED, k->GetPremultiplied() != 0);
        // The animation, skin, bone and slot lists need the skeleton's data. Without it these four
        // keys are left out, while the atlas keys above are still present.
        if (const spSkeletonData* d = k->Data()) {
            AddNames(info, INFO_ANIMATION_NAMES, d->animations);
            AddNames(info, INFO_SKIN_NAMES, d->skins);
            AddArray(info, INFO_BONES, int(d->bones.size()),
                     [&](int i, RValue& item) { BoneStruct(d->bones[size_t(i)], item); });
            AddArray(info, INFO_SLOTS, int(d->slots.size()),
                     [&](int i, RValue& item) { SlotStruct(k, d->slots[size_t(i)], item); });
        }
    }

    AddNineSlice(info, s->m_nineSlice);
    // The messages and frame timing come from the sprite's own sequence;
    // without one both are undefined.
    if (!seq) {
        AddUndefined(info, INFO_FRAME_INFO);
        AddUndefined(info, INFO_MESSAGES);
        return;
    }
    AddMessages(info, *seq->messages);
    AddFrameInfo(info, *seq->frames);
}

} // namespace

int InfoKey_Slot(InfoKey key)
{
    // A new game's variable table hands out new slots: the table is taken
    // again when its first or last name has moved.
    if (g_keysResolved && (Code_Variable_Find_Slot_From_Name(nullptr, kKeyNames[0]) != g_keySlots[0] ||
                           Code_Variable_Find_Slot_From_Name(nullptr, kKeyNames[INFO_KEY_COUNT - 1]) !=
                               g_keySlots[INFO_KEY_COUNT - 1]))
        g_keysResolved = false;
    if (!g_keysResolved) {
        // The whole table is taken in one pass, never key by key, so the flag vouches for each
        // entry. A name the variable table does not know yet is given a slot here.
        for (int i = 0; i < INFO_KEY_COUNT; ++i) g_keySlots[i] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, kKeyNames[i]);
        g_keysResolved = true;
    }
    return g_keySlots[key];
}

// The returned text is a constant that needs no release. The key must be a real one, below
// INFO_KEY_COUNT, since it is used as an index without a test.
const char* InfoKey_Name(InfoKey key) { return kKeyNames[key]; }

void AddSpriteInfoFunctions() { Function_Add("sprite_get_info", F_SpriteGetInfo, 1, true); }
