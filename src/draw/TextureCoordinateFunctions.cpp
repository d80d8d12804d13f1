// A sprite frame's texture-page entry as a value, and the normalised texture
// coordinates of a sprite frame, a font's page or a tileset's image as an
// array.
#include "draw/TextureCoordinateFunctions.h"

#include <cmath>

#include "core/Error.h"
#include "core/PageEntry.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "core/Saturate.h"
#include "gfx/TexturePage.h"
#include "object/Instance.h"
#include "sprite/Font.h"
#include "sprite/FontTable.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/Tileset.h"
#include "sprite/TilesetTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The texture of a page entry with a usable size, or null.
const RTexture* PageTexture(const QXTPageEntry* e)
{
    // The existence test and the fetch must use the same arguments, and a null entry stops before
    // either is called.
    RTexture* t = e && GR_Texture_Exists(e->tp, false, false, false, true)
                      ? GR_Texture_Get(e->tp, false, false, false, true)
                      : nullptr;
    // Callers compute 1 / width and 1 / height from the result, so a page without a positive size
    // counts as no page.
    return t && t->textureWidth > 0 && t->textureHeight > 0 ? t : nullptr;
}


// Gives null after reporting a missing sprite, so each caller has to test the result before using
// it.
CSprite* SpriteArg(RValue* args)
{
    const int32_t index = QXGetRef(args, 0, REF_SPRITE, g_NumberOfSprites, g_SpriteItems.items, false, false);
    CSprite* s = Sprite_Data(index);
    if (!s) QXError("Trying to get texture from non-existing sprite.");
    return s;
}

// The argument is read as a float and cut to an integer, so 2.9 selects frame 2.
int Subimage(RValue* args) { return TruncSaturated32(QXGetFloat(args, 1)); }

