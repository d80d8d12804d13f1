// Immediate-mode 2D drawing: the drawing colour and alpha, clearing, and
// the shapes and hand-built primitives that turn into vertices in the
// vertex batch with the blank white texture.
#pragma once

#include <cstdint>

struct QXTPageEntry;

extern float CoordFixScaleX, CoordFixScaleY;  // primitive offsets
extern float GLCoordFixScaleY;                // target nudge of y

// Drawing colour and alpha.
uint32_t QXQBL_draw_set_colour(int colour);
void QXQBL_draw_set_alpha(float alpha);
uint32_t GR_Draw_Get_Color();
float GR_Draw_Get_Alpha();
uint32_t GR_Draw_Create_Color(int red, int green, int blue);
// The game's default colour word (taken whole, its top byte included) and
// an alpha of 255.
void GR_Draw_Reset_Colour(uint32_t word);

namespace Graphics {
// Four corner colours (top-left, top-right, bottom-right, bottom-left) of a
// colour at alpha 0..1; copy them before the next call.
const uint32_t* GetColourArray(unsigned int colour, float alpha);
} // namespace Graphics

void GR_Draw_Circle_Precision(int precision);
int GR_Draw_Get_Circle_Precision();
void INITIALIZE_Graphics_Draw();

// Clearing the render target; each flushes the batch first.
void GR_Draw_Clear(unsigned int colour);
void GR_Draw_Clear_Alpha(unsigned int colour, float alpha);
void GR_Draw_Clear_Depth(float depth);
void GR_Draw_Clear_Stencil(int stencil);
void GR_Draw_Clear_Ext(bool clearColour, unsigned int colour, bool clearDepth, float depth, bool clearStencil,
                       int stencil);

void QXQBL_draw_point(float x, float y);
void QXQBL_draw_point_ext(float x, float y, unsigned int colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_Line_Ext(float x1, float y1, float x2, float y2, unsigned int c1, unsigned int c2);
void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float width);
void GR_Draw_Line_Width_Ext(float x1, float y1, float x2, float y2, float width, unsigned int c1, unsigned int c2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_Triangle_Ext(float x1, float y1, float x2, float y2, float x3, float y3, unsigned int c1,
                          unsigned int c2, unsigned int c3, bool outline);
void QXQBL_draw_rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_Rectangle_Ext(float x1, float y1, float x2, float y2, unsigned int c1, unsigned int c2,
                           unsigned int c3, unsigned int c4, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_Circle_Ext(float x, float y, float r, unsigned int centre, unsigned int edge, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_Ellipse_Ext(float x1, float y1, float x2, float y2, unsigned int centre, unsigned int edge,
                         bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerW, float cornerH, bool outline);
void GR_Draw_RoundRect_Ext(float x1, float y1, float x2, float y2, float cornerW, float cornerH, unsigned int centre,
                           unsigned int edge, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool raised);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, unsigned int back, unsigned int c1,
                       unsigned int c2, unsigned int c3, int direction, bool showBack, bool showBorder);

// Hand-built primitives of up to 1001 vertices. Begin takes a texture id, a
// texture-page entry's address, or -1; false (after raising "Illegal
// texture supplied.") for anything else.
constexpr int kMaxPrimitiveVertices = 1001;
bool GR_Draw_Primitive_Begin(int type, long texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_Vertex_Color(float x, float y, unsigned int colour, float alpha);
void GR_Draw_Vertex_Texture(float x, float y, float u, float v);
void GR_Draw_Vertex_Texture_Color(float x, float y, float u, float v, unsigned int colour, float alpha);
void GR_Draw_Primitive_End();
