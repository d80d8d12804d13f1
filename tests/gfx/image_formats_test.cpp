// Telling image files apart, the headers of the formats that upload as
// stored, the global texture scale, and decodes run on the job manager.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "GfxFixture.h"
#include "ImageCorpus.h"
#include "core/JobManager.h"
#include "core/MemoryManager.h"
#include "gamedata/ImageEncode.h"
#include "gfx/ImageDecode.h"

using corpus::Bytes;

namespace {

// Takes the buffer by value and returns it, so the caller's copy is untouched and calls can be
// nested to set several fields of one header. The offset is in bytes and needs no alignment.
Bytes WithWord(Bytes b, size_t at, uint32_t v)
{
    // A short buffer grows with zero bytes just far enough to hold the word, and a long one keeps
    // its length. That lets a header be built up from an empty Bytes().
    if (b.size() < at + 4) b.resize(at + 4);
    // Least significant byte first, whatever the host's order: 0x474E5089 is stored as 89 50 4E
    // 47, the start of a PNG file.
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    return b;
}

// Each file is zeros except for the word under test, so nothing but that word can decide the
// answer.
TEST(ImageFormats, FirstBytesNameTheFormat)
{
    // 64 bytes leave room for the tag that sits at offset 44 and ends at byte 47.
    const Bytes pad(64, 0);
    struct Case {
        Bytes file;
        ImageFileFormat want;
    };
    // The check after the loop picks the PVR row by its index, 8, so a row added or moved above it
    // means changing that index too. The 47-byte row is one byte too short to hold a word at 44,
    // and the three-byte row is too short to hold a first word at all.
    const Case cases[] = {
        {WithWord(pad, 0, 0x474E5089u), ImageFileFormat::PNG},
        {WithWord(pad, 0, FourCC("fioq")), ImageFileFormat::QOIF},
        {WithWord(pad, 0, FourCC("2zoq")), ImageFileFormat::QOIF},
        {WithWord(pad, 0, FourCC("GIF8")), ImageFileFormat::GIF},
        {WithWord(pad, 0, 0x12FFD8FFu), ImageFileFormat::JPEG},
        {WithWord(pad, 0, FourCC("DDS ")), ImageFileFormat::DDS},
        {WithWord(pad, 0, 0x5CA1AB13u), ImageFileFormat::ASTC},
        {WithWord(pad, 0, FourCC("RAW ")), ImageFileFormat::RAW},
        {WithWord(pad, 44, FourCC("PVR!")), ImageFileFormat::PVR},
        // The first word wins over a "PVR!" further on.
        {WithWord(WithWord(pad, 44, FourCC("PVR!")), 0, FourCC("GIF8")), ImageFileFormat::GIF},
        {Bytes(pad.begin(), pad.begin() + 47), ImageFileFormat::Unknown},
        {Bytes{0x89, 0x50, 0x4E}, ImageFileFormat::Unknown},
        {WithWord(pad, 0, 0xDEADBEEFu), ImageFileFormat::Unknown},
    };
    for (const Case& c : cases) {
        // The three-byte file has no first word to read, so its trace prints 0 instead.
        SCOPED_TRACE(::testing::PrintToString(c.file.size() >= 4 ? ImageFileFirstWord(c.file.data(), 4) : 0));
        EXPECT_EQ(IdentifyImageFile(c.file.data(), uint32_t(c.file.size())), c.want);
    }
    // The PVR file begins with four zero bytes; its tag further on must not leak into the first
    // word.
    EXPECT_EQ(ImageFileFirstWord(cases[8].file.data(), 64), 0u);
}

// Builds a DDS file with three mips and a size of 64 by 32. The sides differ so that a reader
// which swaps them is caught.
Bytes Dds(uint32_t code, uint32_t dxgi = 0, size_t payload = 16)
{
    // The magic word and the 124-byte header make 128 bytes. The code "DX10" announces an
    // extension of 20 more, so the payload then starts at 148.
    Bytes b(code == FourCC("DX10") ? 148 : 128, 0);
    b = WithWord(b, 0, FourCC("DDS "));
    b = WithWord(b, 4, 124);
    b = WithWord(b, 12, 32);   // height
    b = WithWord(b, 16, 64);   // width
    b = WithWord(b, 28, 3);    // mips
    // The block sizes are written for every code, but only the ASTC row expects the width to be
    // reported. The other rows want -1 back, which shows that the fields are ignored there.
    b = WithWord(b, 32, 6);    // block width
    b = WithWord(b, 36, 5);    // block height
    // The pixel format block: its own size of 32, then flags of 4 saying that a four-character
    // code follows, then the code.
    b = WithWord(b, 76, 32);
    b = WithWord(b, 80, 4);
    b = WithWord(b, 84, code);
    if (code == FourCC("DX10")) b = WithWord(b, 128, dxgi);
    // The payload counts up from 1, so its first byte can't be mistaken for the zeros that fill
    // the header.
    for (size_t i = 0; i < payload; ++i) b.push_back(uint8_t(i + 1));
    return b;
}

// Accepted files must report size, mips and format. Refused ones must leave the format and block
// width as the caller set them.
TEST(ImageFormats, DdsHeaderGivesSizeMipsAndFormat)
{
    struct Case {
        const char* name;
        Bytes file;
        int result, format, blockWidth;
    };
    // The damaged rows start from the good DXT5 file and change one thing, so the refusal has a
    // single cause. In the "DX10" rows the second argument is the extension's format number: 98 is
    // turned into 16, while 28 leaves the 6 that was passed in.
    const Case cases[] = {
        {"DXT5", Dds(FourCC("DXT5")), 1, 5, -1},
        {"DX10 with BC7", Dds(FourCC("DX10"), 98), 1, 16, -1},
        {"DX10 with another format keeps the default", Dds(FourCC("DX10"), 28), 1, 6, -1},
        {"ASTC code gives its block size", Dds(0xFFFFFFFFu), 1, 17, 6},
        {"other code refused", Dds(FourCC("DXT1")), 0, 6, -1},
        {"header size not 124", WithWord(Dds(FourCC("DXT5")), 4, 100), 0, 6, -1},
        {"flags not exactly 4", WithWord(Dds(FourCC("DXT5")), 80, 5), 0, 6, -1},
        {"cut inside the header", [] { Bytes b = Dds(FourCC("DXT5")); b.resize(100); return b; }(), 0, 6, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The format starts at 6 and the block sizes at -1. These are the values the rows expect
        // wherever the reader has nothing to report.
        int w = 0, h = 0, mips = 0, format = 6, bw = -1, bh = -1;
        EXPECT_EQ(ReadDDSFileHeader(c.file.data(), uint32_t(c.file.size()), &w, &h, &mips, &format, false, &bw, &bh),
                  c.result);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(bw, c.blockWidth);
        if (c.result) {
            EXPECT_EQ(w, 64);
            EXPECT_EQ(h, 32);
            EXPECT_EQ(mips, 3);
        }
    }
    // The payload starts after the extension header for "DX10".
    for (const Bytes& file : {Dds(FourCC("DXT5")), Dds(FourCC("DX10"), 98)}) {
        // Null is passed for the third and fourth arguments, and the payload must still come back.
        auto* payload = static_cast<uint8_t*>(ReadDDSFile(file.data(), uint32_t(file.size()), nullptr, nullptr, false));
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(payload[0], 1);
        // With 16 payload bytes counting from 1, the last is 16. A payload taken from the wrong
        // offset would fail here or at the first byte.
        EXPECT_EQ(payload[15], 16);
        // The caller owns the returned payload and gives it back through this function.
        FreeDDSFile(payload);
    }
    // A complete 128-byte header with nothing behind it yields no payload. The temporary file
    // lives until the end of the statement, so its pointer stays valid during the call.
    EXPECT_EQ(ReadDDSFile(Dds(FourCC("DXT5"), 0, 0).data(), 128, nullptr, nullptr, false), nullptr);
}

TEST(ImageFormats, StoredFormatHeaders)
{
    // A 16-byte header followed by a single 16-byte block.
    Bytes astc(16 + 16, 0);
    astc = WithWord(astc, 0, 0x5CA1AB13u);
    astc[4] = 4, astc[5] = 4, astc[6] = 1;
    // ASTC sizes take three bytes, lowest first: 0x34 + (0x12 << 8) + 0 = 0x1234. A width above
    // 255 proves that more than the first byte is used.
    astc[7] = 0x34, astc[8] = 0x12, astc[9] = 0;  // width 0x1234
    astc[10] = 0x20, astc[11] = 0, astc[12] = 0;  // height 32
    int w = 0, h = 0, format = 0;
    EXPECT_EQ(ReadASTCFileHeader(astc.data(), uint32_t(astc.size()), &w, &h, &format), 1);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(format, 6);

    // The innermost call runs first and the buffer grows from empty to the 16-byte header: tag,
    // width 3, height 2, kind. The rows after it are zeros, rowsBytes long.
    auto raw = [](uint32_t kind, size_t rowsBytes) {
        Bytes b = WithWord(WithWord(WithWord(WithWord(Bytes(), 0, FourCC("RAW ")), 4, 3), 8, 2), 12, kind);
        b.resize(16 + rowsBytes);
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        int result, format;
    };
    // Six pixels need 12 bytes at two bytes each and 24 at four. The last row supplies 23, one
    // short, and must be refused with the format left at -1.
    const Case cases[] = {
        {"16-bit pixels", raw(1, 3 * 2 * 2), 1, 11},
        {"32-bit pixels", raw(0, 3 * 2 * 4), 1, 6},
        {"rows running past the end", raw(0, 3 * 2 * 4 - 1), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int rw = 0, rh = 0, f = -1;
        EXPECT_EQ(ReadRAWFileHeader(c.file.data(), uint32_t(c.file.size()), &rw, &rh, &f), c.result);
        EXPECT_EQ(f, c.format);
    }

    // PVRTC is refused with a log line; the size is still read for a stand-in.
    Bytes pvr = WithWord(WithWord(WithWord(Bytes(52 + 32, 0), 4, 8), 8, 8), 44, FourCC("PVR!"));
    // Created ahead of the read, so that the line the read logs can be looked up afterwards.
    ConsoleLines log;
    EXPECT_EQ(ReadPVRFileHeader(pvr.data(), uint32_t(pvr.size()), &w, &h, &format), 0);
    EXPECT_EQ(w, 8);
    EXPECT_TRUE(log.Has("PVRTC texture data is not supported"));
}

// The scale is a global that other tests read through the decoders. TearDown also runs after a
// failed ASSERT, so a test that stops early doesn't pass its scale on.
class TextureScale : public ::testing::Test {
protected:
    void TearDown() override { g_TextureScale = 1; }
};

TEST_F(TextureScale, PngReadWithScaleHalvesWhileBothSidesAllow)
{
    struct Case {
        int scale, w, h, wantW, wantH;
    };
    // A scale of 4 halves twice: 256x100, 128x50, 64x25. A scale of 8 halves three times, taking
    // 16x8 down to 2x1. A scale of 3 halves once, so 10x6 gives 5x3. A side of 1 can't be halved,
    // and then the other side is left alone too, which keeps 1x64 as it is.
    const Case cases[] = {{4, 256, 100, 64, 25}, {8, 16, 8, 2, 1}, {3, 10, 6, 5, 3}, {4, 1, 64, 1, 64}, {1, 5, 4, 5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale << " " << c.w << "x" << c.h);
        g_TextureScale = c.scale;
        // One colour throughout, so averaging can't change it and the expected pixel is the same
        // at any scale.
        const std::vector<uint32_t> pixels(size_t(c.w) * c.h, Rgba(8, 16, 32, 64));
        const Bytes file = solvane::gamedata::EncodePng(c.w, c.h, reinterpret_cast<const uint8_t*>(pixels.data()));
        int w = 0, h = 0;
        uint32_t* p = ReadPNGFile(file.data(), uint32_t(file.size()), &w, &h, true);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
        // The last pixel of the reduced image, reached with the reported size.
        EXPECT_EQ(p[size_t(w) * h - 1], Rgba(8, 16, 32, 64));
        // The call takes no pointer, so p has to be read before it. Both reads in the loop are
        // paired with a release.
        FreePNGFile();
        // Without the flag the scale is not applied.
        p = ReadPNGFile(file.data(), uint32_t(file.size()), &w, &h, false);
        EXPECT_EQ(w, c.w);
        FreePNGFile();
    }
}

// Each channel of a destination pixel is the truncated mean of its 2x2
// source block, computed in place.
TEST_F(TextureScale, BoxFilterAveragesEachChannelInPlace)
{
    // The first block is columns 0 and 1 of both rows. Red is (1+2+3+4)/4 = 2.5, kept as 2; blue
    // is 810/4 = 202.5, kept as 202; alpha is 511/4, kept as 127. The second block averages 9, 0,
    // 9, 0 to 4.5, kept as 4.
    std::vector<uint32_t> p = {Rgba(1, 10, 100, 255), Rgba(2, 20, 200, 255), Rgba(9, 9, 9, 9), Rgba(0, 0, 0, 0),
                               Rgba(3, 30, 255, 0),   Rgba(4, 40, 255, 1),   Rgba(9, 9, 9, 9), Rgba(0, 0, 0, 0)};
    // Source and destination are the same memory. p[1] is part of the first block as well as the
    // second result, so it must not be overwritten before p[0] has been worked out.
    HalfTextureRGBA(2, 1, p.data(), 4, 2, p.data());
    EXPECT_EQ(p[0], Rgba(2, 25, 202, 127));
    EXPECT_EQ(p[1], Rgba(4, 4, 4, 4));
    // Sizes that are not a halving clamp the 2x2 block at the image's edge.
    std::vector<uint32_t> src = {Rgba(4, 4, 4, 4), Rgba(8, 8, 8, 8), Rgba(12, 12, 12, 12)};
    std::vector<uint32_t> dst(3, 0);
    // Here the sizes are equal, so x advances one source pixel at a time: (4+8)/2 = 6, (8+12)/2 =
    // 10, and at the right edge 12 is paired with itself. The missing second row is taken from the
    // first.
    HalfTextureRGBA(3, 1, dst.data(), 3, 1, src.data());
    EXPECT_EQ(dst, (std::vector<uint32_t>{Rgba(6, 6, 6, 6), Rgba(10, 10, 10, 10), Rgba(12, 12, 12, 12)}));
}

// Results of the asynchronous decodes, gathered from the worker threads.
struct Results {
    struct One {
        std::vector<uint32_t> pixels;
        bool null;
        int w, h;
    };
    std::mutex mutex;
    // One slot per user number, sized up front so that workers never make the outer vector grow.
    // Numbers 0 to 6 are queued, and 7 belongs to the calls that must be refused.
    std::vector<One> by_user = std::vector<One>(8);
    // Raised as the last act of a callback. Once it reaches the number queued, the slots can be
    // read without the lock.
    std::atomic<int> done{0};
};
// The callback receives nothing but a number, so it finds the results through this pointer. It has
// to be set before the first decode is queued and stay set until the last callback is done.
Results* g_results = nullptr;

// Runs on worker threads. It copies the pixels into the user's slot, frees the decoder's buffer
// and then counts itself as done, in that order.
void Collect(void* pixels, int w, int h, uint64_t user)
{
    auto* p = static_cast<uint32_t*>(pixels);
    {
        std::lock_guard<std::mutex> lock(g_results->mutex);
        Results::One& one = g_results->by_user[user];
        one.null = p == nullptr;
        one.w = w;
        one.h = h;
        // A failed decode comes with a null pointer and sizes of -1, which must not be multiplied
        // into a length.
        if (p) one.pixels.assign(p, p + size_t(w) * h);
    }
    // The callback owns the buffer it is handed, so it is freed here once the copy is made. Failed
    // decodes reach this line with null.
    MemoryManager::Free(pixels);
    // Nothing may touch g_results after this: the waiting test is then free to clear the pointer
    // and let the results go out of scope.
    g_results->done.fetch_add(1);
}

// Seven decodes run at once, four of real images and three of junk, and each must reach its own
// slot.
TEST_F(TextureScale, AsyncDecodesHandEachImageToItsCallback)
{
    // The decodes are jobs, so the manager has to be running before they are waited for.
    JobManager_Start();
    Results results;
    g_results = &results;
    const int w = 6, h = 4;
    std::vector<uint32_t> pixels;
    // Red climbs in tens from 0 to 230, which fits a byte and tells the 24 pixels apart.
    for (int i = 0; i < w * h; ++i) pixels.push_back(Rgba(uint32_t(i * 10), 3, 200, 255));
    const auto* rgba = reinterpret_cast<const uint8_t*>(pixels.data());
    const Bytes png = solvane::gamedata::EncodePng(w, h, rgba);
    const Bytes qoif = solvane::gamedata::EncodeQoif(w, h, rgba, true);
    Bytes rgb;
    // Red sits in the lowest byte of a pixel. Alpha is dropped because the JPEG is written with
    // three channels.
    for (uint32_t p : pixels) rgb.insert(rgb.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
    const Bytes jpeg = corpus::WriteJpeg(w, h, 3, rgb);
    corpus::GifImage gif;
    // Every pixel uses palette entry 1, so the decoded image should be a solid (7, 8, 9).
    gif.width = w, gif.height = h, gif.indices.assign(size_t(w) * h, 1);
    const Bytes gifFile = corpus::WriteGif(w, h, {{0, 0, 0}, {7, 8, 9}}, gif);
    // Present and non-empty, so the calls accept it and queue a job. The failure shows up later,
    // in the callback.
    const Bytes junk(40, 0xAB);
    g_TextureScale = 2;  // the PNG path alone applies it

    ASSERT_TRUE(ReadPNGFileAsync(png.data(), uint32_t(png.size()), Collect, 0, -1, true));
    // The last argument is true here and in the next two calls as well, yet their pixels are
    // compared at the full 6x4 size below.
    ASSERT_TRUE(ReadQOIFFileAsync(qoif.data(), uint32_t(qoif.size()), Collect, 1, -1, true));
    ASSERT_TRUE(ReadJPEGFileAsync(jpeg.data(), uint32_t(jpeg.size()), Collect, 2, -1, true));
    ASSERT_TRUE(ReadGIFFileAsync(gifFile.data(), uint32_t(gifFile.size()), Collect, 3, -1, true));
    ASSERT_TRUE(ReadPNGFileAsync(junk.data(), uint32_t(junk.size()), Collect, 4, -1, true));
    ASSERT_TRUE(ReadQOIFFileAsync(junk.data(), uint32_t(junk.size()), Collect, 5, -1, false));
    // A fatal library error on a worker thread comes back as a failed decode.
    ASSERT_TRUE(ReadJPEGFileAsync(junk.data(), uint32_t(junk.size()), Collect, 6, -1, false));
    // Nothing queued for missing data or callback.
    EXPECT_FALSE(ReadPNGFileAsync(nullptr, 10, Collect, 7, -1, false));
    EXPECT_FALSE(ReadGIFFileAsync(junk.data(), 0, Collect, 7, -1, false));
    EXPECT_FALSE(ReadJPEGFileAsync(jpeg.data(), uint32_t(jpeg.size()), nullptr, 7, -1, false));

    while (results.done.load() < 7) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // All seven callbacks have counted themselves, so no worker needs the pointer any more and the
    // slots are read without the lock from here on.
    g_results = nullptr;

    EXPECT_EQ(results.by_user[0].w, 3);
    EXPECT_EQ(results.by_user[0].h, 2);
    EXPECT_EQ(results.by_user[0].pixels[0], Rgba(35, 3, 200, 255));  // mean of 0, 10, 60, 70
    EXPECT_EQ(results.by_user[1].pixels, pixels);
    int rw = 0, rh = 0;
    // JPEG is lossy, so the result is held against the corpus's reference decode and not against
    // the source pixels.
    EXPECT_EQ(results.by_user[2].pixels, corpus::ReferenceJpeg(jpeg, &rw, &rh));
    EXPECT_EQ(results.by_user[3].pixels, std::vector<uint32_t>(size_t(w) * h, Rgba(7, 8, 9)));
    // The junk given to the PNG, QOIF and JPEG decoders in turn: null pixels and a size of -1 on
    // both sides.
    for (int failed : {4, 5, 6}) {
        EXPECT_TRUE(results.by_user[size_t(failed)].null);
        EXPECT_EQ(results.by_user[size_t(failed)].w, -1);
        EXPECT_EQ(results.by_user[size_t(failed)].h, -1);
    }
}

} // namespace
