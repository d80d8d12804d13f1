#include "GfxFixture.h"

namespace {

class GfxBatchTest : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        // A store with room, whatever ran before in this process.
        Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, kLayoutColour, 64);
        Graphics::FreeVerts(64);
        Graphics::Flush();
        RecordDraws();
    }
    static void Points(int prim, int n, uint32_t colour = Rgba(255, 255, 255))
    {
        auto* v = static_cast<Vertex16*>(Graphics::AllocVerts(prim, nullptr, kLayoutColour, n));
        for (int i = 0; i < n; ++i) v[i] = {static_cast<float>(i % 60), 1.0f, 0.0f, colour};
    }
};

// Each row: what happens between two allocations of three triangle-list
// vertices, and how many draws the two make.
TEST_F(GfxBatchTest, OnlyAChangedKeyOrStateBreaksTheBatch)
{
    Texture* texture = Graphics::CreateTexture(1, 1, 0, 0, eTextureFormat_A8R8G8B8, nullptr);
    const struct {
        const char* what;
        void (*between)(void*);
        size_t draws;
    } cases[] = {
        {"nothing", [](void*) {}, 1},
        {"a state set and set back", [](void*) { g_States.SetRenderState(12, 0); g_States.SetRenderState(12, 1); }, 1},
        {"a state change", [](void*) { g_States.SetRenderState(1, 1); }, 2},
        {"a sampler change", [](void*) { g_States.SetSamplerState(2, 0, 0); }, 2},
        {"a matrix change", [](void*) { qxMatrix m; qxMatrix::Identity(&m); Graphics::SetMatrix(MATRIX_WORLD, m.m); }, 2},
        {"another texture", [](void* t) { Graphics::AllocVerts(PT_TRIANGLELIST, t, kLayoutColour, 3); }, 3},
    };
    for (const auto& c : cases) {
        Draws().clear();
        Points(PT_TRIANGLELIST, 3);
        c.between(texture);
        Points(PT_TRIANGLELIST, 3);
        Graphics::Flush();
        EXPECT_EQ(Draws().size(), c.draws) << c.what;
        g_States.Reset();
        g_States.Flush();
    }
    Graphics::FreeTexture(texture);
}

TEST_F(GfxBatchTest, StripsAndFansAreNeverJoinedButListsAre)
{
    const struct {
        int prim;
        size_t draws;
        int firstCount;
    } cases[] = {{PT_POINTLIST, 1, 9}, {PT_LINELIST, 1, 6}, {PT_LINESTRIP, 3, 3}, {PT_TRIANGLEFAN, 3, 3}};
    for (const auto& c : cases) {
        Draws().clear();
        for (int i = 0; i < 3; ++i) Points(c.prim, c.prim == PT_LINELIST ? 2 : 3);
        Graphics::Flush();
        ASSERT_EQ(Draws().size(), c.draws) << c.prim;
        EXPECT_EQ(Draws()[0].count, c.firstCount) << c.prim;
    }
}

