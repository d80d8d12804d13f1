// Every decoder against images whose pixels are known: PNG, GIF and QOIF
// built here from chosen pixels, JPEG against a decode made directly with
// libjpeg.
#include <gtest/gtest.h>

#include <bzlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ImageCorpus.h"
#include "core/MemoryManager.h"
#include "gamedata/ImageEncode.h"
#include "gfx/ImageDecode.h"

using corpus::Bytes;
using corpus::Rgba;

namespace {

using Pixels = std::vector<uint32_t>;

// Null gives an empty vector without looking at w and h, which a failed decode may have set to -1.
// Widening w before the product keeps the count out of int arithmetic.
Pixels Take(const uint32_t* p, int w, int h) { return p ? Pixels(p, p + size_t(w) * h) : Pixels(); }

// The pixels stay in the decoder's own slot, so they are copied out before FreePNGFile empties it.
// The free also runs after a failed decode, and it leaves no held image that could answer the next
// case.
Pixels DecodePng(const Bytes& file, int* w, int* h)
{
    uint32_t* p = ReadPNGFile(file.data(), uint32_t(file.size()), w, h, false);
    Pixels out = Take(p, *w, *h);
    FreePNGFile();
    return out;
}

// build receives a default layout and an empty pixel list. It sets only the fields its case needs:
// rgba8 gives just a size and relies on the layout's default colour type and depth.
struct PngCase {
    const char* name;
    std::function<void(corpus::PngLayout&, Pixels&)> build;
};

// Fills rows of the layout from per-pixel samples; bits: the sample depth.
void PackRow(corpus::PngLayout& layout, const std::vector<uint32_t>& samples, int channels)
{
    // One call packs one row, so a case calls this once for each y, from top to bottom. samples
    // holds the channels of a pixel side by side.
    corpus::Bytes row;
    // PNG stores 16-bit samples with the high byte first: 0x12FF becomes 0x12, 0xFF.
    if (layout.depth == 16) {
        for (uint32_t s : samples) {
            row.push_back(uint8_t(s >> 8));
            row.push_back(uint8_t(s));
        }
    } else if (layout.depth == 8) {
        for (uint32_t s : samples) row.push_back(uint8_t(s));
    } else {
        // Depths below 8 share bytes, and the row length is rounded up: 5 samples of 4 bits take
        // (5 + 1) / 2 = 3 bytes, 10 samples of 1 bit take (10 + 7) / 8 = 2.
        const int perByte = 8 / layout.depth;
        row.assign((samples.size() + perByte - 1) / perByte, 0);
        // The leftmost sample goes into the highest bits: at depth 4 sample 0 is shifted by 4 and
        // sample 1 by 0. A sample must fit its depth, because the OR would let extra bits run into
        // the sample to its left. Bits after the last sample stay 0.
        for (size_t i = 0; i < samples.size(); ++i)
            row[i / perByte] |= uint8_t(samples[i] << (8 - layout.depth * (1 + int(i % perByte))));
    }
    (void)channels;
    layout.rows.push_back(row);
}

// Each case stores samples of one colour type and depth and states the
// RGBA that the decode must give: 16-bit samples keep their high byte, grey
// spreads to R, G and B, palettes take per-entry alpha from tRNS.
const std::vector<PngCase>& PngCases()
{
    // Built once, on first use. Each build function seeds its own noise, so a case gives the same
    // file and pixels however often it runs.
    static const std::vector<PngCase> cases = {
        {"rgba8", [](corpus::PngLayout& s, Pixels& want) {
             s.width = 5, s.height = 3;
             uint32_t n = 7;
             for (int y = 0; y < s.height; ++y) {
                 std::vector<uint32_t> samples;
                 for (int x = 0; x < s.width; ++x) {
                     const uint32_t v = corpus::Noise(n);
                     // Red is the lowest byte of a pixel and alpha the highest: v = 0x44332211 is
                     // stored as the samples 0x11, 0x22, 0x33, 0x44, so the expected pixel is v
                     // itself.
                     samples.insert(samples.end(), {v & 255, v >> 8 & 255, v >> 16 & 255, v >> 24});
                     want.push_back(v);
                 }
                 PackRow(s, samples, 4);
             }
         }},
        {"rgb8", [](corpus::PngLayout& s, Pixels& want) {
             s.width = 4, s.height = 3, s.colourType = PNG_COLOR_TYPE_RGB;
             uint32_t n = 11;
             for (int y = 0; y < s.height; ++y) {
                 std::vector<uint32_t> samples;
                 for (int x = 0; x < s.width; ++x) {
                     const uint32_t v = corpus::Noise(n);
                     samples.insert(samples.end(), {v & 255, v >> 8 & 255, v >> 16 & 255});
                     // The file has no alpha channel, so the decode must supply 255, which Rgba
                     // gives when its fourth argument is left out.
                     want.push_back(Rgba(v & 255, v >> 8 & 255, v >> 16 & 255));
                 }
                 PackRow(s, samples, 3);
             }
         }},
        {"grey8", [](corpus::PngLayout& s, Pixels& want) {
             s.width = 6, s.height = 2, s.colourType = PNG_COLOR_TYPE_GRAY;
             for (int y = 0; y < s.height; ++y) {
                 std::vector<uint32_t> samples;
                 for (int x = 0; x < s.width; ++x) {
                     // The largest value is 5 * 40 + 7 = 207, so no sample is cut when it is
                     // stored in a byte.
                     const uint32_t g = uint32_t(x * 40 + y * 7);
                     samples.push_back(g);
                     want.push_back(Rgba(g, g, g));
                 }
                 PackRow(s, samples, 1);
             }
         }},
        {"grey16", [](corpus::PngLayout& s, Pixels& want) {
             s.width = 3, s.height = 2, s.colourType = PNG_COLOR_TYPE_GRAY, s.depth = 16;
             for (int y = 0; y < s.height; ++y) {
                 std::vector<uint32_t> samples;
                 for (int x = 0; x < s.width; ++x) {
                     // The first sample, 0x12FF, tells dropping the low byte from rounding: the
                     // decode must give 0x12, while scaling to the nearest 8-bit value would give
                     // 0x13. The largest sample is 0xB901, still within 16 bits.
                     const uint32_t v = uint32_t(0x12FF + x * 0x3301 + y * 0x4000);
                     samples.push_back(v);
                     want.push_back(Rgba(v >> 8, v >> 8, v >> 8));
                 }
                 PackRow(s, samples, 1);
             }
         }},
        {"grey_alpha8", [](corpus::PngLayout& s, Pixels& want) {
             s.width = 3, s.height = 2, s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
             for (int y = 0; y < s.height; ++y) {
                 std::vector<uint32_t> samples;
                 for (int x = 0; x < s.width; ++x) {
                     // The first pixel has grey 3 and alpha 0, so the case also requires that the
                     // colour of a fully transparent pixel is kept and not cleared.
                     const uint32_t g = uint32_t(50 * x + 3), a = uint32_t(100 * y + 20 * x);
                     samples.insert(samples.end(), {g, a});
                     want.push_back(Rgba(g, g, g, a));
                 }
                 PackRow(s, samples, 2);
             }
         }},
        {"rgba16", [](corpus::PngLayout& s, Pixels& want) {
             s.width = 3, s.height = 2, s.depth = 16;
             uint32_t n = 5;
             for (int y = 0; y < s.height; ++y) {
                 std::vector<uint32_t> samples;
                 // Collects the high bytes of one pixel's red, green, blue and alpha in that
                 // order; the inner loop overwrites all four for the next pixel.
                 uint32_t hi[4];
                 for (int x = 0; x < s.width; ++x) {
                     for (uint32_t& h : hi) {
                         const uint32_t v = corpus::Noise(n) & 0xFFFF;
                         samples.push_back(v);
                         h = v >> 8;
                     }
                     want.push_back(Rgba(hi[0], hi[1], hi[2], hi[3]));
                 }
                 PackRow(s, samples, 4);
             }
         }},
        {"palette8_trns", [](corpus::PngLayout& s, Pixels& want) {
             s.width = 5, s.height = 2, s.colourType = PNG_COLOR_TYPE_PALETTE;
             s.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}, {200, 100, 50}};
             s.paletteAlpha = {0, 128, 255};  // entries 3 and 4 stay opaque
             for (int y = 0; y < s.height; ++y) {
                 std::vector<uint32_t> samples;
                 for (int x = 0; x < s.width; ++x) {
                     // Row 0 uses the entries 0 1 2 3 4 and row 1 uses 2 3 4 0 1, so both rows
                     // hold entries with a tRNS alpha and entries without one.
                     const int i = (x + y * 2) % 5;
                     samples.push_back(uint32_t(i));
                     const png_color c = s.palette[size_t(i)];
                     want.push_back(Rgba(c.red, c.green, c.blue, i < 3 ? s.paletteAlpha[size_t(i)] : 255));
                 }
                 PackRow(s, samples, 1);
             }
         }},
        {"palette8_opaque", [](corpus::PngLayout& s, Pixels& want) {
             s.width = 3, s.height = 1, s.colourType = PNG_COLOR_TYPE_PALETTE;
             s.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
             // The indices are deliberately not in table order, so a decode that took the position
             // for the index would give other colours.
             PackRow(s, {2, 0, 1}, 1);
             want = {Rgba(7, 8, 9), Rgba(1, 2, 3), Rgba(4, 5, 6)};
         }},
        {"palette4_trns_odd_width", [](corpus::PngLayout& s, Pixels& want) {
             // Five samples of 4 bits leave the low half of the third byte unused; a decoder that
             // turned it into a sixth pixel would shift the next row.
             s.width = 5, s.height = 2, s.colourType = PNG_COLOR_TYPE_PALETTE, s.depth = 4;
             for (int i = 0; i < 16; ++i) s.palette.push_back({uint8_t(i * 16), uint8_t(255 - i), uint8_t(i)});
             s.paletteAlpha = {7, 77};
             for (int y = 0; y < s.height; ++y) {
                 std::vector<uint32_t> samples;
                 for (int x = 0; x < s.width; ++x) {
                     // Row 0 gives 0 3 6 9 12 and row 1 gives 5 8 11 14 1, so the two entries with
                     // their own alpha are the first and the last pixel of the image.
                     const int i = (x * 3 + y * 5) % 16;
                     samples.push_back(uint32_t(i));
                     want.push_back(Rgba(uint32_t(i * 16), uint32_t(255 - i), uint32_t(i), i == 0 ? 7u : i == 1 ? 77u : 255u));
                 }
                 PackRow(s, samples, 1);
             }
         }},
        {"grey1", [](corpus::PngLayout& s, Pixels& want) {
             s.width = 10, s.height = 2, s.colourType = PNG_COLOR_TYPE_GRAY, s.depth = 1;
             for (int y = 0; y < s.height; ++y) {
                 std::vector<uint32_t> samples;
                 for (int x = 0; x < s.width; ++x) {
                     // One-bit grey has to be stretched to the full range, so a set bit becomes
                     // 255 and not 1. Ten pixels per row make each row run into a second byte.
                     const uint32_t bit = uint32_t((x + y) % 3 == 0);
                     samples.push_back(bit);
                     want.push_back(bit ? Rgba(255, 255, 255) : Rgba(0, 0, 0));
                 }
                 PackRow(s, samples, 1);
             }
         }},
        {"rgb8_interlaced", [](corpus::PngLayout& s, Pixels& want) {
             // At 9 x 7 each of the seven interlace passes holds at least one pixel. Rows are
             // still handed over whole and in display order, and the expected pixels do not depend
             // on how the file stores them.
             s.width = 9, s.height = 7, s.colourType = PNG_COLOR_TYPE_RGB, s.interlaced = true;
             uint32_t n = 3;
             for (int y = 0; y < s.height; ++y) {
                 std::vector<uint32_t> samples;
                 for (int x = 0; x < s.width; ++x) {
                     const uint32_t v = corpus::Noise(n);
                     samples.insert(samples.end(), {v & 255, v >> 8 & 255, v >> 16 & 255});
                     want.push_back(Rgba(v & 255, v >> 8 & 255, v >> 16 & 255));
                 }
                 PackRow(s, samples, 3);
             }
         }},
    };
    return cases;
}

