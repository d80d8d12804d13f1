// Writing RGBA pixels as PNG, read back by libpng's own simplified reader,
// and the drawing code's colour helpers.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "gfx/ColourHelpers.h"
#include "gfx/ImageWrite.h"

namespace {

// A sink that appends, so the file comes out whole however many pieces it is written in. The user
// pointer must be a byte vector, and returning true lets the writer go on.
bool Collect(void* user, const uint8_t* bytes, size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    out->insert(out->end(), bytes, bytes + count);
    return true;
}

// A sink that fails at the first piece.
bool Refuse(void*, const uint8_t*, size_t) { return false; }

// Returns an empty vector when libpng rejects the file, which can't equal the expected pixels; w
// and h are then left alone.
std::vector<uint32_t> ReadBack(const std::vector<uint8_t>& file, int* w, int* h)
{
    // libpng requires the structure to be zeroed and its version set before reading begins.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    // Chosen between the two calls: the first fills in the size, the second converts to this
    // layout. A row stride of 0 means tightly packed rows.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *w = int(image.width);
    *h = int(image.height);
    return pixels;
}

TEST(ImageWrite, PngHoldsThePixelsExactly)
{
    std::vector<uint32_t> pixels;
    // The channels differ and stay within a byte, red reaching 238. The first pixel has alpha 0
    // and green 255, so colour lost under full transparency would show.
    for (int i = 0; i < 7 * 5; ++i) pixels.push_back(Rgba(uint32_t(i * 7), uint32_t(255 - i), 3, uint32_t(i * 5)));
    std::vector<uint8_t> file;
    ASSERT_TRUE(WritePNG32(Collect, &file, pixels.data(), 7, 5));
    int w = 0, h = 0;
    EXPECT_EQ(ReadBack(file, &w, &h), pixels);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);

    const std::string path = ::testing::TempDir() + "image_write_test.png";
    ASSERT_TRUE(WritePNG32(path.c_str(), pixels.data(), 7, 5));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The 16 spare bytes let a file longer than expected be noticed. The vector is then cut to
    // what was really read.
    std::vector<uint8_t> onDisk(file.size() + 16);
    onDisk.resize(std::fread(onDisk.data(), 1, onDisk.size(), f));
    std::fclose(f);
    // Removed before the comparison, so a mismatch leaves nothing behind.
    std::remove(path.c_str());
    EXPECT_EQ(onDisk, file);
}

TEST(ImageWrite, AFailingSinkIsReportedWithItsStage)
{
    const uint32_t pixel = Rgba(1, 2, 3);
    ConsoleLines log;
    // The header is the first thing sent to the sink, so that is the stage the message must name.
    EXPECT_FALSE(WritePNG32(Refuse, nullptr, &pixel, 1, 1));
    EXPECT_TRUE(log.Has("[write_png_file] Error during writing header"));
    EXPECT_FALSE(WritePNG32("/nonexistent-dir/x.png", &pixel, 1, 1));
}

TEST(ColourHelpers, AlphaMergeAndRecolour)
{
    struct AlphaCase {
        float in;
        uint32_t want;
    };
    // Values are clamped to 0..1 and then truncated: 0.5 gives 127.5, kept as 127. NaN ends up as
    // 0.
    for (const AlphaCase& c : {AlphaCase{1.5f, 255}, AlphaCase{-1.0f, 0}, AlphaCase{0.5f, 127}, AlphaCase{NAN, 0},
                               AlphaCase{1.0f, 255}}) {
        EXPECT_EQ(ConvertAlpha(c.in), c.want) << c.in;
    }
    // The top byte, AB, is replaced and the colour below it kept. An alpha of 0x1FF comes out as
    // FF and does not spill over.
    EXPECT_EQ(GR_Color_To_D3DColor(0xAB123456u, 0x1FFu), 0xFF123456u);
    EXPECT_EQ(GR_D3DColor_Change_Alpha(0x00123456u, 0x80u), 0x80123456u);
    struct MergeCase {
        uint32_t a, b;
        float amount;
        uint32_t want;
    };
    // Channels are mixed separately as a + (b - a) * amount. In the second row that is 16 + 32 *
    // 0.25 = 24, or 0x18, and the top byte of the input is gone from the result.
    const MergeCase merges[] = {
        {0x0000FFu, 0xFF0000u, 0.5f, 0x800080u},  // 127.5 rounds to the even 128
        {0xFF000000u | 0x101010u, 0x303030u, 0.25f, 0x181818u},
        {0x000001u, 0x000002u, 0.5f, 0x000002u},  // 1.5 to 2
        {0x000003u, 0x000002u, 0.5f, 0x000002u},  // 2.5 to 2
        {0x102030u, 0x405060u, 0.0f, 0x102030u},
    };
    for (const MergeCase& m : merges) EXPECT_EQ(GR_Color_Merge(m.a, m.b, m.amount), m.want) << std::hex << m.a;
}

} // namespace
