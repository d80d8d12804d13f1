// Drawing a frame of an SWF sprite: each placed shape through the vector
// shape drawer with its own colour transform, and masks counted in the
// stencil buffer. A mask raises the stencil where it covers; what follows
// draws only where every active mask covers (stencil equal to their count);
// a mask that ends is drawn again to lower it, so the stencil is back to 0
// once the frame is drawn.
#include <vector>

#include "gfx/RenderStates.h"
#include "sprite/Sprite.h"
#include "sprite/SwfSprite.h"
#include "sprite/VectorShape.h"
#include "sprite/VectorShapeCache.h"

namespace {

enum {
    kZWrite = 4,
    kColourWrite = 24,
    kStencilEnable = 25,
    kStencilPass = 28,
    kStencilFunc = 29,
    kStencilRef = 30,
};
enum { kCompareEqual = 3, kCompareAlways = 8, kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8 };

void DrawObject(CSprite& sprite, const SWF_TimelineObject& o, const float spriteMatrix[16], uint32_t colour, bool aa)
{
    if (o.drawn == 0) return;
    SWF_Item* item = const_cast<SWF_Item*>(Swf_Item(sprite, o.item));
    if (!item || item->type != SWF_ITEM_SHAPE) return;
    float m[16];
    Vector_MultiplyMatrix(o.matrix, spriteMatrix, m);
    const float aaScale = aa ? Vector_AAScale(m, SWF_AA_extrascale) : 1.0f;
    sprite.DrawVectorShape(item->shape, m, aaScale, aa, o.mul, o.add, colour);
}

// Draws a mask with no colour or depth writes, changing the stencil where
// it covers.
void DrawMaskStencil(CSprite& sprite, const SWF_TimelineObject& mask, const float spriteMatrix[16], uint32_t colour,
                     uint32_t pass)
{
    g_States.SetRenderState(kStencilFunc, kCompareAlways);
    g_States.SetRenderState(kStencilPass, pass);
    g_States.SetRenderState(kColourWrite, 0);
    g_States.SetRenderState(kZWrite, 0);
    DrawObject(sprite, mask, spriteMatrix, colour, false);
}

// From here on, draw only where all n active masks cover.
void DrawInsideMasks(const VectorDrawStates& saved, int n)
{
    g_States.SetRenderState(kStencilRef, uint32_t(n));
    g_States.SetRenderState(kStencilFunc, kCompareEqual);
    g_States.SetRenderState(kStencilPass, kStencilKeep);
    g_States.SetRenderState(kColourWrite, saved.Saved(kColourWrite));
    g_States.SetRenderState(kZWrite, saved.Saved(kZWrite));
}

}  // namespace

void CSprite::DrawSWF(int frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                      float angle, unsigned int colour, float alpha)
{
    const SWF_Timeline* timeline = Swf_TimelineOf(*this);
    if (!m_swfItems || !timeline || timeline->frames.empty()) return;
    VectorDrawStates saved;
    float m[16];
    Vector_SpriteMatrix(m, xorigin / SWF_twipscale, yorigin / SWF_twipscale, x, y, SWF_twipscale * xscale,
                        SWF_twipscale * yscale, angle);
    const uint32_t word = Vector_ColourWord(colour, alpha);
    const int count = int(timeline->frames.size());
    frame %= count;
    if (frame < 0) frame += count;
    const SWF_TimelineFrame& f = timeline->frames[size_t(frame)];

    // The data was checked to nest at most kSwfMaxMaskNesting masks.
    static std::vector<const SWF_TimelineObject*> active;
    active.clear();
    for (const SWF_TimelineObject& o : f.objects) {
        for (size_t i = 0; i < active.size();) {
            if (active[i]->clipDepth >= o.depth) {
                ++i;
                continue;
            }
            DrawMaskStencil(*this, *active[i], m, word, kStencilDecrement);
            active.erase(active.begin() + std::ptrdiff_t(i));
            DrawInsideMasks(saved, int(active.size()));
        }
        const bool mask = o.clipDepth > 0;
        if (mask) {
            g_States.SetRenderState(kStencilEnable, 1);
            g_States.SetRenderState(kStencilFunc, kCompareAlways);
            g_States.SetRenderState(kStencilPass, kStencilIncrement);
            g_States.SetRenderState(kColourWrite, 0);
            g_States.SetRenderState(kZWrite, 0);
            active.push_back(&o);
        }
        if (active.empty()) g_States.SetRenderState(kStencilEnable, 0);
        DrawObject(*this, o, m, word, SWF_AA && !mask);
        if (mask) DrawInsideMasks(saved, int(active.size()));
    }
    for (const SWF_TimelineObject* o : active) DrawMaskStencil(*this, *o, m, word, kStencilDecrement);
}
