// The splash picture: where the image's quad lies on the screen for each
// fill mode, the colour the screen is cleared to, and releasing it twice.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <png.h>

#include <string>
#include <vector>

#include "core/SystemLog.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/headless/HeadlessGraphics.h"
#include "runner/Splash.h"

namespace {

TEST(Splash, QuadFitsCoversOrStretchesTheImage)
{
    const struct {
        int imageWidth, imageHeight, screenWidth, screenHeight, fill;
        SplashQuad quad;
    } cases[] = {
        // Fit: a narrow image leaves bars at the sides, a wide one above and below.
        {100, 200, 400, 400, 1, {-0.5f, 0.5f, -1.0f, 1.0f}},
        {200, 100, 400, 400, 1, {-1.0f, 1.0f, -0.5f, 0.5f}},
        // Cover: the same images overflow the other way and are cropped.
        {100, 200, 400, 400, 0, {-1.0f, 1.0f, -2.0f, 2.0f}},
        {200, 100, 400, 400, 0, {-2.0f, 2.0f, -1.0f, 1.0f}},
        {200, 100, 400, 400, 3, {-2.0f, 2.0f, -1.0f, 1.0f}},
        {200, 100, 400, 400, -1, {-2.0f, 2.0f, -1.0f, 1.0f}},
        // Stretch, and an image of the screen's own shape in every mode.
        {200, 100, 400, 400, 2, {-1.0f, 1.0f, -1.0f, 1.0f}},
        {320, 240, 640, 480, 0, {-1.0f, 1.0f, -1.0f, 1.0f}},
        {320, 240, 640, 480, 1, {-1.0f, 1.0f, -1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        const SplashQuad q = SplashQuadFor(c.imageWidth, c.imageHeight, c.screenWidth, c.screenHeight, c.fill);
        const std::string at = std::to_string(c.imageWidth) + "x" + std::to_string(c.imageHeight) + " fill " +
                               std::to_string(c.fill);
        EXPECT_FLOAT_EQ(q.left, c.quad.left) << at;
        EXPECT_FLOAT_EQ(q.right, c.quad.right) << at;
        EXPECT_FLOAT_EQ(q.bottom, c.quad.bottom) << at;
        EXPECT_FLOAT_EQ(q.top, c.quad.top) << at;
    }
}

TEST(Splash, ClearsToTheColourTimesAlphaAndFreesTwiceWithoutFault)
{
    const GraphicsBackend* previous = Graphics_GetBackend();
    Graphics_SetBackend(HeadlessGraphicsBackend());
    const GraphicsBackend* device = Graphics_GetBackend();
    device->open(8, 6, 0);
    if (!device->hasContext()) {
        device->close();
        Graphics_SetBackend(previous);
        GTEST_SKIP() << "no EGL device to draw on";
    }
    std::vector<std::string> lines;
    LogSink sink = SystemLog_SetSink([&lines](std::string_view line) { lines.emplace_back(line); });

    const struct {
        float red, green, blue, alpha;
        uint8_t pixel[4];
    } cases[] = {
        {1.0f, 0.0f, 1.0f, 1.0f, {255, 0, 255, 255}},
        {1.0f, 0.0f, 1.0f, 0.2f, {51, 0, 51, 255}},
        {1.0f, 1.0f, 1.0f, 0.0f, {0, 0, 0, 255}},  // alpha 0 is black whatever the colour
    };
    for (const auto& c : cases) {
        // No image to decode: the colour is all there is.
        RenderSplash(nullptr, 0, 0, c.red, c.green, c.blue, c.alpha);
        glBindFramebuffer(GL_FRAMEBUFFER, device->screenFramebuffer());
        uint8_t px[4] = {};
        glReadPixels(3, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_EQ(std::vector<uint8_t>(px, px + 4), std::vector<uint8_t>(c.pixel, c.pixel + 4)) << "alpha " << c.alpha;
    }
    FreeSplash();
    FreeSplash();
    SystemLog_SetSink(std::move(sink));
    const std::vector<std::string> once = {"FreeSplash", "FreePNGFile()", "FreeSplash - finished"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(lines, twice);
    // A splash drawn after the release builds what it needs again.
    RenderSplash(nullptr, 0, 0, 0.0f, 1.0f, 0.0f, 1.0f);
    uint8_t px[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[1], 255);
    FreeSplash();

    device->close();
    Graphics_SetBackend(previous);
}

// A 4 x 4 PNG: red top left, blue top right, green bottom left, white
// bottom right, each a 2 x 2 block.
std::vector<uint8_t> QuadrantsPng()
{
    std::vector<uint8_t> rgba(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 255, 255, 255}};
            const uint8_t* c = colours[(y / 2) * 2 + x / 2];
            std::copy(c, c + 4, &rgba[(y * 4 + x) * 4]);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 4;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> png(size);
    png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr);
    png.resize(size);
    return png;
}

TEST(Splash, DrawsTheImageUprightInsideItsBarsAndDecodesAgainAfterTheRelease)
{
    const GraphicsBackend* previous = Graphics_GetBackend();
    Graphics_SetBackend(HeadlessGraphicsBackend());
    const GraphicsBackend* device = Graphics_GetBackend();
    device->open(8, 6, 0);
    if (!device->hasContext()) {
        device->close();
        Graphics_SetBackend(previous);
        GTEST_SKIP() << "no EGL device to draw on";
    }
    const std::vector<uint8_t> png = QuadrantsPng();
    ASSERT_FALSE(png.empty());
    // Fit: the square image takes columns 1 to 6 of the 8 x 6 screen; GL
    // rows count from the bottom, and the image's first row is at the top.
    const struct {
        int x, y;
        uint8_t pixel[4];
    } points[] = {
        {0, 3, {0, 0, 64, 255}},   {7, 3, {0, 0, 64, 255}},     {2, 4, {255, 0, 0, 255}},
        {5, 4, {0, 0, 255, 255}},  {2, 1, {0, 255, 0, 255}},    {5, 1, {255, 255, 255, 255}},
    };
    for (int round = 0; round < 2; ++round) {
        RenderSplash(png.data(), static_cast<uint32_t>(png.size()), 1, 0.0f, 0.0f, 64.0f / 255.0f, 1.0f);
        glBindFramebuffer(GL_FRAMEBUFFER, device->screenFramebuffer());
        for (const auto& p : points) {
            uint8_t px[4] = {};
            glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            EXPECT_EQ(std::vector<uint8_t>(px, px + 4), std::vector<uint8_t>(p.pixel, p.pixel + 4))
                << "round " << round << " at " << p.x << "," << p.y;
        }
        FreeSplash();
    }
    device->close();
    Graphics_SetBackend(previous);
}

} // namespace
