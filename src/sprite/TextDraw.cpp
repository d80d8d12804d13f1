// The text module's state (current font and alignments), measuring, and
// drawing the script layout's lines, with a drop-shadow pass first for SDF
// fonts that ask for one.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/GameOptions.h"
#include "gfx/Primitives.h"
#include "sprite/Font.h"
#include "sprite/FontBuiltin.h"
#include "sprite/FontTable.h"
#include "sprite/StandIns.h"
#include "sprite/Text.h"

namespace {

// -1 stands for the built-in font. SetFont checks the index again on each call, so an index whose
// font has since gone falls back to the built-in one.
int g_CurrentFont = -1;
// Horizontally 0, 1 and 2 mean left, centre and right, vertically top, middle and bottom; the
// setters turn any other value into 0.
int g_HAlign = 0, g_VAlign = 0;
CFontQB* g_BuiltinFontObject = nullptr;
// Written by SetFont, and null until its first call or after a reset. It may point at the built-in
// object or at one Font_Data returned, so it is never deleted through this pointer.
CFontQB* g_CurrentFontObject = nullptr;

CFontQB* Builtin()
{
    // Made on first use and kept until FINALIZE_Graphics_Text deletes it; a later call would make
    // a new one.
    if (!g_BuiltinFontObject) g_BuiltinFontObject = new CFontQB(&g_BuiltinFont);
    return g_BuiltinFontObject;
}

// One list reused by the script-layout entry points: text drawing makes no
// allocation once the buffers have grown.
TStringList& ScratchList()
{
    // Holds one text at a time: the next entry point to use it empties it, so no caller may keep
    // its lines or their text pointers.
    static TStringList list;
    return list;
}

// Runs body(shadowPass, dx, dy) once, or twice (shadow pass first) when the
// font draws a drop shadow; opens and closes the SDF pass around each.
template <typename Body>
void Passes(CFontQB* font, const FontEffectParams* params, Body body)
{
    // With a shadow the loop runs passes 0 and 1, without one just pass 1, so the text is drawn
    // over its shadow.
    const bool shadow = Font_Should_Render_Drop_Shadow(font, params);
    const FontEffectParams& p = params ? *params : font->effects;
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        const bool shadowPass = pass == 0;
        if (font->sdfEnabled) Font_Start_Rendering_SDF(font, shadowPass, params);
        body(shadowPass, shadowPass ? p.dropShadowOffsetX : 0.0f, shadowPass ? p.dropShadowOffsetY : 0.0f);
        if (font->sdfEnabled) Font_End_Rendering_SDF();
    }
}

float AlignedX(CFontQB* font, const uint32_t* line, float x)
{
    if (g_HAlign == 0) return x;
    const int w = font->TextWidth(line, 0);
    return g_HAlign == 1 ? x - float(w / 2) : x - float(w);
}

} // namespace

void GR_Text_Set_Font(int font)
{
    if (Font_Exists(font)) {
        g_CurrentFont = font;
        return;
    }
    // An index that names no font is stored as -1, not kept, so it won't take effect if a font
    // with that index appears later.
    Builtin();
    g_CurrentFont = -1;
}

int GR_Text_Get_Font() { return g_CurrentFont; }
void GR_Text_Set_HAlign(int align) { g_HAlign = align == 1 || align == 2 ? align : 0; }
void GR_Text_Set_VAlign(int align) { g_VAlign = align == 1 || align == 2 ? align : 0; }
int GR_Text_Get_HAlign() { return g_HAlign; }
int GR_Text_Get_VAlign() { return g_VAlign; }

CFontQB* SetFont()
{
    CFontQB* font = Font_Exists(g_CurrentFont) ? Font_Data(g_CurrentFont) : Builtin();
    g_CurrentFontObject = font;
    return font;
}

CFontQB* GR_Text_Current_Font_Object() { return g_CurrentFontObject ? g_CurrentFontObject : SetFont(); }

void GR_Text_ResetToDefault()
{
    g_CurrentFont = -1;
    g_HAlign = g_VAlign = 0;
    // Dropping the pointer makes the next GR_Text_Current_Font_Object call pick the font again
    // through SetFont.
    g_CurrentFontObject = nullptr;
    GR_Draw_Reset_Colour(g_InitialDrawColour);
}

void FINALIZE_Graphics_Text()
{
    delete g_BuiltinFontObject;
    g_BuiltinFontObject = nullptr;
    // The reset must follow the delete: g_CurrentFontObject may still hold the deleted built-in
    // object, and this sets it to null.
    GR_Text_ResetToDefault();
    ScratchList().Clear();
}

