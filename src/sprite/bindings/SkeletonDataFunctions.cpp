// The skeleton functions that exchange bones and slots with game code's
// data structures: bone data and state through ds_maps, slot rows as ds_maps
// in a ds_list, and the slots under a point.
#include <cmath>
#include <string>
#include <vector>

#include "core/Error.h"
#include "data/DsAsyncMap.h"
#include "data/DsList.h"
#include "data/DsLock.h"
#include "data/DsMap.h"
#include "data/JsonValueHold.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/bindings/SkeletonFunctionsShared.h"
#include "vm/StringResult.h"

namespace {

// Empties the map and fills it with the fields that are present.
void WriteBoneFields(CDS_Map* map, const SkeletonBoneFields& fields)
{
    // Old entries go first, so a key left from another bone cannot pass for one of this bone's
    // fields.
    map->Clear();
    for (int f = 0; f < SkeletonBoneFields::kCount; ++f)
        if (fields.present[f]) map->Add(SkeletonBoneFields::kKeys[f], fields.value[f], nullptr);
    // The text argument makes this entry a string, where the null above makes the others numbers.
    // ReadBoneFields takes numbers only, so a parent name goes out but is not read back.
    if (fields.hasParent) map->Add("parent", 0.0, fields.parent.c_str());
}

// The fields the map holds as numbers; a key holding anything else is
// left alone, as a missing one is.
void ReadBoneFields(const CDS_Map* map, SkeletonBoneFields& fields)
{
    // Only the known keys are looked up, so extra entries in the map are ignored.
    for (int f = 0; f < SkeletonBoneFields::kCount; ++f) {
        JsonValueHold key;
        QXCreateString(&key.v, SkeletonBoneFields::kKeys[f]);
        const RValue* entry = map->Find(&key.v);
        if (!entry) continue;
        // Find points at the key, and the value lies right after it.
        const RValue& value = entry[1];
        // Each numeric kind is stored in a different member, so each is read from its own and
        // widened to double.
        switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: fields.Put(SkeletonBoneFields::Field(f), value.val); break;
        case VALUE_INT32: fields.Put(SkeletonBoneFields::Field(f), double(value.v32)); break;
        case VALUE_INT64: fields.Put(SkeletonBoneFields::Field(f), double(value.v64)); break;
        default: break;
        }
    }
}

// Data and state each have a get and a set; the state pair also passes the instance's position and
// angle to the pose.
enum class BoneOp { kDataGet, kDataSet, kStateGet, kStateSet };

// bone, ds_map: 1 done, 0 for an unknown bone or map, -1 without a pose.
void BoneExchange(RValue& result, CInstance* self, RValue* args, BoneOp op)
{
    // Stays -1 only when there is no pose. Past that check, the last line writes 1 or 0.
    SetReal(&result, -1);
    CSkeletonInstance* pose = SkeletonPoseOfSelf(self);
    if (!pose) return;
    const char* bone = QXGetString(args, 0);
    const int index = QXGetInt32(args, 1);
    SkeletonBoneFields fields;
    bool done = false;
    // Taken before the map is looked up and held to the end of the function, so that finding the
    // map and using it fall under one hold of the lock.
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(index);
    if (map) {
        switch (op) {
        case BoneOp::kDataGet:
            done = pose->GetBoneData(bone, fields);
            // Written only on success, so an unknown bone leaves the script's map as it was.
            if (done) WriteBoneFields(map, fields);
            break;
        case BoneOp::kDataSet:
            // The fields start out empty, so what the pose receives is just the keys that the map
            // held as numbers.
            ReadBoneFields(map, fields);
            done = pose->SetBoneData(bone, fields);
            break;
        case BoneOp::kStateGet:
            done = pose->GetBoneState(self->x, self->y, self->m_ImageAngle, bone, fields);
            if (done) WriteBoneFields(map, fields);
            break;
        case BoneOp::kStateSet:
            ReadBoneFields(map, fields);
            done = pose->SetBoneState(self->x, self->y, self->m_ImageAngle, bone, fields);
            break;
        }
    }
    SetReal(&result, done ? 1 : 0);
}

