/*
 * Allocates, copies and frees a frame's pixel array, and scans it for the extent of its visible
 * pixels; copies are deep, so each image deletes only its own array.
 */
#include "sprite/Bitmap32.h"

#include <cstring>

#include "core/QXRect.h"

CBitmap32::CBitmap32(int width, int height)
    : m_width(width > 0 ? width : 0), m_height(height > 0 ? height : 0)
{
    // The extra element keeps the array non-empty for a zero-sized image.
    m_pixels = new uint32_t[size_t(m_width) * size_t(m_height) + 1]();
}

CBitmap32::CBitmap32(const CBitmap32& other) : CBitmap32(other.m_width, other.m_height)
{
    std::memcpy(m_pixels, other.m_pixels, sizeof(uint32_t) * size_t(m_width) * size_t(m_height));
}

CBitmap32::~CBitmap32() { delete[] m_pixels; }

CBitmap32* CBitmap32::CreateBitmap32(const CBitmap32* source) { return source ? new CBitmap32(*source) : nullptr; }

void CBitmap32::BoundingBox(tagQXRECT& out) const
{
    // The edges start inverted, so right stays -1 when no pixel has alpha. A lone pixel at 3, 5
    // gives 3, 5, 3, 5.
    int left = m_width, top = m_height, right = -1, bottom = -1;
    for (int y = 0; y < m_height; ++y) {
        const uint32_t* row = m_pixels + size_t(y) * size_t(m_width);
        for (int x = 0; x < m_width; ++x) {
            if ((row[x] >> 24) == 0) continue;
            if (x < left) left = x;
            if (x > right) right = x;
            if (y < top) top = y;
            bottom = y;
        }
    }
    if (right < 0) {
        out = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    out = {float(left), float(top), float(right), float(bottom)};
}
