/*
 * Encodes RGBA pixels as PNG through libpng or as a QOIF byte stream, which can be packed with
 * bzip2. EncodeQoif walks the pixels once: repeats of the previous pixel are counted, and a
 * changed pixel becomes either a one-byte cache reference or an operation chosen by PutPixel. The
 * previous pixel, the 64-entry cache and the pending run decide what each byte means, so the order
 * of their updates is part of the format.
 */
#include "gamedata/ImageEncode.h"

#include <bzlib.h>
#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace solvane::gamedata {

namespace {

void PngAppend(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

void PngFlush(png_structp) {}

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// The first channel lands in the low byte and alpha in the high one, which is why channels are
// picked with shifts 0, 8, 16 and 24.
std::uint32_t Pixel(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Folds the four channels together and keeps 6 bits. Opaque black, 0xFF000000, gives 0xFF & 63 =
// slot 63.
std::uint32_t CacheSlot(std::uint32_t px) { return (px ^ (px >> 8) ^ (px >> 16) ^ (px >> 24)) & 63u; }

// The channel change from a to b as a signed byte.
int Delta(std::uint32_t a, std::uint32_t b, int shift) { return int(std::int8_t(std::uint8_t((b >> shift) - (a >> shift)))); }

bool Within(int v, int lo, int hi) { return v >= lo && v <= hi; }

void PutRun(std::vector<std::uint8_t>& out, std::uint32_t run) {
  while (run > 0) {
    // Longer runs are split: the two-byte form holds 13 bits above a base of 33, so it ends at 33
    // + 8191 = 8224. A run of 100 stores 67 and is written as 0x60 0x43. A run of 0 writes
    // nothing.
    const std::uint32_t n = run > 8224 ? 8224 : run;
    if (n <= 32) {
      out.push_back(std::uint8_t(0x40 | (n - 1)));
    } else {
      const std::uint32_t v = n - 33;
      out.push_back(std::uint8_t(0x60 | (v >> 8)));
      out.push_back(std::uint8_t(v & 0xFF));
    }
    run -= n;
  }
}

// One pixel that is not a repeat: the shortest operation that gives it.
void PutPixel(std::vector<std::uint8_t>& out, std::uint32_t prev, std::uint32_t px) {
  // Changes wrap modulo 256, so a channel going from 255 to 1 counts as +2.
  const int dr = Delta(prev, px, 0), dg = Delta(prev, px, 8), db = Delta(prev, px, 16), da = Delta(prev, px, 24);
  if (da == 0 && Within(dr, -2, 1) && Within(dg, -2, 1) && Within(db, -2, 1)) {
    // Each change is kept as 2-bit two's complement. Changes of 1, -1 and 0 give 0x80 | 0x10 |
    // 0x0C = 0x9C.
    out.push_back(std::uint8_t(0x80 | (dr & 3) << 4 | (dg & 3) << 2 | (db & 3)));
  } else if (da == 0 && Within(dr, -16, 15) && Within(dg, -8, 7) && Within(db, -8, 7)) {
    out.push_back(std::uint8_t(0xC0 | (dr & 31)));
    out.push_back(std::uint8_t((dg & 15) << 4 | (db & 15)));
  } else if (Within(dr, -16, 15) && Within(dg, -16, 15) && Within(db, -16, 15) && Within(da, -16, 15)) {
    // Four 5-bit changes are packed across three bytes, so red is split between the first and
    // second byte and blue between the second and third.
    out.push_back(std::uint8_t(0xE0 | (dr & 31) >> 1));
    out.push_back(std::uint8_t((dr & 1) << 7 | (dg & 31) << 2 | (db & 31) >> 3));
    out.push_back(std::uint8_t((db & 7) << 5 | (da & 31)));
  } else {
    // The low four bits flag the changed channels, red as 8 down to alpha as 1, and their new
    // values follow instead of differences. Alpha alone going from 255 to 128 gives 0xF1 0x80.
    std::uint8_t tag = 0xF0;
    for (int c = 0; c < 4; ++c)
      if (((prev ^ px) >> (8 * c) & 0xFF) != 0) tag |= std::uint8_t(8 >> c);
    out.push_back(tag);
    for (int c = 0; c < 4; ++c)
      if (tag & (8 >> c)) out.push_back(std::uint8_t(px >> (8 * c)));
  }
}

} // namespace

std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // info is null when either creation failed, so one test covers both.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("png: out of memory");
  }
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(rgba + std::size_t(y) * width * 4);
  // libpng reports an error by jumping back here with a nonzero result, so this must stand before
  // the writing calls below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png: cannot encode");
  }
  png_set_write_fn(png, &out, PngAppend, PngFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::uint8_t> EncodeQoif(std::uint16_t width, std::uint16_t height, const std::uint8_t* rgba,
                                     bool compressed) {
  std::vector<std::uint8_t> plain{'f', 'i', 'o', 'q'};
  PutU16(plain, width);
  PutU16(plain, height);
  PutU32(plain, 0);
  // The cache starts as zeros, so a first pixel of 0 is already found in slot 0 and is written as
  // the single byte 0.
  std::uint32_t cache[64] = {};
  std::uint32_t prev = 0xFF000000u;
  std::uint32_t run = 0;
  const std::size_t count = std::size_t(width) * height;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t px = Pixel(rgba + i * 4);
    if (px == prev) {
      ++run;
      continue;
    }
    // The run repeats the old previous pixel, so it must be written before the operation that
    // replaces it.
    PutRun(plain, run);
    run = 0;
    // A cached pixel is one byte; it becomes the previous pixel but is not
    // stored again.
    if (cache[CacheSlot(px)] == px) {
      // Slots are below 64, so this byte cannot be mistaken for a run, which starts at 0x40.
      plain.push_back(std::uint8_t(CacheSlot(px)));
    } else {
      PutPixel(plain, prev, px);
      cache[CacheSlot(px)] = px;
    }
    prev = px;
  }
  // A run that reaches the last pixel has no later pixel to flush it.
  PutRun(plain, run);
  if (!compressed) return plain;

  // bzip2 output is at most 1% + 600 bytes larger than its input.
  unsigned int packed_size = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 600);
  std::vector<std::uint8_t> out{'2', 'z', 'o', 'q'};
  PutU16(out, width);
  PutU16(out, height);
  PutU32(out, static_cast<std::uint32_t>(plain.size()));
  // Makes room for the worst case after the 12-byte header. The compressor replaces packed_size
  // with the real length, and the second resize cuts off the rest.
  out.resize(12 + packed_size);
  if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data() + 12), &packed_size,
                               reinterpret_cast<char*>(plain.data()), static_cast<unsigned int>(plain.size()), 9, 0,
                               0) != BZ_OK)
    throw std::runtime_error("bzip2: cannot compress");
  out.resize(12 + packed_size);
  return out;
}

} // namespace solvane::gamedata
