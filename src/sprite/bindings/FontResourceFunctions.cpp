// The font resource functions: queries of a font's face and range, fonts
// added from font files and sprites, replaced and deleted.
#include <vector>

#include "core/Error.h"
#include "sprite/Font.h"
#include "sprite/FontFreeType.h"
#include "sprite/FontTable.h"
#include "sprite/SpriteTable.h"
#include "sprite/bindings/ResourceFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

// Lets scripts query and edit fonts, through handlers that InitFontResourceFunctions registers by
// name. A handler reads its arguments by position, turns a font argument into a table index
// through the checked readers, calls the font table and writes a number, string or font reference
// to the result. Handlers that need a live sprite or font write their failure value first, so an
// early return after a script error still leaves a defined result. The font table and the
// g_FontAddEnableAA flag are the state that calls share. The cache size function reads no argument
// and answers 0; it sits outside the unnamed namespace because the sprite section registers it.
void F_FontSetCacheSize(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 0); }

namespace {

// A font argument read checked: the reference type and the table's range.
// A deleted font inside the table passes (its slot is empty): the index,
// or -1 after the script error.
int CheckedFontIndex(RValue* args, int index)
{
    // No slot table is passed, so the reader can test only the type and the range. A caller that
    // needs a live font must test for it afterwards, as ExistingFont does, or handle a null from
    // CheckedFont.
    return QXGetRef(args, index, REF_FONT, Font_Number(), static_cast<void* const*>(nullptr), false, false);
}

// The font a checked argument names; null for an empty slot.
CFontQB* CheckedFont(RValue* args, int index) { return Font_Data(CheckedFontIndex(args, index)); }

// An index of -1 makes a reference to no font, which is how the add functions report failure.
void SetFontResult(RValue& result, int index) { SetRef(&result, REF_FONT, index); }

void F_FontExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Whatever index comes back, Font_Exists decides the answer, so a deleted font inside the
    // table's range gives 0.
    const int32_t i = QXGetRef(args, 0, REF_FONT, Font_Number(), static_cast<void* const*>(nullptr), true, true);
    SetReal(&result, Font_Exists(i) ? 1 : 0);
}

void F_FontGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t i = QXGetRef(args, 0, REF_FONT, Font_Number(), static_cast<void* const*>(nullptr), true, false);
    QXCreateString(&result, Font_Name(i));
}

void F_FontGetFontname(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CFontQB* f = CheckedFont(args, 0);
    // The font is tested before its name, and a missing font and a font without a name both give
    // an empty string.
    QXCreateString(&result, f && f->GetName() ? f->GetName() : "");
}

// One handler body serves five getters: the accessor and the value for an empty slot are template
// arguments, so each pair becomes its own function with the signature Function_Add takes. For a
// deleted font, F_FontField<Size, 0> answers 0 and F_FontField<First, -1> answers -1.
template <double (*Field)(const CFontQB&), int kMissing>
void F_FontField(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CFontQB* f = CheckedFont(args, 0);
    SetReal(&result, f ? Field(*f) : kMissing);
}
// The accessors return double, whatever the font stores, so that they all fit the Field parameter;
// flags become 1 or 0.
double Size(const CFontQB& f) { return f.GetSize(); }
double Bold(const CFontQB& f) { return f.GetBold() ? 1 : 0; }
double Italic(const CFontQB& f) { return f.GetItalic() ? 1 : 0; }
double First(const CFontQB& f) { return f.GetFirst(); }
double Last(const CFontQB& f) { return f.GetLast(); }

// Writes no result; the flag is global and keeps its value until the next call.
void F_FontAddEnableAA(RValue&, CInstance*, CInstance*, int, RValue* args) { g_FontAddEnableAA = QXGetBool(args, 0); }

void F_FontAddGetEnableAA(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, g_FontAddEnableAA ? 1 : 0);
}

void F_FontAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // C++ leaves the order in which these argument reads run open, so none of them may depend on
    // another.
    SetFontResult(result, Font_Add(QXGetString(args, 0), QXGetFloat(args, 1), QXGetBool(args, 2),
                                   QXGetBool(args, 3), QXGetInt32(args, 4), QXGetInt32(args, 5)));
}

