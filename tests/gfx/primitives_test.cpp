// Shapes drawn headless and read back at interior pixels, and the draws
// they make as the batch hands them to the GL.
#include "GfxFixture.h"
#include "core/Error.h"
#include "core/FrameState.h"

#include "core/PageEntry.h"
#include "gfx/Primitives.h"
#include "gfx/TexturePage.h"

namespace {

// Fixture that puts the drawing globals at known values and records draws. Colour, circle
// precision and the coordinate fixes outlive a test, so TearDown sets them again before the base
// class finishes.
class Primitives : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        CoordFixScaleX = CoordFixScaleY = 0.0f;
        GLCoordFixScaleY = 0.0f;
        GR_Draw_Reset_Colour(0xFFFFFFFFu);
        GR_Draw_Circle_Precision(24);
        // With marking on, the lowest red and blue bits of vertex colours are changed per corner,
        // which would upset the exact pixel comparisons.
        g_MarkVerts = false;
        Graphics::Flush();
        // Recording starts after the flush, so draws left from before are not counted.
        RecordDraws();
    }
    void TearDown() override
    {
        CoordFixScaleX = CoordFixScaleY = GLCoordFixScaleY = 1.0f;
        GR_Draw_Reset_Colour(0xFFFFFFFFu);
        GR_Draw_Circle_Precision(24);
        GfxTest::TearDown();
    }
    // The draws one shape makes on its own.
    static std::vector<Draw> DrawsOf(void (*shape)())
    {
        // The first flush sends out whatever was batched earlier and the clear forgets it. The
        // second flush pushes out the shape itself, so the returned list holds its draws alone.
        Graphics::Flush();
        Draws().clear();
        shape();
        Graphics::Flush();
        return Draws();
    }
    static void Black() { GR_Draw_Clear(0xFF000000u); }
};

// Writes each draw as type, x, vertex count and a space: a strip of 5 followed by 4 points becomes
// "3x5 1x4 ". An empty string means that nothing was drawn.
std::string Shapes(const std::vector<Draw>& draws)
{
    std::string s;
    for (const Draw& d : draws) s += std::to_string(d.prim) + "x" + std::to_string(d.count) + " ";
    return s;
}

TEST_F(Primitives, EachShapeMakesItsPrimitivesAndVertexCounts)
{
    // A filled circle takes one triangle per step, so 24 steps make 72 vertices, and its outline
    // takes 24 points plus one to close the strip. The round rectangle has 28 steps at the same
    // precision: 84 vertices filled, 29 outlined. A health bar with back and border makes the
    // draws of a filled and an outlined rectangle twice, once for the back and once for the bar.
    const struct {
        const char* what;
        void (*shape)();
        const char* draws;
    } cases[] = {
        {"point", [] { QXQBL_draw_point(3, 3); }, "1x1 "},
        {"line", [] { GR_Draw_Line(1, 1, 9, 9); }, "2x2 "},
        {"wide line", [] { GR_Draw_Line_Width(1, 1, 9, 9, 3); }, "4x6 "},
        {"wide line of length 0", [] { GR_Draw_Line_Width(4, 4, 4, 4, 3); }, ""},
        {"filled rectangle", [] { QXQBL_draw_rectangle(1, 1, 9, 9, false); }, "4x6 "},
        {"outlined rectangle", [] { QXQBL_draw_rectangle(1, 1, 9, 9, true); }, "3x5 1x4 "},
        {"outlined triangle", [] { GR_Draw_Triangle(1, 1, 9, 1, 1, 9, true); }, "3x4 "},
        {"filled circle at 24", [] { GR_Draw_Circle(20, 20, 8, false); }, "4x72 "},
        {"outlined circle at 24", [] { GR_Draw_Circle(20, 20, 8, true); }, "3x25 "},
        {"filled circle at 4", [] { GR_Draw_Circle_Precision(4); GR_Draw_Circle(20, 20, 8, false); }, "4x12 "},
        {"filled ellipse at 64", [] { GR_Draw_Circle_Precision(64); GR_Draw_Ellipse(1, 1, 30, 20, false); }, "4x192 "},
        {"filled round rectangle", [] { GR_Draw_RoundRect(1, 1, 30, 20, 10, 10, false); }, "4x84 "},
        {"outlined round rectangle", [] { GR_Draw_RoundRect(1, 1, 30, 20, 10, 10, true); }, "3x29 "},
        {"arrow", [] { GR_Draw_Arrow(1, 1, 30, 1, 8); }, "2x2 4x3 "},
        {"arrow of length 0", [] { GR_Draw_Arrow(5, 5, 5, 5, 8); }, ""},
        {"button", [] { GR_Draw_Button(1, 1, 30, 20, true); }, "4x12 "},
        {"health bar at 0 with border only", [] { GR_Draw_Healthbar(1, 1, 30, 8, 0, 0, 0, 0, 0, 0, false, true); }, ""},
        {"health bar with back and border", [] { GR_Draw_Healthbar(1, 1, 30, 8, 50, 0, 0, 0, 0, 0, true, true); },
         "4x6 3x5 1x4 4x6 3x5 1x4 "},
    };
    for (const auto& c : cases) {
        // Some rows change the precision inside their lambda. Without this reset the round
        // rectangle rows would run at 64 and give other counts.
        GR_Draw_Circle_Precision(24);
        EXPECT_EQ(Shapes(DrawsOf(c.shape)), c.draws) << c.what;
    }
}

