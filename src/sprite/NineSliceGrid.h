// What both ways of drawing nine slices share: the 3 x 3 grid along each
// axis, where a frame's pixels lie on its texture, the copies a tiled cell
// takes and the triangle order of a quad.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sprite/NineSlice.h"

class CSprite;
struct RTexture;

namespace nineslice {

// The three cells along one axis: source lines s[0..3] in frame pixels and
// the drawn lines d[0..3] of the figure.
struct Axis {
    float s[4];
    float d[4];
};

// size: the frame's width (height); lo, hi: its insets; drawn: the absolute
// drawn size. With clamp, the source lines are held inside the content box
// [contentStart, contentEnd] first and the drawn lines follow them, so that
// borders trimmed off the frame stay where they would have been.
Axis Cut(float size, float lo, float hi, float drawn, bool clamp, float contentStart, float contentEnd);

// A frame's texture and the box its pixels fill: (cx, cy, cw, ch) in frame
// pixels, (px, py, pw, ph) the same box on the texture in texels.
struct FrameTexture {
    RTexture* texture = nullptr;
    float cx = 0, cy = 0, cw = 0, ch = 0;
    float px = 0, py = 0, pw = 0, ph = 0;
    float texelWidth = 0, texelHeight = 0;
    float U(float fx) const { return texelWidth * (px + (fx - cx) * pw / cw); }
    float V(float fy) const { return texelHeight * (py + (fy - cy) * ph / ch); }
};
// False when the frame has nothing to draw with: a missing texture-page
// entry or texture, or one not loaded.
bool FindFrameTexture(const CSprite* sprite, int frame, FrameTexture* out);

// The vertex order of a quad's two triangles over its corners (top-left,
// top-right, bottom-right, bottom-left): mirrored on one axis only, the
// triangles run the other way round so that they keep their facing.
const int* QuadOrder(float width, float height);

// The colour word of the vertices: alpha clamped before the conversion (a
// NaN or huge alpha has no integer).
uint32_t ColourWord(unsigned int colour, float alpha);

// One strip of a cell along an axis: drawn from d0 to d1, showing source
// s0 to s1 (s0 > s1 when mirrored).
struct Strip {
    float d0, d1, s0, s1;
};

// How many copies of the slice a cell along one axis takes in a mode.
inline double Copies(float s0, float s1, float d0, float d1, int mode)
{
    if (s1 <= s0) return 0.0;
    if (mode != NineSlice_Repeat && mode != NineSlice_Mirror) return 1.0;
    return std::ceil(double(d1 - d0) / double(s1 - s0));
}

// The strips of one cell along one axis for a tile mode: source [s0, s1),
// drawn [d0, d1), content [c0, c1). The caller has bounded the copies.
template <typename Emit>
void Strips(float s0, float s1, float d0, float d1, float c0, float c1, int mode, Emit emit)
{
    if (s1 <= s0 || s1 <= c0 || s0 >= c1) return;
    const float size = s1 - s0;
    const float insetStart = std::max(0.0f, c0 - s0), insetEnd = std::max(0.0f, s1 - c1);
    if (mode == NineSlice_Stretch) {
        const float k = (d1 - d0) / size;
        emit(Strip{d0 + insetStart * k, d1 - insetEnd * k, s0 + insetStart, s1 - insetEnd});
        return;
    }
    const int copies = int(Copies(s0, s1, d0, d1, mode));
    for (int i = 0; i < copies; ++i) {
        const float at = d0 + float(i) * size;
        if (at >= d1) break;
        const bool mirrored = mode == NineSlice_Mirror && (i & 1);
        Strip strip = mirrored ? Strip{at + insetEnd, at + size - insetStart, s1 - insetEnd, s0 + insetStart}
                               : Strip{at + insetStart, at + size - insetEnd, s0 + insetStart, s1 - insetEnd};
        if (strip.d1 > d1) {
            strip.s1 = strip.s0 + (strip.s1 - strip.s0) * (d1 - strip.d0) / (strip.d1 - strip.d0);
            strip.d1 = d1;
        }
        if (strip.d1 > strip.d0) emit(strip);
    }
}

} // namespace nineslice
