// Text placed in rooms: the element's origin, scale, rotation and position
// around the text drawer, and the stencil mask that clips wrapped text to
// its frame.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <vector>

#include "core/Saturate.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "gfx/RenderStates.h"
#include "gfx/VertexBatch.h"
#include "room/ElementDraw.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "sprite/Text.h"

namespace {

// The render states a clipping mask sets, in the order they are applied.
constexpr int kMaskStates[9] = {30, 25, 29, 28, 24, 4, 5, 10, 11};
// Marks a state that Apply leaves as it is; PushMask fills a record with it before setting the few
// values it needs.
constexpr uint32_t kNotSet = 0xCAFEBABEu;
// These index both MaskRecord::value and kMaskStates, so the two orders must stay in step:
// kColourWrite is 4, and entry 4 of kMaskStates is state 24.
enum { kRef, kEnable, kFunc, kPass, kColourWrite, kDepthWrite, kAlphaTest, kAlphaRef, kAlphaFunc };

struct MaskRecord {
    uint32_t value[9];
};

struct ClipState {
    std::vector<MaskRecord> stack;  // the innermost mask last
    MaskRecord saved;               // the states in force when the first mask went on
};

ClipState& Clip()
{
    static ClipState state;
    return state;
}

void Apply(const MaskRecord& r)
{
    for (int i = 0; i < 9; ++i)
        if (r.value[i] != kNotSet) g_States.SetRenderState(kMaskStates[i], r.value[i]);
}

void FrameQuad(int frameWidth, int frameHeight)
{
    // A frame of 100 by 40 gives a quad of 101 by 41. It starts at 0, 0 under the current world
    // matrix, so it moves, turns and scales with the text.
    const float w = float(frameWidth) + 1, h = float(frameHeight) + 1;
    if (GR_Draw_Primitive_Begin(PT_TRIANGLESTRIP, -1)) {
        GR_Draw_Vertex_Color(0, 0, 0xFFFFFF, 1);
        GR_Draw_Vertex_Color(0, h, 0xFFFFFF, 1);
        GR_Draw_Vertex_Color(w, 0, 0xFFFFFF, 1);
        GR_Draw_Vertex_Color(w, h, 0xFFFFFF, 1);
        GR_Draw_Primitive_End();
    }
    // Sends the quad out while the mask's states are still in force; both callers change states
    // right afterwards.
    Graphics::Flush();
}

// Reads the saved states, so it means something only once the first PushMask has filled them.
bool SavedAlphaTestOff() { return Clip().saved.value[kAlphaTest] == 0; }

void AlphaTestForMask()
{
    g_States.SetRenderState(5, 1);
    g_States.SetRenderState(10, 0);
    g_States.SetRenderState(11, 5);
}

void PushMask(int frameWidth, int frameHeight)
{
    ClipState& clip = Clip();
    // Only the first mask records the game's states, and does so before any of them is changed; a
    // nested one would record the mask's own settings.
    if (clip.stack.empty()) {
        for (int i = 0; i < 9; ++i) clip.saved.value[i] = g_States.GetRenderState(kMaskStates[i]);
        g_States.SetRenderState(25, 1);
    }
    MaskRecord r;
    std::fill(std::begin(r.value), std::end(r.value), kNotSet);
    // Counted before the push, so the first mask gets 1 and one nested in it 2.
    r.value[kRef] = uint32_t(clip.stack.size() + 1);
    r.value[kFunc] = 5;
    r.value[kPass] = 3;
    r.value[kColourWrite] = 0;
    r.value[kDepthWrite] = 0;
    clip.stack.push_back(r);
    Apply(r);
    // With the game's alpha test off, the quad is drawn under a test of its own, and the three
    // states go back below before the text is drawn.
    if (SavedAlphaTestOff()) AlphaTestForMask();
    FrameQuad(frameWidth, frameHeight);
    const bool outermost = clip.stack.size() == 1;
    g_States.SetRenderState(28, 7);
    g_States.SetRenderState(29, outermost ? 4 : 3);
    // Under the first mask the game's own colour writes return, and its depth writes with them;
    // without this the text would stay as unseen as the quad.
    g_States.SetRenderState(24, outermost ? clip.saved.value[kColourWrite] : 0);
    g_States.SetRenderState(4, outermost ? clip.saved.value[kDepthWrite] : 0);
    if (SavedAlphaTestOff()) {
        g_States.SetRenderState(5, clip.saved.value[kAlphaTest]);
        g_States.SetRenderState(10, clip.saved.value[kAlphaRef]);
        g_States.SetRenderState(11, clip.saved.value[kAlphaFunc]);
    }
}

void PopMask(int frameWidth, int frameHeight)
{
    ClipState& clip = Clip();
    if (SavedAlphaTestOff()) AlphaTestForMask();
    g_States.SetRenderState(28, 2);
    g_States.SetRenderState(29, 3);
    g_States.SetRenderState(24, 0);
    g_States.SetRenderState(4, 0);
    FrameQuad(frameWidth, frameHeight);
    Apply(clip.stack.front());
    clip.stack.erase(clip.stack.begin());
    // This also puts back state 25, which the mask records hold as kNotSet and Apply therefore
    // skips.
    if (clip.stack.empty()) Apply(clip.saved);
}

} // namespace

