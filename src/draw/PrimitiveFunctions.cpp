// Clearing, shapes and hand-built primitives for game code: each reads its
// arguments and hands them to the rendering core's drawing operation.
#include "draw/PrimitiveFunctions.h"

#include "core/Error.h"
#include "core/RValue.h"
#include "gfx/ColourHelpers.h"
#include "gfx/Primitives.h"
#include "object/Path.h"
#include "object/PathTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

using Args = RValue*;
// The short readers keep the one-line routines below legible. Each takes the argument's index
// counted from 0, so the highest index used in a routine must stay below its registered count.
float F(Args a, int i) { return QXGetFloat(a, i); }
// Colours are read as signed integers and then reinterpreted, so -1 becomes 0xFFFFFFFF.
unsigned C(Args a, int i) { return static_cast<unsigned>(QXGetInt32(a, i)); }
bool B(Args a, int i) { return QXGetBool(a, i); }
// The outline flags that count any positive number as true.
bool Positive(Args a, int i) { return QXGetReal(a, i) > 0; }
// The count is tested first, so an argument that was not passed is never read. An explicit
// undefined counts as not given, which lets a script skip an argument in the middle.
bool Given(Args a, int argc, int i) { return i < argc && a[i].Kind() != VALUE_UNDEFINED; }

// Gives the routines the signature the function table expects. The result parameter has no name,
// so a routine made this way cannot answer a value; F_GetPrecisionValue is written out in full for
// that reason. The body may use argc and a.
#define ROUTINE(name) void name(RValue&, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] Args a)

// The top byte is forced to 255, so the clear is opaque whatever the script passed there: 0x0000FF
// becomes 0xFF0000FF.
ROUTINE(F_Clear) { GR_Draw_Clear(C(a, 0) | 0xFF000000u); }
// Here alpha is an argument of its own, so the colour's top byte is dropped.
ROUTINE(F_ClearAlpha) { GR_Draw_Clear_Alpha(C(a, 0) & 0xFFFFFFu, F(a, 1)); }
ROUTINE(F_ClearDepth)
{
    if (argc != 1) {
        QXError("draw_clear_depth() - should be passed a single parameter");
        return;
    }
    GR_Draw_Clear_Depth(F(a, 0));
}
ROUTINE(F_ClearStencil)
{
    if (argc != 1) {
        QXError("draw_clear_stencil() - should be passed a single parameter");
        return;
    }
    GR_Draw_Clear_Stencil(QXGetInt32(a, 0));
}
// Clears any mix of colour, depth and stencil. Colour and alpha must be given together, while
// depth and stencil are independent; undefined leaves a part out. To clear only depth, a script
// passes undefined, undefined and then the depth.
ROUTINE(F_ClearExt)
{
    const bool colour = Given(a, argc, 0), alpha = Given(a, argc, 1);
    if (colour && !alpha) {
        QXError("draw_clear_ext() - argument alpha must be specified if argument col is not undefined");
        return;
    }
    if (alpha && !colour) {
        QXError("draw_clear_ext() - argument col must be specified if argument alpha is not undefined");
        return;
    }
    const bool depth = Given(a, argc, 2), stencil = Given(a, argc, 3);
    // The alpha argument takes the top byte, above the 24 colour bits. With no colour the word is
    // 0 and the colour flag is false.
    const unsigned word = colour ? (C(a, 0) & 0xFFFFFFu) | ConvertAlpha(F(a, 1)) << 24 : 0;
    // The zeros only fill the places of parts left out; the flag before each tells the core
    // whether its value counts. The conditionals also keep a missing argument from being read.
    GR_Draw_Clear_Ext(colour, word, depth, depth ? F(a, 2) : 0, stencil, stencil ? QXGetInt32(a, 3) : 0);
}

