// draw_self and the draw_sprite family: each reads its arguments, resolves
// the sprite and sub-image, refuses the sprite kinds it cannot draw and
// hands the frame to the sprite's drawing operations.
#include "draw/SpriteDrawFunctions.h"

#include "core/Error.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "gfx/Primitives.h"
#include "object/Instance.h"
#include "room/Room.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteDraw.h"
#include "sprite/SpriteTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Each script function here turns argument 0 into a sprite, reads its other arguments by position
// and makes one call to the sprite's drawing operations. The plain and ext forms of part,
// stretched and tiled drawing share a helper whose flag chooses between the script's own scale,
// colour and alpha and the defaults: white, the current draw alpha and, where scale applies, 1.
// draw_self takes its values from the calling instance instead, and it also changes state: it uses
// up the instance's loop offset and sets the skeleton code's drawing instance for the length of
// the draw. AddSpriteDrawFunctions binds the handlers to their script names.
constexpr unsigned int kWhite = 0xFFFFFF;

// The sprite of argument 0; a reference outside the table or to an empty
// slot is refused by the reader. Null when no record is there.
CSprite* SpriteArg(RValue* args, int32_t& index)
{
    // The index is written before the record is looked up, so a caller that gets null can still
    // put the number in its message.
    index = QXGetRef(args, 0, REF_SPRITE, g_NumberOfSprites, g_SpriteItems.items, false, false);
    return Sprite_Data(index);
}

CSprite* RenderableSprite(RValue* args)
{
    int32_t index = -1;
    CSprite* s = SpriteArg(args, index);
    // Only the functions that come through here report a missing record this way. The part and
    // general forms return without a message, and draw_sprite_pos has its own text.
    if (!s) QXError("Unable to render sprite %d\n", index);
    return s;
}

// Argument 1; a negative sub-image in an instance means its current frame.
float SubimageArg(CInstance* self, RValue* args)
{
    float subimage = QXGetFloat(args, 1);
    // With an instance showing frame 2.5, a sub-image of -1 becomes 2.5. Where there is no
    // instance the negative number goes on to the sprite as it is.
    if (subimage < 0.0f)
        if (CInstance* instance = InstanceOf(self)) subimage = instance->GetImageIndex();
    return subimage;
}

// Refuses skeleton sprites (and vector ones when asked) with the function's
// own message; true when the sprite may be drawn.
bool Accepts(const CSprite* s, const char* function, bool refuseVector)
{
    // The stretched and tiled forms pass false here, so vector sprites go on to be drawn by them,
    // while part, general and pos refuse them. The skeleton test below applies to each caller.
    if (refuseVector && IsVectorSprite(s)) {
        QXError("%s: not supported for vector sprites", function);
        return false;
    }
    if (s->m_type == SPRITE_SKELETON) {
        QXError("%s: not supported for skeleton based sprites", function);
        return false;
    }
    return true;
}

// Read as a signed 32-bit number and reinterpreted, so a script's -1 becomes 0xFFFFFFFF with its
// bits unchanged.
unsigned int ColourArg(RValue* args, int index) { return static_cast<unsigned int>(QXGetInt32(args, index)); }

void F_DrawSelf(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    CInstance* instance = InstanceOf(self);
    if (!instance) return QXError("draw_self() can only be called from an instance\n");
    CSprite* s = Sprite_Data(instance->m_SpriteIndex);
    // An instance without a sprite is an ordinary case, so it draws nothing and raises no error.
    if (!s) return;
    // The loop offset counts for one draw only. With image index 0.5 and offset 4 this draws
    // sub-image 4.5, and clearing the offset makes the next draw_self use 0.5 again unless
    // something has set it in between.
    const float subimage = instance->GetImageIndex() + instance->m_ImageLoopOffset;
    instance->m_ImageLoopOffset = 0.0f;
    // A skeleton sprite draws the instance's own pose.
    CInstance* const saved = CSkeletonInstance::ms_drawInstance;
    // The earlier pointer is kept and put back after the draw, not just cleared, so that a draw
    // already under way around this one finds its own instance again.
    CSkeletonInstance::ms_drawInstance = instance;
    s->Draw(subimage, instance->x, instance->y, instance->m_ImageScaleX, instance->m_ImageScaleY,
            instance->m_ImageAngle, instance->m_ImageBlend, instance->m_ImageAlpha);
    CSkeletonInstance::ms_drawInstance = saved;
}

