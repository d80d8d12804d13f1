// Cut and damaged image files: every decoder stops at the end of its data
// (each file sits in a block of exactly its length, so the address checker
// sees any read past it), makes progress on any input, and says why it
// failed.
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "ImageCorpus.h"
#include "core/MemoryManager.h"
#include "gamedata/ImageEncode.h"
#include "gfx/ImageDecode.h"

using corpus::Bytes;

namespace {

struct Format {
    const char* name;
    Bytes file;
    const char* message;  // the start of the log line of a refusal
    // Decodes; true when pixels came back (they are freed here).
    std::function<bool(const uint8_t*, uint32_t)> decode;
};

bool DecodePng(const uint8_t* d, uint32_t n)
{
    int w = 0, h = 0;
    const bool ok = ReadPNGFile(d, n, &w, &h, false) != nullptr;
    if (ok) {
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
    } else {
        EXPECT_EQ(w, -1);
    }
    FreePNGFile();
    return ok;
}

template <uint32_t* (*Read)(const void*, uint32_t, int*, int*, bool), void (*Free)(void*)>
bool DecodeWith(const uint8_t* d, uint32_t n)
{
    int w = 0, h = 0;
    uint32_t* p = Read(d, n, &w, &h, false);
    if (p) {
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        // Touch every pixel: the block must be as large as the size says.
        uint32_t sum = 0;
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i) sum += p[i];
        (void)sum;
    }
    Free(p);
    return p != nullptr;
}

bool DecodeGif(const uint8_t* d, uint32_t n)
{
    int w = 0, h = 0;
    uint32_t* p = ReadGIFFile(d, n, &w, &h, false, true);
    FreeGIFFile(p);
    return p != nullptr;
}

std::vector<uint32_t> Noise(int count, uint32_t seed)
{
    std::vector<uint32_t> p;
    for (int i = 0; i < count; ++i) p.push_back(corpus::Noise(seed));
    return p;
}

const std::vector<Format>& Formats()
{
    static const std::vector<Format> formats = [] {
        const int w = 48, h = 40;
        const std::vector<uint32_t> pixels = Noise(w * h, 42);
        const auto* rgba = reinterpret_cast<const uint8_t*>(pixels.data());
        Bytes rgb;
        for (uint32_t p : pixels) rgb.insert(rgb.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
        corpus::GifImage gif;
        gif.width = w, gif.height = h, gif.controls = {{1, 3}};
        for (uint32_t p : pixels) gif.indices.push_back(uint8_t(p & 7));
        const std::vector<GifColorType> table(8, GifColorType{1, 2, 3});
        return std::vector<Format>{
            {"png", solvane::gamedata::EncodePng(w, h, rgba), "ReadPNG", DecodePng},
            {"png (no signature)", solvane::gamedata::EncodePng(w, h, rgba), "Not a PNG", DecodePng},
            {"jpeg", corpus::WriteJpeg(w, h, 3, rgb, 95), "ReadJPEG", DecodeWith<ReadJPEGFile, FreeJPEGFile>},
            {"gif", corpus::WriteGif(w, h, table, gif), "ReadGIF", DecodeGif},
            {"qoif", solvane::gamedata::EncodeQoif(w, h, rgba), "ReadQOIF", DecodeWith<ReadQOIFFile, FreeQOIFFile>},
            {"qoif bzip2", solvane::gamedata::EncodeQoif(w, h, rgba, true), "ReadQOIF",
             DecodeWith<ReadQOIFFile, FreeQOIFFile>},
        };
    }();
    return formats;
}

// The decode of the bytes in a block of exactly their length.
bool DecodeExact(const Format& f, const Bytes& bytes)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return f.decode(copy.get(), uint32_t(bytes.size()));
}

TEST(ImageDamage, CutFilesFailWithTheirFormatsMessage)
{
    for (const Format& f : Formats()) {
        ASSERT_TRUE(DecodeExact(f, f.file)) << f.name;
        const size_t n = f.file.size();
        const bool signatureCut = std::string(f.name).find("no signature") != std::string::npos;
        const std::vector<size_t> cuts =
            signatureCut ? std::vector<size_t>{0, 1, 7} : std::vector<size_t>{11, 16, 30, n / 3, n / 2, 2 * n / 3, n * 9 / 10};
        for (size_t cut : cuts) {
            SCOPED_TRACE(std::string(f.name) + " cut at " + std::to_string(cut));
            ConsoleLines log;
            EXPECT_FALSE(DecodeExact(f, Bytes(f.file.begin(), f.file.begin() + long(cut))));
            EXPECT_TRUE(log.Has(f.message));
        }
    }
}