int GR_Text_Width(const char* text, int, int maxWidth, float spacing)
{
    TStringList& list = ScratchList();
    // Emptied here because Split_TextBlock returns without touching the list when text is null;
    // otherwise the previous text's lines would be measured.
    list.Clear();
    Split_TextBlock(text, maxWidth, &list);
    CFontQB* font = SetFont();
    int widest = 0;
    for (const TStringListNode& line : list.lines) widest = std::max(widest, font->TextWidth(line.text, spacing));
    return widest;
}

int GR_Text_Height(const char* text, int separation, int maxWidth)
{
    TStringList& list = ScratchList();
    list.Clear();
    Split_TextBlock(text, maxWidth, &list);
    const int h = SetFont()->TextHeight(nullptr);
    // A negative separation means the font's own line height.
    if (separation < 0) separation = h;
    if (list.Count() == 0) return 0;
    // The last line adds its height and not a separation: with h 16, separation 20 and 3 lines the
    // result is 16 + 40 = 56.
    return h + separation * int(list.Count() - 1);
}

void GR_Text_Draw(float x, float y, const char* text, int separation, int maxWidth)
{
    CFontQB* font = SetFont();
    TStringList& list = ScratchList();
    list.Clear();
    Split_TextBlock(text, maxWidth, &list);
    const int h = font->TextHeight(nullptr);
    if (separation < 0) separation = h;
    const int n = int(list.Count());
    // The first line's height and the steps between lines are halved apart, in whole numbers: h
    // 15, separation 15 and 3 lines move the block up 7 + 15 = 22.
    if (g_VAlign == 1) y = y - float(h / 2) - float(separation * (n - 1) / 2);
    else if (g_VAlign == 2) y = y - float(h) - float(separation * (n - 1));
    const uint32_t colour = GR_Draw_Get_Color();
    const float alpha = GR_Draw_Get_Alpha();
    Passes(font, nullptr, [&](bool, float dx, float dy) {
        // Each pass starts again from the top line, moved by that pass's offset.
        float ly = y + dy;
        for (const TStringListNode& line : list.lines) {
            if (line.text[0] != 0) font->Draw_String(AlignedX(font, line.text, x + dx), ly, line.text, colour, alpha);
            // Empty lines draw nothing but still take up their step.
            ly += float(separation);
        }
    });
    list.Clear();
}

void GR_Text_Draw_Color(float x, float y, const char* text, int separation, int maxWidth, int c1, int c2, int c3,
                        int c4, float alpha)
{
    CFontQB* font = SetFont();
    TStringList& list = ScratchList();
    list.Clear();
    Split_TextBlock(text, maxWidth, &list);
    if (separation < 0) separation = font->TextHeight(nullptr);
    const int n = int(list.Count());
    // Here the block counts as n full separations, unlike in GR_Text_Draw: with h 16, separation
    // 20 and 3 lines, bottom alignment moves it up 60, not 56.
    if (g_VAlign == 1) y -= float(separation * n / 2);
    else if (g_VAlign == 2) y -= float(separation * n);
    Passes(font, nullptr, [&](bool, float dx, float dy) {
        float ly = y + dy;
        // Every line gets the same four colours, so a gradient starts afresh on each line and does
        // not spread over the block.
        for (const TStringListNode& line : list.lines) {
            if (line.text[0] != 0)
                font->Draw_String_Color(AlignedX(font, line.text, x + dx), ly, line.text, uint32_t(c1), uint32_t(c2),
                                        uint32_t(c3), uint32_t(c4), alpha);
            ly += float(separation);
        }
    });
    list.Clear();
}

namespace {

// The transformed forms: lines stepped along the rotated y axis.
template <typename DrawLine>
void DrawTransformed(float x, float y, const char* text, int separation, int maxWidth, float xscale, float yscale,
                     float angle, DrawLine drawLine)
{
    CFontQB* font = SetFont();
    TStringList& list = ScratchList();
    list.Clear();
    Split_TextBlock(text, maxWidth, &list);
    if (separation < 0) separation = font->TextHeight(nullptr);
    const float theta = angle * 3.1415927f / 180.0f;
    // Screen y grows downwards, hence the minus sign. At 90 degrees the line direction is (0, -1)
    // and the block direction (1, 0): text runs up the screen and later lines lie to its right.
    const float ux = std::cos(theta), uy = -std::sin(theta);  // along the line
    const float vx = std::sin(theta), vy = std::cos(theta);   // down the block
    // The step from one line to the next. With angle 0, yscale 2 and separation 20 it is (0, 40).
    const float dx = yscale * float(separation) * vx, dy = yscale * float(separation) * vy;
    const float n = float(list.Count());
    // Vertical alignment moves the start back along the rotated block direction, by all n steps or
    // by half of them.
    if (g_VAlign == 2) x -= n * dx, y -= n * dy;
    else if (g_VAlign == 1) x -= n * dx / 2, y -= n * dy / 2;
    // The offsets Passes supplies are ignored, since they are neither scaled nor rotated; the
    // shadow's shift is worked out below along the text's own axes.
    Passes(font, nullptr, [&](bool shadowPass, float, float) {
        float sx = x, sy = y;
        if (shadowPass) {
            const float ox = font->effects.dropShadowOffsetX * font->scaleX * xscale;
            const float oy = font->effects.dropShadowOffsetY * font->scaleY * yscale;
            sx += ox * ux + oy * vx;
            sy += ox * uy + oy * vy;
        }
        for (const TStringListNode& line : list.lines) {
            if (line.text[0] != 0) {
                float a = 0;
                if (g_HAlign != 0) {
                    const float w = float(font->TextWidth(line.text, 0));
                    // A distance along the line, applied through ux and uy so that alignment
                    // follows the rotation. A width of 50 at xscale 2 gives -50 centred and -100
                    // right-aligned.
                    a = g_HAlign == 1 ? -w * xscale / 2 : -w * xscale;
                }
                drawLine(font, sx + a * ux, sy + a * uy, line.text);
            }
            sx += dx;
            sy += dy;
        }
    });
    list.Clear();
}

} // namespace

