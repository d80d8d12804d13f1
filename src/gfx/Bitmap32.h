// A CPU-side 32-bit image: pixels row by row, red in the low byte and alpha
// in the top byte. Sprite frames, collision masks, bounding boxes, tileset
// and sprite textures use it, and sprite loading cleans images up with it
// (colour-key background removal, boundary colours, soft edges).
//
// An invalid bitmap holds no image; every operation leaves it alone.
#pragma once

#include <cstdint>

class IBitmap;
struct tagQXRECT;

class CBitmap32 {
public:
    // The pixel array: its length in bytes and the pixels.
    struct PixelArray {
        uint32_t length;
        uint32_t* pixels;
    };

    // Valid, cleared to 0 (negative sizes count as 0).
    CBitmap32(int width, int height);
    // Valid, max(width, 1) x max(height, 1), every pixel colour made opaque.
    CBitmap32(int width, int height, uint32_t colour);
    // A copy; an invalid source gives an invalid bitmap.
    CBitmap32(const CBitmap32& other);
    // The w x h rectangle at (x, y) of source; invalid unless it lies
    // inside the source.
    CBitmap32(const CBitmap32* source, int x, int y, int w, int h);
    // Opaque conversion of a 24- or 32-bit image (other formats through a
    // copy of their block); with removeBackground the bottom-left colour is
    // made transparent, the boundary fixed up, and edges softened if smooth.
    CBitmap32(IBitmap* image, bool removeBackground, bool smooth);
    // Alpha-keeping conversion of a 32-bit image; the integer is unused.
    CBitmap32(IBitmap* image, bool removeBackground, bool smooth, int unused);
    // The alpha-keeping conversion when keepAlpha is set, else the opaque one.
    CBitmap32(IBitmap* image, bool removeBackground, bool smooth, bool keepAlpha);
    // The opaque conversion of 24- and 32-bit images; the integer is unused.
    CBitmap32(int unused, IBitmap* image, bool removeBackground, bool smooth);
    CBitmap32& operator=(const CBitmap32&) = delete;
    virtual ~CBitmap32();

    // A copy of source, or null when there is none.
    static CBitmap32* CreateBitmap32(const CBitmap32* source);
    // A new 32-bit IBitmap holding this image (the caller owns it); null
    // when invalid.
    IBitmap* CreateBitmap32() const;

    bool IsValid() const { return m_valid; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int PixelCount() const { return m_valid ? m_width * m_height : 0; }
    uint32_t* Pixels() { return m_pixels.pixels; }
    const uint32_t* Pixels() const { return m_pixels.pixels; }
    const PixelArray& GetData() const { return m_pixels; }
    uint32_t Alpha(int index) const { return m_pixels.pixels[index] >> 24; }

    // Transparent pixels take the colour of their first opaque 4-neighbour
    // (left, right, up, down); their alpha stays 0.
    void ImproveBoundary();
    // Every transparent pixel, visited in row order, takes 32 of alpha from
    // each 3x3 neighbour that has at least 32.
    void SmoothEdges();
    // Over the common area, alpha becomes the smaller of itself and the
    // other image's (R + G + B) / 3.
    void SetAlphaFromBitmap(const CBitmap32* mask);
    // Nearest-pixel resampling to the new size (positive sizes only).
    void Stretch(int width, int height);
    // The smallest rectangle (inclusive) of pixels with non-zero alpha;
    // 0, 0, 0, 0 when there is none.
    void BoundingBox(tagQXRECT& out) const;

private:
    CBitmap32() = default;
    // Valid with a cleared array of width x height pixels.
    bool Allocate(int width, int height);
    // The image's first row (locked) with this bitmap made its size; null
    // when either fails.
    const uint8_t* LockSource(IBitmap* image, int* stride);
    void ConvertOpaque(IBitmap* image);
    void ConvertKeepingAlpha(IBitmap* image);
    void CleanUp(bool removeBackground, bool smooth);
    void RemoveBackground();

    bool m_valid = false;
    int m_width = 0;
    int m_height = 0;
    PixelArray m_pixels = {0, nullptr};
};
