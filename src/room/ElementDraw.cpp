/*
 * Draws single elements of a room layer: backgrounds, instances, tiles and sprites. Each drawing
 * function gets a base element, casts it to its own type and leaves quietly if that fails, then
 * looks up the sprite and hands it position, scale, colour and alpha. Instances are the exception,
 * as they may run a script event instead. Layer offsets are added at draw time, so the elements
 * keep their own coordinates. Some paths change shared graphics state or a shared sprite for one
 * draw, and put it back before they return.
 */
#include "room/ElementDraw.h"

#include <algorithm>
#include <cmath>

#include "core/Error.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "gfx/RenderStates.h"
#include "gfx/VertexBatch.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/Object.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/Room.h"
#include "room/RoomDraw.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteDraw.h"
#include "sprite/SpriteTable.h"
#include "sprite/Text.h"

namespace {

CSprite* SpriteOf(int32_t index) { return Sprite_Exists(index) ? Sprite_Data(index) : nullptr; }

// Whether a tile's rectangle, with either corner the smaller, meets the area.
bool TileMeetsArea(const float* rect, float x, float y, float w, float h)
{
    // A negative scale gives a negative size: x = 100 with w = -16 covers 84 to 100, hence the min
    // and max. Rectangles that only touch count as meeting.
    const float x2 = x + w, y2 = y + h;
    return std::min(x, x2) <= rect[2] && std::min(y, y2) <= rect[3] && std::max(x, x2) >= rect[0] &&
           std::max(y, y2) >= rect[1];
}

// The whole target filled with one colour, whatever the camera.
void FillTarget(uint32_t blend, float alpha)
{
    // Vertices still waiting in the batch belong to the old matrices and states, so they are drawn
    // before those change.
    Graphics::Flush();
    qxMatrix saved[3] = {g_Matrices[MATRIX_WORLD], g_Matrices[MATRIX_VIEW], g_Matrices[MATRIX_PROJECTION]};
    qxMatrix identity;
    qxMatrix::Identity(&identity);
    // With all three matrices at identity, vertex coordinates are clip coordinates, and -1 to 1
    // spans the whole target.
    Graphics::SetMatrices(identity.m, identity.m, identity.m);
    g_States.SaveStates();
    g_States.SetRenderState(8, 0);
    g_States.SetRenderState(13, 0);
    const float savedDepth = g_DrawingDepth;
    g_DrawingDepth = 1.0f;
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    // Four corners in strip order make two triangles. If the primitive can't begin, the state
    // below is still restored.
    if (GR_Draw_Primitive_Begin(PT_TRIANGLESTRIP, -1)) {
        GR_Draw_Vertex_Color(-1, -1, blend & 0xFFFFFF, a);
        GR_Draw_Vertex_Color(-1, 1, blend & 0xFFFFFF, a);
        GR_Draw_Vertex_Color(1, -1, blend & 0xFFFFFF, a);
        GR_Draw_Vertex_Color(1, 1, blend & 0xFFFFFF, a);
        GR_Draw_Primitive_End();
    }
    // The quad has to be drawn while the identity matrices and changed states are in force, so
    // this flush must stay ahead of the restore.
    Graphics::Flush();
    g_DrawingDepth = savedDepth;
    Graphics::SetMatrices(saved[0].m, saved[1].m, saved[2].m);
    g_States.RestoreStates(true);
}

void DrawOldTile(const float* rect, const CLayer* layer, int32_t spriteIndex, float x, float y, int32_t left,
                 int32_t top, int32_t width, int32_t height, float xscale, float yscale, int32_t blend, float alpha)
{
    // The size on screen is the source size times the scale: a part 16 wide at scale 2 is tested
    // as 32 wide.
    if (!TileMeetsArea(rect, x, y, xscale * float(width), yscale * float(height))) return;
    CSprite* sprite = SpriteOf(spriteIndex);
    if (!sprite) return;
    // The mask keeps the low 24 bits of the colour, since alpha is passed on its own.
    sprite->DrawPart(0, float(left), float(top), float(width), float(height), x + layer->m_xOffset,
                     y + layer->m_yOffset, xscale, yscale, uint32_t(blend) & 0xFFFFFF, alpha);
}

} // namespace

