// GIF decoding over giflib: the first image only, on the logical screen.
#include <gif_lib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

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

// The rows of an interlaced image come in four passes: the first row of
// each pass and the step between its rows.
constexpr int kPassFirstRow[4] = {0, 4, 2, 1};
constexpr int kPassRowStep[4] = {8, 8, 4, 2};

// Decodes the rows of the image whose descriptor was just read, in the
// order they are stored, handing each to row(y, indices) with y its row in
// the image. One row is held at a time: a few bytes of file may declare an
// image of billions of pixels, which is refused once its data runs out.
template <typename Row>
bool DecodeRows(GifFileType* gif, std::vector<GifPixelType>& line, Row&& row)
{
    const GifImageDesc& desc = gif->Image;
    // An image of more pixels than an int counts is refused, as giflib's
    // whole-file read refuses it.
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > INT_MAX / desc.Height) return false;
    line.resize(size_t(desc.Width));
    const auto decode = [&](int y) {
        if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK) return false;
        row(y, line.data());
        return true;
    };
    if (!desc.Interlace) {
        for (int y = 0; y < desc.Height; ++y)
            if (!decode(y)) return false;
        return true;
    }
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kPassFirstRow[pass]; y < desc.Height; y += kPassRowStep[pass])
            if (!decode(y)) return false;
    return true;
}

// The part of the first image that lies on the screen, as colour indices,
// and its place there.
struct FirstImage {
    std::vector<GifPixelType> indices;  // width x height
    int left = 0, top = 0, width = 0, height = 0;
    // The last graphic-control block before the image that marks a colour
    // transparent wins.
    int transparent = -1;
};

// Reads every record of the file, as giflib's whole-file read does (a
// damaged later image refuses the file), keeping the visible part of the
// first image; later images are decoded a row at a time and dropped. The
// screen itself is made only once the whole file has been read: a few bytes
// may name a screen of many millions of pixels and then turn out damaged.
bool ReadImages(GifFileType* gif, FirstImage& first)
{
    std::vector<GifPixelType> line;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
        if (type == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &function, &block) != GIF_OK) return false;
            if (gif->ImageCount == 0 && function == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4 && (block[1] & 1) != 0)
                first.transparent = block[4];
            // The rest of the extension's blocks, read on as the whole-file
            // read reads them (also after an empty first block).
            do {
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
            } while (block);
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) return false;
            if (gif->ImageCount > 1) {
                if (!DecodeRows(gif, line, [](int, const GifPixelType*) {})) return false;
                continue;
            }
            const GifImageDesc& desc = gif->Image;
            first.left = desc.Left, first.top = desc.Top;
            first.width = std::clamp(gif->SWidth - desc.Left, 0, desc.Width);
            first.height = std::clamp(gif->SHeight - desc.Top, 0, desc.Height);
            // Grown as rows arrive: an image whose data soon ends takes
            // little.
            const bool read = DecodeRows(gif, line, [&](int y, const GifPixelType* row) {
                if (y >= first.height || first.width == 0) return;
                const size_t at = size_t(y) * size_t(first.width);
                if (first.indices.size() < at + size_t(first.width)) first.indices.resize(at + size_t(first.width));
                std::memcpy(first.indices.data() + at, row, size_t(first.width));
            });
            if (!read) return false;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    return gif->ImageCount > 0;
}

// The first image on a cleared screen: indices the colour table does not
// hold, and the screen outside the image, stay transparent black.
void Draw(const FirstImage& image, const ColorMapObject* table, uint32_t* pixels, int screenWidth)
{
    for (int y = 0; y < image.height; ++y) {
        const GifPixelType* row = image.indices.data() + size_t(y) * size_t(image.width);
        uint32_t* out = pixels + size_t(image.top + y) * size_t(screenWidth) + size_t(image.left);
        for (int x = 0; x < image.width; ++x) {
            const int index = row[x];
            if (index >= table->ColorCount) continue;
            const GifColorType& c = table->Colors[index];
            const uint32_t alpha = index == image.transparent ? 0u : 0xFF000000u;
            out[x] = uint32_t(c.Red) | uint32_t(c.Green) << 8 | uint32_t(c.Blue) << 16 | alpha;
        }
    }
}

} // namespace

uint32_t* ReadGIFFile(const void* data, uint32_t length, int* width, int* height, bool, bool fillTransparent)
{
    if (!data) return nullptr;
    GifMemory memory{static_cast<const uint8_t*>(data), length, 0};
    GifFileType* gif = Open(memory);
    FirstImage image;
    if (!gif || !ImageSizeAllowed(gif->SWidth, gif->SHeight) || !ReadImages(gif, image)) {
        if (gif) Close(gif);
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
    const GifImageDesc& desc = gif->SavedImages[0].ImageDesc;
    if (const ColorMapObject* table = desc.ColorMap ? desc.ColorMap : gif->SColorMap) Draw(image, table, pixels, w);
    if (fillTransparent)
        FillTransparentColours(pixels, w, h, desc.Left, desc.Top, desc.Left + desc.Width, desc.Top + desc.Height);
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
