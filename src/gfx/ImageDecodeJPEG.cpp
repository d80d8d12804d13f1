// JPEG decoding over libjpeg from a block in memory. The memory source
// never waits for more data: when the file is used up it supplies an end
// marker, so a cut file ends the decode instead of looping, and such a
// file counts as failed. Library errors jump back here and are logged; they
// never unwind through the library's frames.
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/ImageDecode.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    bool dataEnded;  // a scan's data ended before the image was complete
};

struct MemorySource {
    jpeg_source_mgr base;
    bool ranOut;  // the decoder asked for bytes past the end of the file
};

// Everything the decode changes after setjmp lives here, outside the frame
// that calls setjmp.
struct JpegDecode {
    jpeg_decompress_struct info;
    ErrorManager error;
    MemorySource source;
    bool created = false;
    uint8_t* row = nullptr;
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void OnFatalError(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    DebugConsoleOutput("ReadJPEG :: %s\n", message);
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings (such as data ending early) are judged by the reader itself.
void OnMessage(j_common_ptr) {}

// A marker met inside a scan's data means the data ended early, as a cut
// file does; the library would go on filling the rest of the image.
void OnEmit(j_common_ptr info, int level)
{
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0) {
        if (error->base.msg_code == JWRN_HIT_MARKER) error->dataEnded = true;
        ++error->base.num_warnings;
    }
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<MemorySource*>(info->src);
    source->ranOut = true;
    source->base.next_input_byte = kEndOfImage;
    source->base.bytes_in_buffer = 2;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    if (size_t(count) > source->bytes_in_buffer) {
        FillInput(info);
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

// Steps up to the header; false when there is no complete header.
bool StartDecode(JpegDecode& d, const void* data, uint32_t length)
{
    d.info.err = jpeg_std_error(&d.error.base);
    d.error.base.error_exit = OnFatalError;
    d.error.base.output_message = OnMessage;
    d.error.base.emit_message = OnEmit;
    d.error.dataEnded = false;
    jpeg_create_decompress(&d.info);
    d.created = true;
    d.source.base.init_source = InitSource;
    d.source.base.fill_input_buffer = FillInput;
    d.source.base.skip_input_data = SkipInput;
    d.source.base.resync_to_restart = jpeg_resync_to_restart;
    d.source.base.term_source = TermSource;
    d.source.base.next_input_byte = static_cast<const JOCTET*>(data);
    d.source.base.bytes_in_buffer = length;
    d.source.ranOut = false;
    d.info.src = &d.source.base;
    int status = jpeg_read_header(&d.info, FALSE);
    while (status == JPEG_HEADER_TABLES_ONLY && !d.source.ranOut) status = jpeg_read_header(&d.info, FALSE);
    return status == JPEG_HEADER_OK && !d.source.ranOut;
}

void ConvertRow(const uint8_t* in, uint32_t* out, int width, int components)
{
    for (int x = 0; x < width; ++x) {
        if (components == 1) {
            const uint32_t g = in[x];
            out[x] = g | g << 8 | g << 16 | 0xFF000000u;
        } else if (components == 3) {
            const uint8_t* p = in + x * 3;
            out[x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
        } else {
            // Four components (CMYK) are handed on as stored.
            const uint8_t* p = in + x * 4;
            out[x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
    }
}

bool Decode(JpegDecode& d, const void* data, uint32_t length)
{
    if (setjmp(d.error.jump)) return false;
    if (!StartDecode(d, data, length)) {
        DebugConsoleOutput("ReadJPEG :: the JPEG data holds no complete header\n");
        return false;
    }
    jpeg_calc_output_dimensions(&d.info);
    if (!ImageSizeAllowed(d.info.output_width, d.info.output_height)) {
        DebugConsoleOutput("ReadJPEG :: image too large\n");
        return false;
    }
    jpeg_start_decompress(&d.info);
    d.width = int(d.info.output_width);
    d.height = int(d.info.output_height);
    const int components = d.info.output_components;
    const bool converted = components == 1 || components == 3 || components == 4;
    d.row = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(d.width) * components, __FILE__, __LINE__, true));
    if (!d.row) return false;
    // The frame grows as rows arrive, doubling up to the image's height:
    // data that soon turns out damaged takes little, however large a frame
    // its header declares. Every row is written before the image is handed
    // on; rows of components that are not converted stay transparent black.
    int rowsHeld = 0;
    // Data that ends early makes the image damaged whatever follows, so the
    // decode stops there: a few bytes can declare a frame of hundreds of
    // millions of pixels, which the library would go on filling with grey.
    while (d.info.output_scanline < d.info.output_height && !d.source.ranOut && !d.error.dataEnded) {
        const int y = int(d.info.output_scanline);
        if (y >= rowsHeld) {
            const int rows = std::min(d.height, std::max(64, rowsHeld * 2));
            auto* grown = static_cast<uint32_t*>(MemoryManager::ReAlloc(
                d.pixels, uint64_t(d.width) * uint64_t(rows) * 4, __FILE__, __LINE__, !converted));
            if (!grown) return false;
            d.pixels = grown;
            rowsHeld = rows;
        }
        JSAMPROW rows[1] = {d.row};
        if (jpeg_read_scanlines(&d.info, rows, 1) != 1) return false;
        if (converted) ConvertRow(d.row, d.pixels + size_t(y) * size_t(d.width), d.width, components);
    }
    // The image is complete only if its data was: a cut file is damaged.
    if (d.source.ranOut || d.error.dataEnded) {
        DebugConsoleOutput("ReadJPEG :: the JPEG data ends early\n");
        return false;
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

bool ReadSize(JpegDecode& d, const void* data, uint32_t length)
{
    if (setjmp(d.error.jump)) return false;
    if (!StartDecode(d, data, length)) return false;
    jpeg_calc_output_dimensions(&d.info);
    d.width = int(d.info.output_width);
    d.height = int(d.info.output_height);
    return true;
}

void Finish(JpegDecode& d)
{
    if (d.created) jpeg_destroy_decompress(&d.info);
    MemoryManager::Free(d.row);
    d.row = nullptr;
}

} // namespace

uint32_t* ReadJPEGFile(const void* data, uint32_t length, int* width, int* height, bool)
{
    if (!data) return nullptr;
    auto* d = new JpegDecode;
    const bool ok = Decode(*d, data, length);
    Finish(*d);
    uint32_t* pixels = nullptr;
    if (ok) {
        pixels = d->pixels;
        *width = d->width;
        *height = d->height;
    } else {
        MemoryManager::Free(d->pixels);
    }
    delete d;
    return pixels;
}

void FreeJPEGFile(void* pixels) { MemoryManager::Free(pixels); }

int ReadJPEGFileHeader(const void* data, uint32_t length, int* width, int* height, bool)
{
    if (!data || length == 0) return 0;
    auto* d = new JpegDecode;
    const bool ok = ReadSize(*d, data, length);
    Finish(*d);
    if (ok) {
        *width = d->width;
        *height = d->height;
    }
    delete d;
    return ok ? 1 : 0;
}