// A list shorter than one primitive is dropped, but a longer one is not trimmed: 4 vertices of a
// triangle list go out as 4, and the GL ignores the one left over. Vertices past 1001 are
// discarded.
TEST_F(Primitives, TheBuilderKeepsAtMost1001VerticesAndDrawsOnlyWholePrimitives)
{
    const struct {
        int type, vertices;
        const char* draws;
    } cases[] = {
        {PT_POINTLIST, 1002, "1x1001 "}, {PT_TRIANGLELIST, 2, ""}, {PT_TRIANGLELIST, 4, "4x4 "},
        {PT_LINELIST, 3, "2x3 "},       {PT_LINESTRIP, 1, ""},     {PT_TRIANGLEFAN, 3, "6x3 "},
        {0, 9, ""},                      {7, 9, ""},
    };
    for (const auto& c : cases) {
        Graphics::Flush();
        Draws().clear();
        // Begin accepts even the types 0 and 7. They show up only at End, which then draws
        // nothing. The value -1 stands for no texture.
        ASSERT_TRUE(GR_Draw_Primitive_Begin(c.type, -1));
        for (int i = 0; i < c.vertices; ++i) GR_Draw_Vertex(float(i % 50), float(i % 40));
        GR_Draw_Primitive_End();
        Graphics::Flush();
        EXPECT_EQ(Shapes(Draws()), c.draws) << c.type << " with " << c.vertices;
    }
    // End leaves the list: a second End draws the same vertices again.
    GR_Draw_Primitive_Begin(PT_TRIANGLELIST, -1);
    Black();
    GR_Draw_Vertex_Color(0, 0, 0x00FF00, 1);
    GR_Draw_Vertex_Color(40, 0, 0x00FF00, 1);
    GR_Draw_Vertex_Color(0, 40, 0x00FF00, 1);
    GR_Draw_Primitive_End();
    Graphics::Flush();
    // This wipes the green of the first End, so any green read below must come from the second
    // one.
    Black();
    GR_Draw_Primitive_End();
    Graphics::Flush();
    EXPECT_EQ(Hex(Pixel(5, 5)), Hex(Rgba(0, 255, 0)));
}

TEST_F(Primitives, TheBuilderRefusesNumbersThatNameNoTextureOrEntry)
{
    // Outside a game the refusal ends the game that is not running: the
    // next game in this process must not start as one already ended.
    const bool aborted = g_ErrorAborted;
    const int pending = g_PendingRoom;
    for (long value : {99999L, 16000L, -2L}) {
        bool refused = false;
        try {
            // A refusal may come back as false or as an exception, and either counts.
            refused = !GR_Draw_Primitive_Begin(PT_TRIANGLELIST, value);
        } catch (...) {
            refused = true;
        }
        // EXPECT rather than ASSERT: leaving the test here would skip the two lines that put the
        // globals back.
        EXPECT_TRUE(refused) << value;
    }
    g_ErrorAborted = aborted;
    g_PendingRoom = pending;
}

