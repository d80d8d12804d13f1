// The colour script functions as game code calls them.
#include <gtest/gtest.h>

#include "draw/ColourFunctions.h"
#include "gfx/Primitives.h"
#include "support/BuiltinCaller.h"

using testsupport::Num;

namespace {

// Calls the colour functions by their script names, British and American spellings alike, through
// the process's function table. The table is filled once for the suite, while the drawing colour
// is global and goes back to opaque white after each test.
class ColourFunctions : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    static void SetUpTestSuite() { AddColourFunctions(); }
    // The table is the process's: left filled, a later suite or game would
    // register these names a second time.
    static void TearDownTestSuite() { FINALIZE_Code_Function(); }
    void TearDown() override { GR_Draw_Reset_Colour(0xFFFFFFFFu); }
};

TEST_F(ColourFunctions, ArithmeticTable)
{
    // Channels are summed unmasked, so red 256 lands in the green byte, while hue, saturation and
    // value are clamped: (300, -5, 128) acts as (255, 0, 128), the grey 0x808080. Merging 0 and
    // 255 by 2 gives 510, of which the low byte 254 remains.
    const struct {
        const char* name;
        std::vector<double> args;
        double result;
    } cases[] = {
        {"make_colour_rgb", {255, 255, 255}, 16777215},
        {"make_color_rgb", {256, 0, 0}, 256},  // spills into green
        {"make_colour_rgb", {-1, 0, 0}, -1},
        {"make_colour_hsv", {0, 0, 255}, 16777215},
        {"make_colour_hsv", {0, 255, 255}, 255},
        {"make_colour_hsv", {255, 255, 255}, 255},
        {"make_color_hsv", {300, -5, 128}, 8421504},
        {"colour_get_red", {-1}, 255},
        {"color_get_green", {0x123456}, 0x34},
        {"colour_get_blue", {0x123456}, 0x12},
        {"colour_get_hue", {65280}, 85},
        {"color_get_hue", {16711680}, 170},
        {"colour_get_saturation", {65280}, 255},
        {"colour_get_saturation", {8421504}, 0},
        {"color_get_value", {8421504}, 128},
        {"colour_get_value", {0}, 0},
        {"colour_get_hue", {0x00FF80}, 63.66667},  // not rounded
        {"merge_colour", {0, 255, 0.5}, 128},
        {"merge_color", {double(0x7F102030), 0x405060, 0}, 0x102030},
        {"merge_colour", {0, 255, 2}, 254},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Num(d));
        // The tolerance is for the hue of 0x00FF80: 85 - 42.5 * 128 / 255 is 63.666..., which the
        // table writes with five decimals.
        EXPECT_NEAR(CallNumber(c.name, std::move(args)), c.result, 1e-5) << c.name << " " << c.args[0];
    }
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(QXQBL_make_color_rgb(1, 2, 3), 0x030201);
    // 0x1AB0000 shifted down by 16 is 0x1AB, and the mask leaves 0xAB.
    EXPECT_EQ(QXQBL_color_get_blue(int64_t(0x1AB0000)), 0xAB);
}

TEST_F(ColourFunctions, DrawingColourAndAlpha)
{
    // The top byte 0x7F is dropped and the current alpha is kept, so the 0xFF expected below
    // relies on the colour being opaque when the test starts.
    Call("draw_set_colour", {Num(double(0x7F123456))});
    EXPECT_EQ(CallNumber("draw_get_colour", {}), 0x123456);  // never the alpha byte
    EXPECT_EQ(GR_Draw_Get_Color(), 0xFF123456u);
    const struct {
        double set, got;
    } alphas[] = {{2, 1}, {-1, 0}, {0.5, double(127.0f / 255.0f)}};
    // Alpha is clamped to 0..1 and held as a byte: 0.5 becomes 127, which reads back as 127/255.
    // The 0.5 row must stay last, since the final check expects its 0x7F.
    for (const auto& a : alphas) {
        Call("draw_set_alpha", {Num(a.set)});
        EXPECT_DOUBLE_EQ(CallNumber("draw_get_alpha", {}), a.got) << a.set;
    }
    Call("draw_set_color", {Num(0x00FF00)});
    EXPECT_EQ(GR_Draw_Get_Color(), 0x7F00FF00u);  // the alpha stays
}

} // namespace
