// The global texture scale and the box filter that applies it, the size
// limit every decoder checks, and telling image files apart.
#include "core/ByteOrder.h"
#include "gfx/ImageDecode.h"

// A divisor for both sides, applied in halvings: 1 keeps the full size, 2 and 3 halve once, 4
// halves twice.
int g_TextureScale = 1;

// The wide parameters let callers pass signed or unsigned 32-bit sizes unchanged. Two sides of
// 2^31 - 1 times 4 bytes still stay just under 2^64, so the product doesn't wrap for them.
bool ImageSizeAllowed(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0) return false;
    return uint64_t(width) * uint64_t(height) * 4 <= kMaxImageBytes;
}

uint32_t ImageFileFirstWord(const void* data, uint32_t length)
{
    return data && length >= 4 ? ReadU32(static_cast<const uint8_t*>(data)) : 0;
}

// Looks at signatures only; the decoders do the full header checks.
ImageFileFormat IdentifyImageFile(const void* data, uint32_t length)
{
    if (!data || length < 4) return ImageFileFormat::Unknown;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t word = ReadU32(bytes);
    // The first four signature bytes, 89 50 4E 47, read as a little-endian word.
    if (word == 0x474E5089u) return ImageFileFormat::PNG;
    if (word == FourCC("fioq") || word == FourCC("2zoq")) return ImageFileFormat::QOIF;
    if (word == FourCC("GIF8")) return ImageFileFormat::GIF;
    // Only three bytes are compared, because the fourth is the code of the next JPEG marker and
    // varies.
    if ((word & 0xFFFFFFu) == 0xFFD8FFu) return ImageFileFormat::JPEG;
    if (word == FourCC("DDS ")) return ImageFileFormat::DDS;
    if (word == 0x5CA1AB13u) return ImageFileFormat::ASTC;
    if (word == FourCC("RAW ")) return ImageFileFormat::RAW;
    // The PVR tag sits at byte 44 rather than at the start, so it needs a longer file and is tried
    // last.
    if (length >= 48 && ReadU32(bytes + 44) == FourCC("PVR!")) return ImageFileFormat::PVR;
    return ImageFileFormat::Unknown;
}

void HalfTextureRGBA(int newWidth, int newHeight, uint32_t* dest, int sourceWidth, int sourceHeight,
                     const uint32_t* source)
{
    if (newWidth < 1 || newHeight < 1 || sourceWidth < 1 || sourceHeight < 1) return;
    // Source positions are 16.16 fixed point. Going from 5 columns to 2 gives a step of 2.5, so
    // the pixels start at columns 0 and 2.
    const uint32_t xStep = uint32_t((int64_t(sourceWidth) << 16) / newWidth);
    const uint32_t yStep = uint32_t((int64_t(sourceHeight) << 16) / newHeight);
    uint32_t fy = 0;
    uint32_t* out = dest;
    for (int y = 0; y < newHeight; ++y, fy += yStep) {
        // The second row and column are clamped to the image, so a size that
        // is not a halving reads nothing outside the source.
        const int sy = int(fy >> 16);
        const int sy1 = sy + 1 < sourceHeight ? sy + 1 : sourceHeight - 1;
        const uint32_t* row0 = source + size_t(sy) * size_t(sourceWidth);
        const uint32_t* row1 = source + size_t(sy1) * size_t(sourceWidth);
        uint32_t fx = 0;
        for (int x = 0; x < newWidth; ++x, fx += xStep) {
            const int sx = int(fx >> 16);
            const int sx1 = sx + 1 < sourceWidth ? sx + 1 : sourceWidth - 1;
            // All four samples are loaded before the output is stored. When halving in place the
            // first output pixel overwrites the first source pixel, and later writes stay behind
            // the reads still to come.
            const uint32_t a = row0[sx], b = row0[sx1], c = row1[sx], d = row1[sx1];
            // Two channels per lane pair: four 8-bit values sum to at most 10 bits.
            const uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu);
            // Green and alpha are shifted down into the same lanes. The division by 4 rounds down,
            // and the mask after it drops bits that slide in from the upper lane.
            const uint32_t ga =
                ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu) + ((c >> 8) & 0x00FF00FFu) + ((d >> 8) & 0x00FF00FFu);
            *out++ = ((rb >> 2) & 0x00FF00FFu) | (((ga >> 2) & 0x00FF00FFu) << 8);
        }
    }
}

void ApplyTextureScale(uint32_t* pixels, int* width, int* height)
{
    int scale = g_TextureScale;
    // Stops early once a side reaches 1. With a scale of 8, a 10 x 6 image becomes 5 x 3, then 2 x
    // 1, and stays there.
    while (scale >= 2 && *width >= 2 && *height >= 2) {
        HalfTextureRGBA(*width / 2, *height / 2, pixels, *width, *height, pixels);
        *width /= 2;
        *height /= 2;
        scale /= 2;
    }
}
