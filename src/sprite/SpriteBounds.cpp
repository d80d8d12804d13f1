// Bounding boxes: the box modes, the cull radius and the box scaled for an
// instance.
#include <algorithm>
#include <cmath>

#include "core/GameOptions.h"
#include "gfx/Bitmap32.h"
#include "gfx/TexturePage.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"

namespace {

// Distance from the origin to a corner, rounded up; the squares are 32-bit
// products read as unsigned.
int CornerDistance(int32_t dx, int32_t dy)
{
    // Negative distances square correctly because the low 32 bits of the product do not depend on
    // sign: (-3, 4) gives 9 + 16 = 25 and a distance of 5.
    const uint32_t squares = uint32_t(dx) * uint32_t(dx) + uint32_t(dy) * uint32_t(dy);
    return int(std::ceil(std::sqrt(float(squares))));
}

// Maps a frame coordinate of a nine-slice sprite onto the stretched figure.
float NineSliceMap(float v, float lowInset, float highInset, float size, float scaledSize)
{
    // The insets keep their pixel size and only the middle stretches. With insets of 10, size 100
    // and scaled size 200, low is 10 and centre 180, so 5 stays 5, 50 becomes 10 + 180 * 40 / 80 =
    // 100 and 95 becomes 195.
    const float low = std::min(scaledSize, lowInset);
    const float centre = (scaledSize < lowInset || scaledSize < lowInset + highInset)
                             ? 0.0f
                             : scaledSize - lowInset - highInset;
    float out;
    if (v <= lowInset) {
        out = v;
    } else if (v >= size - highInset) {
        out = v - (size - highInset) + low + centre;
    } else {
        // Reached only with v strictly between the insets, so the divisor is positive.
        out = low + centre * (v - lowInset) / (size - lowInset - highInset);
    }
    // Matters when the figure is smaller than its insets: at scaled size 15 the edge 100 would
    // otherwise land on 20.
    return std::min(out, scaledSize);
}

}  // namespace

uint32_t CSprite::MaskStride() const
{
    // Adding 7 before the division rounds up to whole bytes: left 2 and right 10 span 9 pixels,
    // which take 2 bytes. Doubles keep extreme edges from overflowing, and the negated test also
    // turns NaN into 0.
    const double width = std::trunc(double(m_bbox.right) - double(m_bbox.left) + 1.0 + 7.0);
    if (!(width > 0.0)) return 0;
    return uint32_t(std::min(width, 4294967295.0)) / 8;
}

uint32_t CSprite::MaskSize() const
{
    const double rows = std::trunc(double(m_bbox.bottom) - double(m_bbox.top) + 1.0);
    if (!(rows > 0.0)) return 0;
    const double size = double(MaskStride()) * rows;
    // Capped at the largest int32_t, the type CMask keeps its size in.
    return size > 2147483647.0 ? 2147483647u : uint32_t(size);
}

void CSprite::ComputeCullRadius()
{
    // Differences wrap as the 32-bit squares do: a damaged record's size or
    // origin may be any word.
    const uint32_t w = uint32_t(m_width), h = uint32_t(m_height), ox = uint32_t(m_xOrigin), oy = uint32_t(m_yOrigin);
    int radius = CornerDistance(int32_t(0u - ox), int32_t(0u - oy));
    radius = std::max(radius, CornerDistance(int32_t(w - ox), int32_t(0u - oy)));
    radius = std::max(radius, CornerDistance(int32_t(0u - ox), int32_t(h - oy)));
    radius = std::max(radius, CornerDistance(int32_t(w - ox), int32_t(h - oy)));
    // The farthest image corner decides: a 32 x 32 sprite with origin (16, 16) gets sqrt(512),
    // rounded up to 23.
    m_cullRadius = radius;
}

void CSprite::SetBoundingBoxMode(int mode)
{
    // The unsigned cast rejects negative modes together with those above 2.
    if (uint32_t(mode) > 2u || mode == m_bboxMode) return;
    m_bboxMode = mode;
    ComputeBoundingBox();
}

void CSprite::SetBoundingBox(const tagQXRECT& box)
{
    if (m_bboxMode != BBOX_MANUAL) return;
    if (box.left == m_bbox.left && box.top == m_bbox.top && box.right == m_bbox.right && box.bottom == m_bbox.bottom)
        return;
    m_bbox = box;
    // A mask's stride and row count follow from the box, so a new box needs new masks.
    CreateMask();
}

