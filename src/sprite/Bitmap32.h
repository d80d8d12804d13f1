// A CPU-side 32-bit image of one frame: pixels row by row, red in the low
// byte and alpha in the top byte.
#pragma once

#include <cstdint>

struct tagQXRECT;

class CBitmap32 {
public:
    CBitmap32(int width, int height);  // cleared to 0
    CBitmap32(const CBitmap32& other);
    CBitmap32& operator=(const CBitmap32&) = delete;
    ~CBitmap32();

    // A copy of source, or null when there is none.
    static CBitmap32* CreateBitmap32(const CBitmap32* source);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int PixelCount() const { return m_width * m_height; }
    uint32_t* Pixels() { return m_pixels; }
    const uint32_t* Pixels() const { return m_pixels; }
    uint32_t Alpha(int index) const { return m_pixels[index] >> 24; }

    // The smallest rectangle (inclusive) of pixels with non-zero alpha;
    // 0, 0, 0, 0 when there is none.
    void BoundingBox(tagQXRECT& out) const;

private:
    int m_width = 0;
    int m_height = 0;
    uint32_t* m_pixels = nullptr;
};
