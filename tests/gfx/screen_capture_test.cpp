// Saving the screen and surfaces as PNG files that another reader (Pillow)
// reads back pixel for pixel, names that would leave the save area, and the
// pixel reads of the current target.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "PillowReader.h"
#include "SurfaceFixture.h"
#include "core/RValue.h"
#include "draw/ScreenCaptureFunctions.h"

using testsupport::Num;
using testsupport::Str;

// Draws known colours on the 64 x 48 screen and on a 16 x 8 surface, saves each whole and in part,
// and has Pillow report the size and chosen pixels. Each expected string is the size followed by
// one colour per probed point, in the order asked.
TEST_F(SurfaceScript, ScreenAndSurfaceSavesReadBackByPillow)
{
    if (!HasPillow()) GTEST_SKIP() << "no Pillow for " << kPython;
    // Left half red at half alpha, right half blue: the file is opaque.
    Graphics::Clear(Rgba(0, 0, 255), 1.0f, 0, 7);
    // With state 12 at 0 the left half is expected as pure red (255, 0, 0), not as a mix of
    // half-alpha red and the blue beneath it.
    g_States.SetRenderState(static_cast<eRenderState>(12), 0);
    Rect(0, 0, 32, 48, Rgba(255, 0, 0, 128));
    Graphics::Flush();
    Call("screen_save", {Str("shots/screen.png")});
    // Clipping trace: x runs from -10 to 40 and keeps 0 to 39, y runs from 40 to 140 and keeps 40
    // to 47, so the file is 40 x 8. Its pixel (39, 7) is the screen's (39, 47), in the blue half.
    Call("screen_save_part", {Str("part.png"), Num(-10), Num(40), Num(50), Num(100)});
    // A zero width leaves no file and, by the check at the end of the test, raises no error.
    Call("screen_save_part", {Str("none.png"), Num(0), Num(0), Num(0), Num(10)});
    const std::string save = m_root + "save/";
    EXPECT_EQ(PillowReads(save + "shots/screen.png", "(5, 5), (40, 40), (63, 47)"),
              "(64, 48) (255, 0, 0, 255) (0, 0, 255, 255) (0, 0, 255, 255)");
    EXPECT_EQ(PillowReads(save + "part.png", "(0, 0), (39, 7)"), "(40, 8) (255, 0, 0, 255) (0, 0, 255, 255)")
        << "clipped to x 0 and the window's bottom";
    EXPECT_FALSE(std::filesystem::exists(save + "none.png"));

    const int s = Create(16, 8);
    // Asserted, because with the target unset the clear and the rectangle below would not land on
    // the surface.
    ASSERT_EQ(CallNumber("surface_set_target", {S(s)}), 1);
    Graphics::Clear(Rgba(0, 255, 0, 0), 1.0f, 0, 7);
    Rect(0, 0, 4, 2, Rgba(255, 255, 255));
    ASSERT_EQ(CallNumber("surface_reset_target", {}), 1);
    Call("surface_save", {S(s), Str("surf.png")});
    // The part starts at (2, 1), so its (0, 0) is the surface's (2, 1), still white, while (2, 0)
    // is (4, 1) and (0, 1) is (2, 2), both just past the 4 x 2 white rectangle.
    Call("surface_save_part", {S(s), Str("surfpart.png"), Num(2), Num(1), Num(4), Num(4)});
    EXPECT_EQ(PillowReads(save + "surf.png", "(1, 1), (4, 2), (15, 7)"),
              "(16, 8) (255, 255, 255, 255) (0, 255, 0, 255) (0, 255, 0, 255)")
        << "the top rows on top, and opaque";
    EXPECT_EQ(PillowReads(save + "surfpart.png", "(0, 0), (2, 0), (0, 1)"),
              "(4, 4) (255, 255, 255, 255) (0, 255, 0, 255) (0, 255, 0, 255)");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SurfaceScript, SavedNamesStayInTheSaveArea)
{
    const int s = Create(4, 4);
    // This file sits beside save/, so "../outside.png" and the absolute path name the same file
    // and one existence check serves every case.
    const std::string outside = m_root + "outside.png";
    const struct {
        const char* name;
        std::vector<RValue> args;
    } cases[] = {
        {"screen_save", {Str("../outside.png")}},
        {"screen_save", {Str(outside)}},
        {"screen_save_part", {Str("../outside.png"), Num(0), Num(0), Num(4), Num(4)}},
        {"surface_save", {S(s), Str("../outside.png")}},
        {"surface_save", {S(s), Str("a/../../outside.png")}},
        {"surface_save_part", {S(s), Str(outside), Num(0), Num(0), Num(2), Num(2)}},
    };
    // The file is not removed between cases, so once one name gets through, the later ones fail
    // too: the first failure reported is the one to look at.
    for (auto& c : cases) {
        Call(c.name, c.args);
        EXPECT_FALSE(std::filesystem::exists(outside)) << c.name;
    }
    // The path contains ".." but resolves to save/kept.png, so refusing every name with ".." in it
    // would fail here.
    Call("surface_save", {S(s), Str("inside/../kept.png")});
    EXPECT_TRUE(std::filesystem::exists(m_root + "save/kept.png")) << "a name that stays inside is written";
}

