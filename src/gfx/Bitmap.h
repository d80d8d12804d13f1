// CPU-side images handed between the decoders, the sprite and tileset code
// and the texture code: IBitmap, an image with a pixel format and lockable
// rows, held by TBitmap in one block laid out like a BMP file without its
// 2-byte type field; IBitmapLoader, a source of frames, held by
// BitmapLoader as one 32-bit frame.
#pragma once

#include <cstdint>

// Bits per pixel by value: 1 1, 2 4, 3 8, 4 15, 5 16, 6 24, anything else 32.
enum TPixelFormat : int32_t {
    ePixelFormat1 = 1,
    ePixelFormat4 = 2,
    ePixelFormat8 = 3,
    ePixelFormat15 = 4,
    ePixelFormat16 = 5,
    ePixelFormat24 = 6,
    ePixelFormat32 = 7,
};

// The row length of a format for a width (no rounding to 4 bytes).
int PixelFormatStride(TPixelFormat format, int width);

// The image block: header fields at these offsets, rows from the pixel
// offset on, top row first.
namespace BitmapBlock {
constexpr uint32_t kPixelOffsetField = 8;
constexpr uint32_t kHeaderSizeField = 12;
constexpr uint32_t kWidthField = 16;
constexpr uint32_t kHeightField = 20;
constexpr uint32_t kPlanesField = 24;
constexpr uint32_t kBitCountField = 26;
constexpr uint32_t kRows = 52;  // where the runtime's own blocks put the rows
constexpr uint32_t kInfoHeaderSize = 40;
// A block with the full header and width x height 32-bit pixels copied in.
uint8_t* Make32(const void* pixels, int width, int height, uint32_t* length);
} // namespace BitmapBlock

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int width) = 0;
    virtual int GetWidth() = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetHeight() = 0;
    virtual void SetPixelFormat(TPixelFormat format) = 0;
    virtual TPixelFormat GetPixelFormat() = 0;
    // Gives the bitmap its block when it has none; writes the stride and the
    // address of the row asked for (either output may be null) and returns
    // the first row.
    virtual void* LockBits(int row, void** bits, int* stride) = 0;
    virtual void UnlockBits(void* bits) = 0;
    virtual void FromBitmap(IBitmap* other) = 0;
    virtual void Clear() = 0;
    virtual void* GetAuxData() = 0;
    // Adopts an image block (MemoryManager memory) as a 32-bit image.
    virtual void AttachBits(void* block, uint32_t length) = 0;

    // A new empty bitmap: no block, 32 bits, size 0. The caller owns it.
    static IBitmap* Create();
};

class TBitmap : public IBitmap {
public:
    TBitmap() = default;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    ~TBitmap() override;

    void SetWidth(int width) override;
    int GetWidth() override { return m_width; }
    void SetHeight(int height) override;
    int GetHeight() override { return m_height; }
    void SetPixelFormat(TPixelFormat format) override;
    TPixelFormat GetPixelFormat() override { return m_format; }
    void* LockBits(int row, void** bits, int* stride) override;
    void UnlockBits(void*) override {}
    void FromBitmap(IBitmap* other) override;
    void Clear() override;
    void* GetAuxData() override { return m_aux; }
    void AttachBits(void* block, uint32_t length) override;

    const uint8_t* Block() const { return m_block; }
    uint32_t BlockLength() const { return m_blockLength; }
    int Stride() const { return m_stride; }
    int ChangeCount() const { return m_changes; }

private:
    // Takes a block; the rows must fit in it, else the image is empty.
    void Adopt(uint8_t* block, uint32_t length, int width, int height, TPixelFormat format);

    uint8_t* m_block = nullptr;
    void* m_aux = nullptr;
    uint8_t* m_bits = nullptr;
    uint32_t m_blockLength = 0;
    TPixelFormat m_format = ePixelFormat32;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    int m_changes = -1;
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool Animated() = 0;
    virtual int GetFrameCount() = 0;
    // A new bitmap owning a copy of the frame; null for a frame not held.
    virtual IBitmap* Create(int frame) = 0;

    // A loader of one frame: a copy of width x height 32-bit pixels.
    static IBitmapLoader* Create(const void* pixels, int width, int height);
};

class BitmapLoader : public IBitmapLoader {
public:
    BitmapLoader(uint8_t* block, uint32_t length) : m_block(block), m_length(length) {}
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;
    ~BitmapLoader() override;
    bool Animated() override { return false; }
    int GetFrameCount() override { return m_frames; }
    IBitmap* Create(int frame) override;

private:
    uint8_t* m_block;
    uint32_t m_length;
    int m_frames = 1;
};
