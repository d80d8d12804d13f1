// font_get_info: a font's metrics, flags, texture, SDF and effect settings,
// and a struct of its glyphs keyed by character.
#include "draw/FontInfoFunctions.h"

#include <cstddef>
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

constexpr uint32_t kRefFont = REFCAT_ASSET << 24 | 6;
constexpr uint32_t kRefSprite = REFCAT_ASSET << 24 | 1;

// The effect settings in the order game code sees them: flags as bools,
// colours as unsigned numbers, the rest as numbers.
enum class EffectKind { Number, Colour, Flag };
struct EffectKey {
    const char* name;
    EffectKind kind;
    size_t offset;
};
#define SOLVANE_EFFECT(name, kind) {#name, EffectKind::kind, offsetof(FontEffectParams, name)}
constexpr EffectKey kEffectKeys[] = {
    SOLVANE_EFFECT(thickness, Number),          SOLVANE_EFFECT(coreColour, Colour),
    SOLVANE_EFFECT(coreAlpha, Number),          SOLVANE_EFFECT(glowEnable, Flag),
    SOLVANE_EFFECT(glowStart, Number),          SOLVANE_EFFECT(glowEnd, Number),
    SOLVANE_EFFECT(glowColour, Colour),         SOLVANE_EFFECT(glowAlpha, Number),
    SOLVANE_EFFECT(outlineEnable, Flag),        SOLVANE_EFFECT(outlineDistance, Number),
    SOLVANE_EFFECT(outlineColour, Colour),      SOLVANE_EFFECT(outlineAlpha, Number),
    SOLVANE_EFFECT(dropShadowEnable, Flag),     SOLVANE_EFFECT(dropShadowSoftness, Number),
    SOLVANE_EFFECT(dropShadowOffsetX, Number),  SOLVANE_EFFECT(dropShadowOffsetY, Number),
    SOLVANE_EFFECT(dropShadowColour, Colour),   SOLVANE_EFFECT(dropShadowAlpha, Number),
};
#undef SOLVANE_EFFECT

void AddEffects(QXObjectBase* info, const FontEffectParams& p)
{
    RValue value;
    QXObjectBase* e = JS_NewPlainStruct(&value);
    const auto* base = reinterpret_cast<const char*>(&p);
    for (const EffectKey& k : kEffectKeys) {
        if (k.kind == EffectKind::Flag) {
            e->Add(k.name, *reinterpret_cast<const bool*>(base + k.offset), 0);
        } else if (k.kind == EffectKind::Colour) {
            e->Add(k.name, double(*reinterpret_cast<const uint32_t*>(base + k.offset)), 0);
        } else {
            e->Add(k.name, double(*reinterpret_cast<const float*>(base + k.offset)), 0);
        }
    }
    info->Add("effectParams", value, 0);
    RELEASE_RValue(&value);
}

void AddGlyph(QXObjectBase* glyphs, const CFontQB& font, const FontGlyph& g, int position, float baseX, float baseY)
{
    char name[16];
    if (g.ch == 0) {
        std::snprintf(name, sizeof name, "NP%d", position);
    } else {
        char* cursor = name;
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
        m->Add("x", double(baseX + float(g.x)), 0);
        m->Add("y", double(baseY + float(g.y)), 0);
        m->Add("w", double(g.w), 0);
        m->Add("h", double(g.h), 0);
        m->Add("shift", double(g.shift), 0);
        m->Add("offset", double(g.offset), 0);
        m->Add("yoffset", double(g.yoffset), 0);
        if (g.kerningCount > 0) {
            RValue kerning;
            kerning.pRefArray = ARRAY_RefAlloc();
            kerning.flags = 0;
            kerning.kind = VALUE_ARRAY;
            const FontKerningPair* pairs = g.Pairs();
            // Assigned from the last element, so the first assignment sizes the array.
            for (int k = g.kerningCount - 1; k >= 0; --k) {
                FontKerningPair p;
                std::memcpy(&p, pairs + k, sizeof p);
                RValue item;
                SetReal(&item, p.amount);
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
    const int index = QXGetRef(args, 0, kRefFont, Font_Number(), static_cast<void* const*>(nullptr), false, false);
    CFontQB* font = Font_Data(index);
    if (!font) return;
    RELEASE_RValue(&result);
    QXObjectBase* info = JS_NewPlainStruct(&result);
    info->Add("ascenderOffset", double(font->ascenderOffset), 0);
    info->Add("ascender", double(font->ascender), 0);
    info->Add("size", double(font->size), 0);
    info->AddRef("spriteIndex", (long long)((uint64_t(kRefSprite) << 32) | uint32_t(font->spriteIndex)), 0);
    // The texture counts as a page entry when its value cannot be a texture id.
    const intptr_t texture = font->GetTexture();
    const bool isEntry = texture != -1 && texture > GR_Texture_Count();
    const auto* entry = isEntry ? reinterpret_cast<const QXTPageEntry*>(texture) : nullptr;
    info->Add("texture", double(entry ? entry->tp : texture), 0);
    info->Add("name", font->GetName() ? font->GetName() : "", 0);
    info->Add("bold", font->GetBold(), 0);
    info->Add("italic", font->GetItalic(), 0);
    info->Add("freetype", font->IsUsingFreetype(), 0);
    info->Add("sdfSpread", double(font->GetSDFSpread()), 0);
    info->Add("sdfEnabled", font->IsSDFRenderingEnabled(), 0);
    info->Add("effectsEnabled", font->effects.effectsEnabled, 0);
    AddEffects(info, font->effects);
    RValue glyphs;
    QXObjectBase* g = JS_NewPlainStruct(&glyphs);
    const float baseX = entry ? float(entry->x) : 0, baseY = entry ? float(entry->y) : 0;
    for (int i = 0; i < font->glyphCount; ++i) AddGlyph(g, *font, *font->glyphs[i], i, baseX, baseY);
    info->Add("glyphs", glyphs, 0);
    RELEASE_RValue(&glyphs);
}

} // namespace

void AddFontInfoFunctions() { Function_Add("font_get_info", F_FontGetInfo, 1, true); }
