/*
 * Checks the matrix builders against values worked out by hand, then the global state that drawing
 * reads. Points are row vectors here, so a translation sits in elements 12 to 14 and the left
 * matrix of a product acts first. The tests built on the graphics fixture set a slot and look at
 * what follows from it: the rebuilt products, the pixels drawn and the winding given to OpenGL.
 * The last tests cover the depth limit and the light table. Since this state is global, several
 * tests put it back to a neutral value before they end.
 */
#include "GfxFixture.h"

namespace {

// Multiplies the row vector (x, y, z, 1) by the matrix. The result is not divided by w, which is
// fine for the affine and orthographic matrices passed in here.
void Transform(const qxMatrix& m, float x, float y, float z, float out[4])
{
    const float in[4] = {x, y, z, 1.0f};
    for (int c = 0; c < 4; ++c) {
        out[c] = 0;
        for (int k = 0; k < 4; ++k) out[c] += in[k] * m.m[4 * k + c];
    }
}

qxMatrix Translation(float x, float y, float z)
{
    qxMatrix m;
    qxMatrix::Identity(&m);
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return m;
}

TEST(GfxMatrix, BuildersGiveTheKnownValues)
{
    qxMatrix m;
    float p[4];
    // The negative height turns y over: y = 240 maps to 240 * 2 / -480 = -1, while x = 320 maps to
    // 320 * 2 / 640 = 1.
    qxMatrix::OrthoLH(&m, 640, -480, 1, 32000);
    Transform(m, 0, 0, 0, p);
    EXPECT_FLOAT_EQ(p[0], 0.0f);
    EXPECT_FLOAT_EQ(p[1], 0.0f);
    Transform(m, 320, 240, 0, p);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[1], -1.0f); // y grows downwards on the screen

    // The eye looks straight along +z with y up, so there is no rotation and the view is just a
    // move by minus the eye.
    const qxVector3 eye{320, 240, -16000}, target{320, 240, 0}, up{0, 1, 0};
    qxMatrix::LookAtLH(&m, &eye, &target, &up);
    const qxMatrix t = Translation(-320, -240, 16000);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.m[i], t.m[i]) << i;

    // At 90 degrees x goes to -y, which puts -1 in element 1 and 1 in element 4. The cosine isn't
    // exactly 0 in floating point, hence the tolerance on element 0.
    qxMatrix::SetZRotation(&m, 90);
    EXPECT_FLOAT_EQ(m.m[1], -1.0f);
    EXPECT_FLOAT_EQ(m.m[4], 1.0f);
    EXPECT_NEAR(m.m[0], 0.0f, 1e-6);

    qxMatrix::PerspectiveLH(&m, 2, 2, 1, 100);
    // Element 11 copies z into w for the perspective divide, and 15 drops the old w. Element 14 is
    // -near * far / (far - near) = -100/99.
    EXPECT_FLOAT_EQ(m.m[11], 1.0f);
    EXPECT_FLOAT_EQ(m.m[15], 0.0f);
    EXPECT_FLOAT_EQ(m.m[14], -100.0f / 99.0f);
}

// Each of these inputs would lead to a division by zero. The builders must write an identity
// instead.
TEST(GfxMatrix, DegenerateProjectionsAreTheIdentity)
{
    qxMatrix identity, m;
    qxMatrix::Identity(&identity);
    const struct {
        const char* what;
        void (*make)(qxMatrix*);
    } cases[] = {
        {"ortho width 0", [](qxMatrix* o) { qxMatrix::OrthoLH(o, 0, 10, 1, 2); }},
        {"perspective near = far", [](qxMatrix* o) { qxMatrix::PerspectiveLH(o, 10, 10, 5, 5); }},
        {"fov aspect 0", [](qxMatrix* o) { qxMatrix::PerspectiveFovLH(o, 1, 0, 1, 2); }},
        {"fov 0", [](qxMatrix* o) { qxMatrix::PerspectiveFovLH(o, 0, 1, 1, 2); }},
    };
    for (const auto& c : cases) {
        // Filled with a pattern first, so a builder that returned without writing would not pass
        // for one that wrote the identity.
        std::memset(&m, 0x7f, sizeof m);
        c.make(&m);
        EXPECT_EQ(std::memcmp(&m, &identity, sizeof m), 0) << c.what;
    }
}