void GR_Text_Draw_Transformed(float x, float y, const char* text, int separation, int maxWidth, float xscale,
                              float yscale, float angle)
{
    const uint32_t colour = GR_Draw_Get_Color();
    const float alpha = GR_Draw_Get_Alpha();
    DrawTransformed(x, y, text, separation, maxWidth, xscale, yscale, angle,
                    [&](CFontQB* font, float lx, float ly, const uint32_t* line) {
                        // The caller's scale multiplies the font's own scale and does not replace
                        // it.
                        font->Draw_String_Transformed(lx, ly, line, font->scaleX * xscale, font->scaleY * yscale,
                                                      angle, colour, alpha);
                    });
}

void GR_Text_Draw_Transformed_Color(float x, float y, const char* text, int separation, int maxWidth, float xscale,
                                    float yscale, float angle, int c1, int c2, int c3, int c4, float alpha)
{
    DrawTransformed(x, y, text, separation, maxWidth, xscale, yscale, angle,
                    [&](CFontQB* font, float lx, float ly, const uint32_t* line) {
                        font->Draw_String_Transformed_Color(lx, ly, line, font->scaleX * xscale,
                                                            font->scaleY * yscale, angle, uint32_t(c1), uint32_t(c2),
                                                            uint32_t(c3), uint32_t(c4), alpha);
                    });
}

void GR_Text_Measure_IDEStyleW(const char* text, int font, int boxWidth, bool wrap, int wrapMode, float charSpacing,
                               float lineSpacing, float paragraphSpacing, float* outWidth, float* outHeight)
{
    // The splitter measures with the current font, so the requested one is made current for the
    // call and the old index is put back afterwards. The current font object stays the measured
    // font.
    const int saved = g_CurrentFont;
    GR_Text_Set_Font(font);
    TStringList list;
    // Alignment 0 leaves the lines at the top left, so the huge box height has no effect on the
    // result.
    Split_TextBlock_IDEstyle(text, &list, boxWidth, 0x7FFFFFFF, 0, wrap, wrapMode, charSpacing, lineSpacing,
                             paragraphSpacing, outWidth, outHeight);
    GR_Text_Set_Font(saved);
}

void GR_Text_Measure_IDEStyle(const char* text, int font, float charSpacing, float lineSpacing,
                              float paragraphSpacing, float* outWidth, float* outHeight)
{
    GR_Text_Measure_IDEStyleW(text, font, 0x7FFFFFFF, false, 0, charSpacing, lineSpacing, paragraphSpacing, outWidth,
                              outHeight);
}

void GR_StringList_Draw_IDEstyle(float x, float y, const TStringList* list, float charSpacing, float lineSpacing,
                                 float paragraphSpacing, const FontEffectParams* params, bool fromTop)
{
    if (!list) return;
    // Uses the font object left by the last measuring or drawing, so the list should be drawn
    // before another font is used. The script alignments play no part: each node already carries
    // its position.
    CFontQB* font = GR_Text_Current_Font_Object();
    const uint32_t colour = GR_Draw_Get_Color();
    const float alpha = GR_Draw_Get_Alpha();
    Passes(font, params, [&](bool, float dx, float dy) {
        for (const TStringListNode& node : list->lines)
            if (node.text && node.text[0] != 0)
                font->Draw_String_IDEstyle(x + dx + node.x, y + dy + node.y, node.text, colour, alpha, charSpacing,
                                           node.extraPerSpace, lineSpacing, paragraphSpacing, params, fromTop);
    });
}
