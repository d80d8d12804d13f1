// The sprite geometry queries and changes: frames, size, origin, bounding
// box and collision masks.
#include <algorithm>

#include "core/Error.h"
#include "core/RunGlobals.h"
#include "object/CollisionHooks.h"
#include "object/Instance.h"
#include "room/Room.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/bindings/ResourceFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

// Answers script queries about a sprite's frames, size, origin and bounding box, and changes its
// origin, box and collision mask. Handlers turn argument 0 into a sprite through CheckedSprite or
// UncheckedSprite, then read or write that sprite. Changes to the origin, box or mask end in
// MarkSpriteUsers, which flags the affected instances in the running room. Those three helpers
// stand outside the anonymous namespace because the sprite file handlers share CheckedSprite and
// MarkSpriteUsers. InitSpriteResourceFunctions enters the handlers in the function table.
CSprite* CheckedSprite(RValue* args, int index)
{
    return Sprite_Data(QXGetRef(args, index, REF_SPRITE, g_NumberOfSprites, g_SpriteItems.items, false, false));
}

// Gives the index rather than the sprite, and asks QXGetRef for different handling than
// CheckedSprite does. The callers that go on to Sprite_Data must expect null.
int32_t UncheckedSprite(RValue* args, int index)
{
    return QXGetRef(args, index, REF_SPRITE, g_NumberOfSprites, g_SpriteItems.items, true, false);
}

// Call this after changing anything that affects a sprite's collision shape. Without a running
// room there are no instances to mark and it does nothing.
void MarkSpriteUsers(int32_t sprite)
{
    CRoom* room = g_RunningRoom;
    if (!room) return;
    // Deactivated instances are walked too, so that they don't come back with a box from before
    // the change.
    for (const CInstanceList* list : {&room->m_active, &room->m_deactive}) {
        for (CInstance* i = list->m_pFirst; i; i = i->m_pNext) {
            // A mask index of 0 or more takes the place of the instance's own sprite. An instance
            // with sprite 5 and mask 8 is marked when 8 changes, not when 5 does; with mask -1 it
            // is marked for 5.
            const int32_t uses = i->m_MaskIndex >= 0 ? i->m_MaskIndex : i->m_SpriteIndex;
            if (uses != sprite) continue;
            // The instance's own box and the collision system's record of it are flagged together,
            // so neither is left relying on the old shape.
            i->m_InstanceFlags |= INSTANCE_BBOX_DIRTY;
            CollisionMarkDirty(i);
        }
    }
}

namespace {

void F_SpriteExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t i = QXGetRef(args, 0, REF_SPRITE, g_NumberOfSprites, g_SpriteItems.items, true, true);
    SetReal(&result, Sprite_Exists(i) ? 1.0 : 0.0);
}

void F_SpriteGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    QXCreateString(&result, Sprite_Name(UncheckedSprite(args, 0)));
}

void F_SpriteGetNumber(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* s = Sprite_Data(UncheckedSprite(args, 0));
    // A missing sprite gives -1, which can't be mistaken for a frame count of 0.
    SetReal(&result, s ? s->m_numFrames : -1);
}

void F_SpriteGetWidth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* s = Sprite_Data(UncheckedSprite(args, 0));
    SetReal(&result, s ? s->m_width : -1);
}

// The checked queries: one field each.
template <double (*Field)(const CSprite&)>
void F_Checked(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The field reader is a template argument, so each query below gets its own handler with the
    // plain signature the function table takes. The -1 stays when the lookup yields no sprite.
    SetReal(&result, -1);
    if (const CSprite* s = CheckedSprite(args, 0)) SetReal(&result, Field(*s));
}
double Height(const CSprite& s) { return s.m_height; }
double XOffset(const CSprite& s) { return s.m_xOrigin; }
double YOffset(const CSprite& s) { return s.m_yOrigin; }
double BBoxMode(const CSprite& s) { return s.m_bboxMode; }
double BBoxLeft(const CSprite& s) { return s.m_bbox.left; }
double BBoxRight(const CSprite& s) { return s.m_bbox.right; }
double BBoxTop(const CSprite& s) { return s.m_bbox.top; }
double BBoxBottom(const CSprite& s) { return s.m_bbox.bottom; }

