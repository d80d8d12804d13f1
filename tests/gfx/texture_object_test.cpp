// Texture objects on the headless device: uploads from pixels and "RAW "
// files, mip levels, clamping of odd sizes, residency, stage numbers and
// render targets.
#include <cstdint>
#include <cstring>
#include <vector>

#include "GfxFixture.h"
#include "gfx/Texture.h"
#include "gfx/TextureUpload.h"

namespace {

// Matches kLayoutTextured byte for byte, since TexRect copies whole vertices into the batch: 12
// bytes of position, 4 of colour and 8 of texture coordinates make a 24-byte stride. Reordering or
// resizing a field means changing the layout as well.
struct TexVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// A textured quad over [x0, x1) x [y0, y1) with texture coordinates u0..u1.
void TexRect(Texture* t, float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
{
    // Asks the batch for room for six vertices tied to this texture. The callers read no pixel
    // until they have called Graphics::Flush, as the quad may wait in the batch until then.
    auto* v = static_cast<TexVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, t, kLayoutTextured, 6));
    const uint32_t w = 0xFFFFFFFFu;
    // Two triangles share the diagonal from (x0, y0) to (x1, y1). Their colour is opaque white, so
    // a texel reaches the screen unchanged when it is multiplied by the vertex colour.
    const TexVertex q[6] = {{x0, y0, 0, w, u0, v0}, {x1, y0, 0, w, u1, v0}, {x1, y1, 0, w, u1, v1},
                            {x1, y1, 0, w, u1, v1}, {x0, y1, 0, w, u0, v1}, {x0, y0, 0, w, u0, v0}};
    std::memcpy(v, q, sizeof q);
}

// Builds a "RAW " file in memory: the four-byte tag, width, height and a zero word make a 16-byte
// header, then four bytes follow for each pixel. A 2 x 2 image is therefore 16 + 16 = 32 bytes.
// The pixel count is not checked against w and h.
std::vector<uint8_t> RawFile(int w, int h, const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> f = {'R', 'A', 'W', ' '};
    // Writes the lowest byte first, so the file is little-endian whatever machine runs the test.
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(uint32_t(w)), put(uint32_t(h)), put(0);
    for (uint32_t p : pixels) put(p);
    return f;
}

using TextureObjectTest = GfxTest;

TEST_F(TextureObjectTest, UploadsFromPixelsAndFilesDrawExactTexels)
{
    // 2 x 2 distinct texels; drawn 8 x 8 each with nearest sampling.
    const std::vector<uint32_t> px = {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(255, 255, 0)};
    std::vector<uint8_t> file = RawFile(2, 2, px);
    ImageInfo info;
    Texture* fromFile = Graphics::CreateTextureFromFile(file.data(), uint32_t(file.size()), &info,
                                                        eTextureFormat_A8R8G8B8, false);
    // The length is in bytes: four texels of four bytes give 16. The vector holds 32-bit values,
    // hence the cast to bytes.
    Texture* fromData = Graphics::CreateTextureFromData(reinterpret_cast<const uint8_t*>(px.data()), 16, 2, 2, &info,
                                                        eTextureFormat_A8R8G8B8, 0);
    EXPECT_EQ(fromFile->width, 2);
    // Nothing is decoded or uploaded before the first bind.
    EXPECT_FALSE(fromFile->flags & kTexResident);
    // Two texels stretched over 16 pixels cover 8 each, so the sample points 3 and 12 lie well
    // inside the first and second texel and stay clear of the edge at 8.
    TexRect(fromFile, 0, 0, 16, 16);
    TexRect(fromData, 32, 0, 48, 16);
    Graphics::Flush();
    EXPECT_TRUE(fromFile->flags & kTexResident);
    // The same four checks run on both quads: base 0 is the texture made from the file, base 32
    // the one made from plain pixels.
    for (int base : {0, 32}) {
        EXPECT_EQ(Pixel(base + 3, 3), px[0]);
        EXPECT_EQ(Pixel(base + 12, 3), px[1]);
        EXPECT_EQ(Pixel(base + 3, 12), px[2]);
        EXPECT_EQ(Pixel(base + 12, 12), px[3]);
    }
    // Dropped GPU copies come back from what the object keeps.
    Graphics::TextureFlush(true);
    EXPECT_FALSE(fromFile->flags & kTexResident);
    // Without this clear the pixels of the first draw would still be there, and the check below
    // would pass even if the texture had not come back.
    Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
    TexRect(fromFile, 0, 0, 16, 16);
    Graphics::Flush();
    EXPECT_EQ(Pixel(12, 12), px[3]);
    Graphics::FreeTexture(fromFile);
    Graphics::FreeTexture(fromData);
}