void F_SpriteGetTexture(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The result is set to -1 first, so every early return below leaves a defined value. Only a
    // texture that is found replaces it.
    SetReal(&result, -1);
    CSprite* s = SpriteArg(args);
    if (!s) return;
    if (s->m_type == SPRITE_SWF || s->m_type == SPRITE_VECTOR) {
        QXError("sprite_get_texture: not supported for vector sprites");
        return;
    }
    if (s->m_type == SPRITE_SKELETON) {
        QXError("sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    const intptr_t texture = s->GetTexture(Subimage(args));
    if (texture == -1) return;
    // The texture value travels in the pointer field, so the kind has to change from the real
    // number stored above to a pointer.
    result.kind = VALUE_PTR;
    result.flags = 0;
    result.ptr = reinterpret_cast<void*>(texture);
}

void F_SpriteGetUVs(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    int frame = Subimage(args);
    // The sign is tested on the float and not on frame, because -0.5 truncates to 0 and would no
    // longer look negative.
    if (QXGetFloat(args, 1) < 0) {
        CInstance* instance = InstanceOf(self);
        if (!instance) {
            QXError("sprite_get_uvs() can only be called with a negative index from an instance\n");
            return;
        }
        // A negative index means the calling instance's current frame, rounded down: an image
        // index of 3.7 gives frame 3.
        frame = static_cast<int>(std::floor(instance->GetImageIndex()));
    }
    CSprite* s = SpriteArg(args);
    if (!s) return;
    if (s->m_type != SPRITE_BITMAP) {
        QXError("sprite_get_uvs: not supported for non-bitmap sprites");
        return;
    }
    // Wrapping brings any index into the sprite's range, so frame 5 of a 4-frame sprite reads
    // frame 1. The test keeps a sprite without frames from wrapping by zero, and the range check
    // below then gives it no entry.
    if (s->m_numFrames > 0) frame = static_cast<int>(fwrap(static_cast<float>(frame), float(s->m_numFrames)));
    const QXTPageEntry* e = s->m_pageEntries && frame >= 0 && frame < s->m_numFrames ? s->m_pageEntries[frame] : nullptr;
    const RTexture* t = PageTexture(e);
    if (!t) {
        // Without a usable page the result describes a full, unshifted and uncropped image: left,
        // top, right, bottom, then the two offsets, then the two crop ratios.
        CreateArray(&result, 8, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0);
        return;
    }
    // The reciprocals turn page pixels into fractions. On a page 1024 wide, an entry with x 256
    // and w 128 runs from 0.25 to 0.375.
    const float iw = 1.0f / float(t->textureWidth), ih = 1.0f / float(t->textureHeight);
    CreateArray(&result, 8, double(float(e->x) * iw), double(float(e->y) * ih), double(float(e->x + e->w) * iw),
                double(float(e->y + e->h) * ih), double(e->XOffset), double(e->YOffset),
                double(e->CropWidth) / double(e->ow), double(e->CropHeight) / double(e->oh));
}

void F_FontGetUVs(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = QXGetRef(args, 0, REF_FONT, Font_Number(), static_cast<void* const*>(nullptr), false, false);
    // This return leaves the result untouched, and the range test keeps the lookup below from
    // seeing a bad index.
    if (index < 0 || index >= Font_Number()) return;  // the reader has said so
    const CFontQB* font = Font_Data(index);
    if (!font) {
        QXError("trying to get texture from non-existing font");
        return;
    }
    const QXTPageEntry* e = font->pageEntry;
    // PageTexture accepts a null entry, so a font without one takes the same default as one
    // without a usable page. A non-null texture therefore also proves that e is not null.
    const RTexture* t = PageTexture(e);
    if (!t) {
        CreateArray(&result, 4, 0.0, 0.0, 1.0, 1.0);
        return;
    }
    const float iw = 1.0f / float(t->textureWidth), ih = 1.0f / float(t->textureHeight);
    CreateArray(&result, 4, double(float(e->x) * iw), double(float(e->y) * ih), double(float(e->x + e->w) * iw),
                double(float(e->y + e->h) * ih));
}

void F_TilesetGetTexture(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Tilesets are looked up from a plain integer here, not through the reference reader that
    // sprites and fonts use.
    const CTileset* tileset = Tileset_Data(QXGetInt32(args, 0));
    if (!tileset) {
        QXError("Trying to get texture from non-existing tileset.");
        return;
    }
    result.kind = VALUE_PTR;
    result.flags = 0;
    result.ptr = reinterpret_cast<void*>(tileset->GetTexture());
}

void F_TilesetGetBaseUV(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CTileset* tileset = Tileset_Data(QXGetInt32(args, 0));
    if (!tileset) {
        QXError("Trying to get texture from non-existing tileset.");
        return;
    }
    const QXTPageEntry* e = tileset->pageEntry;
    const RTexture* t = PageTexture(e);
    // The order of these tests matters: a non-null texture means e is not null, and only then may
    // its fields be read. The original sizes are divisors below, so a zero one takes the default
    // array.
    if (!t || e->ow == 0 || e->oh == 0) {
        CreateArray(&result, 8, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0);
        return;
    }
    const float iw = 1.0f / float(t->textureWidth), ih = 1.0f / float(t->textureHeight);
    CreateArray(&result, 8, double(float(e->x) * iw), double(float(e->y) * ih), double(float(e->x + e->w) * iw),
                double(float(e->y + e->h) * ih), double(e->XOffset), double(e->YOffset),
                double(e->CropWidth) / double(e->ow), double(e->CropHeight) / double(e->oh));
}

} // namespace

void AddTextureCoordinateFunctions()
{
    Function_Add("sprite_get_texture", F_SpriteGetTexture, 2, true);
    Function_Add("sprite_get_uvs", F_SpriteGetUVs, 2, true);
    Function_Add("font_get_uvs", F_FontGetUVs, 2, true);
}

void AddTilesetTextureCoordinateFunctions()
{
    Function_Add("tileset_get_texture", F_TilesetGetTexture, 1, true);
    Function_Add("tileset_get_uvs", F_TilesetGetBaseUV, 1, true);
}
