// The mask test of one frame point, with the nine-slice mapping from the
// stretched figure back into the frame.
#include "sprite/SpritePreciseMath.h"
#include "vm/ConvInstructions.h"

using namespace sprite_precise;

namespace {

// Which third of an axis a frame coordinate falls in once the borders keep
// their size at this scale: 0 low border, 1 centre, 2 high border.
int Band(float v, float lowInset, float highInset, float size, float scale)
{
    if (v < lowInset / scale) return 0;
    if (v >= size - highInset / scale) return 2;
    return 1;
}

// The tile mode of the cell at (column, row), -1 for a corner.
int CellMode(const CNineSliceData& n, int column, int row)
{
    if (row == 1) {
        if (column == 0) return n.m_tileMode[0];
        if (column == 2) return n.m_tileMode[2];
        return n.m_tileMode[4];
    }
    if (column != 1) return -1;
    return row == 0 ? n.m_tileMode[1] : n.m_tileMode[3];
}

// Maps one axis of a figure point back into the frame; false when the
// point falls where the figure shows nothing (a single tile's gap).
bool MapAxis(float& v, float lowInset, float highInset, float size, float scale, int band, int mode)
{
    const float centreWidth = (size - highInset / scale) - lowInset / scale;
    if (band == 0) {
        v = scale * v;
        return true;
    }
    if (band == 2) {
        float fromEnd = size - v;
        // Borders wider than the figure overlap: the high border starts
        // that much further in.
        if (centreWidth < 0.0f) fromEnd += -centreWidth;
        v = size - fromEnd * scale;
        return true;
    }
    const float sourceWidth = size - lowInset - highInset;
    if (mode == NineSlice_Stretch || mode < 0) {
        v = centreWidth > 0.0f ? lowInset + sourceWidth * (v - lowInset / scale) / centreWidth : lowInset;
        return true;
    }
    float d = scale * (v - lowInset / scale);
    if (scale > 1.0f && sourceWidth > 0.0f) {
        const int32_t copies = Trunc(d / sourceWidth);
        if (copies >= 1) {
            if (mode == NineSlice_Single) return false;
            d -= float(copies) * sourceWidth;
            // Odd copies of a mirrored centre run backwards through the
            // source slice.
            if (mode == NineSlice_Mirror && (copies & 1)) d = sourceWidth - d;
        }
    }
    v = d + lowInset;
    return true;
}

} // namespace

bool sprite_precise::RotatedByEpsilon(float angle) { return std::fabs(double(angle)) > QBLMathEpsilon; }

bool CSprite::ColMaskSet(float x, float y, const uint8_t* mask, float xscale, float yscale, bool roundDown) const
{
    if (!mask) return true;
    if (const CNineSliceData* n = EnabledNineSlice()) {
        const float a = std::fabs(xscale);
        const float b = std::fabs(yscale);
        if (a == 0.0f || b == 0.0f) return false;
        const float w = float(m_width);
        const float h = float(m_height);
        const int column = Band(x, float(n->m_left), float(n->m_right), w, a);
        const int row = Band(y, float(n->m_top), float(n->m_bottom), h, b);
        const int mode = CellMode(*n, column, row);
        if (mode == NineSlice_Hide) return false;
        if (!MapAxis(x, float(n->m_left), float(n->m_right), w, a, column, mode)) return false;
        if (!MapAxis(y, float(n->m_top), float(n->m_bottom), h, b, row, mode)) return false;
    }
    if (roundDown) {
        x = std::floor(x);
        y = std::floor(y);
    }
    // Compare before converting: far or non-finite points are simply outside.
    if (!(x > -1e9f && x < 1e9f && y > -1e9f && y < 1e9f)) return false;
    const int32_t X = Trunc(x);
    const int32_t Y = Trunc(y);
    if (float(X) < m_bbox.left || float(X) > m_bbox.right || float(Y) < m_bbox.top || float(Y) > m_bbox.bottom) {
        return false;
    }
    const uint32_t column = uint32_t(X - Trunc(m_bbox.left));
    const uint32_t row = uint32_t(Y - Trunc(m_bbox.top));
    const uint8_t byte = mask[row * MaskStride() + column / 8];
    return (byte >> (7 - (column & 7))) & 1;
}