TEST_F(Primitives, TheBuilderMapsUnitCoordinatesOntoARegisteredEntry)
{
    // A 16 x 16 page: left half red, right half blue; the entry is the
    // right half.
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Four bytes per texel, with red in byte 0, blue in byte 2 and alpha in byte 3.
            uint8_t* p = &pixels[(y * 16 + x) * 4];
            p[0] = x < 8 ? 255 : 0, p[2] = x < 8 ? 0 : 255, p[3] = 255;
        }
    const int id = GR_Texture_Create_And_Fill(16, 16, pixels.data(), uint32_t(pixels.size()),
                                              eTextureFormat_A8R8G8B8, 0);
    ASSERT_GE(id, 0);
    QXTPageEntry entry{8, 0, 8, 16, 0, 0, 8, 16, 8, 16, int16_t(id)};
    // The entry is registered before its value goes to Begin, because Begin refuses numbers that
    // name no entry.
    TPE_Register(&entry);
    Black();
    ASSERT_TRUE(GR_Draw_Primitive_Begin(PT_TRIANGLESTRIP, TPE_ToValue(&entry)));
    // Coordinates 0 to 1 run across the entry, not the page: u 0 lands on page column 8, the first
    // blue one. If they ran across the page, the left half of the quad would be red.
    GR_Draw_Vertex_Texture(0, 0, 0, 0);
    GR_Draw_Vertex_Texture(32, 0, 1, 0);
    GR_Draw_Vertex_Texture(0, 32, 0, 1);
    GR_Draw_Vertex_Texture(32, 32, 1, 1);
    GR_Draw_Primitive_End();
    Graphics::Flush();
    // Only the entry's blue half spans the quad.
    EXPECT_EQ(Hex(Pixel(2, 2)), Hex(Rgba(0, 0, 255)));
    // The strip forms two triangles that meet on a diagonal. (2, 2) lies in the first and (29, 29)
    // in the second, so both are checked.
    EXPECT_EQ(Hex(Pixel(29, 29)), Hex(Rgba(0, 0, 255)));
    GR_Texture_End();
}

TEST_F(Primitives, ShapesLightTheirInsidesAndLeaveTheirOutsides)
{
    const struct {
        const char* what;
        void (*shape)();
        // One pixel that must be white and one that must stay black. The wide line of width 6
        // around y 20 reaches from 17 to 23, so row 22 is lit and row 25 is not. For the circles
        // of radius 10, (26, 26) is about 9.2 from the centre: inside at precision 64, yet outside
        // the diamond of precision 4.
        int inX, inY, outX, outY;
    } cases[] = {
        {"filled rectangle, corners swapped", [] { QXQBL_draw_rectangle(30, 30, 10, 10, false); }, 20, 20, 5, 5},
        {"rectangle outline", [] { QXQBL_draw_rectangle(10, 10, 30, 30, true); }, 20, 10, 20, 20},
        {"point", [] { QXQBL_draw_point(7.5f, 7.5f); }, 7, 7, 8, 8},
        {"line", [] { GR_Draw_Line(0.5f, 20.5f, 40.5f, 20.5f); }, 20, 20, 20, 22},
        {"wide line", [] { GR_Draw_Line_Width(0, 20, 40, 20, 6); }, 20, 22, 20, 25},
        {"filled triangle", [] { GR_Draw_Triangle(0, 0, 40, 0, 0, 40, false); }, 5, 5, 30, 30},
        {"filled circle at 24", [] { GR_Draw_Circle(20, 20, 10, false); }, 20, 28, 12, 12},
        // At precision 4 the circle is a diamond: a point inside the true
        // circle but outside the diamond stays dark.
        {"filled circle at 4", [] { GR_Draw_Circle_Precision(4); GR_Draw_Circle(20, 20, 10, false); }, 20, 28, 26, 26},
        {"filled circle at 64", [] { GR_Draw_Circle_Precision(64); GR_Draw_Circle(20, 20, 10, false); }, 26, 26, 28, 28},
        {"circle outline", [] { GR_Draw_Circle(20.5f, 20.5f, 10, true); }, 20, 10, 20, 20},
        {"ellipse", [] { GR_Draw_Ellipse(0, 10, 60, 30, false); }, 55, 20, 20, 5},
        {"round rectangle corner", [] { GR_Draw_RoundRect(0, 0, 40, 40, 20, 20, false); }, 20, 1, 1, 1},
    };
    for (const auto& c : cases) {
        GR_Draw_Circle_Precision(24);
        // Each shape starts on black, so the dark pixel cannot be spoiled by the row before.
        Black();
        c.shape();
        Graphics::Flush();
        EXPECT_EQ(Hex(Pixel(c.inX, c.inY)), Hex(Rgba(255, 255, 255))) << c.what;
        EXPECT_EQ(Hex(Pixel(c.outX, c.outY)), Hex(Rgba(0, 0, 0))) << c.what;
    }
}