TEST(GfxMatrix, TheLeftOfAProductAppliesFirst)
{
    qxMatrix scale;
    qxMatrix::Identity(&scale);
    scale.m[0] = 2;
    const qxMatrix move = Translation(10, 0, 0);
    float p[4];
    // Moving first gives (1 + 10) * 2 = 22; scaling first, below, gives 1 * 2 + 10 = 12.
    Transform(qxMatrix::Multiply(&move, &scale), 1, 0, 0, p);
    EXPECT_FLOAT_EQ(p[0], 22.0f);
    Transform(qxMatrix::Multiply(&scale, &move), 1, 0, 0, p);
    EXPECT_FLOAT_EQ(p[0], 12.0f);
    // The result may be written over an operand.
    qxMatrix a = move;
    // The destination is also the left operand, so the product must not read elements it has
    // already replaced.
    qxMatrix::Multiply(&a, &a, &scale);
    Transform(a, 1, 0, 0, p);
    EXPECT_FLOAT_EQ(p[0], 22.0f);
}

TEST_F(GfxTest, SettingASlotRebuildsTheProducts)
{
    // The counter runs on across tests, so its change is compared and not its value.
    const int changes = g_MatrixChangeCount;
    const qxMatrix world = Translation(5, 6, 7);
    Graphics::SetMatrix(MATRIX_WORLD, world.m);
    // Multiplied in the order world, view, projection. The comparison is bit for bit, and grouping
    // the products differently could round differently.
    const qxMatrix wv = qxMatrix::Multiply(&world, &g_Matrices[MATRIX_VIEW]);
    const qxMatrix wvp = qxMatrix::Multiply(&wv, &g_Matrices[MATRIX_PROJECTION]);
    EXPECT_EQ(std::memcmp(&g_Matrices[MATRIX_WORLD_VIEW], &wv, sizeof wv), 0);
    EXPECT_EQ(std::memcmp(&g_Matrices[MATRIX_WORLD_VIEW_PROJECTION], &wvp, sizeof wvp), 0);
    // A product written directly is rebuilt at once.
    qxMatrix junk;
    std::memset(&junk, 0, sizeof junk);
    // The zeros written here must not survive, as the slot is derived from the other three. This
    // is the second SetMatrix call, and the counter goes up for both.
    Graphics::SetMatrix(MATRIX_WORLD_VIEW_PROJECTION, junk.m);
    EXPECT_EQ(std::memcmp(&g_Matrices[MATRIX_WORLD_VIEW_PROJECTION], &wvp, sizeof wvp), 0);
    EXPECT_EQ(g_MatrixChangeCount, changes + 2);
    float out[16];
    Graphics::GetMatrix(MATRIX_WORLD, out);
    EXPECT_EQ(out[12], 5.0f);
}

TEST_F(GfxTest, TheWorldMatrixMovesWhatIsDrawnAfterIt)
{
    Rect(0, 0, 8, 8, Rgba(255, 0, 0));
    const qxMatrix world = Translation(40, 20, 0);
    // The first rectangle may still be waiting in a batch. It has to be drawn before the new
    // matrix takes effect, or it would move as well.
    Graphics::SetMatrix(MATRIX_WORLD, world.m);
    Rect(0, 0, 8, 8, Rgba(0, 255, 0));
    // The batch drawn before the change keeps the old transform.
    EXPECT_EQ(Hex(Pixel(4, 4)), Hex(Rgba(255, 0, 0)));
    // The centre of the second rectangle: (4, 4) moved by (40, 20).
    EXPECT_EQ(Hex(Pixel(44, 24)), Hex(Rgba(0, 255, 0)));
    qxMatrix identity;
    qxMatrix::Identity(&identity);
    // The slot is global, so the identity goes back for whatever is drawn next.
    Graphics::SetMatrix(MATRIX_WORLD, identity.m);
}

