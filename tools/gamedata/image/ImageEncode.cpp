/*
 * Turns a block of RGBA8 pixels into the bytes of an image file, returned in a vector. Each
 * encoder first has the pixel count checked against the size, then appends header and pixels in
 * order. The two hand-written formats share the low-byte-first number writers, while libpng
 * produces the PNG and hands its output back through a callback.
 */
#include "gamedata/image/ImageEncode.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace solvane::gamedata {

namespace {

void Put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void CheckSize(int width, int height, const std::vector<std::uint8_t>& rgba)
{
    // The sign tests come first, so the casts to an unsigned size never see a negative. A 2 x 3
    // image needs exactly 24 bytes.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4)
        throw std::invalid_argument("an image needs width x height x 4 bytes of pixels");
}

} // namespace

std::vector<std::uint8_t> EncodePNG(int width, int height, const std::vector<std::uint8_t>& rgba)
{
    CheckSize(width, height, rgba);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A failure of either create call leaves info null, so one test covers both.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng could not start");
    }
    std::vector<std::uint8_t> out;
    // libpng reports an error by jumping back here, where setjmp then returns non-zero. The vector
    // is declared above so that it outlives the jump and the throw frees it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed to encode the image");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba.data() + static_cast<std::size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Runs of the previous pixel, and otherwise the full-channel operation
// naming the channels that changed.
std::vector<std::uint8_t> EncodeQOIF(int width, int height, const std::vector<std::uint8_t>& rgba)
{
    CheckSize(width, height, rgba);
    if (width > 0xFFFF || height > 0xFFFF) throw std::invalid_argument("a QOIF image is at most 65535 pixels a side");
    std::vector<std::uint8_t> out = {'f', 'i', 'o', 'q'};
    Put16(out, static_cast<unsigned>(width));
    Put16(out, static_cast<unsigned>(height));
    Put32(out, 0);
    // The first pixel is compared with opaque black, so an image that starts with opaque black
    // starts with a run.
    std::uint8_t prev[4] = {0, 0, 0, 255};
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::size_t run = 0;
    auto flush = [&] {
        while (run > 0) {
            // Two bytes hold at most 33 + 8191 = 8224 pixels, so longer runs are split. Up to 32
            // fit one byte as n - 1; a run of 300 gives v = 267 and the bytes 0x61 0x0B.
            const std::size_t n = run > 8224 ? 8224 : run;
            if (n <= 32) {
                out.push_back(static_cast<std::uint8_t>(0x40 | (n - 1)));
            } else {
                const std::size_t v = n - 33;
                out.push_back(static_cast<std::uint8_t>(0x60 | (v >> 8)));
                out.push_back(static_cast<std::uint8_t>(v & 0xFF));
            }
            run -= n;
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        if (std::memcmp(p, prev, 4) == 0) {
            ++run;
            continue;
        }
        // The pending run repeats the old previous pixel, so it must go out before the new one.
        flush();
        // Only operations that write the cache also set the previous
        // pixel, so every new pixel goes out as a full-channel operation.
        std::uint8_t tag = 0xF0;
        // Red sets bit 8 and alpha bit 1. After opaque black, the pixel 10, 0, 0, 255 becomes 0xF8
        // 0x0A.
        for (int k = 0; k < 4; ++k)
            if (p[k] != prev[k]) tag |= static_cast<std::uint8_t>(8 >> k);
        out.push_back(tag);
        for (int k = 0; k < 4; ++k)
            if (p[k] != prev[k]) out.push_back(p[k]);
        std::memcpy(prev, p, 4);
    }
    // A run reaching the last pixel has no later pixel to write it out.
    flush();
    return out;
}

std::vector<std::uint8_t> EncodeRaw(int width, int height, const std::vector<std::uint8_t>& rgba)
{
    CheckSize(width, height, rgba);
    std::vector<std::uint8_t> out = {'R', 'A', 'W', ' '};
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put32(out, 0);
    out.insert(out.end(), rgba.begin(), rgba.end());
    return out;
}

} // namespace solvane::gamedata