// The full decode and the header reader are checked against the same layout, so the two cannot
// disagree on the size unnoticed.
TEST(ImageDecode, PngOfEveryColourTypeGivesItsRgba)
{
    for (const PngCase& c : PngCases()) {
        SCOPED_TRACE(c.name);
        corpus::PngLayout layout;
        Pixels want;
        c.build(layout, want);
        const Bytes file = corpus::WritePng(layout);
        int w = 0, h = 0;
        // The call fills w and h, which is why the size checks come after it. On a refusal the
        // result is empty and differs from want, which has at least one pixel in each case.
        EXPECT_EQ(DecodePng(file, &w, &h), want);
        EXPECT_EQ(w, layout.width);
        EXPECT_EQ(h, layout.height);
        int hw = 0, hh = 0;
        EXPECT_EQ(ReadPNGFileHeader(file.data(), uint32_t(file.size()), &hw, &hh, false), 1);
        EXPECT_EQ(hw, layout.width);
        EXPECT_EQ(hh, layout.height);
    }
}

// The slot holds one image: the same file again gives it back, another
// file is decoded rather than answered with the held pixels.
TEST(ImageDecode, PngSlotNeverAnswersWithAnotherFilesPixels)
{
    // The images differ in width as well as colour, so stale pixels and a stale size both show.
    const uint8_t red[4] = {255, 0, 0, 255}, blue[8] = {0, 0, 255, 255, 0, 0, 255, 255};
    const Bytes a = solvane::gamedata::EncodePng(1, 1, red);
    const Bytes b = solvane::gamedata::EncodePng(2, 1, blue);
    int w = 0, h = 0;
    uint32_t* first = ReadPNGFile(a.data(), uint32_t(a.size()), &w, &h, false);
    ASSERT_NE(first, nullptr);
    // Comparing pointers shows that the held block itself came back and not a second decode of the
    // same bytes.
    EXPECT_EQ(ReadPNGFile(a.data(), uint32_t(a.size()), &w, &h, false), first);
    // This read replaces the slot's image, so first is not used from here on. The one FreePNGFile
    // at the end is enough for the three reads.
    uint32_t* second = ReadPNGFile(b.data(), uint32_t(b.size()), &w, &h, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(second[0], Rgba(0, 0, 255));
    FreePNGFile();
}

TEST(ImageDecode, JpegMatchesLibjpegsOwnDecode)
{
    struct Case {
        const char* name;
        int components;
        int height;
    };
    // Sizes not multiples of the 8x8 blocks; 300 rows cross the doublings
    // of the frame, which grows as rows arrive.
    const Case cases[] = {{"grey", 1, 21}, {"rgb", 3, 21}, {"cmyk", 4, 21}, {"rgb, 300 rows", 3, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = 37, h = c.height;
        Bytes samples;
        uint32_t n = 99;
        // A sawtooth with noise in its low four bits: the sawtooth stays at or below 250, and
        // changing the low four bits cannot take it past 255.
        for (int i = 0; i < w * h * c.components; ++i)
            samples.push_back(uint8_t((i * 7 % 251) ^ (corpus::Noise(n) & 15)));
        const Bytes file = corpus::WriteJpeg(w, h, c.components, samples);
        int rw = 0, rh = 0;
        // JPEG loses detail, so the samples that were written cannot serve as the expected pixels;
        // the reference decode of the same file does.
        const Pixels want = corpus::ReferenceJpeg(file, &rw, &rh);
        int dw = 0, dh = 0;
        uint32_t* got = ReadJPEGFile(file.data(), uint32_t(file.size()), &dw, &dh, false);
        ASSERT_NE(got, nullptr);
        // The comparison is exact, with no tolerance. Take copies the pixels because got belongs
        // to this test until FreeJPEGFile below.
        EXPECT_EQ(Take(got, dw, dh), want);
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        FreeJPEGFile(got);
        // Red (bits 0 to 7) must equal blue (bits 16 to 23) in a grey image. This checks the
        // reference itself, since the comparison above only shows that both decodes agree.
        if (c.components == 1) {
            EXPECT_EQ(want[0] & 0xFF, (want[0] >> 16) & 0xFF);
        }
        int hw = 0, hh = 0;
        EXPECT_EQ(ReadJPEGFileHeader(file.data(), uint32_t(file.size()), &hw, &hh, false), 1);
        EXPECT_EQ(hw, w);
        EXPECT_EQ(hh, h);
    }
}

// The eight colours all differ, so a wrong index always shows as a wrong pixel.
const std::vector<GifColorType> kEight = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                          {255, 255, 0}, {90, 60, 30},  {0, 255, 255}, {255, 255, 255}};

// A transparent entry keeps its table colour and loses only its alpha: entry 5 becomes (90, 60,
// 30, 0).
uint32_t FromTable(const std::vector<GifColorType>& t, int i, bool transparent = false)
{
    return Rgba(t[size_t(i)].Red, t[size_t(i)].Green, t[size_t(i)].Blue, transparent ? 0 : 255);
}

// With fill false, transparent pixels come back in their table colour. The block belongs to the
// caller, so it is copied and then freed, and a refusal ends as an empty vector.
Pixels DecodeGif(const Bytes& file, bool fill, int* w, int* h)
{
    uint32_t* p = ReadGIFFile(file.data(), uint32_t(file.size()), w, h, false, fill);
    Pixels out = Take(p, *w, *h);
    FreeGIFFile(p);
    return out;
}

TEST(ImageDecode, GifTransparencyComesFromTheLastMarkingControlBlock)
{
    struct Case {
        const char* name;
        // Each pair is the transparency flag and then the colour index: {1, 5} marks index 5,
        // while {0, 3} names index 3 without marking it.
        std::vector<std::pair<uint8_t, uint8_t>> controls;
        int transparent;  // -1: none
    };
    const Case cases[] = {
        {"one block", {{1, 5}}, 5},
        {"last marking block wins", {{1, 2}, {1, 5}}, 5},
        {"a block without the flag marks nothing", {{0, 3}}, -1},
        {"no block", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        corpus::GifImage image;
        image.width = 8, image.height = 2, image.controls = c.controls;
        // Each of the two rows runs through the indices 0 to 7, so a marked index is transparent
        // once per row. A case with -1 matches none of them.
        for (int i = 0; i < 16; ++i) image.indices.push_back(uint8_t(i % 8));
        const Bytes file = corpus::WriteGif(8, 2, kEight, image);
        Pixels want;
        for (int i = 0; i < 16; ++i) want.push_back(FromTable(kEight, i % 8, i % 8 == c.transparent));
        int w = 0, h = 0;
        EXPECT_EQ(DecodeGif(file, false, &w, &h), want);
        EXPECT_EQ(w, 8);
        EXPECT_EQ(h, 2);
    }
}

// Filling gives a transparent pixel the mean colour of its opaque 3x3
// neighbours (clipped at the border) and keeps its alpha 0.
TEST(ImageDecode, GifFillColoursTransparentPixelsFromOpaqueNeighbours)
{
    corpus::GifImage image;
    image.width = 3, image.height = 3, image.controls = {{1, 0}};
    // 1 2 3 / 4 0 5 / 6 7 0: index 0 is transparent.
    image.indices = {1, 2, 3, 4, 0, 5, 6, 7, 0};
    const Bytes file = corpus::WriteGif(3, 3, kEight, image);
    int w = 0, h = 0;
    const Pixels got = DecodeGif(file, true, &w, &h);
    ASSERT_EQ(got.size(), 9u);
    // Sums each channel over the given table entries and divides rounding down: entries 5 and 7
    // give (90 + 255) / 2 = 172, then 157 and 142, with alpha 0.
    auto mean = [](std::initializer_list<int> idx) {
        uint32_t r = 0, g = 0, b = 0;
        for (int i : idx) r += kEight[size_t(i)].Red, g += kEight[size_t(i)].Green, b += kEight[size_t(i)].Blue;
        const uint32_t n = uint32_t(idx.size());
        return Rgba(r / n, g / n, b / n, 0);
    };
    // The centre has eight neighbours, but the lower right one is transparent too and must not
    // count, which leaves seven.
    EXPECT_EQ(got[4], mean({1, 2, 3, 4, 5, 6, 7}));
    // The corner has three neighbours inside the image. The centre is one of them and is left out
    // although it gets a fill colour itself, so filled pixels do not feed each other's means.
    EXPECT_EQ(got[8], mean({5, 7}));
    EXPECT_EQ(got[0], FromTable(kEight, 1));
    const Pixels plain = DecodeGif(file, false, &w, &h);
    EXPECT_EQ(plain[4], FromTable(kEight, 0, true));
}

TEST(ImageDecode, GifLocalTableAndPlacementOnTheScreen)
{
    // Indices 0 and 1 are black and red in the screen's table, so using that table instead of the
    // image's own one would show.
    const std::vector<GifColorType> local = {{9, 9, 9}, {1, 2, 3}};
    corpus::GifImage image;
    image.left = 1, image.top = 1, image.width = 2, image.height = 2;
    image.localColours = local;
    image.indices = {1, 0, 0, 1};
    const Bytes file = corpus::WriteGif(4, 3, kEight, image);
    int w = 0, h = 0;
    const Pixels got = DecodeGif(file, false, &w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    // Pixels of the screen that the image does not cover are expected as 0, transparent black.
    Pixels want(12, 0);
    // The image's top left pixel lands at row 1, column 1 of a screen 4 wide, which is 1 * 4 + 1 =
    // 5. Its rows therefore cover 5, 6 and 9, 10, and the indices 1 0 0 1 put entry 1 at 5 and 10.
    want[5] = want[10] = Rgba(1, 2, 3);
    want[6] = want[9] = Rgba(9, 9, 9);
    EXPECT_EQ(got, want);
    int hw = 0, hh = 0;
    EXPECT_EQ(ReadGIFFileHeader(file.data(), uint32_t(file.size()), &hw, &hh, false), 1);
    // The size reported is the screen's 4 x 3, not the image's 2 x 2.
    EXPECT_EQ(hw, 4);
    EXPECT_EQ(hh, 3);
}

// Only the first image is drawn, its rows placed where an interlaced file
// stores them and cut at the screen's edge; later images are read through,
// so a damaged one still refuses the file.
TEST(ImageDecode, GifDrawsTheFirstImageAndReadsThroughTheRest)
{
    // Stepping by 5 modulo 8 passes through all eight colours before repeating, and salt shifts
    // the start so that two images of one size differ.
    const auto pattern = [](int width, int height, int salt) {
        corpus::GifImage image;
        image.width = width, image.height = height;
        for (int i = 0; i < width * height; ++i) image.indices.push_back(uint8_t((i * 5 + salt) % 8));
        return image;
    };
    // The screen drawn with image (at its place, cut at the edges): the model.
    const auto drawn = [](int sw, int sh, const corpus::GifImage& image) {
        // The model ignores the interlaced flag, because indices are listed in display order
        // whichever way the file stores its rows.
        Pixels want(size_t(sw) * sh, 0);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.left + x < sw && image.top + y < sh)
                    want[size_t(image.top + y) * sw + size_t(image.left + x)] =
                        FromTable(kEight, image.indices[size_t(y) * image.width + size_t(x)]);
        return want;
    };
    // Eleven rows put something into each of the four GIF passes: rows 0 8, then 4, then 2 6 10,
    // then the odd ones.
    corpus::GifImage interlaced = pattern(3, 11, 1);
    interlaced.interlaced = true;
    // Placed at (1, 1) on a 4 x 3 screen, this 6 x 5 image shows only its first 3 columns and 2
    // rows.
    corpus::GifImage wide = pattern(6, 5, 2);
    wide.left = 1, wide.top = 1;
    const corpus::GifImage second = pattern(4, 3, 6);
    struct Case {
        const char* name;
        std::vector<corpus::GifImage> images;
        int screenWidth, screenHeight;
    };
    const Case cases[] = {
        {"interlaced rows", {interlaced}, 3, 11},
        {"an image larger than the screen", {wide}, 4, 3},
        {"a second image", {pattern(4, 3, 3), second}, 4, 3},
        {"an interlaced second image", {wide, interlaced}, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = corpus::WriteGifImages(c.screenWidth, c.screenHeight, kEight, c.images);
        int w = 0, h = 0;
        EXPECT_EQ(DecodeGif(file, false, &w, &h), drawn(c.screenWidth, c.screenHeight, c.images[0]));
        EXPECT_EQ(w, c.screenWidth);
        EXPECT_EQ(h, c.screenHeight);
    }

    // A second image cut short, or one declaring more pixels than an int
    // counts (65535 x 65535, its descriptor's size patched), refuses the file.
    const Bytes two = corpus::WriteGifImages(4, 3, kEight, {pattern(4, 3, 3), second});
    const Bytes cut(two.begin(), two.end() - 6);
    Bytes huge = two;
    // The image separator, left and top 0, width 4 and height 3, each number low byte first. Both
    // images have this size and place, so the pattern is expected twice.
    const uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, 4, 0, 3, 0};
    // The last match is the second image's descriptor. The check against the first match below
    // makes sure there are two, since patching the first image would test something else.
    const auto at = std::find_end(huge.begin(), huge.end(), std::begin(descriptor), std::end(descriptor));
    ASSERT_NE(at, huge.end());
    ASSERT_NE(at, std::search(huge.begin(), huge.end(), std::begin(descriptor), std::end(descriptor)));
    // Offsets 5 to 8 are the width and height. Both become 65535, a product of 4294836225, above
    // the int limit of 2147483647.
    std::fill(at + 5, at + 9, uint8_t(0xFF));
    const Bytes* refused[] = {&cut, &huge};
    for (const Bytes* file : refused) {
        int w = 0, h = 0;
        uint32_t* p = ReadGIFFile(file->data(), uint32_t(file->size()), &w, &h, false, false);
        EXPECT_EQ(p, nullptr);
        FreeGIFFile(p);
    }
}

// QOIF -----------------------------------------------------------------

Bytes QoifFile(int w, int h, const Bytes& ops)
{
    // A 12-byte header: the magic, width and height as 16-bit numbers with the low byte first, and
    // four zero bytes. The operations start at byte 12.
    Bytes file = {'f', 'i', 'o', 'q', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 0, 0, 0};
    file.insert(file.end(), ops.begin(), ops.end());
    return file;
}

// Null pixels give an empty vector.
Pixels DecodeQoif(const Bytes& file, int* w = nullptr, int* h = nullptr)
{
    // The sizes are handed on even when the decode fails, so callers that care about failure look
    // at the empty vector.
    int dw = -1, dh = -1;
    uint32_t* p = ReadQOIFFile(file.data(), uint32_t(file.size()), &dw, &dh, false);
    Pixels out = Take(p, dw, dh);
    FreeQOIFFile(p);
    if (w) *w = dw;
    if (h) *h = dh;
    return out;
}

Pixels Repeat(uint32_t pixel, size_t n, std::initializer_list<uint32_t> tail = {})
{
    Pixels p(n, pixel);
    p.insert(p.end(), tail);
    return p;
}

TEST(ImageDecode, QoifOperationsGiveTheirPixels)
{
    // The decoder starts with opaque black as its previous pixel, so an operation that repeats or
    // changes the pixel before the first one works from this.
    const uint32_t black = Rgba(0, 0, 0);
    struct Case {
        const char* name;
        int w;
        Bytes ops;
        Pixels want;  // empty: the decode fails
    };
    // A run gives one pixel more than its count: 0x5F repeats 31 + 1 = 32 times. Long runs go on
    // from there, so 0x7F 0xFF gives 0x1FFF + 33 = 8224. The 0xF8 0x7F after a run sets red, which
    // exposes a run one pixel too long or short. Differences are signed and wrap: 0xAA is -2 per
    // channel and turns (1, 0, 0) into (255, 254, 254).
    const Case cases[] = {
        {"1111 0000 repeats the starting pixel", 1, {0xF0}, {black}},
        {"index at the start is transparent black", 1, {0x00}, {0}},
        {"1111 0000 stores into slot 63", 2, {0xF0, 0x3F}, {black, black}},
        {"short run of 1", 2, {0x40, 0xF8, 0x7F}, Repeat(black, 1, {Rgba(0x7F, 0, 0)})},
        {"short run of 32", 33, {0x5F, 0xF8, 0x7F}, Repeat(black, 32, {Rgba(0x7F, 0, 0)})},
        {"long run of 33", 34, {0x60, 0x00, 0xF8, 0x7F}, Repeat(black, 33, {Rgba(0x7F, 0, 0)})},
        {"long run of 8224", 8225, {0x7F, 0xFF, 0xF8, 0x7F}, Repeat(black, 8224, {Rgba(0x7F, 0, 0)})},
        {"1-byte difference wraps", 2, {0xF8, 0x01, 0xAA}, {Rgba(1, 0, 0), Rgba(255, 254, 254)}},
        {"2-byte difference", 1, {0xD0, 0x78}, {Rgba(240, 7, 248)}},
        {"3-byte difference with alpha", 1, {0xE8, 0x3F, 0xF0}, {Rgba(240, 15, 255, 239)}},
        {"flagged channels replaced", 1, {0xF5, 0x11, 0x22}, {Rgba(0, 0x11, 0, 0x22)}},
        // A = (16,0,0,255) goes to slot (16 ^ 255) & 63 = 47; after B the
        // index op makes A the previous pixel again, so the run repeats A.
        {"an index op becomes the previous pixel", 4, {0xF8, 0x10, 0xF4, 0x05, 0x2F, 0x40},
         {Rgba(16, 0, 0), Rgba(16, 5, 0), Rgba(16, 0, 0), Rgba(16, 0, 0)}},
        {"bytes after the last pixel are ignored", 1, {0xF0, 0xFF, 0xFF}, {black}},
        {"a run past the end is cut at the image", 2, {0x5F}, {black, black}},
        {"the stream ends before the image", 2, {0xF0}, {}},
        {"a two-byte op cut after its tag", 2, {0xF0, 0xC0}, {}},
        {"a flag op missing its bytes", 1, {0xFF, 0x01, 0x02}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each image is a single row, so the width alone says how many pixels the operations must
        // give.
        EXPECT_EQ(DecodeQoif(QoifFile(c.w, 1, c.ops)), c.want);
    }
}

Pixels NoisyImage(int w, int h, uint32_t seed)
{
    // Runs, repeats of earlier colours, small and large changes, alpha.
    Pixels p;
    // The first two colours differ by +1, -1 and 0, which suits a small difference; the others
    // bring in partial and zero alpha.
    const uint32_t palette[4] = {Rgba(10, 20, 30), Rgba(11, 19, 30), Rgba(200, 0, 90, 128), 0};
    for (int i = 0; i < w * h; ++i) {
        const uint32_t r = corpus::Noise(seed);
        // With no pixel to repeat yet, this falls through to the last branch, so back() is not
        // called on an empty vector.
        if (r % 5 == 0 && !p.empty()) p.push_back(p.back());
        else if (r % 5 == 1) p.push_back(palette[(r >> 8) % 4]);
        else if (r % 5 == 2 && !p.empty()) p.push_back(p.back() + 0x00010101u);
        else p.push_back(r);
    }
    return p;
}

// A header may ask only for the pixels its operations can give (a long run
// gives the most, 8224 pixels in two bytes): the longest run fills a row of
// 8224, while a 16384 x 16384 header over the same two bytes is refused
// without the reader ever holding its gigabyte.
TEST(ImageDecode, QoifHeaderLargerThanItsOperationsIsRefusedBeforeAllocating)
{
    const Bytes longestRun = {0x7F, 0xFF};
    int w = 0, h = 0;
    EXPECT_EQ(DecodeQoif(QoifFile(8224, 1, longestRun), &w, &h), Repeat(Rgba(0, 0, 0), 8224));
    EXPECT_EQ(w, 8224);

    // The peak is lowered to the current total first; otherwise an earlier, larger peak would hide
    // what this decode allocates.
    MemoryManager::m_Peak = MemoryManager::m_Total;
    const int64_t before = MemoryManager::m_Total;
    EXPECT_TRUE(DecodeQoif(QoifFile(16384, 16384, longestRun)).empty());
    // 16384 x 16384 pixels of 4 bytes would be 1 GiB, while the limit here is 1 MiB above the
    // starting total.
    EXPECT_LT(MemoryManager::m_Peak - before, int64_t(1) << 20);
}

TEST(ImageDecode, QoifPagesFromTheWriterDecodeExactly)
{
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "2zoq" : "fioq");
        const int w = 67, h = 45;
        const Pixels image = NoisyImage(w, h, 1234);
        // The writer takes bytes in R, G, B, A order, which is how these pixels lie in memory on a
        // little-endian machine.
        const Bytes file = solvane::gamedata::EncodeQoif(
            w, h, reinterpret_cast<const uint8_t*>(image.data()), compressed);
        int dw = 0, dh = 0;
        EXPECT_EQ(DecodeQoif(file, &dw, &dh), image);
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        int hw = 0, hh = 0;
        EXPECT_EQ(ReadQOIFFileHeader(file.data(), uint32_t(file.size()), &hw, &hh, false), 1);
        EXPECT_EQ(hw, w);
        EXPECT_EQ(hh, h);
    }
}

// A "2zoq" page whose body is not what its header says is refused, and
// everything it allocated is freed (the leak checker watches).
TEST(ImageDecode, CompressedQoifRefusesBodiesThatDisagreeWithTheHeader)
{
    const Pixels image = NoisyImage(9, 7, 77);
    const Bytes good = solvane::gamedata::EncodeQoif(9, 7, reinterpret_cast<const uint8_t*>(image.data()), true);
    // The unchanged page must decode, or the refusals below would prove nothing about the changes
    // made to it.
    ASSERT_EQ(DecodeQoif(good), image);
    // Works on a copy, so each case differs from the good page by its own change alone.
    auto rewrite = [&](const std::function<void(Bytes&)>& change) {
        Bytes b = good;
        change(b);
        return b;
    };
    // Builds a page whose inner file is complete and correctly compressed but has its own size,
    // while the outer header always says 9 x 7.
    auto packInner = [&](int iw, int ih) {
        const Pixels inner = NoisyImage(iw, ih, 5);
        Bytes plain = solvane::gamedata::EncodeQoif(uint16_t(iw), uint16_t(ih), reinterpret_cast<const uint8_t*>(inner.data()));
        // bzip2 asks for an output buffer 1% larger than the input plus 600 bytes, so twice the
        // input plus 600 is enough. n goes in as the buffer's size and comes out as the number of
        // bytes written.
        Bytes packed(plain.size() * 2 + 600);
        unsigned int n = unsigned(packed.size());
        BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &n, reinterpret_cast<char*>(plain.data()),
                                 unsigned(plain.size()), 9, 0, 0);
        // The header states the length of the inner file before compression, low byte first in
        // bytes 8 to 11.
        const uint32_t len = uint32_t(plain.size());
        Bytes file = {'2', 'z', 'o', 'q', 9, 0, 7, 0, uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24)};
        file.insert(file.end(), packed.begin(), packed.begin() + n);
        return file;
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    // The top length byte set to 0x7F claims about 2 GB. Byte 20 is the ninth byte of the bzip2
    // stream, which follows the 12-byte header. The 7 x 9 inner file has the same 63 pixels as 9 x
    // 7, so comparing pixel counts alone would let it through.
    const Case cases[] = {
        {"body longer than its stated length", rewrite([](Bytes& b) {
             const uint32_t len = (uint32_t(b[8]) | uint32_t(b[9]) << 8 | uint32_t(b[10]) << 16) - 1;
             b[8] = uint8_t(len), b[9] = uint8_t(len >> 8), b[10] = uint8_t(len >> 16);
         })},
        {"stated length far beyond what the image can need", rewrite([](Bytes& b) { b[11] = 0x7F; })},
        {"damaged bzip2 stream", rewrite([](Bytes& b) { b[20] ^= 0x55; })},
        {"inner file larger than the outer header", packInner(12, 9)},
        {"inner file of another shape", packInner(7, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(DecodeQoif(c.file).empty());
    }
}

TEST(ImageDecode, QoifHeadersWithoutMagicOrSizeAreRefused)
{
    // 0x45 is a short run of 5 + 1 = 6 pixels, exactly the 3 x 2 image, so only the header can be
    // at fault in the cases below.
    const Bytes ok = QoifFile(3, 2, {0x45});
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"shorter than the header", Bytes(ok.begin(), ok.begin() + 11)},
        {"other magic", [&] { Bytes b = ok; b[0] = 'x'; return b; }()},
        {"width 0", QoifFile(0, 2, {0x45})},
        {"height 0", QoifFile(3, 0, {0x45})},
    };
    EXPECT_EQ(DecodeQoif(ok).size(), 6u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // -7 is a marker: finding it again shows that a refused header leaves the caller's width
        // alone.
        int w = -7, h = -7;
        EXPECT_EQ(ReadQOIFFileHeader(c.file.data(), uint32_t(c.file.size()), &w, &h, false), 0);
        EXPECT_EQ(w, -7);
        EXPECT_TRUE(DecodeQoif(c.file).empty());
    }
}

} // namespace
