// The drawing colour and alpha, and colour arithmetic for game code.
#include "draw/ColourFunctions.h"

#include "core/RValue.h"
#include "gfx/ColourHelpers.h"
#include "gfx/Primitives.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The colour is stored as the script gives it, with no mask here; the getter below does the
// masking.
void F_SetColour(RValue&, CInstance*, CInstance*, int, RValue* args) { QXQBL_draw_set_colour(QXGetInt32(args, 0)); }
void F_SetAlpha(RValue&, CInstance*, CInstance*, int, RValue* args) { QXQBL_draw_set_alpha(QXGetFloat(args, 0)); }
// Masks off the top byte, so a script gets a plain 24-bit colour even when the drawing colour
// carries bits above it.
void F_GetColour(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(&r, GR_Draw_Get_Color() & 0xFFFFFFu); }
void F_GetAlpha(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(&r, GR_Draw_Get_Alpha()); }

// Red takes the low byte, green the next and blue the third: 255, 128, 0 gives 255 + 32768 =
// 33023. A red of 300 gives 300, which reads back as red 44 and green 1.
void F_MakeRGB(RValue& r, CInstance*, CInstance*, int, RValue* args)
{
    // Channels spill into each other unmasked, in wrapping 32-bit arithmetic.
    const uint32_t sum = static_cast<uint32_t>(QXGetInt32(args, 0)) + static_cast<uint32_t>(QXGetInt32(args, 1)) * 256u +
                         static_cast<uint32_t>(QXGetInt32(args, 2)) * 65536u;
    // The sum goes out as signed, so a blue of 32768 or more can come back as a negative number.
    SetReal(&r, static_cast<int32_t>(sum));
}

void F_MakeHSV(RValue& r, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&r, Color_HSVToColor(Color_HSV(QXGetFloat(args, 0), QXGetFloat(args, 1), QXGetFloat(args, 2))));
}

// Shift is the bit position of the channel: 0, 8 or 16. The shift binds tighter than the mask, so
// 33023 with a Shift of 8 becomes 128, then keeps its low byte, 128.
template <int Shift>
void F_Channel(RValue& r, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&r, static_cast<uint32_t>(QXGetInt32(args, 0)) >> Shift & 0xFFu);
}

// Shared by the three getters below; each converts the whole colour and keeps one component.
THSV Hsv(RValue* args) { return Color_ColorToHSV(static_cast<uint32_t>(QXGetInt32(args, 0))); }
void F_Hue(RValue& r, CInstance*, CInstance*, int, RValue* args) { SetReal(&r, Hsv(args).h); }
void F_Saturation(RValue& r, CInstance*, CInstance*, int, RValue* args) { SetReal(&r, Hsv(args).s); }
void F_Value(RValue& r, CInstance*, CInstance*, int, RValue* args) { SetReal(&r, Hsv(args).v); }

void F_Merge(RValue& r, CInstance*, CInstance*, int, RValue* args)
{
    // Both colours go on as raw bits with no mask, and the amount is not clamped before
    // Color_Merge.
    const uint32_t a = static_cast<uint32_t>(QXGetInt32(args, 0)), b = static_cast<uint32_t>(QXGetInt32(args, 1));
    SetReal(&r, Color_Merge(a, b, QXGetFloat(args, 2)));
}

} // namespace

// Packs like make_colour_rgb. The unsigned casts matter because signed overflow is undefined: a
// blue of 40000 wraps to -1673527296.
int32_t QXQBL_make_color_rgb(int32_t red, int32_t green, int32_t blue)
{
    return static_cast<int32_t>(static_cast<uint32_t>(red) + static_cast<uint32_t>(green) * 256u +
                                static_cast<uint32_t>(blue) * 65536u);
}
// The three getters mask after shifting, so bits above the channel never count and a colour of -1
// reads as 255 in each.
int32_t QXQBL_color_get_red(int64_t colour) { return static_cast<int32_t>(colour & 0xFF); }
int32_t QXQBL_color_get_green(int64_t colour) { return static_cast<int32_t>(colour >> 8 & 0xFF); }
int32_t QXQBL_color_get_blue(int64_t colour) { return static_cast<int32_t>(colour >> 16 & 0xFF); }

void AddColourFunctions()
{
    // Both spellings of a name share one function, so a change to either reaches both.
    Function_Add("draw_set_colour", F_SetColour, 1, true);
    Function_Add("draw_set_color", F_SetColour, 1, true);
    Function_Add("draw_set_alpha", F_SetAlpha, 1, true);
    Function_Add("draw_get_colour", F_GetColour, 0, true);
    Function_Add("draw_get_color", F_GetColour, 0, true);
    Function_Add("draw_get_alpha", F_GetAlpha, 0, true);
    Function_Add("make_colour_rgb", F_MakeRGB, 3, true);
    Function_Add("make_color_rgb", F_MakeRGB, 3, true);
    Function_Add("make_colour_hsv", F_MakeHSV, 3, true);
    Function_Add("make_color_hsv", F_MakeHSV, 3, true);
    Function_Add("colour_get_red", F_Channel<0>, 1, true);
    Function_Add("color_get_red", F_Channel<0>, 1, true);
    Function_Add("colour_get_green", F_Channel<8>, 1, true);
    Function_Add("color_get_green", F_Channel<8>, 1, true);
    Function_Add("colour_get_blue", F_Channel<16>, 1, true);
    Function_Add("color_get_blue", F_Channel<16>, 1, true);
    Function_Add("colour_get_hue", F_Hue, 1, true);
    Function_Add("color_get_hue", F_Hue, 1, true);
    Function_Add("colour_get_saturation", F_Saturation, 1, true);
    Function_Add("color_get_saturation", F_Saturation, 1, true);
    Function_Add("colour_get_value", F_Value, 1, true);
    Function_Add("color_get_value", F_Value, 1, true);
    Function_Add("merge_colour", F_Merge, 3, true);
    Function_Add("merge_color", F_Merge, 3, true);
}