void F_DrawSprite(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    CSprite* s = RenderableSprite(args);
    if (!s) return;
    s->DrawSimple(SubimageArg(self, args), QXGetFloat(args, 2), QXGetFloat(args, 3));
}

void F_DrawSpriteExt(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    // There is no Accepts call here or in draw_sprite, so skeleton and vector sprites are passed
    // on to the sprite's own Draw.
    CSprite* s = RenderableSprite(args);
    if (!s) return;
    // Arguments 2 to 8 follow the order draw_self uses: x, y, the two scales, angle, colour and
    // alpha.
    s->Draw(SubimageArg(self, args), QXGetFloat(args, 2), QXGetFloat(args, 3), QXGetFloat(args, 4),
            QXGetFloat(args, 5), QXGetFloat(args, 6), ColourArg(args, 7), QXGetFloat(args, 8));
}

void F_DrawSpritePos(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    int32_t index = -1;
    CSprite* s = SpriteArg(args, index);
    if (!s) return QXError("Trying to draw non-existing sprite.");
    if (!Accepts(s, "draw_sprite_pos", true)) return;
    float corners[8];
    // Four x, y pairs from arguments 2 to 9: corners[0] is argument 2 and corners[7] is argument
    // 9, which leaves alpha at 10.
    for (int i = 0; i < 8; ++i) corners[i] = QXGetFloat(args, 2 + i);
    s->DrawPos(SubimageArg(self, args), corners[0], corners[1], corners[2], corners[3], corners[4], corners[5],
               corners[6], corners[7], 0xFFFFFFFFu, QXGetFloat(args, 10));
}

// The part forms: left, top, width, height, x, y from argument 2 on.
void DrawPartOf(const char* function, CInstance* self, RValue* args, bool ext)
{
    int32_t index = -1;
    CSprite* s = SpriteArg(args, index);
    // Accepts must come second, as it reads the sprite's type and needs a record.
    if (!s || !Accepts(s, function, true)) return;
    float v[6];
    for (int i = 0; i < 6; ++i) v[i] = QXGetFloat(args, 2 + i);
    // The plain form is registered with 8 arguments, so indexes 8 to 11 may be read only in the
    // ext branch.
    if (ext)
        s->DrawPart(SubimageArg(self, args), v[0], v[1], v[2], v[3], v[4], v[5], QXGetFloat(args, 8),
                    QXGetFloat(args, 9), ColourArg(args, 10), QXGetFloat(args, 11));
    else
        s->DrawPart(SubimageArg(self, args), v[0], v[1], v[2], v[3], v[4], v[5], 1.0f, 1.0f, kWhite,
                    GR_Draw_Get_Alpha());
}

void F_DrawSpritePart(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    DrawPartOf("draw_sprite_part", self, args, false);
}

void F_DrawSpritePartExt(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    DrawPartOf("draw_sprite_part_ext", self, args, true);
}

void F_DrawSpriteGeneral(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    int32_t index = -1;
    CSprite* s = SpriteArg(args, index);
    if (!s || !Accepts(s, "draw_sprite_general", true)) return;
    float v[9];
    // Nine numbers from arguments 2 to 10, so the four colours start at 11 and alpha is the last
    // argument, 15.
    for (int i = 0; i < 9; ++i) v[i] = QXGetFloat(args, 2 + i);
    s->DrawGeneral(SubimageArg(self, args), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                   ColourArg(args, 11), ColourArg(args, 12), ColourArg(args, 13), ColourArg(args, 14),
                   QXGetFloat(args, 15));
}

