// Bitmaps stored inside SWF data: JPEG (with or without shared tables, with
// or without a zlib alpha plane), PNG, GIF, colour-mapped and plain 32-bit
// pixels, each decoded into a texture. Lengths come from the data and are
// checked against the size the pixels need.
#include <cstring>
#include <vector>

#include <zlib.h>

#include "gfx/ImageDecode.h"
#include "gfx/TexturePage.h"
#include "sprite/SwfSprite.h"

namespace {

int MakeTexture(const uint32_t* pixels, int width, int height)
{
    return GR_Texture_Create_And_Fill(width, height, reinterpret_cast<const uint8_t*>(pixels),
                                      uint32_t(width) * uint32_t(height) * 4u, eTextureFormat_A8R8G8B8, 0);
}

// A decoded JPEG, optionally given a zlib plane of one alpha byte a pixel.
int FromJpeg(const uint8_t* data, uint32_t length, const uint8_t* alpha, uint32_t alphaLength)
{
    int w = 0, h = 0;
    uint32_t* pixels = ReadJPEGFile(data, length, &w, &h, false);
    if (!pixels) return -1;
    int id = -1;
    if (!alpha) {
        id = MakeTexture(pixels, w, h);
    } else {
        std::vector<uint8_t> plane(size_t(w) * size_t(h));
        uLongf got = uLongf(plane.size());
        // An alpha plane that does not inflate to one byte a pixel leaves
        // the bitmap without a texture, like any other undecodable bitmap.
        if (uncompress(plane.data(), &got, alpha, uLong(alphaLength)) == Z_OK && got == plane.size()) {
            for (size_t i = 0; i < plane.size(); ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | uint32_t(plane[i]) << 24;
            id = MakeTexture(pixels, w, h);
        }
    }
    FreeJPEGFile(pixels);
    return id;
}

}  // namespace

int Swf_DecodeBitmap(int type, int width, int height, const uint8_t* first, uint32_t firstLength,
                     const uint8_t* second, uint32_t secondLength, const uint8_t* colourTable,
                     uint32_t colourTableLength, const uint8_t* jpegTables, uint32_t jpegTablesLength)
{
    switch (type) {
    case 0: {
        if (jpegTablesLength == 0) return FromJpeg(first, firstLength, nullptr, 0);
        std::vector<uint8_t> joined(jpegTables, jpegTables + jpegTablesLength);
        joined.insert(joined.end(), first, first + firstLength);
        return FromJpeg(joined.data(), uint32_t(joined.size()), nullptr, 0);
    }
    case 1: return FromJpeg(first, firstLength, nullptr, 0);
    case 2: return FromJpeg(first, firstLength, second, secondLength);
    case 3: {
        int w = 0, h = 0;
        uint32_t* pixels = ReadPNGFile(first, firstLength, &w, &h, false);
        if (!pixels) return -1;
        const int id = MakeTexture(pixels, w, h);
        FreePNGFile();
        return id;
    }
    case 4: {
        int w = 0, h = 0;
        uint32_t* pixels = ReadGIFFile(first, firstLength, &w, &h, false, false);
        if (!pixels) return -1;
        const int id = MakeTexture(pixels, w, h);
        FreeGIFFile(pixels);
        return id;
    }
    case 5:
    case 8: {
        // One byte a pixel, rows padded to 4 bytes; an index past the
        // colour table is transparent.
        if (!ImageSizeAllowed(width, height)) return -1;
        const uint64_t stride = (uint64_t(width) + 3) & ~uint64_t(3);
        if (stride * uint64_t(height) > firstLength) return -1;
        const uint32_t colours = colourTableLength / 4;
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t index = first[uint64_t(y) * stride + uint64_t(x)];
                uint32_t c = 0;
                if (index < colours) std::memcpy(&c, colourTable + 4u * index, 4);
                pixels[size_t(y) * size_t(width) + size_t(x)] = c;
            }
        return MakeTexture(pixels.data(), width, height);
    }
    case 6:
    case 7:
    case 9: {
        if (!ImageSizeAllowed(width, height) || uint64_t(width) * uint64_t(height) * 4 > firstLength) return -1;
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        std::memcpy(pixels.data(), first, pixels.size() * 4);
        return MakeTexture(pixels.data(), width, height);
    }
    default: return -1;
    }
}
