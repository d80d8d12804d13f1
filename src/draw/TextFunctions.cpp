// The text-drawing script functions over the text module.
#include "draw/TextFunctions.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/RValue.h"
#include "sprite/FontTable.h"
#include "sprite/Text.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {


// A number clamped to the 32-bit range and truncated (NaN 0).
int ClampedInt(RValue* args, int index)
{
    // Every number passes through the double reader first, so the two special cases below see the
    // value before any narrowing.
    const double v = QXGetReal(args, index);
    // NaN has to leave before the clamp: each comparison with it is false, so std::clamp would
    // hand it back, and converting NaN to int is undefined.
    if (std::isnan(v)) return 0;
    // Clamping before the cast keeps the conversion defined. Both bounds are exact as doubles, so
    // 1e12 gives 2147483647, while -2.9 is truncated toward zero to -2.
    return int(std::trunc(std::clamp(v, -2147483648.0, 2147483647.0)));
}

void F_DrawSetFont(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The font count is the upper bound for the reference. The cast only gives the null item table
    // its pointer type.
    GR_Text_Set_Font(QXGetRef(args, 0, REF_FONT, Font_Number(), static_cast<void* const*>(nullptr), true, false));
}

// The font goes back as a font reference, not a plain number like the alignments, so the result
// can be handed straight to draw_set_font.
void F_DrawGetFont(RValue& result, CInstance*, CInstance*, int, RValue*) { SetRef(&result, REF_FONT, GR_Text_Get_Font()); }
void F_DrawSetHAlign(RValue&, CInstance*, CInstance*, int, RValue* args) { GR_Text_Set_HAlign(QXGetInt32(args, 0)); }
void F_DrawGetHAlign(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, GR_Text_Get_HAlign()); }
void F_DrawSetVAlign(RValue&, CInstance*, CInstance*, int, RValue* args) { GR_Text_Set_VAlign(QXGetInt32(args, 0)); }
void F_DrawGetVAlign(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, GR_Text_Get_VAlign()); }

// The two -1 values stand where string_width_ext passes its script arguments 1 and 2.
void F_StringWidth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The local string owns the characters, so the pointer from c_str() stays valid for the whole
    // measuring call.
    const std::string text = QXGetString(args, 0);
    SetReal(&result, GR_Text_Width(text.c_str(), -1, -1, 0));
}

void F_StringHeight(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = QXGetString(args, 0);
    SetReal(&result, GR_Text_Height(text.c_str(), -1, -1));
}

// Arguments 1 and 2 go through ClampedInt, so NaN counts as 0 and 1e10 as 2147483647. The drawing
// functions read their integers with QXGetInt32 instead.
void F_StringWidthExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = QXGetString(args, 0);
    SetReal(&result, GR_Text_Width(text.c_str(), ClampedInt(args, 1), ClampedInt(args, 2), 0));
}

void F_StringHeightExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = QXGetString(args, 0);
    SetReal(&result, GR_Text_Height(text.c_str(), ClampedInt(args, 1), ClampedInt(args, 2)));
}

// The drawing functions take the text first, then the coordinates.
void F_DrawText(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Script order is x, y, text, so the text is argument 2, although it is read ahead of the
    // coordinates.
    const std::string text = QXGetString(args, 2);
    GR_Text_Draw(QXGetFloat(args, 0), QXGetFloat(args, 1), text.c_str(), -1, -1);
}

void F_DrawTextExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = QXGetString(args, 2);
    // Reading into locals fixes the order text, x, y. C++ leaves the order of reads made inside a
    // call's argument list open, so the values read in the call below have no set order among
    // themselves.
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1);
    GR_Text_Draw(x, y, text.c_str(), QXGetInt32(args, 3), QXGetInt32(args, 4));
}

// Arguments 3 to 5 are the float transform values. The two integers that the ext form takes from
// script are -1 here.
void F_DrawTextTransformed(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = QXGetString(args, 2);
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1);
    GR_Text_Draw_Transformed(x, y, text.c_str(), -1, -1, QXGetFloat(args, 3), QXGetFloat(args, 4), QXGetFloat(args, 5));
}

// The two integers at 3 and 4 push the three transform floats up to 5, 6 and 7.
void F_DrawTextExtTransformed(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = QXGetString(args, 2);
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1);
    GR_Text_Draw_Transformed(x, y, text.c_str(), QXGetInt32(args, 3), QXGetInt32(args, 4), QXGetFloat(args, 5),
                             QXGetFloat(args, 6), QXGetFloat(args, 7));
}