TEST_F(TextureObjectTest, DamagedOrUnknownDataIsNotResidentAndShowsBlank)
{
    // The line field is a piece of text that the console must show for the case; the name only
    // labels failures.
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* line;
    };
    std::vector<uint8_t> shortRaw = RawFile(4, 4, std::vector<uint32_t>(16, Rgba(1, 2, 3)));
    // A complete 4 x 4 file is 16 + 64 = 80 bytes. Cutting five leaves 75, so the header is whole
    // but the last two pixels are not.
    shortRaw.resize(shortRaw.size() - 5);
    // The number in the first message is the file's first four bytes read as a little-endian word:
    // 'a' is 0x61 and lands lowest, giving 64636261. The ASTC header is complete and announces 8 x
    // 8 pixels in 4 x 4 blocks, which needs 4 blocks of 16 bytes, yet three bytes follow.
    const std::vector<Case> cases = {
        {"unknown", {'a', 'b', 'c', 'd', 0, 0, 0, 0}, "FAILED: Unknown texture format. 64636261"},
        {"short raw", shortRaw, "fewer pixels than its size needs"},
        {"short astc", {0x13, 0xAB, 0xA1, 0x5C, 4, 4, 1, 8, 0, 0, 8, 0, 0, 1, 0, 0, 1, 2, 3}, "ASTC"},
    };
    for (const Case& c : cases) {
        // Made before the texture, so that messages from creation and from the first draw both
        // count, and made anew for each case so that one case cannot pass on another's message.
        ConsoleLines lines;
        ImageInfo info;
        Texture* t = Graphics::CreateTextureFromFile(c.data.data(), uint32_t(c.data.size()), &info,
                                                     eTextureFormat_A8R8G8B8, false);
        Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
        TexRect(t, 0, 0, 16, 16);
        Graphics::Flush();
        EXPECT_FALSE(t->flags & kTexResident) << c.name;
        EXPECT_FALSE(t->HasGL()) << c.name;
        EXPECT_TRUE(lines.Has(c.line)) << c.name;
        // White on a view just cleared to black shows that the quad was still drawn, with a blank
        // in place of the texture, and was not skipped.
        EXPECT_EQ(Pixel(8, 8), Rgba(255, 255, 255)) << c.name;
        Graphics::FreeTexture(t);
    }
}

