// Image files made in memory for the decoder tests: PNG of any colour type
// and depth, JPEG (grey, RGB, CMYK) with a reference decode done directly
// with libjpeg, and GIF with colour tables and graphic-control blocks.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE first

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace corpus {

using Bytes = std::vector<uint8_t>;

// Red sits in the low byte: Rgba(1, 2, 3) is 0xFF030201. Nothing is masked, so a component above
// 255 spills into the next one.
inline uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

// Deterministic noise, so that compressed data spreads over the file.
inline uint32_t Noise(uint32_t& state)
{
    // An xorshift step. A state of 0 stays 0 for ever, so start from a nonzero seed; the same seed
    // gives the same sequence.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

struct PngLayout {
    int width = 0;
    int height = 0;
    int colourType = PNG_COLOR_TYPE_RGBA;
    int depth = 8;
    bool interlaced = false;
    // One entry per row of the image, each long enough for width pixels at this depth: ten pixels
    // of 2 bits take 20 bits, so 3 bytes. WritePng hands out bare pointers and checks neither
    // count nor length. Samples of 16 bits go high byte first.
    std::vector<Bytes> rows;           // packed as stored in the file
    std::vector<png_color> palette;    // colour type 3
    // May be shorter than the palette; the entries left over are opaque.
    std::vector<uint8_t> paletteAlpha;  // tRNS for colour type 3
};

inline void AppendPng(png_structp png, png_bytep data, png_size_t n)
{
    // The pointer is the one WritePng gave to png_set_write_fn; libpng calls this many times per
    // file, so each piece goes on the end.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

inline Bytes WritePng(const PngLayout& layout)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    // Filled before setjmp, so that a jump out of libpng does not pass over the vector's
    // construction. The pointers borrow the layout's rows.
    for (const Bytes& r : layout.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    // libpng's default error handler jumps back here. The exception is thrown from this frame, not
    // through libpng's C code.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png write failed");
    }
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, layout.width, layout.height, layout.depth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency must be set before png_write_info, which writes them out ahead of
    // the image data.
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    if (!layout.paletteAlpha.empty())
        png_set_tRNS(png, info, layout.paletteAlpha.data(), static_cast<int>(layout.paletteAlpha.size()), nullptr);
    png_write_info(png, info);
    // The rows stay whole even when interlaced: libpng goes over them once per pass and picks out
    // that pass's pixels.
    if (layout.interlaced) png_set_interlace_handling(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// JPEG ------------------------------------------------------------------

struct JpegError {
    // Must stay the first member: JpegFail casts libjpeg's pointer to it back to the whole
    // JpegError.
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return; its default one ends the process. The jump
// lands in whichever function set up this JpegError.
inline void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// components: 1 grey, 3 RGB, 4 CMYK; samples: width x height x components.
inline Bytes WriteJpeg(int width, int height, int components, const Bytes& samples, int quality = 90)
{
    jpeg_compress_struct c{};
    JpegError error{};
    // The error manager goes in before jpeg_create_compress, which can already report an error.
    c.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegFail;
    // Starting from null makes jpeg_mem_dest allocate the buffer itself with malloc, hence
    // std::free below.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&c);
        std::free(buffer);
        throw std::runtime_error("jpeg write failed");
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    // Must precede jpeg_set_defaults, which picks the file's colour space from it. The defaults
    // also set a quality, so jpeg_set_quality comes after them.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // jpeg_write_scanlines advances next_scanline, which drives the loop. For RGB of width 10,
        // row 2 starts at byte 60.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(c.next_scanline) * width * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Writes out what is still pending and settles buffer and size, so the copy below must come
    // after it.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The reference: libjpeg's own memory source and default output, each
// pixel as the runtime lays it out (grey and RGB opaque, CMYK as stored).
inline std::vector<uint32_t> ReferenceJpeg(const Bytes& file, int* width, int* height)
{
    jpeg_decompress_struct d{};
    JpegError error{};
    d.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegFail;
    std::vector<uint32_t> pixels;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&d);
        throw std::runtime_error("reference jpeg decode failed");
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    // The output size and component count are read only after this call has settled them.
    jpeg_start_decompress(&d);
    *width = int(d.output_width);
    *height = int(d.output_height);
    const int n = d.output_components;
    Bytes row(size_t(d.output_width) * n);
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        for (size_t x = 0; x < d.output_width; ++x) {
            const uint8_t* p = row.data() + x * n;
            // With four components C lands in the low byte and K in the top one: (10, 20, 30, 40)
            // becomes 0x281E140A.
            pixels.push_back(n == 1 ? Rgba(p[0], p[0], p[0]) : n == 3 ? Rgba(p[0], p[1], p[2]) : Rgba(p[0], p[1], p[2], p[3]));
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return pixels;
}

// GIF -------------------------------------------------------------------

struct GifImage {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<GifColorType> localColours;  // empty: the global table
    std::vector<uint8_t> indices;            // width x height
    // Graphic-control blocks before the image: (flags, transparent index).
    std::vector<std::pair<uint8_t, uint8_t>> controls;
    // Rows stored in the four interlaced passes (indices stay row by row).
    bool interlaced = false;
};

inline int AppendGif(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    // giflib takes any count other than n as a failed write.
    return n;
}

inline ColorMapObject* MakeMap(const std::vector<GifColorType>& colours)
{
    // giflib copies the colours and returns null unless their number is a power of two: 4 works, 3
    // does not. The caller frees the map.
    return GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
}

// A GIF of the given images, in order.
inline Bytes WriteGifImages(int screenWidth, int screenHeight, const std::vector<GifColorType>& globalColours,
                            const std::vector<GifImage>& images)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    if (!gif) throw std::runtime_error("gif open failed");
    // Graphic-control blocks belong to GIF89a. The version must be chosen before the screen
    // descriptor, which writes the file's header.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = globalColours.empty() ? nullptr : MakeMap(globalColours);
    // After a first failure ok stays false and the && skips every later write, while the loops
    // still run on to the clean-up; the throw waits until the file is closed and the maps are
    // freed.
    bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, global) == GIF_OK;
    for (const GifImage& image : images) {
        for (const auto& [flags, index] : image.controls) {
            // Flags, a two-byte delay of zero, then the transparent index.
            const GifByteType block[4] = {flags, 0, 0, index};
            ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK;
        }
        ColorMapObject* local = image.localColours.empty() ? nullptr : MakeMap(image.localColours);
        ok = ok && EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlaced, local) ==
                       GIF_OK;
        // giflib keeps its own copy of the map, so this one can go at once; null is accepted.
        GifFreeMapObject(local);
        std::vector<int> rows;
        if (image.interlaced) {
            // giflib only records the interlace flag and does not reorder lines, so they are fed
            // in file order. A height of 10 gives rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
            for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = first; y < image.height; y += step) rows.push_back(y);
        } else {
            for (int y = 0; y < image.height; ++y) rows.push_back(y);
        }
        for (int y : rows)
            ok = ok && EGifPutLine(gif, const_cast<GifPixelType*>(image.indices.data() + size_t(y) * image.width),
                                   image.width) == GIF_OK;
    }
    // Closing appends the trailer to out and frees gif, so it must come before out is returned.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(global);
    if (!ok) throw std::runtime_error("gif write failed");
    return out;
}

inline Bytes WriteGif(int screenWidth, int screenHeight, const std::vector<GifColorType>& globalColours,
                      const GifImage& image)
{
    return WriteGifImages(screenWidth, screenHeight, globalColours, {image});
}

} // namespace corpus
