// The clean-up steps of sprite loading and the other whole-image edits.
#include <algorithm>

#include "core/MemoryManager.h"
#include "core/QXRect.h"
#include "gfx/Bitmap32.h"

namespace {

// Only alpha 0 counts; a pixel with alpha 1 is already opaque to the steps below.
bool Transparent(uint32_t pixel) { return (pixel >> 24) == 0; }

} // namespace

// The key is the first pixel of the last row, index 3 in a 3 x 2 image. Alpha is masked off both
// sides of the comparison, and matching pixels anywhere in the image, not just those joined to
// that corner, become the key with alpha 0.
void CBitmap32::RemoveBackground()
{
    if (!m_valid || m_width <= 0 || m_height <= 0) return;
    uint32_t* p = m_pixels.pixels;
    const uint32_t key = p[size_t(m_height - 1) * size_t(m_width)] & 0xFFFFFFu;
    for (size_t i = 0, n = size_t(m_width) * size_t(m_height); i < n; ++i)
        if ((p[i] & 0xFFFFFFu) == key) p[i] = key;
}

void CBitmap32::ImproveBoundary()
{
    if (!m_valid) return;
    uint32_t* p = m_pixels.pixels;
    const int w = m_width, h = m_height;
    // Pixels changed here keep alpha 0 and so never serve as a source.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t& pixel = p[size_t(y) * size_t(w) + size_t(x)];
            if (!Transparent(pixel)) continue;
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h) continue;
                const uint32_t other = p[size_t(ny[k]) * size_t(w) + size_t(nx[k])];
                if (Transparent(other)) continue;
                // The first opaque neighbour wins, so with red on the left and blue above the
                // pixel turns red. The mask keeps alpha 0, which limits the fill to one pixel from
                // the opaque area.
                pixel = other & 0xFFFFFFu;
                break;
            }
        }
    }
}

// Works in place, so a pixel's loss grows with the number of transparent pixels around it: an
// opaque one touching three goes from 255 to 223, 191 and 159. A pixel brought to 0 before the
// scan reaches it counts as transparent in its turn.
void CBitmap32::SmoothEdges()
{
    if (!m_valid) return;
    uint32_t* p = m_pixels.pixels;
    const int w = m_width, h = m_height;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!Transparent(p[size_t(y) * size_t(w) + size_t(x)])) continue;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                    uint32_t& other = p[size_t(ny) * size_t(w) + size_t(nx)];
                    // Subtracting 0x20000000 lowers the top byte by 32 and leaves the colour bits
                    // alone. The test prevents a borrow, so repeated losses from 255 stop at 31.
                    if ((other >> 24) >= 32) other -= 0x20000000u;
                }
            }
        }
    }
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* mask)
{
    if (!mask || !m_valid || !mask->m_valid) return;
    const int w = std::min(m_width, mask->m_width), h = std::min(m_height, mask->m_height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t& pixel = m_pixels.pixels[size_t(y) * size_t(m_width) + size_t(x)];
            const uint32_t m = mask->m_pixels.pixels[size_t(y) * size_t(mask->m_width) + size_t(x)];
            // The mask's own alpha is ignored. A mask pixel of 0x00FF8000 gives (0 + 128 + 255) /
            // 3 = 127, so alpha 255 falls to 127 while alpha 100 stays.
            const uint32_t level = ((m & 0xFFu) + ((m >> 8) & 0xFFu) + ((m >> 16) & 0xFFu)) / 3;
            const uint32_t alpha = std::min(pixel >> 24, level);
            pixel = (pixel & 0xFFFFFFu) | alpha << 24;
        }
    }
}

void CBitmap32::Stretch(int width, int height)
{
    if (!m_valid || (width == m_width && height == m_height) || width <= 0 || height <= 0) return;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    auto* out = static_cast<uint32_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
    // Nothing has been changed yet, so a failed allocation keeps the old image and size.
    if (!out) return;
    for (int y = 0; y < height; ++y) {
        // For a non-empty image, rounding down keeps sy below m_height. Columns work alike:
        // widening 2 pixels to 5 reads columns 0, 0, 0, 1, 1.
        const int sy = int(int64_t(m_height) * y / height);
        for (int x = 0; x < width; ++x) {
            const int sx = int(int64_t(m_width) * x / width);
            out[size_t(y) * size_t(width) + size_t(x)] = m_pixels.pixels[size_t(sy) * size_t(m_width) + size_t(sx)];
        }
    }
    // The old array can go only now, after the loops have read from it. Pointers taken earlier
    // through Pixels() are stale from here on.
    MemoryManager::Free(m_pixels.pixels);
    m_pixels = {uint32_t(bytes), out};
    m_width = width;
    m_height = height;
}

void CBitmap32::BoundingBox(tagQXRECT& out) const
{
    out = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!m_valid || m_width <= 0 || m_height <= 0) return;
    // The start values are reversed so that the first opaque pixel replaces them: one alone at (3,
    // 2) gives 3, 2, 3, 2.
    int left = m_width - 1, top = m_height - 1, right = 0, bottom = 0;
    // Found is kept apart from left > right: in an image one pixel wide the
    // two start equal, and an image with nothing opaque would give a box.
    bool found = false;
    for (int y = 0; y < m_height; ++y) {
        const uint32_t* row = m_pixels.pixels + size_t(y) * size_t(m_width);
        for (int x = 0; x < m_width; ++x) {
            if (Transparent(row[x])) continue;
            found = true;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (!found) return;
    out = {float(left), float(top), float(right), float(bottom)};
}