void F_SpriteCollisionMask(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    const bool separate = QXGetReal(args, 1) > 0;
    const int mode = QXGetInt32(args, 2);
    float l = QXGetFloat(args, 3), t = QXGetFloat(args, 4), r = QXGetFloat(args, 5), b = QXGetFloat(args, 6);
    const int kind = QXGetInt32(args, 7);
    const int tolerance = QXGetInt32(args, 8);
    // The corners may come in either order: left 20 and right 4 become 4 and 20. The box that
    // reaches the sprite is thus never inverted.
    const tagQXRECT rect = {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    // A sprite without frames has nothing to build a mask from, so it is left unchanged and its
    // users aren't marked.
    if (s->m_numFrames <= 0) return;
    if (s->m_type == SPRITE_SKELETON) {
        // The mode and kind are both checked before anything is set, so a refused call leaves the
        // skeleton sprite as it was.
        if (mode != BBOX_FULL && mode != BBOX_MANUAL)
            return QXError("sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine sprites");
        if (kind != 1 && kind != 4)
            return QXError("sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites");
        // The mode and the rectangle go in first, because ComputeBoundingBox runs on what the
        // sprite holds at that point.
        s->SetBoundingBoxMode(mode);
        s->SetBoundingBox(rect);
        s->ComputeBoundingBox();
        s->m_collisionKind = kind == 4 ? COLLISION_SKELETON : COLLISION_BBOX;
    } else if (IsVectorSprite(s)) {
        return QXError("sprite_collision_mask: not supported for this sprite type");
    } else {
        if (kind == 4) return QXError("sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites");
        // For bitmap sprites kind 1 means plain box collision, and any other kind that gets this
        // far is set to precise collision. The kind itself is still passed on to ComputeMask.
        s->m_collisionKind = kind == 1 ? COLLISION_BBOX : COLLISION_PRECISE;
        // The tolerance is held to 0..255 and moved into the top byte of a 32-bit value: 128
        // becomes 0x80000000, and 300 is cut to 255 and becomes 0xFF000000. Without the clamp,
        // larger values would overflow the 32 bits.
        s->ComputeMask(separate, mode, rect, kind, uint32_t(std::clamp(tolerance, 0, 255)) * 0x1000000u);
    }
    MarkSpriteUsers(s->m_index);
}

// The cache sizes are the texture manager's own business: accepted, unused.
void F_ReturnsZero(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 0); }

void F_SpriteGetTpe(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    if (!CheckedSprite(args, 0)) return;
    if (args[1].Kind() != VALUE_REAL) QXError("%s argument %d should be a Real!", "sprite_get_tpe", 1);
}

void F_SpriteSetOffset(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    s->m_xOrigin = QXGetInt32(args, 1);
    s->m_yOrigin = QXGetInt32(args, 2);
    // The cull radius depends on the origin, so it is computed again only after both coordinates
    // are set.
    s->ComputeCullRadius();
    MarkSpriteUsers(s->m_index);
}

void F_SpriteSetBBoxMode(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    const int mode = QXGetInt32(args, 1);
    // Automatic mode is refused for skeleton sprites before the sprite is touched. Other sprite
    // types accept it here.
    if (s->m_type == SPRITE_SKELETON && mode == BBOX_AUTOMATIC)
        return QXError("sprite_set_bbox_mode: bboxmode_automatic cannot be set on Spine sprites (except via the IDE)");
    s->SetBoundingBoxMode(mode);
    MarkSpriteUsers(s->m_index);
}

void F_SpriteSetBBox(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    // The values are passed on in script order: left, top, right, bottom.
    s->SetBoundingBox({QXGetFloat(args, 1), QXGetFloat(args, 2), QXGetFloat(args, 3), QXGetFloat(args, 4)});
    MarkSpriteUsers(s->m_index);
}

void F_SpriteSetAlphaFromSprite(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    const CSprite* source = CheckedSprite(args, 1);
    if (!source) return;
    // Both sprites must be bitmap sprites, and the one being changed is tested first, so it is the
    // one named when neither qualifies.
    if (s->m_type != SPRITE_BITMAP)
        return QXError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    if (source->m_type != SPRITE_BITMAP)
        return QXError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite");
    s->SetAlphaFromSprite(source);
}

} // namespace

// Each count covers the positions its handler reads: sprite_collision_mask reads 0 to 8 and is
// entered with 9. A new field query needs only a reader function and a line here.
void AddSpriteQueryFunctions()
{
    Function_Add("sprite_exists", F_SpriteExists, 1, true);
    Function_Add("sprite_get_name", F_SpriteGetName, 1, true);
    Function_Add("sprite_get_number", F_SpriteGetNumber, 1, true);
    Function_Add("sprite_get_width", F_SpriteGetWidth, 1, true);
    Function_Add("sprite_get_height", F_Checked<Height>, 1, true);
    Function_Add("sprite_get_xoffset", F_Checked<XOffset>, 1, true);
    Function_Add("sprite_get_yoffset", F_Checked<YOffset>, 1, true);
    Function_Add("sprite_get_bbox_mode", F_Checked<BBoxMode>, 1, true);
    Function_Add("sprite_get_bbox_left", F_Checked<BBoxLeft>, 1, true);
    Function_Add("sprite_get_bbox_right", F_Checked<BBoxRight>, 1, true);
    Function_Add("sprite_get_bbox_top", F_Checked<BBoxTop>, 1, true);
    Function_Add("sprite_get_bbox_bottom", F_Checked<BBoxBottom>, 1, true);
    Function_Add("sprite_collision_mask", F_SpriteCollisionMask, 9, true);
    Function_Add("sprite_set_cache_size", F_ReturnsZero, 2, true);
    Function_Add("sprite_set_cache_size_ext", F_ReturnsZero, 3, true);
    Function_Add("font_set_cache_size", F_FontSetCacheSize, 2, true);
    Function_Add("sprite_get_tpe", F_SpriteGetTpe, 2, true);
    Function_Add("sprite_set_offset", F_SpriteSetOffset, 3, true);
    Function_Add("sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2, true);
    Function_Add("sprite_set_bbox", F_SpriteSetBBox, 5, true);
    Function_Add("sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2, true);
}

void InitSpriteResourceFunctions()
{
    AddSpriteQueryFunctions();
    AddSpriteFileFunctions();
    AddSpriteTextureFunctions();
    AddNineSliceFunctions();
}