void DrawStretchedOf(const char* function, CInstance* self, RValue* args, bool ext)
{
    CSprite* s = RenderableSprite(args);
    if (!s || !Accepts(s, function, false)) return;
    // These four are common to both forms. The ext form goes on with colour at 6 and alpha at 7,
    // which the plain form, registered with 6 arguments, does not have.
    const float x = QXGetFloat(args, 2), y = QXGetFloat(args, 3), w = QXGetFloat(args, 4), h = QXGetFloat(args, 5);
    if (ext)
        s->DrawStretched(SubimageArg(self, args), x, y, w, h, ColourArg(args, 6), QXGetFloat(args, 7));
    else
        s->DrawStretched(SubimageArg(self, args), x, y, w, h, kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSpriteStretched(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    DrawStretchedOf("draw_sprite_stretched", self, args, false);
}

void F_DrawSpriteStretchedExt(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    DrawStretchedOf("draw_sprite_stretched_ext", self, args, true);
}

// Tiled over the whole room, one copy at (x, y).
void DrawTiledOf(const char* function, CInstance* self, RValue* args, bool ext)
{
    CSprite* s = RenderableSprite(args);
    if (!s || !Accepts(s, function, false)) return;
    // The tiled area is the room's size, so with no running room nothing is drawn. The test comes
    // after the sprite checks, which means a bad sprite is still reported.
    if (!g_RunningRoom) return;
    const float roomWidth = float(g_RunningRoom->m_width), roomHeight = float(g_RunningRoom->m_height);
    const float x = QXGetFloat(args, 2), y = QXGetFloat(args, 3);
    // Both forms cover the same area, from 0, 0 to the room's width and height. They differ in
    // scale, colour and alpha, which the ext form takes from arguments 4 to 7.
    if (ext)
        s->DrawTiled(SubimageArg(self, args), x, y, QXGetFloat(args, 4), QXGetFloat(args, 5), true, true, 0.0f,
                     0.0f, roomWidth, roomHeight, ColourArg(args, 6), QXGetFloat(args, 7));
    else
        s->DrawTiled(SubimageArg(self, args), x, y, 1.0f, 1.0f, true, true, 0.0f, 0.0f, roomWidth, roomHeight,
                     kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSpriteTiled(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    DrawTiledOf("draw_sprite_tiled", self, args, false);
}

void F_DrawSpriteTiledExt(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    DrawTiledOf("draw_sprite_tiled_ext", self, args, true);
}

} // namespace

SpriteDrawInstance SpriteDraw_InstanceValues(CInstance* instance)
{
    SpriteDrawInstance in;
    in.instance = instance;
    in.x = instance->x;
    in.y = instance->y;
    in.xscale = instance->m_ImageScaleX;
    in.yscale = instance->m_ImageScaleY;
    in.angle = instance->m_ImageAngle;
    in.blend = instance->m_ImageBlend;
    in.alpha = instance->m_ImageAlpha;
    // The plain image index, without the loop offset that draw_self adds to it. The offset travels
    // separately, through the pointer below.
    in.imageIndex = instance->GetImageIndex();
    // This points into the instance and is not a copy, so the receiver can both read and change
    // the offset, and the returned values must not be used after the instance is gone.
    in.wrappedFrames = &instance->m_ImageLoopOffset;
    return in;
}

void AddSpriteDrawFunctions()
{
    // Each count is one more than the highest argument index its handler reads:
    // draw_sprite_general reads up to 15 and is registered with 16. The handlers ignore the count
    // they are passed, so a new argument needs a change here as well.
    Function_Add("draw_self", F_DrawSelf, 0, true);
    Function_Add("draw_sprite", F_DrawSprite, 4, true);
    Function_Add("draw_sprite_ext", F_DrawSpriteExt, 9, true);
    Function_Add("draw_sprite_pos", F_DrawSpritePos, 11, true);
    Function_Add("draw_sprite_part", F_DrawSpritePart, 8, true);
    Function_Add("draw_sprite_part_ext", F_DrawSpritePartExt, 12, true);
    Function_Add("draw_sprite_general", F_DrawSpriteGeneral, 16, true);
    Function_Add("draw_sprite_stretched", F_DrawSpriteStretched, 6, true);
    Function_Add("draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8, true);
    Function_Add("draw_sprite_tiled", F_DrawSpriteTiled, 4, true);
    Function_Add("draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8, true);
}