TEST_F(GfxTest, SettingTheProjectionReappliesTheCullMode)
{
    g_States.SetRenderState(8, 1);
    g_States.Flush();
    // Changed directly, which tells OpenGL nothing. The projection call that follows is what must
    // carry the new winding over.
    g_RenderTargetSign = -1;
    GR_3D_Projection_Ortho(0, 0, kGameWidth, kGameHeight, 0);
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CW);
    // Back to the usual sign. Setting the projection again both checks the other winding and
    // leaves the state as later drawing expects it.
    g_RenderTargetSign = 1;
    GR_3D_Projection_Ortho(0, 0, kGameWidth, kGameHeight, 0);
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);
}

TEST(GfxDepth, DepthIsHeldWithin16000)
{
    const struct {
        float in, out;
    } cases[] = {{20000, 16000}, {-20000, -16000}, {123.5f, 123.5f}, {16000, 16000}};
    // The stored depth and the bare clamp must agree, including at the limit itself.
    for (const auto& c : cases) {
        GR_3D_Set_Depth(c.in);
        EXPECT_EQ(g_DrawingDepth, c.out);
        EXPECT_EQ(ClampDepth(c.in), c.out);
    }
    GR_3D_Set_Depth(0);
}

TEST(GfxLights, TheTableCountsEnabledLightsByKind)
{
    // The table may hold lights from an earlier test, and the counts below start from none
    // enabled.
    for (int i = 0; i < 8; ++i) GR_3D_Light_Enable(i, false);
    // Index 9 wraps round the eight lights to slot 1. The range of 0 is raised to 0.001, and the
    // fourth vector element, 1, marks a position. Red is the low byte of the colour, so 0x0000FF
    // fills colour[0].
    GR_3D_Light_Define_Point(9, 1, 2, 3, 0, 0x0000FF);
    EXPECT_EQ(g_Lights.type[1], 1);
    EXPECT_EQ(g_Lights.range[1], 0.001f);
    EXPECT_EQ(g_Lights.vector[1][3], 1.0f);
    EXPECT_EQ(g_Lights.colour[1][0], 1.0f);
    GR_3D_Light_Define_Direction(0, 0, 0, 1, 0xFFFFFF);
    GR_3D_Light_Define_Point(2, 0, 0, 0, 50, 0x00FF00);
    EXPECT_EQ(g_Lights.range[0], 1000000.0f);
    GR_3D_Light_Enable(0, true);
    GR_3D_Light_Enable(1, true);
    GR_3D_Light_Enable(2, true);
    EXPECT_EQ(g_Lights.directionalCount, 1);
    EXPECT_EQ(g_Lights.pointCount, 2);
    // The larger of the two counts, not their sum: one directional and two point lights give 2.
    EXPECT_EQ(MaxUsedLights, 2);
    // A light redefined while on is counted as its new kind at once.
    GR_3D_Light_Define_Direction(1, 1, 0, 0, 0);
    GR_3D_Light_Define_Direction(2, 1, 0, 0, 0);
    EXPECT_EQ(g_Lights.directionalCount, 3);
    EXPECT_EQ(MaxUsedLights, 3);
    GR_3D_Set_Ambient(0x804020);
    // Blue is the third byte up: 0x804020 has 0x80, or 128, there.
    EXPECT_FLOAT_EQ(g_Lights.ambient[2], 128.0f / 255.0f);
    for (int i = 0; i < 8; ++i) GR_3D_Light_Enable(i, false);
    EXPECT_EQ(MaxUsedLights, 0);
    // The lights outlive a test as they outlive a game: leave them dark.
    GR_3D_Set_Ambient(0);
}

} // namespace