void DrawLayerBackgroundElement(const float rect[4], CLayer* layer, CLayerElementBase* e)
{
    auto* element = ElementAs<CLayerBackgroundElement>(e);
    if (!element || !element->m_pBackground) return;
    const CLayerBackgroundData& b = *element->m_pBackground;
    if (!b.m_visible) return;
    CSprite* sprite = SpriteOf(b.m_spriteIndex);
    // A background without a usable sprite is a plain colour, and scale, tiling and offsets have
    // no effect on it.
    if (!sprite) {
        FillTarget(uint32_t(b.m_blend), b.m_alpha);
        return;
    }
    float xscale = b.m_xscale, yscale = b.m_yscale;
    // Stretching replaces the background's own scale: a sprite 320 wide in a room 640 wide gets
    // xscale 2. The size tests prevent a division by zero.
    if (b.m_stretch && g_RunningRoom && sprite->m_width > 0 && sprite->m_height > 0) {
        xscale = float(g_RunningRoom->m_width) / float(sprite->m_width);
        yscale = float(g_RunningRoom->m_height) / float(sprite->m_height);
    }
    if (sprite->m_nineSlice && sprite->m_nineSlice->m_enabled) {
        QXError("Background can't draw sprites that have nine-slice drawing enabled\n");
        return;
    }
    // A background is placed by its top-left corner.
    const int32_t ox = sprite->m_xOrigin, oy = sprite->m_yOrigin;
    // The sprite is shared by everything that draws it, so its origin is zeroed for this one call
    // and must be put back right after it.
    sprite->m_xOrigin = sprite->m_yOrigin = 0;
    // Only whole frames are drawn: an image index of 2.7 becomes 2.
    sprite->DrawTiled(std::trunc(b.m_imageIndex), layer->m_xOffset, layer->m_yOffset, xscale, yscale, b.m_htiled,
                      b.m_vtiled, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1], uint32_t(b.m_blend) & 0xFFFFFF,
                      b.m_alpha);
    sprite->m_xOrigin = ox, sprite->m_yOrigin = oy;
}

// The result does not say whether something was drawn. It is true only for an instance that is not
// drawable and is deactivated; every other way out gives false.
bool DrawLayerInstanceElement(const float*, CLayer*, CLayerElementBase* e)
{
    auto* element = ElementAs<CLayerInstanceElement>(e);
    CInstance* instance = element ? element->m_pInstance : nullptr;
    if (!instance) return false;
    const uint32_t flags = instance->m_InstanceFlags;
    if (!RoomDraw_Drawable(flags)) return (flags & INSTANCE_DEACTIVATED) != 0;
    // An instance a sequence draws is not drawn again here.
    const uint32_t bySequence = INSTANCE_SEQUENCE_MARK | INSTANCE_DRAWN_BY_SEQUENCE;
    // Both bits must be set; an instance with just one of them is still drawn here.
    if ((flags & bySequence) == bySequence) return false;
    CObjectQB* object = instance->m_pObject;
    if (!object) return false;
    // The event replaces the default sprite drawing below. The function returns straight after it,
    // so nothing here reads the instance once the script has run.
    if (object->HasEventRecursive(8, 0)) {
        Perform_Event(instance, instance, 8, 0);
        return false;
    }
    CSprite* sprite = SpriteOf(instance->m_SpriteIndex);
    auto values = RoomDraw_InstanceValuesHook();
    // The hook supplies the values the sprite is drawn with, so without one an instance that lacks
    // the event stays invisible.
    if (!sprite || !values) return false;
    const SpriteDrawInstance drawn = values(instance);
    if (flags & INSTANCE_PLAIN_TRANSFORM)
        sprite->DrawSimple(drawn);
    else
        sprite->Draw(drawn);
    return false;
}

void DrawLayerOldTilemapElement(const float rect[4], CLayer* layer, CLayerElementBase* e)
{
    auto* element = ElementAs<CLayerOldTilemapElement>(e);
    if (!element) return;
    // Tiles are drawn in list order, block by block. The inner loop is bounded by the block's
    // capacity as well as its count, so it can't read past the array.
    for (COldTileBlock* block = element->m_tiles.m_pFirst; block; block = block->m_next)
        for (int i = 0; i < block->m_count && i < kOldTilesPerBlock; ++i) {
            const COldTile& t = block->m_tiles[i];
            if (!t.visible) continue;
            DrawOldTile(rect, layer, t.spriteIndex, t.x, t.y, t.left, t.top, t.width, t.height, t.xscale, t.yscale,
                        t.blend, t.alpha);
        }
}

void DrawLayerTileElement(const float rect[4], CLayer* layer, CLayerElementBase* e)
{
    auto* t = ElementAs<CLayerTileElement>(e);
    if (!t || !t->m_visible) return;
    // A single tile takes the same path as those in a tilemap, including the test against the
    // area.
    DrawOldTile(rect, layer, t->m_spriteIndex, t->m_x, t->m_y, t->m_left, t->m_top, t->m_width, t->m_height,
                t->m_xscale, t->m_yscale, t->m_blend, t->m_alpha);
}

void DrawLayerSpriteElement(const float*, CLayer* layer, CLayerElementBase* e)
{
    auto* s = ElementAs<CLayerSpriteElement>(e);
    CSprite* sprite = s ? SpriteOf(s->m_spriteIndex) : nullptr;
    if (!sprite) return;
    const float x = s->m_x + layer->m_xOffset, y = s->m_y + layer->m_yOffset;
    const uint32_t blend = uint32_t(s->m_blend) & 0xFFFFFF;
    // Tiling along either axis selects the tiled draw, which is given the element's tile area. It
    // takes no angle, so m_angle matters only when both flags are off.
    if (s->m_htiled || s->m_vtiled)
        sprite->DrawTiled(s->m_imageIndex, x, y, s->m_xscale, s->m_yscale, s->m_htiled, s->m_vtiled, s->m_tileArea[0],
                          s->m_tileArea[1], s->m_tileArea[2], s->m_tileArea[3], blend, s->m_alpha);
    else
        sprite->Draw(s->m_imageIndex, x, y, s->m_xscale, s->m_yscale, s->m_angle, blend, s->m_alpha);
}
