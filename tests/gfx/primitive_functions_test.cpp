// The clearing, shape and primitive script functions: their flags, their
// refusals and what they clear.
#include "GfxFixture.h"

#include "draw/PrimitiveFunctions.h"
#include "gfx/Primitives.h"
#include "support/BuiltinCaller.h"

using testsupport::Num;
using testsupport::Undef;

namespace {

// Primitive types of the draws the hook has seen, in draw order. The hook set in SetUp is a lambda
// that captures nothing, so it reaches its results through this function's static.
std::vector<int>& Prims()
{
    static std::vector<int> prims;
    return prims;
}

class PrimitiveFunctions : public GfxTest, protected testsupport::BuiltinCaller {
protected:
    static void SetUpTestSuite() { AddPrimitiveFunctions(); }
    // The table is the process's: left filled, a later suite or game would
    // register these names a second time.
    static void TearDownTestSuite() { FINALIZE_Code_Function(); }
    void SetUp() override
    {
        GfxTest::SetUp();
        CoordFixScaleX = CoordFixScaleY = GLCoordFixScaleY = 0.0f;
        // Draws still waiting in the batch go out before the new hook is set, so the list starts
        // with what the test itself draws.
        Graphics::Flush();
        Prims().clear();
        Graphics_SetDrawHook([](int prim, int) { Prims().push_back(prim); });
    }
    void TearDown() override
    {
        CoordFixScaleX = CoordFixScaleY = GLCoordFixScaleY = 1.0f;
        GfxTest::TearDown();
    }
    static std::vector<RValue> Nums(std::vector<double> ds)
    {
        std::vector<RValue> v;
        for (double d : ds) v.push_back(Num(d));
        return v;
    }
};

// The flag 0.3 lies between the two thresholds, so it gives an outline for the first two functions
// and a filled shape for draw_rectangle and draw_circle. The 0.7 row shows that draw_circle does
// reach its outline.
TEST_F(PrimitiveFunctions, OutlineFlagsReadTheirOwnWay)
{
    const struct {
        const char* name;
        std::vector<double> args;
        int firstPrim;
    } cases[] = {
        // Above 0 is an outline for these two, above 0.5 for the rest.
        {"draw_triangle", {1, 1, 9, 1, 1, 9, 0.3}, PT_LINESTRIP},
        {"draw_roundrect_ext", {1, 1, 30, 20, 5, 5, 0.3}, PT_LINESTRIP},
        {"draw_rectangle", {1, 1, 9, 9, 0.3}, PT_TRIANGLELIST},
        {"draw_circle", {20, 20, 5, 0.3}, PT_TRIANGLELIST},
        {"draw_circle", {20, 20, 5, 0.7}, PT_LINESTRIP},
    };
    for (const auto& c : cases) {
        Prims().clear();
        Call(c.name, Nums(c.args));
        // Shapes are batched. Without this flush the draw might not have reached the hook when
        // Prims() is read.
        Graphics::Flush();
        ASSERT_FALSE(Prims().empty()) << c.name;
        EXPECT_EQ(Prims()[0], c.firstPrim) << c.name << " " << c.args.back();
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PrimitiveFunctions, RefusalsNameTheFault)
{
    const struct {
        const char* name;
        // A plain function pointer, so each row builds its arguments only when it runs.
        std::vector<RValue> (*args)();
        const char* error;
    } cases[] = {
        {"draw_clear_ext", [] { return Nums({255}); },
         "draw_clear_ext() - argument alpha must be specified if argument col is not undefined"},
        {"draw_clear_ext", [] { std::vector<RValue> v{Undef()}; v.push_back(Num(1)); return v; },
         "draw_clear_ext() - argument col must be specified if argument alpha is not undefined"},
        {"draw_clear_depth", [] { return Nums({1, 2}); }, "draw_clear_depth() - should be passed a single parameter"},
        {"draw_clear_stencil", [] { return Nums({}); }, "draw_clear_stencil() - should be passed a single parameter"},
        {"draw_primitive_begin_texture", [] { return Nums({4, 99999}); }, "Illegal texture supplied."},
        {"draw_primitive_begin_texture", [] { return Nums({4, 5000}); }, "Illegal texture supplied."},
    };
    for (const auto& c : cases) {
        Call(c.name, c.args());
        const std::vector<std::string> errors = Errors();
        // Exactly one error per row: a refusal must not report twice, nor may the error of the row
        // before still be listed.
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
}

TEST_F(PrimitiveFunctions, ClearsOnlyWhatIsGiven)
{
    // Script colours hold red in the low byte, so 0x0000FF reads back as full red and 0xFF0000 as
    // full blue.
    Call("draw_clear", Nums({0x0000FF}));
    EXPECT_EQ(Hex(Pixel(3, 3)), Hex(Rgba(255, 0, 0)));
    // Depth alone leaves the colour.
    Call("draw_clear_ext", {Undef(), Undef(), Num(0.5)});
    EXPECT_EQ(Hex(Pixel(3, 3)), Hex(Rgba(255, 0, 0)));
    Call("draw_clear_ext", Nums({0x00FF00, 1}));
    EXPECT_EQ(Hex(Pixel(3, 3)), Hex(Rgba(0, 255, 0)));
    // The alpha of 0 is stored in the target, not used for blending: blue arrives at full strength
    // with alpha 0.
    Call("draw_clear_alpha", Nums({0xFF0000, 0}));
    EXPECT_EQ(Hex(Pixel(3, 3)), Hex(Rgba(0, 0, 255, 0)));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PrimitiveFunctions, HealthBarsBlendThroughTheMiddleColour)
{
    // The middle colour is the rounded mix of both ends, (128, 0, 128). At 25 the bar is halfway
    // from red to that: 255 and 128 average 191.5, 0 and 128 average 64. An amount of 150 is held
    // at the last colour.
    const struct {
        double amount;
        uint32_t colour;
    } cases[] = {// 191.5 rounds to even at 25
                 {50, Rgba(128, 0, 128)}, {150, Rgba(0, 0, 255)}, {25, Rgba(192, 0, 64)}};
    for (const auto& c : cases) {
        // Back to black, so a bar that fails to draw cannot pass on the colour of the row before.
        Call("draw_clear", Nums({0}));
        Call("draw_healthbar", Nums({0, 0, 40, 10, c.amount, 0, 0x0000FF, 0xFF0000, 0, 0, 0}));
        Graphics::Flush();
        // x 2 is near the left edge, where the bar begins in direction 0. At 25 the bar is only 10
        // of the 40 pixels wide, so a sample further right could miss it.
        EXPECT_EQ(Hex(Pixel(2, 5)), Hex(c.colour)) << c.amount;
    }
}

} // namespace