// A 4 x 4 image of one red block in each compressed kind, and a legacy PVR
// header, which no device here samples.
TEST_F(TextureObjectTest, CompressedFilesUploadAsTheyAreAndPvrShowsAPlaceholder)
{
    // Stores a little-endian word at a byte offset and lengthens the file if the word would not
    // fit. The offsets used below all lie inside the sizes the headers start with.
    auto word = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
        if (f.size() < at + 4) f.resize(at + 4);
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // A DDS file opens with a 4-byte tag and a 124-byte header, so the block data starts at byte
    // 128.
    std::vector<uint8_t> dds(128);
    std::memcpy(dds.data(), "DDS ", 4);
    // In order: the header's own size, height, width, one mip level, and the size of the
    // pixel-format part, whose four-letter code goes in at byte 84.
    word(dds, 4, 124), word(dds, 12, 4), word(dds, 16, 4), word(dds, 28, 1), word(dds, 76, 32);
    std::memcpy(dds.data() + 84, "DXT5", 4);
    // Alpha endpoints 255, 255; colour endpoints pure red (5-6-5); indices 0.
    const uint8_t dxt5[16] = {255, 255, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    dds.insert(dds.end(), dxt5, dxt5 + 16);
    // A constant-colour block: the void-extent marker, then RGBA as 16-bit values.
    std::vector<uint8_t> astc = {0x13, 0xAB, 0xA1, 0x5C, 4, 4, 1, 4, 0, 0, 4, 0, 0, 1, 0, 0,
                                 0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF};
    std::vector<uint8_t> pvr(52 + 8);
    word(pvr, 4, 4), word(pvr, 8, 4);
    std::memcpy(pvr.data() + 44, "PVR!", 4);
    // The data members are references, so the three vectors above must outlive this table. A null
    // line means that the case expects no particular message.
    const struct {
        const char* name;
        const std::vector<uint8_t>& data;
        uint32_t colour;
        const char* line;
    } cases[] = {{"dds dxt5", dds, Rgba(255, 0, 0), nullptr},
                 {"astc", astc, Rgba(255, 0, 0), nullptr},
                 {"pvr", pvr, Rgba(255, 0, 255), "FAILED: PVRTC texture data is not supported on this device"}};
    for (const auto& c : cases) {
        ConsoleLines lines;
        ImageInfo info;
        Texture* t = Graphics::CreateTextureFromFile(c.data.data(), uint32_t(c.data.size()), &info,
                                                     eTextureFormat_A8R8G8B8, false);
        EXPECT_EQ(info.width, 4) << c.name;
        Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
        TexRect(t, 0, 0, 16, 16);
        Graphics::Flush();
        EXPECT_EQ(Pixel(8, 8), c.colour) << c.name;
        // Holds for the PVR file too: its magenta placeholder counts as a resident texture, unlike
        // the blank shown for damaged data.
        EXPECT_TRUE(t->flags & kTexResident) << c.name;
        if (c.line) {
            EXPECT_TRUE(lines.Has(c.line)) << c.name;
        }
        Graphics::FreeTexture(t);
    }
}

TEST_F(TextureObjectTest, MipLevelsAverageNeighboursDownToOnePixel)
{
    // Static because the hook lambda captures nothing and can still reach it. It therefore
    // outlives the test body and has to be cleared at the start in case the test runs again.
    static std::vector<std::vector<uint8_t>> levels;
    levels.clear();
    Texture_SetMipHook([](int level, int w, int h, const uint8_t* rgba) {
        // The hook hears of the generated levels only, numbered from 1 and in order, so the next
        // level's number is one more than those already kept.
        EXPECT_EQ(size_t(level), levels.size() + 1);
        levels.emplace_back(rgba, rgba + size_t(w) * h * 4);
    });
    const uint8_t row[5 * 4] = {10, 20, 30, 40, 20, 40, 60, 80, 31, 0, 0, 255, 1, 0, 0, 255, 200, 200, 200, 200};
    Texture* t = Graphics::CreateTextureFromData(row, sizeof row, 5, 1, nullptr, eTextureFormat_A8R8G8B8, 0);
    // Set before the first bind, because that bind is what makes the GPU copy and its levels.
    t->flags |= kTexWantsMips;
    // Stage 0's mip mode is "when the page asks": the page asks.
    Graphics::SetTexture(0, t);
    // Removed before the checks, so the later bind and other tests do not add to the list.
    Texture_SetMipHook(nullptr);
    // 5 x 1 gives 2 x 1 (the fifth pixel has no pair) and 1 x 1.
    ASSERT_EQ(levels.size(), 2u);
    // Channels are averaged pairwise: (10 + 20) / 2 = 15 for the first red and (31 + 1) / 2 = 16
    // for the second.
    EXPECT_EQ(levels[0], (std::vector<uint8_t>{15, 30, 45, 60, 16, 0, 0, 255}));
    // Halves round down: (15 + 16) / 2 gives 15, (45 + 0) / 2 gives 22 and (60 + 255) / 2 gives
    // 157.
    EXPECT_EQ(levels[1], (std::vector<uint8_t>{15, 15, 22, 157}));
    EXPECT_TRUE(t->flags & kTexHasMips);
    // With mip mode 0 the next bind makes the copy again without levels.
    g_States.SetSamplerState(0, 9, 0);
    // The changed sampler state has to be applied before the bind that is meant to see it.
    g_States.Flush();
    Graphics::SetTexture(0, t);
    EXPECT_FALSE(t->flags & kTexHasMips);
    EXPECT_TRUE(t->flags & kTexResident);
    Graphics::FreeTexture(t);
}

TEST_F(TextureObjectTest, OddSizesClampAndBadStagesAreRefused)
{
    // Here "odd" means that the sides are not powers of two; 300 and 200 are both even numbers.
    Texture* odd = Graphics::CreateTexture(300, 200, 0, 0, eTextureFormat_A8R8G8B8, nullptr);
    Texture* even = Graphics::CreateTexture(16, 16, 0, 0, eTextureFormat_A8R8G8B8, nullptr);
    g_States.SetSamplerState(0, 2, 0);  // repeat
    g_States.SetSamplerState(0, 3, 0);
    g_States.Flush();
    for (Texture* t : {odd, even}) {
        // The query below reads whichever texture is bound to GL_TEXTURE_2D, so it relies on this
        // call leaving t bound.
        ASSERT_TRUE(Graphics::SetTexture(0, t));
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        // Both textures ask for repeat, yet only the 16 x 16 one gets it; the other is forced to
        // clamp to its edge.
        EXPECT_EQ(wrap, t == odd ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    }
    EXPECT_TRUE(odd->flags & kTexNonPow2);
    ConsoleLines lines;
    // The values just below and just above the valid range, and one far beyond it.
    for (int stage : {-1, 8, 1 << 20}) EXPECT_FALSE(Graphics::SetTexture(stage, even)) << stage;
    EXPECT_TRUE(lines.Has("Texture stage -1 is outside 0-7"));
    Graphics::FreeTexture(odd);
    Graphics::FreeTexture(even);
}

TEST_F(TextureObjectTest, RenderTargetsStackAndReportFailure)
{
    Texture* target = Graphics::CreateTexture(16, 16, 0, eTextureFlags_RenderTarget, eTextureFormat_A8R8G8B8, nullptr);
    Texture* plain = Graphics::CreateTexture(16, 16, 0, 0, eTextureFormat_A8R8G8B8, nullptr);
    EXPECT_EQ(topRenderBufferStackFormat(), eTextureFormat_A8R8G8B8);
    // Remembers the current target. It must come before SetRenderTarget so that the single restore
    // below has something to return to.
    ASSERT_TRUE(Graphics::SaveRenderTarget());
    EXPECT_TRUE(Graphics::SetRenderTarget(0, target, nullptr));
    // The sign is -1 while a texture is the target and goes back to 1 once the saved target is
    // restored.
    EXPECT_EQ(g_RenderTargetSign, -1);
    // Binding the target's own texture while it is the target is refused.
    {
        ConsoleLines lines;
        EXPECT_FALSE(Graphics::SetTexture(0, target));
        EXPECT_TRUE(lines.Has("Trying to set texture that is also bound as surface2 - bailing..."));
    }
    // A texture without a framebuffer, and any attachment but 0, fail.
    EXPECT_FALSE(Graphics::SetRenderTarget(0, plain, nullptr));
    EXPECT_FALSE(Graphics::SetRenderTarget(1, target, nullptr));
    EXPECT_TRUE(Graphics::RestoreRenderTarget());
    EXPECT_EQ(g_RenderTargetSign, 1);
    // One save allows one restore, so a second finds the stack empty and reports failure.
    EXPECT_FALSE(Graphics::RestoreRenderTarget());
    Graphics::FreeTexture(target);
    Graphics::FreeTexture(plain);
}

TEST_F(TextureObjectTest, CopySurfaceZeroesWhatASmallerCopyLeaves)
{
    Texture* t = Graphics::CreateTexture(16, 16, 0, 0, eTextureFormat_A8R8G8B8, nullptr);
    // A non-zero filler makes both outcomes visible: bytes left alone stay 0x55, and bytes cleared
    // by a copy become 0.
    std::memset(t->cpuBuffer, 0x55, 16 * 16 * 4);
    const std::vector<uint32_t> block(100, Rgba(9, 8, 7));
    ConsoleLines lines;
    // A 10 x 10 block of four-byte pixels needs 400 bytes, so 399 is one short. The next call has
    // enough data but names another format.
    EXPECT_FALSE(Graphics::CopySurface(t, 0, 10, 10, block.data(), 399, eTextureFormat_A8R8G8B8));
    EXPECT_FALSE(Graphics::CopySurface(t, 0, 10, 10, block.data(), 400, eTextureFormat_R8));
    EXPECT_TRUE(lines.Has("does not have enough data"));
    EXPECT_TRUE(lines.Has("does not match format"));
    // Refused copies must leave the old contents as they were, so the filler is still there.
    EXPECT_EQ(t->cpuBuffer[0], 0x55);
    ASSERT_TRUE(Graphics::CopySurface(t, 0, 10, 10, block.data(), 400, eTextureFormat_A8R8G8B8));
    // Three samples in a 16-pixel-wide image: (9, 9) is the last pixel of the block, (10, 0) the
    // first to its right and (0, 10) the first below it.
    uint32_t inside, outside, below;
    std::memcpy(&inside, t->cpuBuffer + (9 * 16 + 9) * 4, 4);
    std::memcpy(&outside, t->cpuBuffer + (0 * 16 + 10) * 4, 4);
    std::memcpy(&below, t->cpuBuffer + (10 * 16 + 0) * 4, 4);
    EXPECT_EQ(inside, Rgba(9, 8, 7));
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(below, 0u);
    Graphics::FreeTexture(t);
}

} // namespace