void DrawTextItem(const char* text, int font, uint32_t colour, float alpha, int frameWidth, int frameHeight,
                  uint32_t alignment, bool wrap, int wrapMode, float charSpacing, float lineSpacing,
                  float paragraphSpacing, const FontEffectParams* effects, bool effectsFlag)
{
    const int savedFont = GR_Text_Get_Font();
    const uint32_t savedColour = GR_Draw_Get_Color();
    const float savedAlpha = GR_Draw_Get_Alpha();
    // The split and the draw below take no font argument, so the font has to be current before
    // either runs; the previous one returns at the end.
    GR_Text_Set_Font(font);
    // Only the low 24 bits count as colour: 0xFF102030 is set as 0x102030, and opacity comes from
    // alpha alone.
    QXQBL_draw_set_colour(int(colour & 0xFFFFFF));
    QXQBL_draw_set_alpha(alpha);
    SetFont();
    TStringList lines;
    float width = 0, height = 0;
    Split_TextBlock_IDEstyle(text, &lines, frameWidth, frameHeight, int(alignment), wrap, wrapMode, charSpacing,
                             lineSpacing, paragraphSpacing, &width, &height);
    // Two units of overrun are let through: in a frame 100 wide, text 102 wide is drawn without a
    // mask and text 103 wide with one. Unwrapped text is never masked.
    const bool masked = wrap && (width > float(frameWidth) + 2 || height > float(frameHeight) + 2);
    if (masked) PushMask(frameWidth, frameHeight);
    GR_StringList_Draw_IDEstyle(0, 0, &lines, charSpacing, lineSpacing, paragraphSpacing, effects, effectsFlag);
    if (masked) PopMask(frameWidth, frameHeight);
    GR_Text_Set_Font(savedFont);
    QXQBL_draw_set_colour(int(savedColour & 0xFFFFFF));
    QXQBL_draw_set_alpha(savedAlpha);
}

void DrawLayerTextElement(const float*, CLayer*, CLayerElementBase* e)
{
    auto* t = ElementAs<CLayerTextElement>(e);
    if (!t || !t->m_text) return;
    float ox = t->m_xorigin, oy = t->m_yorigin;
    if (t->m_origin != 0) {
        float w, h;
        if (t->m_wrap) {
            w = float(TruncSaturated32(t->m_frameWidth)), h = float(TruncSaturated32(t->m_frameHeight));
        } else {
            GR_Text_Measure_IDEStyle(t->m_text, t->m_fontIndex, t->m_charSpacing, t->m_lineSpacing,
                                     t->m_paragraphSpacing, &w, &h);
        }
        // The origin numbers a grid of three by three, row by row. Origin 5 on a 200 by 50 text is
        // column 2, row 1, which adds 200 and 25.
        ox += w * float(t->m_origin % 3) / 2;
        oy += h * float(t->m_origin / 3) / 2;
    }
    qxMatrix transform;
    qxMatrix::Identity(&transform);
    bool transformed = false;
    // Each step is multiplied on after the earlier ones, so the order below matters: with origin
    // 100, scale 2 and position 300, a point at x 150 goes to 50, then 100, then 400.
    auto then = [&](const qxMatrix& step) {
        transform = qxMatrix::Multiply(&transform, &step);
        transformed = true;
    };
    qxMatrix step;
    if (ox != 0 || oy != 0) {
        qxMatrix::Identity(&step);
        step.m[12] = -ox, step.m[13] = -oy;
        then(step);
    }
    if (t->m_xscale != 1 || t->m_yscale != 1) {
        qxMatrix::Identity(&step);
        step.m[0] = t->m_xscale, step.m[5] = t->m_yscale;
        then(step);
    }
    if (t->m_angle != 0) {
        qxMatrix::SetZRotation(&step, t->m_angle);
        then(step);
    }
    if (t->m_x != 0 || t->m_y != 0) {
        qxMatrix::Identity(&step);
        step.m[12] = t->m_x, step.m[13] = t->m_y;
        then(step);
    }
    uint32_t alignment;
    // Copies the bytes starting at m_halign as one 32-bit value, so this depends on how the
    // element's fields are laid out there.
    std::memcpy(&alignment, &t->m_halign, sizeof alignment);
    // A copy, because SetMatrix replaces the current world matrix and the old one is needed again
    // after drawing.
    const qxMatrix savedWorld = g_Matrices[MATRIX_WORLD];
    if (transformed) {
        const qxMatrix world = qxMatrix::Multiply(&transform, &savedWorld);
        Graphics::SetMatrix(MATRIX_WORLD, world.m);
    }
    DrawTextItem(t->m_text, t->m_fontIndex, uint32_t(t->m_blend), t->m_alpha, TruncSaturated32(t->m_frameWidth),
                 TruncSaturated32(t->m_frameHeight), alignment, t->m_wrap, t->m_wrapMode, t->m_charSpacing, t->m_lineSpacing,
                 t->m_paragraphSpacing, nullptr, false);
    if (transformed) Graphics::SetMatrix(MATRIX_WORLD, savedWorld.m);
}