// The sprite of the sprite fonts, or -1 after the error.
int SpriteOf(RValue* args, int index, const char* missing)
{
    // The sprite is read as a plain number and then looked up, so the error text comes from the
    // caller and not from a reference reader.
    const int32_t sprite = QXGetInt32(args, index);
    if (Sprite_Exists(sprite)) return sprite;
    QXError("%s", missing);
    return -1;
}

void F_FontAddSprite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Set before the sprite is checked, so the error path returns a reference to no font.
    SetFontResult(result, -1);
    const int sprite = SpriteOf(args, 0, "Trying to create font from non-existing sprite.");
    if (sprite >= 0)
        SetFontResult(result, Font_AddSprite(sprite, QXGetInt32(args, 1), QXGetBool(args, 2), QXGetInt32(args, 3)));
}

// Differs from F_FontAddSprite in its second argument, which is a string here and a number there.
void F_FontAddSpriteExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetFontResult(result, -1);
    const int sprite = SpriteOf(args, 0, "Trying to create font from non-existing sprite.");
    if (sprite >= 0)
        SetFontResult(result,
                      Font_AddSpriteExt(sprite, QXGetString(args, 1), QXGetBool(args, 2), QXGetInt32(args, 3)));
}

// A checked font that must exist, or -1 after the error (the missing
// text names what was being done to it).
int ExistingFont(RValue* args, const char* missing)
{
    const int font = CheckedFontIndex(args, 0);
    // A live font returns its index. An empty slot, say 3 in a table of 5, raises the error here,
    // while -1 stays quiet, so one mistake gives one error.
    if (Font_Exists(font)) return font;
    // Outside the table the reader has reported already.
    if (font >= 0 && font < Font_Number()) QXError("%s", missing);
    return -1;
}

void F_FontReplaceSprite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    const int font = ExistingFont(args, "Trying to replace non-existing font.");
    // Stops before the sprite is read, so a bad font does not also raise the sprite error.
    if (font < 0) return;
    // The font takes argument 0, so the sprite and its settings sit one place later than in
    // F_FontAddSprite.
    const int sprite = SpriteOf(args, 1, "Trying to replace font from non-existing sprite.");
    if (sprite >= 0)
        SetReal(&result,
                Font_ReplaceSprite(font, sprite, QXGetInt32(args, 2), QXGetBool(args, 3), QXGetInt32(args, 4)) ? 1 : 0);
}

void F_FontReplaceSpriteExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    const int font = ExistingFont(args, "Trying to replace non-existing font.");
    if (font < 0) return;
    const int sprite = SpriteOf(args, 1, "Trying to replace font from non-existing sprite.");
    if (sprite >= 0)
        SetReal(&result, Font_ReplaceSpriteExt(font, sprite, QXGetString(args, 2), QXGetBool(args, 3),
                                               QXGetInt32(args, 4))
                             ? 1
                             : 0);
}

void F_FontDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    const int font = ExistingFont(args, "Trying to delete non-existing font.");
    // The answer is 1 only when Font_Delete itself reports success.
    if (font >= 0) SetReal(&result, Font_Delete(font) ? 1 : 0);
}

} // namespace

void InitFontResourceFunctions()
{
    Function_Add("font_exists", F_FontExists, 1, true);
    Function_Add("font_get_name", F_FontGetName, 1, true);
    Function_Add("font_get_fontname", F_FontGetFontname, 1, true);
    Function_Add("font_get_size", F_FontField<Size, 0>, 1, true);
    Function_Add("font_get_bold", F_FontField<Bold, 0>, 1, true);
    Function_Add("font_get_italic", F_FontField<Italic, 0>, 1, true);
    Function_Add("font_get_first", F_FontField<First, -1>, 1, true);
    Function_Add("font_get_last", F_FontField<Last, -1>, 1, true);
    Function_Add("font_add_enable_aa", F_FontAddEnableAA, 1, true);
    Function_Add("font_add_get_enable_aa", F_FontAddGetEnableAA, 0, true);
    Function_Add("font_add", F_FontAdd, 6, true);
    Function_Add("font_add_sprite", F_FontAddSprite, 4, true);
    Function_Add("font_add_sprite_ext", F_FontAddSpriteExt, 4, true);
    Function_Add("font_replace_sprite", F_FontReplaceSprite, 5, true);
    Function_Add("font_replace_sprite_ext", F_FontReplaceSpriteExt, 5, true);
    Function_Add("font_delete", F_FontDelete, 1, true);
}