// The four corner colours are arguments 3 to 6 and are read as integers. The closing float is
// argument 7.
void F_DrawTextColour(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = QXGetString(args, 2);
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1);
    GR_Text_Draw_Color(x, y, text.c_str(), -1, -1, QXGetInt32(args, 3), QXGetInt32(args, 4), QXGetInt32(args, 5),
                       QXGetInt32(args, 6), QXGetFloat(args, 7));
}

// The transform floats at 3 to 5 come before the colours at 6 to 9, and the closing float is
// argument 10.
void F_DrawTextTransformedColour(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = QXGetString(args, 2);
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1);
    GR_Text_Draw_Transformed_Color(x, y, text.c_str(), -1, -1, QXGetFloat(args, 3), QXGetFloat(args, 4),
                                   QXGetFloat(args, 5), QXGetInt32(args, 6), QXGetInt32(args, 7), QXGetInt32(args, 8),
                                   QXGetInt32(args, 9), QXGetFloat(args, 10));
}

// The integers at 3 and 4 shift the colours to 5 to 8 and the closing float to 9.
void F_DrawTextExtColour(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = QXGetString(args, 2);
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1);
    GR_Text_Draw_Color(x, y, text.c_str(), QXGetInt32(args, 3), QXGetInt32(args, 4), QXGetInt32(args, 5),
                       QXGetInt32(args, 6), QXGetInt32(args, 7), QXGetInt32(args, 8), QXGetFloat(args, 9));
}

// This is the longest layout: x, y and text at 0 to 2, integers at 3 and 4, transform floats at 5
// to 7, colours at 8 to 11 and the closing float at 12.
void F_DrawTextExtTransformedColour(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = QXGetString(args, 2);
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1);
    GR_Text_Draw_Transformed_Color(x, y, text.c_str(), QXGetInt32(args, 3), QXGetInt32(args, 4), QXGetFloat(args, 5),
                                   QXGetFloat(args, 6), QXGetFloat(args, 7), QXGetInt32(args, 8), QXGetInt32(args, 9),
                                   QXGetInt32(args, 10), QXGetInt32(args, 11), QXGetFloat(args, 12));
}

} // namespace

// The handlers index args without looking at the argument count they are passed. The number given
// here must therefore stay one above the highest index read: F_DrawTextExtTransformedColour reads
// args 12 and is registered with 13.
void AddTextFunctions()
{
    Function_Add("draw_set_font", F_DrawSetFont, 1, true);
    Function_Add("draw_get_font", F_DrawGetFont, 0, true);
    Function_Add("draw_set_halign", F_DrawSetHAlign, 1, true);
    Function_Add("draw_get_halign", F_DrawGetHAlign, 0, true);
    Function_Add("draw_set_valign", F_DrawSetVAlign, 1, true);
    Function_Add("draw_get_valign", F_DrawGetVAlign, 0, true);
    Function_Add("string_width", F_StringWidth, 1, true);
    Function_Add("string_height", F_StringHeight, 1, true);
    Function_Add("string_width_ext", F_StringWidthExt, 3, true);
    Function_Add("string_height_ext", F_StringHeightExt, 3, true);
    Function_Add("draw_text", F_DrawText, 3, true);
    Function_Add("draw_text_transformed", F_DrawTextTransformed, 6, true);
    Function_Add("draw_text_ext", F_DrawTextExt, 5, true);
    Function_Add("draw_text_ext_transformed", F_DrawTextExtTransformed, 8, true);
    // Both spellings are registered with the same handler, so a change to it reaches both names.
    Function_Add("draw_text_colour", F_DrawTextColour, 8, true);
    Function_Add("draw_text_color", F_DrawTextColour, 8, true);
    Function_Add("draw_text_transformed_colour", F_DrawTextTransformedColour, 11, true);
    Function_Add("draw_text_transformed_color", F_DrawTextTransformedColour, 11, true);
    Function_Add("draw_text_ext_colour", F_DrawTextExtColour, 10, true);
    Function_Add("draw_text_ext_color", F_DrawTextExtColour, 10, true);
    Function_Add("draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13, true);
    Function_Add("draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13, true);
}
