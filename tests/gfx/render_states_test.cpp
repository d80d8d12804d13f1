/*
 * Checks the render state cache in two ways: as bookkeeping, through its dirty bits, save stack
 * and debugger record, and as pixels, by drawing rectangles under chosen states and reading them
 * back. A value set on g_States waits there until a flush sends on what differs from the last
 * values sent. The cache is one global shared by all these tests, so several begin with Reset, and
 * whatever Reset keeps has to be set back by hand. The pixel tests set states first, then draw
 * with Rect and read with Pixel.
 */
#include "GfxFixture.h"

#include "data/Buffer.h"

namespace {

TEST(GfxStateCache, ASetBackBeforeTheFlushSendsNothing)
{
    g_States.Reset();
    // The flush makes the sent values equal to the reset ones, so the dirty bits below come only
    // from this test. State 12 is 1 after a reset, which is why setting 1 again leaves nothing to
    // send.
    g_States.Flush();
    g_States.SetRenderState(12, 0);
    EXPECT_NE(g_States.anyDirty, 0u);
    g_States.SetRenderState(12, 1);
    EXPECT_EQ(g_States.renderDirty, 0u);
    EXPECT_EQ(g_States.anyDirty, 0u);
    // A sampler of stage 3 clears exactly its own bit (bits 30 to 39 cross
    // no word, bit 64 on starts the second).
    g_States.SetSamplerState(3, 2, 0);
    // The bit is the first number times 10 plus the second: 3 and 2 give bit 32 of the first word,
    // 6 and 5 give 65, which is bit 1 of the second word.
    g_States.SetSamplerState(6, 5, 7);
    EXPECT_EQ(g_States.samplerDirty[0], uint64_t{1} << 32);
    EXPECT_EQ(g_States.samplerDirty[1], uint64_t{1} << (65 - 64));
    g_States.SetSamplerState(3, 2, 1);
    EXPECT_EQ(g_States.samplerDirty[0], 0u);
    // The summary must stay set while the other word still holds a dirty bit.
    EXPECT_NE(g_States.anyDirty, 0u);
    g_States.SetSamplerState(6, 5, 0);
    EXPECT_EQ(g_States.anyDirty, 0u);
    // Outside the ranges: ignored, read as 0.
    g_States.SetSamplerState(8, 0, 5);
    EXPECT_EQ(g_States.GetSamplerState(8, 0), 0u);
    EXPECT_EQ(g_States.GetRenderState(38), 0u);
}

// The debugger's record: the wanted values of states 1 to 37, not yet sent
// ones included, little-endian, after whatever the buffer held.
TEST(GfxStateCache, StatesGoToTheDebuggersRecordInOrder)
{
    g_States.Reset();
    // State 0 is set to show that it stays out of the record, which begins with state 1.
    g_States.SetRenderState(0, 99);
    g_States.SetRenderState(12, 0);
    g_States.SetRenderState(37, 4);
    Buffer_Standard buffer(0, eBuffer_Format_Grow, 1);
    // A word already in the buffer proves that the record is added after it. The whole is then 1 +
    // 37 words.
    buffer.WriteU32(40);
    EXPECT_EQ(g_States.WriteStatesToBuffer(&buffer), 37);
    std::vector<uint32_t> written(38);
    ASSERT_EQ(buffer.UsedSize(), 38u * 4);
    std::memcpy(written.data(), buffer.Data(), 38 * 4);
    std::vector<uint32_t> expected = {40};
    for (int i = 1; i < 38; ++i) expected.push_back(g_States.GetRenderState(i));
    EXPECT_EQ(written, expected);
    // The list above is built with GetRenderState, so these fixed numbers catch a mistake that the
    // getter and the writer share.
    EXPECT_EQ(written[12], 0u);
    EXPECT_EQ(written[37], 4u);
    EXPECT_EQ(written[24], 15u);
    g_States.SetRenderState(0, 0);
    g_States.SetRenderState(37, 0);
    g_States.Reset();
}

TEST(GfxStateCache, ResetKeepsTheBlendEquations)
{
    // Both values are sent before the reset. State 36 then keeps its 4, while state 9 goes from 7
    // back to 4.
    g_States.SetRenderState(36, 4);
    g_States.SetRenderState(9, 7);
    g_States.Flush();
    g_States.Reset();
    EXPECT_EQ(g_States.GetRenderState(36), 4u);
    EXPECT_EQ(g_States.GetRenderState(9), 4u);
    // Sampler values are plain 32-bit words, so a float is held as its bit pattern.
    EXPECT_EQ(g_States.GetSamplerState(7, 6), 0x41800000u); // 16.0
    // Reset will not undo this one, so later tests would otherwise inherit the 4.
    g_States.SetRenderState(36, 0);
    g_States.Flush();
}

TEST(GfxStateCache, TheStackHolds31AndReportsBothEnds)
{
    g_States.Reset();
    ConsoleLines console;
    // 32 saves against room for 31: the last, with value 31, is refused with a message, so the top
    // snapshot holds 30.
    for (uint32_t i = 0; i < 32; ++i) {
        g_States.SetRenderState(10, i);
        g_States.SaveStates();
    }
    EXPECT_EQ(g_States.stackCount, 31);
    EXPECT_TRUE(console.Has("GPU state stack has run out of space\n"));
    EXPECT_EQ(g_States.PeekPrevState(10), 30u);
    // The test comes before the decrement, so the body sees 30 down to 0 and the unsigned counter
    // ends the loop without wrapping into it.
    for (uint32_t i = 31; i-- > 0;) {
        g_States.RestoreStates(false);
        EXPECT_EQ(g_States.GetRenderState(10), i);
    }
    EXPECT_FALSE(console.Has("Attempting to drop below bottom of GPU state stack\n"));
    g_States.SetRenderState(10, 99);
    // Restoring with nothing saved is reported, yet the states still change: 99 gives way to 0.
    g_States.RestoreStates(false);
    EXPECT_TRUE(console.Has("Attempting to drop below bottom of GPU state stack\n"));
    EXPECT_EQ(g_States.GetRenderState(10), 0u);
    EXPECT_EQ(g_States.PeekPrevState(10), 0u);
    EXPECT_TRUE(console.Has("state stack is empty so nothing to read"));
}

TEST(GfxStateCache, FreedTexturesLeaveTheSnapshots)
{
    g_States.Reset();
    int a = 0, b = 0;
    g_States.SetTexture(0, &a);
    g_States.SetTexture(1, &b);
    g_States.SaveStates();
    // The texture has to leave the saved snapshots as well as the current slots, or a later
    // restore would bring back a freed one. The other texture stays.
    g_States.ClearTexture(&a);
    EXPECT_EQ(g_States.stack[0].textures[0], nullptr);
    EXPECT_EQ(g_States.stack[0].textures[1], &b);
    EXPECT_EQ(g_States.currentTextures[0], nullptr);
    // Balances the save above, so the next test finds the stack as it was.
    g_States.RestoreStates(false);
}

TEST(GfxStateValues, TablesGiveTheGLMeanings)
{
    EXPECT_EQ(RenderState_StencilOp(4), RenderState_StencilOp(7));
    EXPECT_EQ(RenderState_StencilOp(5), RenderState_StencilOp(8));
    // A number outside the table is treated like 0.
    EXPECT_EQ(RenderState_CompareFunc(0), RenderState_CompareFunc(99));
    EXPECT_EQ(RenderState_BlendFactorAlpha(3), RenderState_BlendFactor(5));
    // Goes straight to Graphics, past the cache. Red is the low byte, and the fog colour gets an
    // alpha of 1.
    Graphics::SetRenderState(15, 0x0000FF);
    EXPECT_EQ(g_GLMirror.fogColour[0], 1.0f);
    EXPECT_EQ(g_GLMirror.fogColour[1], 0.0f);
    EXPECT_EQ(g_GLMirror.fogColour[3], 1.0f);
}

// Each row: the background, the drawn colour, the blend mode, the result.
TEST_F(GfxTest, BlendModesMixWithWhatIsThere)
{
    // Mode 0 blends by alpha. Mode 1 adds and stops at 255, so 200 + 100 gives 255. Mode 3 takes
    // away where the drawn colour is bright: full red and blue leave only the 100 of green.
    const struct {
        uint32_t under, over;
        int mode;
        uint32_t expected;
    } cases[] = {
        {Rgba(0, 0, 255), Rgba(255, 0, 0, 255), 0, Rgba(255, 0, 0)},
        {Rgba(0, 0, 255), Rgba(255, 0, 0, 0), 0, Rgba(0, 0, 255)},
        {Rgba(100, 0, 0), Rgba(100, 50, 0, 255), 1, Rgba(200, 50, 0)},
        {Rgba(200, 200, 200), Rgba(100, 100, 100, 255), 1, Rgba(255, 255, 255)},
        {Rgba(200, 100, 50), Rgba(255, 0, 255, 255), 3, Rgba(0, 100, 0)},
    };
    for (const auto& c : cases) {
        Graphics::Clear(c.under, 1.0f, 0, Graphics::CLEAR_COLOUR);
        GR_D3D_Set_Blend(c.mode);
        Rect(0, 0, 64, 48, c.over);
        const uint32_t got = Pixel(20, 20);
        // Alpha of the target is not compared: each mode treats it its own way.
        EXPECT_EQ(Hex(got & 0xFFFFFF), Hex(c.expected & 0xFFFFFF)) << "mode " << c.mode;
    }
    // The rows above end in mode 3, so the default blending is set again for the check below.
    GR_D3D_Set_Blend(0);
    // Half alpha over black gives half the colour, within a step of rounding.
    Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 1);
    Rect(0, 0, 64, 48, Rgba(200, 0, 0, 128));
    EXPECT_NEAR(static_cast<int>(Pixel(5, 5) & 0xFF), 100, 1);
}

