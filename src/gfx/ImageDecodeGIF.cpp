// GIF decoding over giflib: the first image only, on the logical screen.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/ImageDecode.h"

namespace {

struct GifMemory {
    const uint8_t* data;
    uint32_t length;
    uint32_t cursor;
};

// Copies the request only when all of it is there: giflib treats a short
// read as the end of the file.
int ReadGifData(GifFileType* gif, GifByteType* out, int count)
{
    auto* in = static_cast<GifMemory*>(gif->UserData);
    if (count < 0 || uint32_t(count) > in->length - in->cursor) return 0;
    std::memcpy(out, in->data + in->cursor, size_t(count));
    in->cursor += uint32_t(count);
    return count;
}

GifFileType* Open(GifMemory& memory)
{
    int error = 0;
    return DGifOpen(&memory, ReadGifData, &error);
}

void Close(GifFileType* gif)
{
    int error = 0;
    DGifCloseFile(gif, &error);
}

// The last graphic-control block that marks a colour transparent wins.
int TransparentIndex(const SavedImage& image)
{
    int index = -1;
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount == 4 && (block.Bytes[0] & 1) != 0)
            index = block.Bytes[3];
    }
    return index;
}

// Transparent pixels take the mean colour of their opaque 3x3 neighbours;
// only opaque pixels are read, so the order of the visit does not matter.
// Only pixels next to an opaque one change, and every opaque pixel lies in
// the frame's box: the walk covers that box and a pixel round it, not the
// whole logical screen (a few bytes of file may name a screen of a hundred
// million pixels).
void FillTransparentColours(uint32_t* pixels, int width, int height, int left, int top, int right, int bottom)
{
    const int y0 = std::max(top - 1, 0), y1 = std::min(bottom + 1, height);
    const int x0 = std::max(left - 1, 0), x1 = std::min(right + 1, width);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            uint32_t& pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
            if ((pixel >> 24) != 0) continue;
            uint32_t r = 0, g = 0, b = 0, n = 0;
            for (int ny = y - 1; ny <= y + 1; ++ny) {
                if (ny < 0 || ny >= height) continue;
                for (int nx = x - 1; nx <= x + 1; ++nx) {
                    if (nx < 0 || nx >= width) continue;
                    const uint32_t other = pixels[size_t(ny) * size_t(width) + size_t(nx)];
                    if ((other >> 24) == 0) continue;
                    r += other & 0xFFu;
                    g += (other >> 8) & 0xFFu;
                    b += (other >> 16) & 0xFFu;
                    ++n;
                }
            }
            if (n != 0) pixel = (r / n) | (g / n) << 8 | (b / n) << 16;
        }
    }
}

} // namespace

uint32_t* ReadGIFFile(const void* data, uint32_t length, int* width, int* height, bool, bool fillTransparent)
{
    if (!data) return nullptr;
    GifMemory memory{static_cast<const uint8_t*>(data), length, 0};
    GifFileType* gif = Open(memory);
    if (!gif) {
        DebugConsoleOutput("ReadGIF :: a GIF error occured\n");
        return nullptr;
    }
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || !ImageSizeAllowed(gif->SWidth, gif->SHeight)) {
        Close(gif);
        DebugConsoleOutput("ReadGIF :: a GIF error occured\n");
        return nullptr;
    }
    const int w = gif->SWidth;
    const int h = gif->SHeight;
    auto* pixels = static_cast<uint32_t*>(MemoryManager::Alloc(uint64_t(w) * uint64_t(h) * 4, __FILE__, __LINE__, true));
    if (!pixels) {
        Close(gif);
        return nullptr;
    }
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* table = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    if (table && image.RasterBits) {
        const int transparent = TransparentIndex(image);
        const GifImageDesc& desc = image.ImageDesc;
        // The image sits at its place on the screen; the screen outside it,
        // and indices the colour table does not hold, stay transparent black.
        for (int iy = 0; iy < desc.Height; ++iy) {
            const int y = desc.Top + iy;
            if (y < 0 || y >= h) continue;
            const GifByteType* raster = image.RasterBits + size_t(iy) * size_t(desc.Width);
            for (int ix = 0; ix < desc.Width; ++ix) {
                const int x = desc.Left + ix;
                if (x < 0 || x >= w) continue;
                const int index = raster[ix];
                if (index >= table->ColorCount) continue;
                const GifColorType& c = table->Colors[index];
                const uint32_t alpha = index == transparent ? 0u : 0xFF000000u;
                pixels[size_t(y) * size_t(w) + size_t(x)] =
                    uint32_t(c.Red) | uint32_t(c.Green) << 8 | uint32_t(c.Blue) << 16 | alpha;
            }
        }
    }
    if (fillTransparent) {
        const GifImageDesc& desc = image.ImageDesc;
        FillTransparentColours(pixels, w, h, desc.Left, desc.Top, desc.Left + desc.Width, desc.Top + desc.Height);
    }
    Close(gif);
    *width = w;
    *height = h;
    return pixels;
}

void FreeGIFFile(void* pixels) { MemoryManager::Free(pixels); }

int ReadGIFFileHeader(const void* data, uint32_t length, int* width, int* height, bool)
{
    if (!data || length == 0) return 0;
    GifMemory memory{static_cast<const uint8_t*>(data), length, 0};
    GifFileType* gif = Open(memory);
    if (!gif) return 0;
    *width = gif->SWidth;
    *height = gif->SHeight;
    Close(gif);
    return 1;
}