// Appends a map per row to the list.
void AddSlotRowMaps(CDS_List* list, const std::vector<SkeletonSlotRow>& rows)
{
    for (const SkeletonSlotRow& row : rows) {
        // Each field is a key, a number and a text. Two rows thus append two new maps, each with
        // the keys name, bone and attachment.
        const int map = CreateDsMap(3, "name", 0.0, row.name.c_str(), "bone", 0.0, row.bone.c_str(), "attachment",
                                    0.0, row.attachment.c_str());
        // The list stores the map's index as a plain number, which a script uses to reach the map.
        RValue index;
        SetReal(&index, map);
        list->Add(&index);
    }
}

}  // namespace

void F_SkeletonFindSlot(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    CSkeletonInstance* pose = SkeletonPoseOfSelf(self);
    if (!pose) return;
    const float px = QXGetFloat(args, 0), py = QXGetFloat(args, 1);
    CDS_List* list = F_DsListGetCDS(QXGetInt32(args, 2));
    CSprite* sprite = Sprite_Data(self->m_SpriteIndex);
    // Nothing has been changed at this point, so a refusal leaves the list's contents alone.
    if (!list || !sprite || !sprite->m_skeleton) return;
    // The image index, wrapped into the animation's frames.
    float frame = self->GetImageIndex();
    const float n = pose->FrameCount(sprite, 0);
    // The inner fmod keeps the sign of the frame, so n is added and the outer fmod brings the sum
    // back under n. With 10 frames, -3 becomes 7, 23 becomes 3, and -20 becomes 10 and then 0.
    if (n > 0 && (frame < 0 || frame >= n)) frame = std::fmod(n + std::fmod(frame, n), n);
    std::vector<std::string> names;
    // The point is passed relative to the instance: for an instance at x 100, a point at 130
    // becomes 30.
    sprite->m_skeleton->GetSlotsAtSpritePos(self, nullptr, nullptr, frame, self->m_ImageScaleX, self->m_ImageScaleY,
                                            self->m_ImageAngle, px - self->x, py - self->y, names);
    // Cleared only once the search is done, so the list ends up holding just this call's names, or
    // nothing when no slot is hit.
    list->Clear();
    for (const std::string& name : names) {
        JsonValueHold value;
        QXCreateString(&value.v, name.c_str());
        list->Add(&value.v);
    }
    SetReal(&result, 1);
}

void F_SkeletonBoneDataGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    BoneExchange(result, self, args, BoneOp::kDataGet);
}

void F_SkeletonBoneDataSet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    BoneExchange(result, self, args, BoneOp::kDataSet);
}

void F_SkeletonBoneStateGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    BoneExchange(result, self, args, BoneOp::kStateGet);
}

void F_SkeletonBoneStateSet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    BoneExchange(result, self, args, BoneOp::kStateSet);
}

void F_SkeletonSlotDataInstance(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    CSkeletonInstance* pose = SkeletonPoseOfSelf(self);
    if (!pose) return;
    CDS_List* list = F_DsListGetCDS(QXGetInt32(args, 0));
    if (!list) return;
    std::vector<SkeletonSlotRow> rows;
    pose->GetSlotData(rows);
    // Rows are appended without clearing the list, unlike in F_SkeletonFindSlot, so calling twice
    // leaves both sets of rows in it.
    AddSlotRowMaps(list, rows);
    SetReal(&result, 1);
}

// Reads the slots from the sprite's own skeleton, so it needs no instance, whereas
// F_SkeletonSlotDataInstance reads them from the caller's pose.
void F_SkeletonSlotData(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    CSprite* s = Sprite_Data(QXGetRef(args, 0, REF_SPRITE, g_NumberOfSprites, g_SpriteItems.items, false, false));
    // The pointer tests run from left to right, so HasData is reached only on a skeleton sprite
    // that has its skeleton object.
    if (!s || s->m_type != SPRITE_SKELETON || !s->m_skeleton || !s->m_skeleton->HasData())
        return QXError("skeleton_slot_map: Sprite is not a Skeleton");
    CDS_List* list = F_DsListGetCDS(QXGetInt32(args, 1));
    if (!list) return;
    std::vector<SkeletonSlotRow> rows;
    s->m_skeleton->GetSlotData(rows);
    AddSlotRowMaps(list, rows);
    SetReal(&result, 1);
}
