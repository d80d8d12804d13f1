/*
 * Draws triangles in the vertex layouts with and without a normal, then reads single pixels back
 * to check lighting, fog and the alpha test. Vertices are written straight into the memory
 * AllocVerts hands out, so the two structs here must match their layouts byte for byte. Lights,
 * ambient, lighting and render states are global: a test sets them before it draws, and the
 * fixture puts out the lights and the ambient afterwards.
 */
#include "GfxFixture.h"

namespace {

// Six floats, a colour word and two floats make 36 bytes, with the normal between position and
// colour. LitRect fills kLayoutNormal memory through this type, so a changed order or size would
// shift every vertex after the first.
struct Vertex36 {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};
struct Vertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class GfxProgramTest : public GfxTest {
protected:
    void TearDown() override
    {
        // Lights and ambient outlive a test, so they are put out before the base class tears down.
        for (int i = 0; i < 8; ++i) GR_3D_Light_Enable(i, false);
        GR_3D_Set_Ambient(0);
        GfxTest::TearDown();
    }
    // A rectangle of layout 36 facing the eye (normal towards -z).
    static void LitRect(float x0, float x1, uint32_t colour, float z = 0.0f)
    {
        // Two triangles share the diagonal from (x0, 0) to (x1, 48), and together they cover the
        // columns x0 to x1 down to y 48.
        auto* v = static_cast<Vertex36*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, kLayoutNormal, 6));
        const float xs[6] = {x0, x1, x1, x1, x0, x0}, ys[6] = {0, 0, 48, 48, 48, 0};
        for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], z, 0, 0, -1, colour, 0, 0};
    }
};

TEST_F(GfxProgramTest, TexturedAndNormalLayoutsDrawTheirColourOverNoTexture)
{
    // The right angle sits at the origin with legs of 32 and 48, so (4, 4) is well inside: 4/32 +
    // 4/48 is about 0.21, below 1. Lighting is not switched on here, so LitRect shows its plain
    // vertex colour.
    auto* v = static_cast<Vertex24*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, kLayoutTextured, 3));
    v[0] = {0, 0, 0, Rgba(10, 200, 30), 0, 0};
    v[1] = {32, 0, 0, Rgba(10, 200, 30), 1, 0};
    v[2] = {0, 48, 0, Rgba(10, 200, 30), 0, 1};
    LitRect(40, 64, Rgba(90, 80, 70));
    EXPECT_EQ(Hex(Pixel(4, 4)), Hex(Rgba(10, 200, 30)));
    EXPECT_EQ(Hex(Pixel(50, 20)), Hex(Rgba(90, 80, 70)));
}

// Each row: the lights on (a directional light shining into the screen,
// red; a point light, green, with its range) and the colour the rectangle
// takes; the ambient is dark blue.
TEST_F(GfxProgramTest, LitProgramsAddTheLightsThatReach)
{
    const struct {
        const char* what;
        bool directional;
        float pointRange; // 0: no point light
        uint32_t expected;
    } cases[] = {
        {"ambient only", false, 0, Rgba(0, 0, 64)},
        {"directional", true, 0, Rgba(255, 0, 64)},
        {"point in range", false, 2000, Rgba(0, 255, 64)},
        {"point out of range: cut off hard", false, 500, Rgba(0, 0, 64)},
        {"both", true, 2000, Rgba(255, 255, 64)},
    };
    // Blue is the high byte of the word: 0x400000 is blue 64, the amount each row expects.
    GR_3D_Set_Ambient(0x400000);
    for (const auto& c : cases) {
        Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 1);
        GR_3D_Light_Define_Direction(0, 0, 0, 1, 0x0000FF);
        GR_3D_Light_Enable(0, c.directional);
        // The light hangs 1000 in front of the pixel that is read: a range of 2000 reaches it and
        // 500 does not. Within range the green arrives at its full 255, with no loss over
        // distance.
        GR_3D_Light_Define_Point(1, 32, 24, -1000, c.pointRange, 0x00FF00);
        GR_3D_Light_Enable(1, c.pointRange > 0);
        GR_D3D_Set_Lighting(true);
        LitRect(28, 36, Rgba(255, 255, 255));
        EXPECT_EQ(Hex(Pixel(32, 24) & 0xFFFFFF), Hex(c.expected & 0xFFFFFF)) << c.what;
        GR_D3D_Set_Lighting(false);
    }
}

TEST_F(GfxProgramTest, EveryLightCountFindsItsProgram)
{
    // Up to 8 directional lights of 32 each add up; the unused slots add nothing.
    GR_D3D_Set_Lighting(true);
    for (int n = 1; n <= 8; ++n) {
        for (int i = 0; i < 8; ++i) {
            GR_3D_Light_Define_Direction(i, 0, 0, 1, 0x000020);
            // Every slot gets a colour but only the first n are on, so a slot counted by mistake
            // would show as 32 too much.
            GR_3D_Light_Enable(i, i < n);
        }
        Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 1);
        LitRect(0, 64, Rgba(255, 255, 255));
        // Eight lights sum to 256 but a channel stops at 255, hence the tolerance of 1.
        EXPECT_NEAR(static_cast<int>(Pixel(32, 24) & 0xFF), 32 * n, 1) << n << " lights";
    }
}

TEST_F(GfxProgramTest, FogAndAlphaTestReachTheOtherPrograms)
{
    g_States.SetRenderState(12, 0);
    g_States.SetRenderState(5, 1);
    // The threshold of 128 lies between the two alphas: the red rectangle at 100 is dropped and
    // the green one at 200 is written.
    g_States.SetRenderState(10, 128);
    LitRect(0, 32, Rgba(255, 0, 0, 100));
    LitRect(32, 64, Rgba(0, 255, 0, 200));
    EXPECT_EQ(Hex(Pixel(10, 10)), Hex(Rgba(0, 0, 0)));
    EXPECT_EQ(Hex(Pixel(50, 10)), Hex(Rgba(0, 255, 0, 200)));
    g_States.SetRenderState(5, 0);
    g_States.SetRenderState(13, 1);
    g_States.SetRenderState(15, 0xFFFFFF);
    const float end = 100.0f;
    uint32_t e;
    // Render states are 32-bit words, so the float distance goes in as its bit pattern and not as
    // the integer 100.
    std::memcpy(&e, &end, 4);
    g_States.SetRenderState(18, e);
    GR_D3D_Set_Lighting(true);
    LitRect(0, 64, Rgba(0, 0, 0), 0.0f);
    EXPECT_EQ(Hex(Pixel(30, 30)), Hex(Rgba(255, 255, 255)));
}

} // namespace
