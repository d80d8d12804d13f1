// The string-drawing forms on the headless device with a font added from a
// file: at scale 1 and no rotation every form lays the glyphs where the
// plain form does; kerning moves the pen; a rotation turns the line; the
// corner colours run along the string.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "FreeTypeFixture.h"

namespace {

using fttest::Codes;
using fttest::FreeTypeTest;

// The screen after drawing, black before.
std::vector<uint32_t> Picture(const std::function<void()>& draw)
{
    // Clearing first makes each picture independent of the one before, so two of them can be
    // compared whole.
    Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
    draw();
    // Flushed before the read-back, so that drawing still queued is in the pixels. They are stored
    // row by row, which the index arithmetic of the readers below relies on.
    Graphics::Flush();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kGameHeight; ++y)
        for (int x = 0; x < kGameWidth; ++x) pixels.push_back(GfxTest::Pixel(x, y));
    return pixels;
}

// The box of the pixels that aren't black, edges inclusive. The edges start inverted so that the
// first lit pixel sets all four; with none lit, right stays below left.
struct Lit {
    int count = 0, left = kGameWidth, right = -1, top = kGameHeight, bottom = -1;
};

Lit LitPixels(const std::vector<uint32_t>& pixels)
{
    Lit lit;
    for (int i = 0; i < static_cast<int>(pixels.size()); ++i) {
        // The mask drops the top byte, so an opaque black background doesn't count as lit.
        if ((pixels[size_t(i)] & 0xFFFFFF) == 0) continue;
        const int x = i % kGameWidth, y = i / kGameWidth;
        ++lit.count;
        lit.left = std::min(lit.left, x), lit.right = std::max(lit.right, x);
        lit.top = std::min(lit.top, y), lit.bottom = std::max(lit.bottom, y);
    }
    return lit;
}

TEST_F(FreeTypeTest, EveryFormLaysGlyphsLikeThePlainOneAtIdentity)
{
    CFontQB* font = AddDejaVu(10);
    ASSERT_NE(font, nullptr);
    const std::vector<uint32_t> text = Codes("Hx;g");
    const float x = 4, y = 10;
    const int white = 0xFFFFFF;
    const auto plain = Picture([&] { font->Draw_String(x, y, text.data(), white, 1); });
    // Without this, forms that draw nothing would match a blank reference.
    EXPECT_GT(LitPixels(plain).count, 60);
    const struct {
        const char* form;
        std::function<void()> draw;
    } forms[] = {
        {"editor style", [&] { font->Draw_String_IDEstyle(x, y, text.data(), white, 1, 0, 0, 0, 0, nullptr, false); }},
        {"transformed", [&] { font->Draw_String_Transformed(x, y, text.data(), 1, 1, 0, white, 1); }},
        {"transformed by a tiny angle", [&] { font->Draw_String_Transformed(x, y, text.data(), 1, 1, 0.0005f, white, 1); }},
        {"gradient", [&] { font->Draw_String_Color(x, y, text.data(), white, white, white, white, 1); }},
        {"transformed gradient",
         [&] { font->Draw_String_Transformed_Color(x, y, text.data(), 1, 1, 0, white, white, white, white, 1); }},
    };
    // Equality is exact, pixel for pixel. The tiny angle is in degrees, so across a whole line it
    // shifts a glyph by far less than a pixel while still not being zero.
    for (const auto& f : forms) EXPECT_EQ(Picture(f.draw), plain) << f.form;
}

TEST_F(FreeTypeTest, KerningMovesThePenBeforeTheKernedGlyph)
{
    CFontQB* font = AddDejaVu(12);
    ASSERT_NE(font, nullptr);
    const int kern = CFontQB::Kerning(font->GetGlyph('V', false), 'A');
    // With a zero kern the two pictures would agree even if drawing ignored kerning, so the test
    // stops here.
    ASSERT_NE(kern, 0) << "DejaVu Sans kerns V after A";
    const std::vector<uint32_t> pair = Codes("AV"), a = Codes("A"), v = Codes("V");
    const float x = 4, y = 10;
    // The pen position of V worked out by hand: with a shift of 8 and a kern of -1, it would be 4
    // + 8 - 1 = 11.
    const float next = x + font->GetShift('A') + kern;
    const auto together = Picture([&] { font->Draw_String(x, y, pair.data(), 0xFFFFFF, 1); });
    // Both letters go into one picture, because the screen is cleared once before the callback.
    const auto apart = Picture([&] {
        font->Draw_String(x, y, a.data(), 0xFFFFFF, 1);
        font->Draw_String(next, y, v.data(), 0xFFFFFF, 1);
    });
    EXPECT_EQ(together, apart);
    // The gradient form kerns too.
    const auto gradient = Picture([&] { font->Draw_String_Color(x, y, pair.data(), ~0, ~0, ~0, ~0, 1); });
    EXPECT_EQ(gradient, apart);
}

TEST_F(FreeTypeTest, ARotationTurnsTheLine)
{
    CFontQB* font = AddDejaVu(9);
    ASSERT_NE(font, nullptr);
    const std::vector<uint32_t> text = Codes("HHHH");
    const Lit flat = LitPixels(Picture([&] { font->Draw_String_Transformed(4, 10, text.data(), 1, 1, 0, ~0, 1); }));
    // A quarter turn: the line runs up the screen from (20, 44).
    const Lit up = LitPixels(Picture([&] { font->Draw_String_Transformed(20, 44, text.data(), 1, 1, 90, ~0, 1); }));
    EXPECT_GT(flat.right - flat.left, 2 * (flat.bottom - flat.top));
    EXPECT_GT(up.bottom - up.top, 2 * (up.right - up.left));
    // After a quarter turn the line's length becomes its height, to the pixel.
    EXPECT_EQ(up.bottom - up.top, flat.right - flat.left);
    // Y grows downwards, so a line that runs up from 44 stays above it. What hung below the line's
    // top now lies to the right of x = 20.
    EXPECT_LE(up.bottom, 44);
    EXPECT_GE(up.left, 20);
}

TEST_F(FreeTypeTest, CornerColoursRunAlongTheString)
{
    CFontQB* font = AddDejaVu(9);
    ASSERT_NE(font, nullptr);
    const std::vector<uint32_t> text = Codes("HHHHH");
    // Red is in the low byte. Passed first and fourth below, it colours the left corners, and blue
    // the right ones.
    const int red = 0x0000FF, blue = 0xFF0000;
    const auto pixels = Picture([&] { font->Draw_String_Color(4, 10, text.data(), red, blue, blue, red, 1); });
    const Lit lit = LitPixels(pixels);
    ASSERT_GT(lit.count, 40);
    // The brightest pixel of the first and last columns drawn.
    auto column = [&](int x) {
        // Brightest means the largest packed number, where blue sits in the highest bits: 0x200010
        // beats 0x0000FF. The first column's check for red is therefore made on a pixel picked in
        // favour of blue.
        uint32_t best = 0;
        for (int y = lit.top; y <= lit.bottom; ++y) best = std::max(best, pixels[size_t(y * kGameWidth + x)] & 0xFFFFFF);
        return best;
    };
    const uint32_t first = column(lit.left), last = column(lit.right);
    // The channels are compared with each other, not with pure red or blue, because smoothed glyph
    // edges dim the colour and the gradient has already begun to mix within the first glyph.
    EXPECT_GT(first & 0xFF, (first >> 16) & 0xFF) << std::hex << first << " more red than blue";
    EXPECT_GT((last >> 16) & 0xFF, last & 0xFF) << std::hex << last << " more blue than red";
}

} // namespace
