// PNG decoding over libpng, into 8-bit RGBA whatever the file's colour type
// and depth.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/ImageDecode.h"

namespace {

// One decode: the file, the libpng structures and the pixels. The
// structures stay until the record is released.
struct qxPNGFile {
    bool error = false;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t cursor = 0;
    int width = -1;
    int height = -1;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    uint32_t* pixels = nullptr;  // MemoryManager block
    png_bytep* rows = nullptr;   // MemoryManager block of height pointers
};

// The image held for the main thread between ReadPNGFile and FreePNGFile.
qxPNGFile* g_pPNGSlot = nullptr;

void DestroyStructs(qxPNGFile& f)
{
    if (f.png) png_destroy_read_struct(&f.png, f.info ? &f.info : nullptr, f.endInfo ? &f.endInfo : nullptr);
    f.png = nullptr;
    f.info = nullptr;
    f.endInfo = nullptr;
}

// Releases everything; keepPixels hands the pixel block to the caller.
void Release(qxPNGFile* f, bool keepPixels)
{
    if (!f) return;
    DestroyStructs(*f);
    MemoryManager::Free(f->rows);
    if (!keepPixels) MemoryManager::Free(f->pixels);
    delete f;
}

// A read past the end of the data is an error of the file, not an over-read.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* f = static_cast<qxPNGFile*>(png_get_io_ptr(png));
    if (count > f->length - f->cursor) png_error(png, "PNG data ends early");
    std::memcpy(out, f->data + f->cursor, count);
    f->cursor += static_cast<uint32_t>(count);
}

// libpng's own handlers print to stderr; the runtime logs one line instead.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Reads the header and sets the transformations that give 8-bit RGBA;
// with pixels also reads the image. Returns false (and logs) on failure,
// with the structures destroyed.
bool ReadPNG(qxPNGFile& f, bool headerOnly)
{
    if (f.length < 8 || png_sig_cmp(f.data, 0, 8) != 0) {
        DebugConsoleOutput("Not a PNG\n");
        f.error = true;
        return false;
    }
    f.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (f.png) f.info = png_create_info_struct(f.png);
    if (f.info) f.endInfo = png_create_info_struct(f.png);
    if (!f.endInfo) {
        DestroyStructs(f);
        f.error = true;
        DebugConsoleOutput("ReadPNG :: a PNG error occured\n");
        return false;
    }
    // Everything written after this point lives in the record, not in
    // locals of this frame, so the jump back loses nothing.
    if (setjmp(png_jmpbuf(f.png))) {
        DestroyStructs(f);
        f.error = true;
        DebugConsoleOutput("ReadPNG :: a PNG error occured\n");
        return false;
    }
    f.cursor = 8;
    png_set_read_fn(f.png, &f, ReadFromMemory);
    png_set_sig_bytes(f.png, 8);
    png_read_info(f.png, f.info);

    const int colourType = png_get_color_type(f.png, f.info);
    const int depth = png_get_bit_depth(f.png, f.info);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p transparent = nullptr;
    const bool paletteAlpha = colourType == PNG_COLOR_TYPE_PALETTE &&
                              png_get_tRNS(f.png, f.info, &alphas, &alphaCount, &transparent) != 0 && alphaCount > 0;
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(f.png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
        (colourType == PNG_COLOR_TYPE_PALETTE && !paletteAlpha))
        png_set_add_alpha(f.png, 0xFF, PNG_FILLER_AFTER);
    png_uint_32 w = 0, h = 0;
    int d = 0, c = 0;
    png_get_IHDR(f.png, f.info, &w, &h, &d, &c, nullptr, nullptr, nullptr);
    if (!ImageSizeAllowed(w, h)) png_error(f.png, "PNG image too large");
    f.width = static_cast<int>(w);
    f.height = static_cast<int>(h);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(f.png);
    if (headerOnly) return true;
    if (depth == 16) png_set_strip_16(f.png);
    png_read_update_info(f.png, f.info);
    // A caller's block is sized width x height x 4; anything else would overrun it.
    const png_size_t rowBytes = png_get_rowbytes(f.png, f.info);
    if (rowBytes != png_size_t(w) * 4) png_error(f.png, "PNG rows are not 8-bit RGBA");
    if (!f.pixels) {
        f.pixels = static_cast<uint32_t*>(MemoryManager::Alloc(uint64_t(rowBytes) * h, __FILE__, __LINE__, true));
        if (!f.pixels) png_error(f.png, "out of memory");
    }
    f.rows = static_cast<png_bytep*>(MemoryManager::Alloc(sizeof(png_bytep) * h, __FILE__, __LINE__, true));
    if (!f.rows) png_error(f.png, "out of memory");
    for (png_uint_32 y = 0; y < h; ++y) f.rows[y] = reinterpret_cast<png_bytep>(f.pixels) + rowBytes * y;
    png_read_image(f.png, f.rows);
    return true;
}

} // namespace

uint32_t* ReadPNGFile(const void* data, uint32_t length, int* width, int* height, bool scale)
{
    // A repeated call for the same file gives the image still held; any other
    // file is decoded, so a caller that forgot FreePNGFile never receives
    // another file's pixels.
    if (g_pPNGSlot) {
        if (g_pPNGSlot->data == data && g_pPNGSlot->length == length) {
            *width = g_pPNGSlot->width;
            *height = g_pPNGSlot->height;
            return g_pPNGSlot->pixels;
        }
        FreePNGFile();
    }
    auto* f = new qxPNGFile;
    f->data = static_cast<const uint8_t*>(data);
    f->length = data ? length : 0;
    if (!ReadPNG(*f, false)) {
        Release(f, false);
        *width = -1;
        *height = -1;
        return nullptr;
    }
    if (scale) ApplyTextureScale(f->pixels, &f->width, &f->height);
    g_pPNGSlot = f;
    *width = f->width;
    *height = f->height;
    return f->pixels;
}

void FreePNGFile()
{
    Release(g_pPNGSlot, false);
    g_pPNGSlot = nullptr;
}

int ReadPNGFileHeader(const void* data, uint32_t length, int* width, int* height, bool)
{
    qxPNGFile f;
    f.data = static_cast<const uint8_t*>(data);
    f.length = data ? length : 0;
    const bool ok = ReadPNG(f, true);
    DestroyStructs(f);
    *width = ok ? f.width : -1;
    *height = ok ? f.height : -1;
    return ok ? 1 : 0;
}

void ReadPNGFileAsyncThreadFunc(int64_t argument)
{
    auto* job = reinterpret_cast<SImageDecodeJob*>(argument);
    int width = -1, height = -1;
    uint32_t* pixels = nullptr;
    if (ReadPNGFileHeader(job->data, job->length, &width, &height, false)) {
        // Decoded straight into a block the callback can keep.
        auto* f = new qxPNGFile;
        f->data = static_cast<const uint8_t*>(job->data);
        f->length = job->length;
        f->pixels = static_cast<uint32_t*>(
            MemoryManager::Alloc(uint64_t(width) * uint64_t(height) * 4, __FILE__, __LINE__, true));
        if (f->pixels && ReadPNG(*f, false)) {
            if (job->scale) ApplyTextureScale(f->pixels, &f->width, &f->height);
            pixels = f->pixels;
            width = f->width;
            height = f->height;
            Release(f, true);
        } else {
            Release(f, false);
            width = height = -1;
        }
    }
    job->callback(pixels, width, height, job->user);
    delete job;
}