TEST_F(Primitives, ColoursAlphaAndGradients)
{
    Black();
    QXQBL_draw_set_colour(0x0000FF);
    QXQBL_draw_set_alpha(0.5f);
    QXQBL_draw_rectangle(0, 0, 20, 20, false);
    // Half red over black, blended by the default states.
    Graphics::Flush();
    const uint32_t half = Pixel(10, 10);
    // An alpha of 0.5 is kept as 127 of 255, so full red over black gives about 127.
    EXPECT_NEAR(int(half & 0xFF), 127, 2);
    // The shift binds before the mask, so this reads the green and blue bytes together.
    EXPECT_EQ(half >> 8 & 0xFFFF, 0u);

    // The alpha is global and stays at half until it is set back.
    QXQBL_draw_set_alpha(1);
    Black();
    // Left corners red, right corners blue: the middle is a mix.
    GR_Draw_Rectangle_Ext(0, 0, 64, 10, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, false);
    GR_Draw_Circle_Ext(40, 30, 12, 0x00FF00, 0x000000, false);
    Graphics::Flush();
    // All samples lie in row 5 of a gradient 64 wide, and x 32 is its middle, where red and blue
    // should each be near 128.
    const uint32_t left = Pixel(1, 5), mid = Pixel(32, 5), right = Pixel(62, 5);
    EXPECT_GT(left & 0xFF, 240u);
    EXPECT_GT(right >> 16 & 0xFF, 240u);
    EXPECT_NEAR(int(mid & 0xFF), 128, 8);
    EXPECT_NEAR(int(mid >> 16 & 0xFF), 128, 8);
    // The circle's centre colour fades towards its black edge.
    EXPECT_GT(Pixel(40, 30) >> 8 & 0xFF, 230u);
    // Row 40 is about 10.5 from the centre of a circle of radius 12, so only about an eighth of
    // the green is left there.
    EXPECT_LT(Pixel(40, 40) >> 8 & 0xFF, 80u);

    // A health bar at 75 is halfway between its middle and last colours,
    // and direction 1 keeps the right edge.
    Black();
    // At 75 the bar fills 30 of 40 pixels from the right, x 10 to 40. So x 35 shows the mix of
    // green and blue, while x 5 keeps the black, as no back is drawn.
    GR_Draw_Healthbar(0, 0, 40, 10, 75, 0, 0x0000FF, 0x00FF00, 0xFF0000, 1, false, false);
    Graphics::Flush();
    EXPECT_EQ(Hex(Pixel(35, 5)), Hex(Rgba(0, 128, 128)));
    EXPECT_EQ(Hex(Pixel(5, 5)), Hex(Rgba(0, 0, 0)));
}

TEST_F(Primitives, ColourStateAndCornerArrays)
{
    // The top byte of the argument is ignored: the colour keeps the alpha it had, here 0xFF.
    QXQBL_draw_set_colour(0x7F123456);
    EXPECT_EQ(GR_Draw_Get_Color(), 0xFF123456u);
    const struct {
        float alpha, got;
    } alphas[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.5f, 127.0f / 255.0f}};
    for (const auto& a : alphas) {
        QXQBL_draw_set_alpha(a.alpha);
        EXPECT_FLOAT_EQ(GR_Draw_Get_Alpha(), a.got) << a.alpha;
    }
    // Relies on the 0.5 row coming last, which leaves 0x7F in the top byte.
    EXPECT_EQ(GR_Draw_Get_Color(), 0x7F123456u);
    // Channels wrap to a byte instead of being limited: 300 becomes 0x2C and -1 becomes 0xFF.
    EXPECT_EQ(GR_Draw_Create_Color(300, -1, 0), 0x00FF2Cu);

    // Precision is held within 4 to 64 and cut down to a multiple of 4, so 30 gives 28 and 63
    // gives 60.
    const struct {
        int asked, got;
    } precisions[] = {{0, 4}, {-8, 4}, {7, 4}, {30, 28}, {63, 60}, {64, 64}, {100, 64}};
    for (const auto& p : precisions) {
        GR_Draw_Circle_Precision(p.asked);
        EXPECT_EQ(GR_Draw_Get_Circle_Precision(), p.got) << p.asked;
    }

    for (uint32_t colour : {0xFFFFFFu, 0x123456u}) {
        g_MarkVerts = false;
        const uint32_t* plain = Graphics::GetColourArray(colour, 0.5f);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(plain[i], 0x7F000000u | colour);
        g_MarkVerts = true;
        uint32_t marked[4];
        std::copy_n(Graphics::GetColourArray(colour, 0.5f), 4, marked);
        const uint32_t bits[4] = {0, 1, 0x10000, 0x10001};
        // The colour's own bits 0 and 16 are cleared before the corner number goes in. White at
        // half alpha gives 0x7FFEFFFE for corner 0 and 0x7FFFFFFF for corner 3.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(marked[i], ((0x7F000000u | colour) & ~0x10001u) | bits[i]) << i;
        // A new alpha for white is seen, not the kept arrays.
        EXPECT_EQ(Graphics::GetColourArray(colour, 1.0f)[1] >> 24, 255u);
    }
    // The loop ends with marking on and TearDown does not touch this flag, so it is turned off
    // here.
    g_MarkVerts = false;
}

} // namespace
