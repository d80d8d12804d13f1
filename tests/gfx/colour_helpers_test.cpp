// Colour words to and from hue, saturation and value, blends and products.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/ColourHelpers.h"

TEST(ColourHelpers, HsvToColourAndBack)
{
    // Hue runs over 0..255 for a full turn, so a third is 85 and a sixth 42.5. Red is the low byte
    // of the colour word, which makes yellow 0x00FFFF.
    const struct {
        float h, s, v;
        uint32_t colour;
    } cases[] = {
        {0, 255, 255, 0x0000FF},   {85, 255, 255, 0x00FF00}, {170, 255, 255, 0xFF0000},
        {255, 255, 255, 0x0000FF},  // a full turn wraps to red
        {0, 0, 128, 0x808080},      {42.5f, 255, 255, 0x00FFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(Color_HSVToColor(Color_HSV(c.h, c.s, c.v)), c.colour) << c.h << " " << c.s;

    // Greys have no hue and black has no saturation either; both come back as 0 where a plain
    // division would have a zero divisor.
    const struct {
        uint32_t colour;
        float h, s, v;
    } back[] = {{0x0000FF, 0, 255, 255}, {0x00FF00, 85, 255, 255}, {0xFF0000, 170, 255, 255},
                {0x808080, 0, 0, 128},   {0, 0, 0, 0},             {0xFF00FF, 212.5f, 255, 255}};
    for (const auto& b : back) {
        const THSV hsv = Color_ColorToHSV(b.colour);
        EXPECT_FLOAT_EQ(hsv.h, b.h) << std::hex << b.colour;
        EXPECT_FLOAT_EQ(hsv.s, b.s) << std::hex << b.colour;
        EXPECT_FLOAT_EQ(hsv.v, b.v) << std::hex << b.colour;
    }
}

TEST(ColourHelpers, ClampingPackingBlendsAndProducts)
{
    const THSV clamped = Color_HSV(-5, 300, 10);
    EXPECT_EQ(clamped.h, 0);
    EXPECT_EQ(clamped.s, 255);
    EXPECT_EQ(clamped.v, 10);
    // Comparisons with NaN are false, so the clamp has to be written in a way that lets NaN end at
    // 0.
    EXPECT_EQ(Color_HSV(NAN, 1, 1).h, 0);

    EXPECT_EQ(Color_RGB(0x12, 0x34, 0x56), 0x123456u);
    // 0x112 shifted up by 16 keeps its extra bit above the colour, while 0x134 and 0x156 are cut
    // to 0x34 and 0x56.
    EXPECT_EQ(Color_RGB(0x112, 0x134, 0x156), 0x1123456u);  // red is not masked, the others are
    // The outer bytes change places and green stays.
    EXPECT_EQ(Color_RGBToColor(0x123456), 0x563412u);

    const struct {
        uint32_t a, b;
        float t;
        uint32_t merged;
    } merges[] = {{0, 0xFFFFFF, 0.5f, 0x808080}, {0xFF000000u | 0x102030, 0x405060, 0, 0x102030},
                  {0, 0xFF, 2.0f, 0xFE}, {0x0000FD, 0, 0.5f, 0x00007E}};  // 126.5 rounds to even
    // An amount of 2 is not clamped: 255 doubles to 0x1FE and the byte keeps 0xFE. The top byte of
    // the first colour is dropped.
    for (const auto& m : merges) EXPECT_EQ(Color_Merge(m.a, m.b, m.t), m.merged) << m.t;

    // Each channel is a * b / 255, so 0xFF times 0x80 gives 0x80, and white leaves the other
    // colour unchanged.
    EXPECT_EQ(Color_Multiply(0xFF8040, 0x80FFFF), 0x808040u);
    EXPECT_EQ(Color_Multiply(0xFFFFFF, 0x010203), 0x010203u);
}
