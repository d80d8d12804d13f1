/*
 * Holds images as single memory blocks, a small header followed by pixel rows, and passes them
 * between loaders and bitmaps. A TBitmap gets its block either from LockBits, which allocates one
 * for the current size and format, or through Adopt, which takes over a finished block and checks
 * that its rows fit. FromBitmap and AttachBits both end in Adopt, and BitmapLoader::Create reaches
 * it through AttachBits. Each bitmap or loader owns its block and frees it, so sharing pixels
 * means copying the block. Set size and format before the first LockBits, since they decide how
 * much it allocates.
 */
#include "gfx/Bitmap.h"

#include <cstring>

#include "core/ByteOrder.h"
#include "core/MemoryManager.h"

namespace {

// Copying bytes avoids any alignment demand on p; the value is stored in the machine's own byte
// order.
void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
uint16_t ReadU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Any bit count not listed, 0 included, is taken as 32 bits.
TPixelFormat FormatOfBitCount(int bits)
{
    switch (bits) {
    case 1: return ePixelFormat1;
    case 4: return ePixelFormat4;
    case 8: return ePixelFormat8;
    case 15: return ePixelFormat15;
    case 16: return ePixelFormat16;
    case 24: return ePixelFormat24;
    default: return ePixelFormat32;
    }
}

} // namespace

int PixelFormatStride(TPixelFormat format, int width)
{
    // A zero or negative width gives stride 0, so callers can widen the result to unsigned without
    // it turning huge.
    if (width <= 0) return 0;
    switch (format) {
    case ePixelFormat1: return width / 8;
    case ePixelFormat4: return width / 2;
    case ePixelFormat8: return width;
    case ePixelFormat15:
    case ePixelFormat16: return 2 * width;
    case ePixelFormat24: return 3 * width;
    default: return 4 * width;
    }
}

// The caller owns the block, and length is written only on success. A 2 x 3 image has 24 bytes of
// rows and a length of 76. Without pixels the rows are allocated but not filled from anywhere.
uint8_t* BitmapBlock::Make32(const void* pixels, int width, int height, uint32_t* length)
{
    const uint64_t rows = width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) * 4 : 0;
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(kRows + rows, __FILE__, __LINE__, true));
    if (!block) return nullptr;
    PutU32(block + kPixelOffsetField, kRows);
    PutU32(block + kHeaderSizeField, kInfoHeaderSize);
    PutU32(block + kWidthField, uint32_t(width));
    PutU32(block + kHeightField, uint32_t(height));
    PutU16(block + kPlanesField, 1);
    PutU16(block + kBitCountField, 32);
    if (pixels && rows) std::memcpy(block + kRows, pixels, rows);
    *length = uint32_t(kRows + rows);
    return block;
}

IBitmap* IBitmap::Create() { return new TBitmap; }

TBitmap::~TBitmap() { MemoryManager::Free(m_block); }

void TBitmap::SetWidth(int width)
{
    m_width = width;
    m_stride = PixelFormatStride(m_format, m_width);
    ++m_changes;
}

void TBitmap::SetHeight(int height)
{
    m_height = height;
    m_stride = PixelFormatStride(m_format, m_width);
    ++m_changes;
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    m_format = format;
    m_stride = PixelFormatStride(m_format, m_width);
    ++m_changes;
}

void* TBitmap::LockBits(int row, void** bits, int* stride)
{
    // Only the first lock allocates. A block that Adopt turned down still counts as present, so
    // locking then returns null instead of making a new one.
    if (!m_block) {
        const uint64_t rows = m_height > 0 ? uint64_t(m_height) * uint64_t(m_stride) : 0;
        m_block = static_cast<uint8_t*>(MemoryManager::Alloc(rows + BitmapBlock::kRows, __FILE__, __LINE__, true));
        if (!m_block) return nullptr;
        m_blockLength = uint32_t(rows + BitmapBlock::kRows);
        PutU32(m_block + BitmapBlock::kPixelOffsetField, BitmapBlock::kRows);
        m_bits = m_block + BitmapBlock::kRows;
    }
    if (stride) *stride = m_stride;
    // At 32 bits and width 10 the stride is 40, so row 3 lies 120 bytes after the first row.
    if (bits) *bits = m_bits ? m_bits + ptrdiff_t(m_stride) * row : nullptr;
    return m_bits;
}

