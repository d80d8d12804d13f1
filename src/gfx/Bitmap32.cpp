/*
 * Builds 32-bit images in memory from sizes, other bitmaps and locked IBitmap pixels, and turns
 * them back into an IBitmap. A constructor that makes an image does so through one call of
 * Allocate, which sets size, array and validity together; one that returns before it leaves the
 * object invalid by the member defaults. The IBitmap constructors run a conversion, which locks
 * the image through LockSource, fills the array and unlocks, and then hand the result to CleanUp.
 * The destructor frees the array, so each object needs an array of its own.
 */
#include "gfx/Bitmap32.h"

#include <algorithm>
#include <cstring>

#include "core/MemoryManager.h"
#include "gfx/Bitmap.h"

// Overwrites m_pixels without freeing an earlier array, so it may run only once per object, during
// construction. After a failure the size is 0 x 0; a 0 x 5 image is valid, with length 0 and room
// for one pixel.
bool CBitmap32::Allocate(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    // Widened before multiplying: 30000 x 30000 x 4 is 3,600,000,000, which overflows an int.
    const uint64_t bytes = uint64_t(m_width) * uint64_t(m_height) * 4;
    // One pixel at least, so that an empty image still has an array.
    m_pixels.pixels = static_cast<uint32_t*>(MemoryManager::Alloc(bytes ? bytes : 4, __FILE__, __LINE__, true));
    m_pixels.length = uint32_t(bytes);
    m_valid = m_pixels.pixels != nullptr;
    if (!m_valid) m_width = m_height = 0;
    return m_valid;
}

CBitmap32::CBitmap32(int width, int height) { Allocate(width, height); }

CBitmap32::CBitmap32(int width, int height, uint32_t colour)
{
    if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
    std::fill_n(m_pixels.pixels, size_t(m_width) * size_t(m_height), colour | 0xFF000000u);
}

CBitmap32::CBitmap32(const CBitmap32& other)
{
    if (!other.m_valid || !Allocate(other.m_width, other.m_height)) return;
    std::memcpy(m_pixels.pixels, other.m_pixels.pixels, size_t(m_width) * size_t(m_height) * 4);
}

CBitmap32::CBitmap32(const CBitmap32* source, int x, int y, int w, int h)
{
    // Negative positions or sizes would read outside the source.
    if (!source || !source->m_valid || x < 0 || y < 0 || w < 0 || h < 0) return;
    // The sums are taken in 64 bits, since x = 2147483647 with w = 1 would overflow an int.
    if (int64_t(x) + w > source->m_width || int64_t(y) + h > source->m_height) return;
    if (!Allocate(w, h)) return;
    for (int row = 0; row < h; ++row)
        std::memcpy(m_pixels.pixels + size_t(row) * size_t(w),
                    source->m_pixels.pixels + size_t(y + row) * size_t(source->m_width) + size_t(x), size_t(w) * 4);
}

CBitmap32::CBitmap32(int, IBitmap* image, bool removeBackground, bool smooth)
{
    // There is no fallback copy here, so formats other than 24 and 32 bits leave the bitmap
    // invalid, and the clean-up steps then change nothing.
    ConvertOpaque(image);
    CleanUp(removeBackground, smooth);
}

CBitmap32::CBitmap32(IBitmap* image, bool removeBackground, bool smooth)
{
    if (!image) return;
    const TPixelFormat format = image->GetPixelFormat();
    if (format == ePixelFormat24 || format == ePixelFormat32) {
        ConvertOpaque(image);
    } else {
        // Other formats convert only when their block declares 24 or 32 bits.
        TBitmap copy;
        copy.FromBitmap(image);
        ConvertOpaque(&copy);
    }
    CleanUp(removeBackground, smooth);
}

// The last parameter's type picks the overload: a literal 0 selects this one, while false selects
// the keepAlpha form.
CBitmap32::CBitmap32(IBitmap* image, bool removeBackground, bool smooth, int)
{
    ConvertKeepingAlpha(image);
    CleanUp(removeBackground, smooth);
}