// A marker segment whose length runs past the end of the data: the skip
// stops at the end instead of asking for bytes that never come.
TEST(ImageDamage, JpegSegmentLongerThanTheFileFails)
{
    const Bytes file = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 'E', 'x', 'i', 'f', 0, 0, 1, 2, 3};
    ConsoleLines log;
    int w = 0, h = 0;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size()]);
    std::copy(file.begin(), file.end(), exact.get());
    EXPECT_EQ(ReadJPEGFile(exact.get(), uint32_t(file.size()), &w, &h, false), nullptr);
    EXPECT_EQ(ReadJPEGFileHeader(exact.get(), uint32_t(file.size()), &w, &h, false), 0);
    EXPECT_TRUE(log.Has("ReadJPEG"));
}

// Scan data that a marker ends early (here the file's end marker, half way
// through the data) leaves the image incomplete, as a cut file does: the
// decode stops there and fails, instead of filling the rest of a frame the
// header may declare hundreds of millions of pixels large.
TEST(ImageDamage, JpegScanEndedEarlyByAMarkerFails)
{
    const Format& jpeg = Formats()[2];
    ASSERT_STREQ(jpeg.name, "jpeg");
    size_t scan = 0;
    for (size_t i = 2; i + 1 < jpeg.file.size() && !scan; ++i)
        if (jpeg.file[i] == 0xFF && jpeg.file[i + 1] == 0xDA) scan = i + 2 + (size_t(jpeg.file[i + 2]) << 8 | jpeg.file[i + 3]);
    ASSERT_GT(scan, 0u);
    size_t mid = scan + (jpeg.file.size() - scan) / 2;
    while (jpeg.file[mid - 1] == 0xFF) ++mid;  // not inside a stuffed byte
    Bytes ended(jpeg.file.begin(), jpeg.file.begin() + long(mid));
    ended.insert(ended.end(), {0xFF, 0xD9});
    ConsoleLines log;
    EXPECT_FALSE(DecodeExact(jpeg, ended));
    EXPECT_TRUE(log.Has("ReadJPEG :: the JPEG data ends early"));
    EXPECT_TRUE(DecodeExact(jpeg, jpeg.file));
}

// Bytes changed anywhere after the first few: the result may be an image or
// a refusal, but never a read outside the data, a hang or a crash.
TEST(ImageDamage, ChangedBytesNeverReadOutsideTheData)
{
    ConsoleLines quiet;
    for (const Format& f : Formats()) {
        SCOPED_TRACE(f.name);
        uint32_t seed = 2024;
        int refused = 0;
        for (int round = 0; round < 150; ++round) {
            Bytes damaged = f.file;
            const int changes = 1 + int(corpus::Noise(seed) % 4);
            for (int c = 0; c < changes; ++c) {
                const size_t at = 4 + corpus::Noise(seed) % (damaged.size() - 4);
                damaged[at] = uint8_t(corpus::Noise(seed));
            }
            if (!DecodeExact(f, damaged)) ++refused;
        }
        RecordProperty(std::string(f.name) + "_refused", refused);
    }
}

// A header that asks for an image too large to hold is refused before
// anything of that size is allocated.
TEST(ImageDamage, HugeSizesInHeadersAreRefused)
{
    ConsoleLines quiet;
    const Bytes qoif = {'f', 'i', 'o', 'q', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x5F};
    int w = 0, h = 0;
    EXPECT_EQ(ReadQOIFFile(qoif.data(), uint32_t(qoif.size()), &w, &h, false), nullptr);

    const uint32_t pixel = 0xFF00FF00u;
    Bytes png = solvane::gamedata::EncodePng(1, 1, reinterpret_cast<const uint8_t*>(&pixel));
    // Width and height in the header chunk (big-endian at 16 and 20) set to
    // 100000, with the chunk's CRC made to match.
    png[17] = 0x01, png[18] = 0x86, png[19] = 0xA0;
    png[21] = 0x01, png[22] = 0x86, png[23] = 0xA0;
    const uLong crc = crc32(0, png.data() + 12, 17);
    png[29] = uint8_t(crc >> 24), png[30] = uint8_t(crc >> 16), png[31] = uint8_t(crc >> 8), png[32] = uint8_t(crc);
    EXPECT_EQ(ReadPNGFile(png.data(), uint32_t(png.size()), &w, &h, false), nullptr);
    FreePNGFile();

    corpus::GifImage gif;
    gif.width = 1, gif.height = 1, gif.indices = {0};
    const Bytes big = corpus::WriteGif(65535, 65535, {{1, 2, 3}, {4, 5, 6}}, gif);
    EXPECT_EQ(ReadGIFFile(big.data(), uint32_t(big.size()), &w, &h, false, false), nullptr);
}

} // namespace