void CSprite::ComputeBoundingBox()
{
    // Done before the manual mode returns, since the radius depends on size and origin and not on
    // the box.
    ComputeCullRadius();
    if (m_bboxMode == BBOX_MANUAL) return;
    if (m_bboxMode == BBOX_FULL || !m_transparent) {
        if (m_type == SPRITE_SKELETON) ComputeSkeletonBoundingBox();
        else m_bbox = {0.0f, 0.0f, float(m_width - 1), float(m_height - 1)};
    }
    if (m_numFrames == 0) m_bbox = {0.0f, 0.0f, 0.0f, 0.0f};
    if (m_bboxMode != BBOX_AUTOMATIC) return;

    CBitmap32** images = m_bitmaps;
    int count = m_numBitmaps;
    bool temporary = false;
    if (!images || count == 0) {
        if (m_type != SPRITE_BITMAP || m_numFrames <= 0) return;
        images = new CBitmap32*[size_t(m_numFrames)]();
        count = 0;
        const TextureReadBatch batch;
        while (count < m_numFrames) {
            CBitmap32* image = GenerateBitmapDataForFrame(count);
            // Reading stops at the first failure, so count covers exactly the images that must be
            // fitted and deleted below.
            if (!image) break;
            images[count++] = image;
        }
        temporary = true;
    }
    // Without a single frame image there is nothing to fit: the box that
    // came with the sprite stays rather than turning inside out.
    if (count > 0) {
        // Starts inside out so that the first content replaces every edge; contents spanning 5..10
        // and 8..20 horizontally give 5..20.
        tagQXRECT box = {float(m_width - 1), float(m_height - 1), 0.0f, 0.0f};
        for (int i = 0; i < count; ++i) {
            if (!images[i]) continue;
            tagQXRECT content;
            images[i]->BoundingBox(content);
            box.left = std::min(box.left, content.left);
            box.top = std::min(box.top, content.top);
            box.right = std::max(box.right, content.right);
            box.bottom = std::max(box.bottom, content.bottom);
        }
        m_bbox = box;
    }
    // Only images read back here are deleted; those in m_bitmaps stay with the sprite.
    if (temporary) {
        for (int i = 0; i < count; ++i) delete images[i];
        delete[] images;
    }
}

tagQXRECT CSprite::GetScaledBoundingBox(float xscale, float yscale) const
{
    // With collision compatibility on, the right and bottom edges come out inclusive, otherwise
    // one past the last pixel. A box 0..31 with origin 16 and scale 2 gives -32..32, or -32..31 in
    // compatibility mode.
    const float c = g_CollisionCompatibility ? 1.0f : 0.0f;
    const float ax = std::fabs(xscale), ay = std::fabs(yscale);
    const float ox = float(m_xOrigin), oy = float(m_yOrigin);
    float x0, y0, x1, y1;
    const CNineSliceData* nine = EnabledNineSlice();
    if (!nine) {
        x0 = ax * (m_bbox.left - ox);
        y0 = ay * (m_bbox.top - oy);
        x1 = ax * (m_bbox.right + 1.0f - ox);
        y1 = ay * (m_bbox.bottom + 1.0f - oy);
    } else {
        const float w = float(m_width), h = float(m_height);
        if (m_bbox.left == 0.0f && m_bbox.top == 0.0f &&
            std::trunc(m_bbox.right + 1.0f) == std::trunc(w - 1.0f + c) &&
            std::trunc(m_bbox.bottom + 1.0f) == std::trunc(h - 1.0f + c)) {
            x0 = 0.0f;
            y0 = 0.0f;
            x1 = ax * (m_bbox.right + 1.0f);
            y1 = ay * (m_bbox.bottom + 1.0f);
        } else {
            const float sw = ax * w, sh = ay * h;
            const float L = float(nine->m_left), R = float(nine->m_right);
            const float T = float(nine->m_top), B = float(nine->m_bottom);
            x0 = NineSliceMap(m_bbox.left, L, R, w, sw);
            x1 = NineSliceMap(m_bbox.right + 1.0f, L, R, w, sw);
            y0 = NineSliceMap(m_bbox.top, T, B, h, sh);
            y1 = NineSliceMap(m_bbox.bottom + 1.0f, T, B, h, sh);
        }
        // Both nine-slice branches measure from the image's top-left corner, so the scaled origin
        // is taken off here.
        x0 -= ax * ox;
        x1 -= ax * ox;
        y0 -= ay * oy;
        y1 -= ay * oy;
    }
    // The edges were computed with absolute scales; a negative scale mirrors them about the
    // origin, so -10..30 becomes 10..-30. The min and max in the result put them back in order
    // before c is subtracted.
    if (xscale < 0.0f) {
        x0 = -x0;
        x1 = -x1;
    }
    if (yscale < 0.0f) {
        y0 = -y0;
        y1 = -y1;
    }
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) - c, std::max(y0, y1) - c};
}