TEST_F(GfxTest, BlendingOffWritesTheColourAsItIs)
{
    g_States.SetRenderState(12, 0);
    Rect(0, 0, 64, 48, Rgba(10, 20, 30, 40));
    EXPECT_EQ(Hex(Pixel(5, 5)), Hex(Rgba(10, 20, 30, 40)));
}

TEST_F(GfxTest, CullModesDropOneWindingAndFlipForASurface)
{
    const struct {
        uint32_t mode;
        bool clockwiseShown, counterShown;
    } cases[] = {{0, true, true}, {1, false, true}, {2, true, false}};
    // The two rectangles have opposite windings and separate halves of the target, so one pass
    // shows which of them each mode drops.
    for (const auto& c : cases) {
        Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 1);
        g_States.SetRenderState(8, c.mode);
        Rect(0, 0, 32, 48, Rgba(255, 0, 0));
        RectReversed(32, 0, 64, 48, Rgba(0, 255, 0));
        EXPECT_EQ(Pixel(10, 10) == Rgba(255, 0, 0), c.clockwiseShown) << "mode " << c.mode;
        EXPECT_EQ(Pixel(50, 10) == Rgba(0, 255, 0), c.counterShown) << "mode " << c.mode;
    }
    // A surface target turns the front face round.
    g_States.SetRenderState(8, 1);
    g_States.Flush();
    g_RenderTargetSign = -1;
    // Called directly because the cache already holds 1 for state 8 and would send nothing,
    // leaving the front face as it was.
    Graphics::SetRenderState(8, 1);
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    g_RenderTargetSign = 1;
    // Sent again after the sign is back, so the GL does not keep the surface's winding for later
    // tests.
    Graphics::SetRenderState(8, 1);
    GLint screenFront = 0;
    glGetIntegerv(GL_FRONT_FACE, &screenFront);
    EXPECT_EQ(front, GL_CW);
    EXPECT_EQ(screenFront, GL_CCW);
}