TEST_F(SurfaceScript, ExtremeRectanglesWriteNothingAndReadZero)
{
    const int s = Create(4, 4);
    // The limits of a 32-bit int, where a sum of position and size no longer fits: high + high is
    // 4294967294, which wraps to -2.
    const double low = -2147483648.0, high = 2147483647.0;
    Call("screen_save_part", {Str("a.png"), Num(low), Num(low), Num(low), Num(low)});
    Call("screen_save_part", {Str("b.png"), Num(high), Num(high), Num(high), Num(high)});
    // 100000 x 100000 is 10^10 pixels, a count beyond 32 bits, asked of a 4 x 4 surface.
    Call("surface_save_part", {S(s), Str("c.png"), Num(0), Num(0), Num(100000), Num(100000)});
    // The size is a modest 8 x 8 and just the position is extreme, so this one is written: a
    // surface part keeps its requested size instead of being clipped as a screen part is.
    Call("surface_save_part", {S(s), Str("d.png"), Num(low), Num(low), Num(8), Num(8)});
    for (const char* name : {"a.png", "b.png", "c.png"})
        EXPECT_FALSE(std::filesystem::exists(m_root + "save/" + name)) << name;
    EXPECT_TRUE(std::filesystem::exists(m_root + "save/d.png")) << "a part wholly outside is saved as padding";
    EXPECT_EQ(CallNumber("draw_getpixel", {Num(low), Num(low)}), 0);
    EXPECT_EQ(CallNumber("surface_getpixel", {S(s), Num(low), Num(high)}), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SurfaceScript, PixelValuesOfEachFormat)
{
    const uint8_t rgba8[4] = {255, 0, 0, 128};
    // Each four-bit channel widens by 17: red 136, green 68, blue 204, alpha 255. Packed with red
    // lowest that is 204 * 65536 + 68 * 256 + 136 = 13386888, and alpha in the top byte makes it
    // 4291576968.
    const uint16_t rgba4 = 0xF84C;  // alpha 15, red 8, green 4, blue 12
    const float r32[4] = {0.5f, 0, 0, 0};
    const uint16_t halves[4] = {0x3C00, 0xC000, 0x3800, 0x0000};  // 1, -2, 0.5, 0
    const uint8_t r8 = 200;
    const struct {
        int format;
        const void* pixel;
        std::string ext, plain;
    } cases[] = {
        {6, rgba8, "number 2147483903", "number 255"},
        {11, &rgba4, "number 4291576968", "number 13386888"},
        {12, &r8, "number 200", "number 200"},
        {10, r32, "array [ 0.50,0,0,0 ]", "array [ 0.50,0,0 ]"},
        {14, halves, "array [ 1,-2,0.50,0 ]", "array [ 1,-2,0.50 ]"},
        {7, rgba8, "number 0", "number 0"},
    };
    for (const auto& c : cases) {
        RValue v;
        // Format 7 stands for the unsupported case: the call returns false and the value must
        // still show as the number 0.
        EXPECT_EQ(ConvertSurfColToRValue(static_cast<const uint8_t*>(c.pixel), c.format, &v), c.format != 7);
        EXPECT_EQ(testsupport::Shown(v), c.ext) << c.format;
        // Works in place on either kind of result: a number loses its top byte (2147483903 becomes
        // 255), an array loses its fourth entry.
        DropPixelAlpha(&v);
        EXPECT_EQ(testsupport::Shown(v), c.plain) << c.format;
        RELEASE_RValue(&v);
    }
}
