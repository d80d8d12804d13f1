// Uploading and releasing the textures of sprites ahead of drawing, and the
// sprite's playback speed.
#include "core/Array.h"
#include "core/Console.h"
#include "core/PageEntry.h"
#include "gfx/Texture.h"
#include "gfx/TextureGroup.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "sequence/SpriteSequence.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/bindings/ResourceFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Page entries take precedence over the sprite's own texture list, and -1 means the frame has no
// texture. The first branch does not range-check the frame, so callers keep it below m_numFrames
// as the loop in Prefetch does. The second branch does check: with 4 frames but 2 textures, frames
// 2 and 3 give -1.
int FrameTexture(const CSprite& s, int frame)
{
    if (s.m_pageEntries) return s.m_pageEntries[frame] ? s.m_pageEntries[frame]->tp : -1;
    return s.m_textures && frame < s.m_numTextures ? s.m_textures[frame] : -1;
}

// One sprite; the result it leaves: 0 when a bitmap sprite was handled, -1
// for anything else (a missing sprite too: 0 would report it done).
double Prefetch(int32_t index, const char* prefix, bool flush)
{
    const CSprite* s = Sprite_Data(index);
    if (!s) {
        DebugConsoleOutput("%s: Sprite id %d not found\n", prefix, index);
        return -1;
    }
    if (s->m_type == SPRITE_SWF || s->m_type == SPRITE_VECTOR) {
        DebugConsoleOutput("%s: not supported for vector sprites (sprite id %d)\n", prefix, index);
        return -1;
    }
    if (s->m_type == SPRITE_SKELETON) {
        // Atlas page textures are not prefetched or flushed here yet.
        DebugConsoleOutput("%s: spine sprite does not have skeleton (sprite id %d)\n", prefix, index);
        return -1;
    }
    // Holds the id of the last texture prefetched. It stays -1 when none was.
    int last = -1;
    for (int f = 0; f < s->m_numFrames; ++f) {
        const int id = FrameTexture(*s, f);
        // A flush uses the NoLoad lookup, since loading a texture only to release it would be
        // wasted work.
        RTexture* t = flush ? GR_Texture_Get_NoLoad(id) : GR_Texture_Get(id, false, true, false, true);
        // Frames with no texture, or with one marked as borrowed, are passed over silently. The
        // sprite still counts as handled and gives 0.
        if (!t || !t->texture || t->borrowed) continue;
        if (flush) {
            Graphics::FlushTexture(t->texture);
        } else {
            Graphics::PrefetchTexture(t->texture);
            last = id;
        }
    }
    if (!flush) {
        // Done once after the loop, with the group of the last texture prefetched, or group -1
        // when the lookup finds nothing.
        const RTexture* t = GR_Texture_Get_NoLoad(last);
        TextureGroupInfo_RefreshTextureState(t ? t->group : -1);
    }
    return 0;
}

void One(RValue& result, RValue* args, const char* name, bool flush)
{
    SetReal(&result, -1);
    const int32_t index = QXGetRef(args, 0, REF_SPRITE, g_NumberOfSprites, g_SpriteItems.items, true, false);
    // Batched vertices may still refer to the textures about to be released, so they are submitted
    // first. A prefetch releases nothing and skips this.
    if (flush) Graphics::Flush();
    SetReal(&result, Prefetch(index, name, flush));
}

void Multi(RValue& result, RValue* args, const char* name, bool flush)
{
    // Both early returns below leave this -1 as the result.
    SetReal(&result, -1);
    if (args[0].Kind() != VALUE_ARRAY || !args[0].pRefArray) {
        DebugConsoleOutput("%s: parameter should be array of sprite indices\n", name);
        return;
    }
    RefDynamicArrayOfRValue* array = args[0].pRefArray;
    // Only a non-empty array without storage is refused. An empty array passes, the loop does not
    // run and the result is 0.
    if (array->m_length > 0 && !array->m_pItems) {
        DebugConsoleOutput("%s: array parameter invalid\n", name);
        return;
    }
    // One flush covers the whole list, because nothing is drawn between the sprites.
    if (flush) Graphics::Flush();
    // Every sprite of the list is handled, whatever the ones before it were;
    // the result is 0 only when each of them was.
    double all = 0;
    for (int32_t i = 0; i < array->m_length; ++i) {
        // The array's storage is read as if it were an argument list, with i as the argument
        // number, so elements are converted just as in One.
        const int32_t index =
            QXGetRef(array->m_pItems, i, REF_SPRITE, g_NumberOfSprites, g_SpriteItems.items, true, false);
        if (Prefetch(index, name, flush) != 0) all = -1;
    }
    SetReal(&result, all);
}

// The four script functions differ only in the name shown in messages, the flush flag, and taking
// one sprite or an array. They ignore the argument count and read a[0] directly.
void F_SpritePrefetch(RValue& r, CInstance*, CInstance*, int, RValue* a) { One(r, a, "sprite_prefetch", false); }
void F_SpritePrefetchMulti(RValue& r, CInstance*, CInstance*, int, RValue* a) { Multi(r, a, "sprite_prefetch_multi", false); }
void F_SpriteFlush(RValue& r, CInstance*, CInstance*, int, RValue* a) { One(r, a, "sprite_flush", true); }
void F_SpriteFlushMulti(RValue& r, CInstance*, CInstance*, int, RValue* a) { Multi(r, a, "sprite_flush_multi", true); }

void F_SpriteSetSpeed(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    // The sprite's own fields are written even when a sequence exists, and the sequence is then
    // set from them so that both agree after this call.
    s->m_playbackSpeed = QXGetFloat(args, 1);
    s->m_playbackSpeedType = QXGetInt32(args, 2);
    // A sprite that carries a sequence plays at the sequence's speed.
    if (CSpriteSequence* seq = SpriteSequence_Of(s)) {
        seq->playbackSpeed = s->m_playbackSpeed;
        seq->playbackSpeedType = s->m_playbackSpeedType;
    }
}

// The sequence's value wins over the sprite's, so a change made on the sequence itself is reported
// too. The result is -1 when the sprite is not found.
void F_SpriteGetSpeedType(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    const CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    const CSpriteSequence* seq = SpriteSequence_Of(s);
    SetReal(&result, seq ? seq->playbackSpeedType : s->m_playbackSpeedType);
}

// Chooses between sequence and sprite as F_SpriteGetSpeedType does, so the speed and its type come
// from the same source and can be read together.
void F_SpriteGetSpeed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    const CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    const CSpriteSequence* seq = SpriteSequence_Of(s);
    SetReal(&result, seq ? seq->playbackSpeed : s->m_playbackSpeed);
}

} // namespace

// The number given for each function matches the arguments its body reads: sprite_set_speed reads
// args 0 to 2 and so has 3, the others read only the first.
void AddSpriteTextureFunctions()
{
    Function_Add("sprite_prefetch", F_SpritePrefetch, 1, true);
    Function_Add("sprite_prefetch_multi", F_SpritePrefetchMulti, 1, true);
    Function_Add("sprite_flush", F_SpriteFlush, 1, true);
    Function_Add("sprite_flush_multi", F_SpriteFlushMulti, 1, true);
    Function_Add("sprite_set_speed", F_SpriteSetSpeed, 3, true);
    Function_Add("sprite_get_speed_type", F_SpriteGetSpeedType, 1, true);
    Function_Add("sprite_get_speed", F_SpriteGetSpeed, 1, true);
}