TEST_F(GfxBatchTest, TriangleStripsJoinThroughDegenerateVertices)
{
    // Two quads as strips of 4, 24 pixels apart: one draw, 4 + 2 + 4
    // vertices, and nothing drawn in the gap.
    auto quad = [](float x0, float x1, uint32_t colour) {
        auto* v = static_cast<Vertex16*>(Graphics::AllocVerts(PT_TRIANGLESTRIP, nullptr, kLayoutColour, 4));
        v[0] = {x0, 0, 0, colour};
        v[1] = {x1, 0, 0, colour};
        v[2] = {x0, 48, 0, colour};
        v[3] = {x1, 48, 0, colour};
    };
    quad(0, 16, Rgba(255, 0, 0));
    quad(40, 56, Rgba(0, 0, 255));
    Graphics::Flush();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].count, 10);
    EXPECT_EQ(Hex(Pixel(8, 24)), Hex(Rgba(255, 0, 0)));
    EXPECT_EQ(Hex(Pixel(48, 24)), Hex(Rgba(0, 0, 255)));
    EXPECT_EQ(Hex(Pixel(28, 24)), Hex(Rgba(0, 0, 0)));

    // After an odd piece the next starts three further on, keeping its
    // winding: with the other winding culled, a turned piece would vanish.
    Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 1);
    g_States.SetRenderState(8, 2);
    Graphics::Flush();
    Draws().clear();
    auto* v = static_cast<Vertex16*>(Graphics::AllocVerts(PT_TRIANGLESTRIP, nullptr, kLayoutColour, 3));
    v[0] = {0, 0, 0, Rgba(0, 255, 0)};
    v[1] = {8, 0, 0, Rgba(0, 255, 0)};
    v[2] = {0, 8, 0, Rgba(0, 255, 0)};
    quad(40, 56, Rgba(255, 255, 0));
    Graphics::Flush();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].count, 3 + 3 + 4);
    EXPECT_EQ(Hex(Pixel(2, 2)), Hex(Rgba(0, 255, 0)));
    EXPECT_EQ(Hex(Pixel(48, 24)), Hex(Rgba(255, 255, 0)));
}

TEST_F(GfxBatchTest, TwentyThousandVerticesSplitBelowTheLimit)
{
    // Two frames of the same drawing: the store grows in the first and
    // holds the second in two draws under the limit.
    for (int frame = 0; frame < 2; ++frame) {
        Draws().clear();
        GR_D3D_Start_Frame();
        for (int i = 0; i < 20000 / 4; ++i) Points(PT_LINELIST, 4);
        GR_D3D_Finish_Frame(true);
        int total = 0;
        for (const Draw& d : Draws()) {
            EXPECT_LE(d.count, Graphics::GetMaxDynamicVertexCount());
            total += d.count;
        }
        EXPECT_EQ(total, 20000);
        if (frame == 1) {
            EXPECT_EQ(Draws().size(), 2u);
        }
        EXPECT_EQ(numVertexBatches, static_cast<int>(Draws().size()));
    }
}

// A device opened again batches as the first one did: a store that a big
// mesh grew under the last device does not let the batch pass the limit.
TEST_F(GfxBatchTest, ADeviceOpenedAgainStartsWithoutTheLastOnesStore)
{
    Graphics::AllocVerts(PT_LINELIST, nullptr, kLayoutColour, 4 * Graphics::GetMaxDynamicVertexCount());
    Graphics::FreeVerts(4 * Graphics::GetMaxDynamicVertexCount());
    Graphics::Flush();
    TearDownDevice();
    SetUp();
    GR_D3D_Start_Frame();
    for (int i = 0; i < 20000 / 4; ++i) Points(PT_LINELIST, 4);
    GR_D3D_Finish_Frame(true);
    int total = 0;
    for (const Draw& d : Draws()) {
        EXPECT_LE(d.count, Graphics::GetMaxDynamicVertexCount());
        total += d.count;
    }
    EXPECT_EQ(total, 20000);
}

TEST_F(GfxBatchTest, GivenBackVerticesAreNotDrawn)
{
    Points(PT_TRIANGLELIST, 12);
    Graphics::FreeVerts(6);
    Graphics::Flush();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].count, 6);
    Draws().clear();
    const int batches = numVertexBatches;
    Points(PT_TRIANGLELIST, 6);
    Graphics::FreeVerts(6);
    Graphics::Flush();
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(numVertexBatches, batches + 1);
}

TEST_F(GfxBatchTest, FlushingAnEmptyBatchStillSendsTheStates)
{
    g_States.SetRenderState(24, 0);
    Graphics::Flush();
    EXPECT_EQ(g_States.anyDirty, 0u);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0]);
}

TEST_F(GfxBatchTest, AnUnknownVertexFormatDrawsNothing)
{
    ConsoleLines console;
    Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, 0x1000005, 3);
    Graphics::Flush();
    EXPECT_TRUE(console.Has("Invalid vertex format: 0x1000005\n"));
    EXPECT_TRUE(Draws().empty());
}

} // namespace