ROUTINE(F_Point) { QXQBL_draw_point(F(a, 0), F(a, 1)); }
ROUTINE(F_PointColour) { QXQBL_draw_point_ext(F(a, 0), F(a, 1), C(a, 2)); }
ROUTINE(F_Line) { GR_Draw_Line(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
// One colour for each end of the line.
ROUTINE(F_LineColour) { GR_Draw_Line_Ext(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5)); }
ROUTINE(F_LineWidth) { GR_Draw_Line_Width(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
ROUTINE(F_LineWidthColour)
{
    GR_Draw_Line_Width_Ext(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), C(a, 6));
}
ROUTINE(F_Rectangle) { QXQBL_draw_rectangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
// Four corner colours, so the outline flag moves from index 4 to index 8.
ROUTINE(F_RectangleColour)
{
    GR_Draw_Rectangle_Ext(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5), C(a, 6), C(a, 7), B(a, 8));
}
// 10 and 10 stand where the ext form passes its arguments 4 and 5.
ROUTINE(F_RoundRect) { GR_Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10, 10, B(a, 4)); }
// The outline flag is tested with Positive here, so 0.2 counts as true and -1 as false. The
// coloured form uses the ordinary boolean reading.
ROUTINE(F_RoundRectExt) { GR_Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Positive(a, 6)); }
ROUTINE(F_RoundRectColour)
{
    GR_Draw_RoundRect_Ext(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10, 10, C(a, 4), C(a, 5), B(a, 6));
}
ROUTINE(F_RoundRectColourExt)
{
    GR_Draw_RoundRect_Ext(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), C(a, 7), B(a, 8));
}
// Like F_RoundRectExt, this reads its flag with Positive, while F_TriangleColour does not.
// Swapping one reader for the other could change which values draw an outline.
ROUTINE(F_Triangle) { GR_Draw_Triangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Positive(a, 6)); }
ROUTINE(F_TriangleColour)
{
    GR_Draw_Triangle_Ext(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), C(a, 7), C(a, 8), B(a, 9));
}
ROUTINE(F_Circle) { GR_Draw_Circle(F(a, 0), F(a, 1), F(a, 2), B(a, 3)); }
ROUTINE(F_CircleColour) { GR_Draw_Circle_Ext(F(a, 0), F(a, 1), F(a, 2), C(a, 3), C(a, 4), B(a, 5)); }
ROUTINE(F_Ellipse) { GR_Draw_Ellipse(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
ROUTINE(F_EllipseColour) { GR_Draw_Ellipse_Ext(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), C(a, 5), B(a, 6)); }
ROUTINE(F_Arrow) { GR_Draw_Arrow(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
ROUTINE(F_Button) { GR_Draw_Button(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
// The script gives two bar colours, arguments 6 and 7. The middle one handed to the core is an
// even blend of them.
ROUTINE(F_Healthbar)
{
    const unsigned c1 = C(a, 6), c3 = C(a, 7);
    GR_Draw_Healthbar(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), c1, GR_Color_Merge(c1, c3, 0.5f), c3,
                      QXGetInt32(a, 8), B(a, 9), B(a, 10));
}
ROUTINE(F_SetPrecision) { GR_Draw_Circle_Precision(QXGetInt32(a, 0)); }

// Absolute draws the path where it lies; otherwise its start is put at (x, y).
ROUTINE(F_DrawPath)
{
    // The reference is resolved to an index first. A path that yields no data raises an error and
    // draws nothing.
    const int index = QXGetRef(a, 0, REF_PATH, Path_Number(), static_cast<void* const*>(nullptr), true, false);
    const CPath* path = Path_Data(index);
    if (!path) return QXError("Trying to drawn non-existing path.");
    // In absolute mode arguments 1 and 2 are not read.
    if (B(a, 3)) path->Draw(0.0f, 0.0f, true);
    else path->Draw(F(a, 1), F(a, 2), false);
}

// Shares the core call with the textured form and passes -1 in place of a texture.
ROUTINE(F_PrimitiveBegin) { GR_Draw_Primitive_Begin(QXGetInt32(a, 0), -1); }
ROUTINE(F_PrimitiveBeginTexture)
{
    GR_Draw_Primitive_Begin(QXGetInt32(a, 0), static_cast<long>(QXGetPtrOrInt(a, 1)));
}
// Each vertex goes straight to the core and nothing is kept here, so the script must call begin,
// then the vertices, then end.
ROUTINE(F_Vertex) { GR_Draw_Vertex(F(a, 0), F(a, 1)); }
// Alpha is a separate argument after the colour. In F_VertexTextureColour the texture coordinates
// come before both.
ROUTINE(F_VertexColour) { GR_Draw_Vertex_Color(F(a, 0), F(a, 1), C(a, 2), F(a, 3)); }
ROUTINE(F_VertexTexture) { GR_Draw_Vertex_Texture(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
ROUTINE(F_VertexTextureColour) { GR_Draw_Vertex_Texture_Color(F(a, 0), F(a, 1), F(a, 2), F(a, 3), C(a, 4), F(a, 5)); }
ROUTINE(F_PrimitiveEnd) { GR_Draw_Primitive_End(); }

#undef ROUTINE

void F_GetPrecisionValue(RValue& r, CInstance*, CInstance*, int, Args) { SetReal(&r, GR_Draw_Get_Circle_Precision()); }

} // namespace

// Most handlers read their arguments without checking argc, so the count here must cover the
// highest index read: F_TriangleColour reads index 9 and is bound with 10. Names spelt colour and
// color share one handler, so a change to one count must be made to both.
void AddPrimitiveFunctions()
{
    Function_Add("draw_clear", F_Clear, 1, true);
    Function_Add("draw_clear_alpha", F_ClearAlpha, 2, true);
    Function_Add("draw_clear_depth", F_ClearDepth, 1, true);
    Function_Add("draw_clear_stencil", F_ClearStencil, 1, true);
    // -1 because trailing arguments may be left out; F_ClearExt tests each one with Given.
    Function_Add("draw_clear_ext", F_ClearExt, -1, true);
    Function_Add("draw_point", F_Point, 2, true);
    Function_Add("draw_point_colour", F_PointColour, 3, true);
    Function_Add("draw_point_color", F_PointColour, 3, true);
    Function_Add("draw_line", F_Line, 4, true);
    Function_Add("draw_line_colour", F_LineColour, 6, true);
    Function_Add("draw_line_color", F_LineColour, 6, true);
    Function_Add("draw_line_width", F_LineWidth, 5, true);
    Function_Add("draw_line_width_colour", F_LineWidthColour, 7, true);
    Function_Add("draw_line_width_color", F_LineWidthColour, 7, true);
    Function_Add("draw_rectangle", F_Rectangle, 5, true);
    Function_Add("draw_rectangle_colour", F_RectangleColour, 9, true);
    Function_Add("draw_rectangle_color", F_RectangleColour, 9, true);
    Function_Add("draw_roundrect", F_RoundRect, 5, true);
    Function_Add("draw_roundrect_ext", F_RoundRectExt, 7, true);
    Function_Add("draw_roundrect_colour", F_RoundRectColour, 7, true);
    Function_Add("draw_roundrect_color", F_RoundRectColour, 7, true);
    Function_Add("draw_roundrect_colour_ext", F_RoundRectColourExt, 9, true);
    Function_Add("draw_roundrect_color_ext", F_RoundRectColourExt, 9, true);
    Function_Add("draw_triangle", F_Triangle, 7, true);
    Function_Add("draw_triangle_colour", F_TriangleColour, 10, true);
    Function_Add("draw_triangle_color", F_TriangleColour, 10, true);
    Function_Add("draw_circle", F_Circle, 4, true);
    Function_Add("draw_circle_colour", F_CircleColour, 6, true);
    Function_Add("draw_circle_color", F_CircleColour, 6, true);
    Function_Add("draw_ellipse", F_Ellipse, 5, true);
    Function_Add("draw_ellipse_colour", F_EllipseColour, 7, true);
    Function_Add("draw_ellipse_color", F_EllipseColour, 7, true);
    Function_Add("draw_arrow", F_Arrow, 5, true);
    Function_Add("draw_button", F_Button, 5, true);
    // The longest list here: F_Healthbar reads up to index 10.
    Function_Add("draw_healthbar", F_Healthbar, 11, true);
    Function_Add("draw_path", F_DrawPath, 4, true);
    Function_Add("draw_set_circle_precision", F_SetPrecision, 1, true);
    Function_Add("draw_get_circle_precision", F_GetPrecisionValue, 0, true);
    Function_Add("draw_primitive_begin", F_PrimitiveBegin, 1, true);
    Function_Add("draw_primitive_begin_texture", F_PrimitiveBeginTexture, 2, true);
    Function_Add("draw_vertex", F_Vertex, 2, true);
    Function_Add("draw_vertex_colour", F_VertexColour, 4, true);
    Function_Add("draw_vertex_color", F_VertexColour, 4, true);
    Function_Add("draw_vertex_texture", F_VertexTexture, 4, true);
    Function_Add("draw_vertex_texture_colour", F_VertexTextureColour, 6, true);
    Function_Add("draw_vertex_texture_color", F_VertexTextureColour, 6, true);
    Function_Add("draw_primitive_end", F_PrimitiveEnd, 0, true);
}
