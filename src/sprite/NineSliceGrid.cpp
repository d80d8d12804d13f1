/*
 * Works out a nine-slice figure's geometry and the data for drawing its quads. Cut handles one
 * axis, so a grid takes one call for the width and one for the height. FindFrameTexture ties frame
 * pixels to texels, and the last two functions give a quad's vertex order and colour word. Nothing
 * here keeps state between calls.
 */
#include "sprite/NineSliceGrid.h"

#include "core/PageEntry.h"
#include "gfx/TexturePage.h"
#include "sprite/Sprite.h"

namespace nineslice {

Axis Cut(float size, float lo, float hi, float drawn, bool clamp, float contentStart, float contentEnd)
{
    // A figure smaller than its insets serves the start border first: with lo 10 and hi 10, drawn
    // 15 gives first 10 and last 5, while drawn 8 gives 8 and 0.
    const float first = std::min(drawn, lo);
    const float last = drawn < lo ? 0.0f : (drawn < lo + hi ? drawn - lo : hi);
    const float middle = size - lo - hi;
    // Insets that fill the frame leave no centre to scale.
    const float scale = drawn < lo + hi || middle <= 0.0f ? 0.0f : (drawn - lo - hi) / middle;
    Axis a{{0.0f, first, first + middle, first + middle + last}, {}};
    if (clamp) {
        for (float& line : a.s) {
            if (contentStart > 0.0f) line = std::max(line, contentStart);
            if (contentEnd < size) line = std::min(line, contentEnd);
        }
    }
    a.d[0] = a.s[0];
    a.d[1] = a.s[1];
    a.d[2] = a.s[1] + (a.s[2] - a.s[1]) * scale;
    a.d[3] = a.d[2] + (a.s[3] - a.s[2]);
    return a;
}

bool FindFrameTexture(const CSprite* sprite, int frame, FrameTexture* out)
{
    const float fw = float(sprite->m_width), fh = float(sprite->m_height);
    FrameTexture f;
    f.cw = fw, f.ch = fh, f.pw = fw, f.ph = fh;
    if (sprite->m_pageEntries) {
        // Every frame is expected to have its entry; one without draws nothing.
        const QXTPageEntry* entry = sprite->m_pageEntries[frame];
        if (!entry) return false;
        f.texture = GR_Texture_Get(entry->tp, false, false, false, true);
        f.cx = entry->XOffset, f.cy = entry->YOffset;
        // U and V divide by the crop size, so it is kept at 1 or more.
        f.cw = std::max<float>(entry->CropWidth, 1.0f), f.ch = std::max<float>(entry->CropHeight, 1.0f);
        f.px = entry->x, f.py = entry->y, f.pw = entry->w, f.ph = entry->h;
    } else if (sprite->m_textures && frame < sprite->m_numTextures) {
        const int id = sprite->m_textures[frame];
        if (GR_Texture_Exists(id, false, false, false, true)) f.texture = GR_Texture_Get(id, false, false, false, true);
    }
    if (!f.texture || !f.texture->texture) return false;
    f.texelWidth = f.texture->texelWidth;
    f.texelHeight = f.texture->texelHeight;
    *out = f;
    return true;
}

const int* QuadOrder(float width, float height)
{
    static constexpr int kForward[6] = {0, 1, 2, 2, 3, 0}, kBackward[6] = {0, 2, 1, 2, 0, 3};
    return (width < 0.0f) != (height < 0.0f) ? kBackward : kForward;
}

uint32_t ColourWord(unsigned int colour, float alpha)
{
    // The comparison below is false for a NaN, which ends as alpha 0; 0.5 gives 127.5 and is cut
    // to 127.
    const float a = alpha * 255.0f;
    return uint32_t(a > 0.0f ? std::min(a, 255.0f) : 0.0f) << 24 | (colour & 0xFFFFFFu);
}

} // namespace nineslice