void TBitmap::Clear()
{
    MemoryManager::Free(m_block);
    m_block = nullptr;
    // m_bits points into the block just freed, so it has to go too. Size and format stay, and the
    // next LockBits allocates for them again.
    m_bits = nullptr;
    m_blockLength = 0;
    ++m_changes;
}

// Ownership of the block passes here even when its image is turned down: it stays in m_block until
// replaced, cleared or destroyed.
void TBitmap::Adopt(uint8_t* block, uint32_t length, int width, int height, TPixelFormat format)
{
    MemoryManager::Free(m_block);
    m_block = block;
    m_blockLength = length;
    m_format = format;
    m_width = width;
    m_height = height;
    m_stride = PixelFormatStride(format, width);
    // A block too short for the header is not read; its offset becomes its length, leaving no room
    // for rows.
    const uint32_t offset = length >= BitmapBlock::kRows ? ReadU32(block + BitmapBlock::kPixelOffsetField) : length;
    // The product is 64-bit so a large height cannot wrap to a small size and pass the check
    // below. A 10 x 10 image at 32 bits needs 400 bytes, so with offset 52 a length of 452 fits
    // and 451 does not.
    const uint64_t rows = height > 0 ? uint64_t(height) * uint64_t(m_stride) : 0;
    // A block whose rows would run past its end holds no image.
    if (!block || width < 0 || height < 0 || offset > length || rows > length - offset) {
        m_bits = nullptr;
        m_width = m_height = m_stride = 0;
        return;
    }
    m_bits = block + offset;
}

void TBitmap::FromBitmap(IBitmap* other)
{
    Clear();
    if (!other) return;
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    auto* source = dynamic_cast<TBitmap*>(other);
    // With no block to copy, only the size is taken over; this bitmap keeps its own format, and
    // the stride is worked out from that.
    if (!source || !source->m_block) {
        m_stride = PixelFormatStride(m_format, m_width);
        return;
    }
    auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(source->m_blockLength, __FILE__, __LINE__, false));
    if (!copy) return;
    std::memcpy(copy, source->m_block, source->m_blockLength);
    // A block with the full header describes itself; one that LockBits made
    // has only its pixel offset, so the other bitmap's size and format hold.
    if (source->m_blockLength >= BitmapBlock::kRows &&
        ReadU32(copy + BitmapBlock::kHeaderSizeField) == BitmapBlock::kInfoHeaderSize) {
        Adopt(copy, source->m_blockLength, ReadS32(copy + BitmapBlock::kWidthField),
              ReadS32(copy + BitmapBlock::kHeightField), FormatOfBitCount(ReadU16(copy + BitmapBlock::kBitCountField)));
    } else {
        Adopt(copy, source->m_blockLength, m_width, m_height, source->m_format);
    }
}

void TBitmap::AttachBits(void* block, uint32_t length)
{
    auto* bytes = static_cast<uint8_t*>(block);
    // The size fields can't be read from a short block, so it is adopted with size 0, which still
    // hands over its ownership.
    if (!bytes || length < BitmapBlock::kRows) {
        Adopt(bytes, bytes ? length : 0, 0, 0, ePixelFormat32);
        return;
    }
    Adopt(bytes, length, ReadS32(bytes + BitmapBlock::kWidthField), ReadS32(bytes + BitmapBlock::kHeightField),
          ePixelFormat32);
}

IBitmapLoader* IBitmapLoader::Create(const void* pixels, int width, int height)
{
    uint32_t length = 0;
    uint8_t* block = BitmapBlock::Make32(pixels, width, height, &length);
    // The loader takes over the block; when the allocation failed there is no loader, and the
    // caller gets null.
    return block ? new BitmapLoader(block, length) : nullptr;
}

BitmapLoader::~BitmapLoader() { MemoryManager::Free(m_block); }

// Each call copies the block, so the bitmap can be changed or outlive the loader. With one frame
// held, only frame 0 is accepted.
IBitmap* BitmapLoader::Create(int frame)
{
    if (frame < 0 || frame >= m_frames) return nullptr;
    auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(m_length, __FILE__, __LINE__, false));
    if (!copy) return nullptr;
    std::memcpy(copy, m_block, m_length);
    auto* bitmap = new TBitmap;
    bitmap->AttachBits(copy, m_length);
    return bitmap;
}