TEST_F(GfxTest, DepthTestHidesWhatIsBehind)
{
    for (bool test : {true, false}) {
        Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 3);
        g_States.SetRenderState(1, test ? 1 : 0);
        g_States.SetRenderState(9, 2); // less
        Rect(0, 0, 64, 48, Rgba(255, 0, 0), 100.0f);
        // Drawn later but further away: with the test on, red at 100 hides it, and with the test
        // off, the last draw wins.
        Rect(0, 0, 64, 48, Rgba(0, 0, 255), 200.0f);
        EXPECT_EQ(Hex(Pixel(30, 30)), Hex(test ? Rgba(255, 0, 0) : Rgba(0, 0, 255)));
        // Nearer than both, so green shows whether the test is on or off.
        Rect(0, 0, 64, 48, Rgba(0, 255, 0), -100.0f);
        EXPECT_EQ(Hex(Pixel(30, 30)), Hex(Rgba(0, 255, 0)));
    }
}

TEST_F(GfxTest, StencilKeepsDrawingInsideAMask)
{
    Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
    // Write 1 into the stencil of the left half, no colour.
    g_States.SetRenderState(25, 1);
    // Comparison 8 lets everything pass, and operation 3 then writes the reference from state 30
    // into the stencil.
    g_States.SetRenderState(29, 8);
    g_States.SetRenderState(28, 3);
    g_States.SetRenderState(30, 1);
    g_States.SetRenderState(24, 0);
    Rect(0, 0, 32, 48, Rgba(255, 255, 255));
    // Then draw everywhere where it is 1.
    g_States.SetRenderState(24, 15);
    // Comparison 3 passes only where the stencil equals the reference, and operation 1 leaves the
    // stencil unchanged.
    g_States.SetRenderState(29, 3);
    g_States.SetRenderState(28, 1);
    Rect(0, 0, 64, 48, Rgba(255, 0, 255));
    EXPECT_EQ(Hex(Pixel(10, 20)), Hex(Rgba(255, 0, 255)));
    EXPECT_EQ(Hex(Pixel(50, 20)), Hex(Rgba(0, 0, 0)));
    // Increment twice, then only the part at 2 passes.
    g_States.SetRenderState(29, 8);
    g_States.SetRenderState(28, 7);
    g_States.SetRenderState(24, 0);
    // The left half already holds 1, so this one draw raises x 0 to 16 to 2 and leaves x 16 to 32
    // at 1. Colour writing is off, so the colour passed does not matter.
    Rect(0, 0, 16, 48, 0);
    g_States.SetRenderState(24, 15);
    g_States.SetRenderState(29, 3);
    g_States.SetRenderState(30, 2);
    g_States.SetRenderState(28, 1);
    Rect(0, 0, 64, 48, Rgba(0, 255, 0));
    EXPECT_EQ(Hex(Pixel(5, 20)), Hex(Rgba(0, 255, 0)));
    // The stencil is 1 here, not 2, so the earlier colour stays.
    EXPECT_EQ(Hex(Pixel(20, 20)), Hex(Rgba(255, 0, 255)));
}