CBitmap32::CBitmap32(IBitmap* image, bool removeBackground, bool smooth, bool keepAlpha)
{
    if (keepAlpha) {
        ConvertKeepingAlpha(image);
    } else {
        ConvertOpaque(image);
    }
    CleanUp(removeBackground, smooth);
}

CBitmap32::~CBitmap32() { MemoryManager::Free(m_pixels.pixels); }

CBitmap32* CBitmap32::CreateBitmap32(const CBitmap32* source) { return source ? new CBitmap32(*source) : nullptr; }

const uint8_t* CBitmap32::LockSource(IBitmap* image, int* stride)
{
    void* first = nullptr;
    image->LockBits(0, &first, stride);
    // On success the lock is still held, and the caller must pass this same pointer to UnlockBits
    // when done. On failure it is released below.
    if (first && Allocate(image->GetWidth(), image->GetHeight())) return static_cast<const uint8_t*>(first);
    image->UnlockBits(first);
    return nullptr;
}

void CBitmap32::ConvertOpaque(IBitmap* image)
{
    if (!image) return;
    const TPixelFormat format = image->GetPixelFormat();
    if (format != ePixelFormat24 && format != ePixelFormat32) return;
    const int bytesPerPixel = format == ePixelFormat24 ? 3 : 4;
    int stride = 0;
    const uint8_t* first = LockSource(image, &stride);
    if (!first) return;
    const uint8_t* row = first;
    // Rows advance by the stride the lock reported, which need not equal the width times
    // bytesPerPixel.
    for (int y = 0; y < m_height; ++y, row += stride) {
        uint32_t* out = m_pixels.pixels + size_t(y) * size_t(m_width);
        for (int x = 0; x < m_width; ++x) {
            const uint8_t* p = row + size_t(x) * bytesPerPixel;
            // Source bytes 10 20 30 (hex) become 0xFF302010. A fourth byte is stepped over, so the
            // source's alpha is lost.
            out[x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
        }
    }
    image->UnlockBits(const_cast<uint8_t*>(first));
}

void CBitmap32::ConvertKeepingAlpha(IBitmap* image)
{
    // A 24-bit image is not made opaque here; the bitmap simply stays invalid.
    if (!image || image->GetPixelFormat() != ePixelFormat32) return;
    int stride = 0;
    const uint8_t* first = LockSource(image, &stride);
    if (!first) return;
    const uint8_t* row = first;
    for (int y = 0; y < m_height; ++y, row += stride)
        std::memcpy(m_pixels.pixels + size_t(y) * size_t(m_width), row, size_t(m_width) * 4);
    image->UnlockBits(const_cast<uint8_t*>(first));
}

void CBitmap32::CleanUp(bool removeBackground, bool smooth)
{
    // Smoothing only ever follows background removal.
    if (!removeBackground) return;
    // The order matters: removal creates the zero-alpha pixels that the next two steps look for,
    // and smoothing comes last because it lowers the alpha of the pixels that ImproveBoundary
    // takes colours from.
    RemoveBackground();
    ImproveBoundary();
    if (smooth) SmoothEdges();
}

IBitmap* CBitmap32::CreateBitmap32() const
{
    if (!m_valid) return nullptr;
    IBitmap* image = IBitmap::Create();
    image->SetPixelFormat(ePixelFormat32);
    image->SetWidth(m_width);
    image->SetHeight(m_height);
    void* first = nullptr;
    int stride = 0;
    image->LockBits(0, &first, &stride);
    if (first) {
        auto* row = static_cast<uint8_t*>(first);
        for (int y = 0; y < m_height; ++y, row += stride)
            std::memcpy(row, m_pixels.pixels + size_t(y) * size_t(m_width), size_t(m_width) * 4);
    }
    image->UnlockBits(first);
    return image;
}
