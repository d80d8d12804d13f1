// font_get_info: a font's metrics, flags, texture, SDF and effect settings,
// and a struct of its glyphs keyed by character.
#include "draw/FontInfoFunctions.h"

#include <cstdio>
#include <cstring>

#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/PageEntry.h"
#include "core/RValue.h"
#include "core/Utf8.h"
#include "gfx/TexturePage.h"
#include "sprite/Font.h"
#include "sprite/FontTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StructRuntime.h"

namespace {


// The effect settings as the struct of their first spellings.
void AddEffects(QXObjectBase* info, const CFontQB& font)
{
    RValue value;
    // The local value holds the struct until Add has been given it, and is released only then.
    font.GetEffectParams(&value);
    info->Add("effectParams", value, 0);
    RELEASE_RValue(&value);
}

void AddGlyph(QXObjectBase* glyphs, const CFontQB& font, const FontGlyph& g, int position, float baseX, float baseY)
{
    // Large enough for both forms of key: NP, ten digits and the terminator take 13 bytes, and one
    // UTF-8 character takes fewer.
    char name[16];
    // Character 0 would end the string at once and give an empty key, so such a glyph is named by
    // its position: index 3 becomes NP3. The position also keeps several of them apart.
    if (g.ch == 0) {
        std::snprintf(name, sizeof name, "NP%d", position);
    } else {
        char* cursor = name;
        // Moves cursor past the bytes it wrote, so the terminator lands right behind the
        // character.
        utf8_add_char(&cursor, g.ch);
        *cursor = 0;
    }
    RValue value;
    QXObjectBase* m = JS_NewPlainStruct(&value);
    if (font.spriteIndex >= 0) {
        // A sprite font's glyph keeps its frame where the width would be.
        m->Add("char", double(g.w), 0);
    } else {
        m->Add("char", double(g.ch), 0);
        // Page positions: an entry at x 64 and a glyph at x 10 give 74.
        m->Add("x", double(baseX + float(g.x)), 0);
        m->Add("y", double(baseY + float(g.y)), 0);
        m->Add("w", double(g.w), 0);
        m->Add("h", double(g.h), 0);
        m->Add("shift", double(g.shift), 0);
        m->Add("offset", double(g.offset), 0);
        m->Add("yoffset", double(g.yoffset), 0);
        // A glyph without pairs gets no kerning member at all, so a script has to test for it.
        if (g.kerningCount > 0) {
            RValue kerning;
            kerning.pRefArray = ARRAY_RefAlloc();
            kerning.flags = 0;
            kerning.kind = VALUE_ARRAY;
            const FontKerningPair* pairs = g.Pairs();
            // Assigned from the last element, so the first assignment sizes the array.
            for (int k = g.kerningCount - 1; k >= 0; --k) {
                FontKerningPair p;
                // Copied bytewise, so the read does not depend on how the pair is aligned in the
                // font data.
                std::memcpy(&p, pairs + k, sizeof p);
                RValue item;
                SetReal(&item, p.amount);
                // Pair k takes two elements, the previous character at 2k and the amount at 2k +
                // 1. With three pairs the writes run from index 5 down to 0.
                SET_RValue_Array(&kerning, &item, nullptr, 2 * k + 1);
                SetReal(&item, p.previousChar);
                SET_RValue_Array(&kerning, &item, nullptr, 2 * k);
            }
            m->Add("kerning", kerning, 0);
            RELEASE_RValue(&kerning);
        }
    }
    glyphs->Add(name, value, 0);
    RELEASE_RValue(&value);
}

void F_FontGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int index = QXGetRef(args, 0, REF_FONT, Font_Number(), static_cast<void* const*>(nullptr), false, false);
    CFontQB* font = Font_Data(index);
    if (!font) return;
    // Done after the font test, so a missing font leaves the result alone, and before the new
    // struct overwrites the old value.
    RELEASE_RValue(&result);
    QXObjectBase* info = JS_NewPlainStruct(&result);
    info->Add("ascenderOffset", double(font->ascenderOffset), 0);
    info->Add("ascender", double(font->ascender), 0);
    info->Add("size", double(font->size), 0);
    // The asset type fills the high 32 bits and the index the low 32. The cast to uint32_t is
    // needed for index -1, whose sign bits would otherwise spread over the type.
    info->AddRef("spriteIndex", (long long)((uint64_t(REF_SPRITE) << 32) | uint32_t(font->spriteIndex)), 0);
    // The texture counts as a page entry when its value cannot be a texture id.
    const intptr_t texture = font->GetTexture();
    // With a texture count of 20, values up to 20 are taken as ids and a larger one as the address
    // of an entry.
    const bool isEntry = texture != -1 && texture > GR_Texture_Count();
    const auto* entry = isEntry ? reinterpret_cast<const QXTPageEntry*>(texture) : nullptr;
    // The script gets an id in both cases: the entry's tp, or the value itself.
    info->Add("texture", double(entry ? entry->tp : texture), 0);
    info->Add("name", font->GetName() ? font->GetName() : "", 0);
    info->Add("bold", font->GetBold(), 0);
    info->Add("italic", font->GetItalic(), 0);
    info->Add("freetype", font->IsUsingFreetype(), 0);
    info->Add("sdfSpread", double(font->GetSDFSpread()), 0);
    info->Add("sdfEnabled", font->IsSDFRenderingEnabled(), 0);
    info->Add("effectsEnabled", font->effects.effectsEnabled, 0);
    AddEffects(info, *font);
    RValue glyphs;
    QXObjectBase* g = JS_NewPlainStruct(&glyphs);
    // Without an entry the glyph positions go out as the font stores them.
    const float baseX = entry ? float(entry->x) : 0, baseY = entry ? float(entry->y) : 0;
    for (int i = 0; i < font->glyphCount; ++i) AddGlyph(g, *font, *font->glyphs[i], i, baseX, baseY);
    info->Add("glyphs", glyphs, 0);
    RELEASE_RValue(&glyphs);
}

} // namespace

void AddFontInfoFunctions() { Function_Add("font_get_info", F_FontGetInfo, 1, true); }
