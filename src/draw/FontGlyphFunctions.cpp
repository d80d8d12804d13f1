/*
 * Lets scripts look up a font's glyphs and texture, and read or change its distance-field
 * rendering and text effects. Each handler turns its first argument into a CFontQB, raises a
 * script error if there is no such font, and then works on that font in place. Switching
 * distance-field rendering and setting its spread also require a font that uses FreeType, while
 * the matching getters take any existing font. No state is kept here; it lives in the font
 * objects.
 */
#include "draw/FontGlyphFunctions.h"

#include "core/Console.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/PageEntry.h"
#include "core/RValue.h"
#include "gfx/TexturePage.h"
#include "sprite/Font.h"
#include "sprite/FontTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StructRuntime.h"

namespace {

// Both ends are allowed: a spread of 2 or 32 is accepted, 1 and 33 are turned away.
constexpr int kMinSpread = 2, kMaxSpread = 32;

// The font named by the first argument (a font reference or an index), or
// null after raising missing.
CFontQB* FontArg(RValue* args, const char* missing)
{
    const int32_t index = QXGetRef(args, 0, REF_FONT, Font_Number(), static_cast<void* const*>(nullptr), false, false);
    // The index is tested before Font_Data is asked, so callers get either an existing font or
    // null with the error already raised.
    if (!Font_Exists(index)) {
        // The message is passed as an argument to %s, so a percent sign in it is not read as a
        // format.
        QXError("%s", missing);
        return nullptr;
    }
    return Font_Data(index);
}

// A run-time font, or null after raising notRunTime.
CFontQB* RunTimeFontArg(RValue* args, const char* missing, const char* notRunTime)
{
    CFontQB* font = FontArg(args, missing);
    // A null font has raised its own error in FontArg, so it skips this test and is returned as
    // null.
    if (font && !font->IsUsingFreetype()) {
        QXError("%s", notRunTime);
        return nullptr;
    }
    return font;
}

void F_FontCacheGlyph(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CFontQB* font = FontArg(args, "trying to get texture from non-existing font");
    if (!font) return;
    const FontGlyph* glyph = font->GetGlyph(QXGetInt32(args, 1), true);
    if (!glyph) return;
    // Glyph positions count from the font's own area, so the page entry's origin is added: an
    // entry at 100, 40 and a glyph at 5, 6 answer 105, 46. A font without an entry counts from 0,
    // 0.
    const int pageX = font->pageEntry ? font->pageEntry->x : 0, pageY = font->pageEntry ? font->pageEntry->y : 0;
    QXObjectBase* object = JS_NewPlainStruct(&result);
    object->Add("x", static_cast<double>(pageX + glyph->x), 0);
    object->Add("y", static_cast<double>(pageY + glyph->y), 0);
}

void F_FontGetTexture(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CFontQB* font = FontArg(args, "trying to get texture from non-existing font");
    if (!font) return;
    // The texture value goes out as a pointer and not as a real, so it does not pass through a
    // floating-point conversion.
    result.kind = VALUE_PTR;
    result.flags = 0;
    result.ptr = reinterpret_cast<void*>(font->GetTexture());
}

void F_FontEnableSdf(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CFontQB* font = RunTimeFontArg(args, "font_enable_sdf() - font not found",
                                   "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled "
                                   "for freetype fonts added using font_add()");
    if (font) font->EnableSDFRendering(QXGetBool(args, 1));
}

void F_FontGetSdfEnabled(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CFontQB* font = FontArg(args, "font_get_sdf_enabled() - font not found");
    if (font) SetReal(&result, font->IsSDFRenderingEnabled() ? 1.0 : 0.0);
}

void F_FontSdfSpread(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CFontQB* font = RunTimeFontArg(args, "font_sdf_spread() - font not found",
                                   "font_sdf_spread() - SDF spread value can only be changed for freetype fonts added "
                                   "using font_add()");
    if (!font) return;
    const int32_t spread = QXGetInt32(args, 1);
    if (spread < kMinSpread || spread > kMaxSpread) {
        // A spread out of range is only reported on the console: the old spread stays and, unlike
        // a wrong font, it raises no script error.
        dbg_csol.Output("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n",
                        spread, kMinSpread, kMaxSpread);
        return;
    }
    font->SetSDFSpread(spread);
}

void F_FontGetSdfSpread(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CFontQB* font = FontArg(args, "font_get_sdf_spread() - font not found");
    if (font) SetReal(&result, font->GetSDFSpread());
}

void F_FontEnableEffects(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = QXGetInt32(args, 0);
    if (!Font_Exists(index)) {
        QXError("font_enable_effects() - font not found");
        return;
    }
    CFontQB* font = Font_Data(index);
    // The struct is optional. The count is tested first because args[2] may be read only when a
    // third argument was passed; a value of another kind counts as no struct.
    QXObjectBase* settings = argc >= 3 && args[2].Kind() == VALUE_OBJECT ? QXGetStruct(args, 2) : nullptr;
    font->effects.effectsEnabled = QXGetBool(args, 1);
    // Without a struct only the on/off flag changes and the font keeps its earlier effect
    // settings.
    if (settings) font->SetEffectParams(settings);
}

} // namespace

void AddFontGlyphFunctions()
{
    Function_Add("font_cache_glyph", F_FontCacheGlyph, 2, true);
    Function_Add("font_get_texture", F_FontGetTexture, 1, true);
    Function_Add("font_enable_sdf", F_FontEnableSdf, 2, true);
    Function_Add("font_get_sdf_enabled", F_FontGetSdfEnabled, 1, true);
    Function_Add("font_sdf_spread", F_FontSdfSpread, 2, true);
    Function_Add("font_get_sdf_spread", F_FontGetSdfSpread, 1, true);
    Function_Add("font_enable_effects", F_FontEnableEffects, 2, true);
}