TEST_F(GfxTest, AlphaTestDropsFragmentsAtOrBelowTheReference)
{
    // With blending off, the fragment that passes is stored exactly, alpha included.
    g_States.SetRenderState(12, 0);
    g_States.SetRenderState(5, 1);
    g_States.SetRenderState(10, 128);
    Rect(0, 0, 20, 48, Rgba(255, 0, 0, 100));
    // Equal to the reference of 128, and dropped: only a greater alpha passes.
    Rect(20, 0, 40, 48, Rgba(0, 255, 0, 128));
    Rect(40, 0, 64, 48, Rgba(0, 0, 255, 200));
    EXPECT_EQ(Hex(Pixel(10, 10)), Hex(Rgba(0, 0, 0)));
    EXPECT_EQ(Hex(Pixel(30, 10)), Hex(Rgba(0, 0, 0)));
    EXPECT_EQ(Hex(Pixel(50, 10)), Hex(Rgba(0, 0, 255, 200)));
}

TEST_F(GfxTest, FogMixesTowardsItsColourWithDistance)
{
    g_States.SetRenderState(13, 1);
    g_States.SetRenderState(15, 0xFF0000); // blue
    const float start = 0.0f, end = 16000.0f;
    uint32_t s, e;
    // States are 32-bit words, so the two distances are passed as the bits of their floats.
    std::memcpy(&s, &start, 4);
    std::memcpy(&e, &end, 4);
    g_States.SetRenderState(17, s);
    g_States.SetRenderState(18, e);
    // The eye is 16000 before z 0: beyond z 0 the fog is whole, at the eye
    // there is none.
    Rect(0, 0, 32, 48, Rgba(255, 0, 0), 8000.0f);
    // The left rectangle is 24000 from the eye, past the end at 16000, so it is all fog. This one
    // is 10 away, and a fog share of 10 in 16000 is too small to change a byte.
    Rect(32, 0, 64, 48, Rgba(255, 0, 0), -15990.0f);
    EXPECT_EQ(Hex(Pixel(10, 10)), Hex(Rgba(0, 0, 255)));
    EXPECT_EQ(Hex(Pixel(50, 10)), Hex(Rgba(255, 0, 0)));
}

TEST_F(GfxTest, ColourWriteMaskKeepsTheOtherChannels)
{
    Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 1);
    // Bit 1 is red and bit 8 is alpha, so white changes neither green nor blue.
    g_States.SetRenderState(24, 1 | 8);
    Rect(0, 0, 64, 48, Rgba(255, 255, 255));
    EXPECT_EQ(Hex(Pixel(5, 5)), Hex(Rgba(255, 0, 0)));
}

TEST_F(GfxTest, PoppedStatesDrawAsBefore)
{
    g_States.SaveStates();
    g_States.SetRenderState(24, 0);
    Rect(0, 0, 64, 48, Rgba(255, 255, 255));
    EXPECT_EQ(Hex(Pixel(5, 5)), Hex(Rgba(0, 0, 0)));
    // The draw in between has already sent the mask of 0 to the GL, so the saved mask must be sent
    // again for the next rectangle to show.
    g_States.RestoreStates(true);
    Rect(0, 0, 64, 48, Rgba(255, 255, 255));
    EXPECT_EQ(Hex(Pixel(5, 5)), Hex(Rgba(255, 255, 255)));
}

} // namespace
