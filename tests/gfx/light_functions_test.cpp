// Lights as game code defines them: what it reads back, what the device's
// lighting and a game shader's light table receive, and the refusals.
#include <cmath>
#include <cstring>
#include <functional>

#include "ScriptGfxFixture.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/ShaderLights.h"

namespace {

using testsupport::Bool;
using testsupport::Num;
using Args = std::vector<RValue>;

// Both light tables are globals. The fixture swaps in blank ones for the test and puts the old
// ones back, so neither earlier tests nor later ones see its lights.
class LightFunctions : public ScriptGfxTest {
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the tables are swapped while the rest of
        // the fixture is in place.
        ScriptGfxTest::SetUp();
        m_savedShader = g_ShaderLights;
        m_savedDevice = g_Lights;
        // No lights, lighting off, and an ambient of opaque black. 0xFF000000 is 4278190080 in
        // decimal, which is what the first row reads back.
        g_ShaderLights = ShaderLightTable{{}, {}, {}, {}, {}, false, 0xFF000000u};
        g_Lights = LightTable{};
    }
    void TearDown() override
    {
        g_ShaderLights = m_savedShader;
        g_Lights = m_savedDevice;
        ScriptGfxTest::TearDown();
    }
    ShaderLightTable m_savedShader;
    LightTable m_savedDevice;
};

// Rows run in order: each may rely on the ones before.
TEST_F(LightFunctions, DefinitionsReadBackAndReachTheDevice)
{
    // A row performs run, then calls the getter with args and compares the result as text. Args
    // are built by a function so that they are made at the moment of the call.
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* getter;
        Args (*args)();
        const char* expected;
    };
    // A light reads back as: on or off, kind (0 directional, 1 point), x, y, z, range, colour. A
    // directional light shows 1 as its range. Colours gain an opaque alpha, so 255 becomes
    // 0xFF0000FF, or 4278190335. The direction (3, 0, 4) has length 5 and is stored as (0.6, 0,
    // 0.8). Light 1 stays on when it is redefined.
    const std::vector<Case> cases = {
        {"a fresh game", [] {}, "draw_light_get_ambient", [] { return Args{}; }, "4278190080"},
        {"a light never defined: directional, colour 0", [] {}, "draw_light_get", [] { return Args{Num(3)}; }, "[0,0,0,0,0,1,0]"},
        {"lighting off", [] {}, "draw_get_lighting", [] { return Args{}; }, "0"},
        {"direction normalised, colour given alpha, still off",
         [this] { Call("draw_light_define_direction", {Num(0), Num(0), Num(0), Num(2), Num(255)}); }, "draw_light_get",
         [] { return Args{Num(0)}; }, "[0,0,0,0,1,1,4278190335]"},
        {"a point light keeps a range of 0",
         [this] { Call("draw_light_define_point", {Num(1), Num(10), Num(20), Num(30), Num(0), Num(65280)}); },
         "draw_light_get", [] { return Args{Num(1)}; }, "[0,1,10,20,30,0,4278255360]"},
        {"enabled", [this] { Call("draw_light_enable", {Num(1), Bool(true)}); }, "draw_light_get",
         [] { return Args{Num(1)}; }, "[1,1,10,20,30,0,4278255360]"},
        {"a point light redefined as directional", [this] { Call("draw_light_define_direction", {Num(1), Num(3), Num(0), Num(4), Num(0xFF00FF)}); },
         "draw_light_get", [] { return Args{Num(1)}; }, "[1,0,0.6,0,0.8,1,4294902015]"},
        {"a zero direction stays zero", [this] { Call("draw_light_define_direction", {Num(2), Num(0), Num(0), Num(0), Num(0)}); },
         "draw_light_get", [] { return Args{Num(2)}; }, "[0,0,0,0,0,1,4278190080]"},
        {"ambient of -1", [this] { Call("draw_light_define_ambient", {Num(-1)}); }, "draw_light_get_ambient",
         [] { return Args{}; }, "4294967295"},
        {"lighting on", [this] { Call("draw_set_lighting", {Bool(true)}); }, "draw_get_lighting", [] { return Args{}; }, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        EXPECT_EQ(CallText(c.getter, c.args()), c.expected);
        // Checked per row, so an unexpected error is reported under the row that raised it.
        EXPECT_EQ(Errors(), std::vector<std::string>{});
    }
    // What the device's lighting holds: light 1 on and directional, pointing
    // the way it was given; the ambient opaque white; lighting on.
    EXPECT_EQ(g_Lights.enabled, 2u);
    EXPECT_EQ(g_Lights.type[1], 0);
    EXPECT_EQ(g_Lights.directionalCount, 1);
    EXPECT_NEAR(g_Lights.vector[1][0], 0.6, 1e-6);
    EXPECT_NEAR(g_Lights.vector[1][2], 0.8, 1e-6);
    // The ambient of -1 was stored as 0xFFFFFFFF, whose alpha byte of 255 becomes 1.0.
    EXPECT_FLOAT_EQ(g_Lights.ambient[3], 1.0f);
    // The render state that follows the lighting switch; it is read again after switching off.
    EXPECT_EQ(g_States.GetRenderState(21), 1u);
    // A game shader receives the negated direction, and the switch.
    EXPECT_NEAR(g_ShaderLights.direction[1][0], -0.6, 1e-6);
    EXPECT_EQ(g_ShaderLights.enabled[1], 1.0f);
    EXPECT_TRUE(g_ShaderLights.lighting);
    // Switching off has to reach the device as well, not just the value the game reads back.
    Call("draw_set_lighting", {Bool(false)});
    EXPECT_EQ(g_States.GetRenderState(21), 0u);
}

// Both ends are tried, 8 and -1, because a check on one side alone would let the other through.
TEST_F(LightFunctions, IndicesOutsideTheEightAreRefused)
{
    const char* const range = "Light index out of range - must be between 0 and 7 (inclusive)";
    struct Case {
        const char* name;
        Args (*args)();
        const char* error;
    };
    // The defining and enabling functions share one text, while draw_light_get has its own for a
    // bad index and for a missing argument.
    const Case cases[] = {
        {"draw_light_define_direction", [] { return Args{Num(8), Num(0), Num(0), Num(1), Num(255)}; }, range},
        {"draw_light_define_direction", [] { return Args{Num(-1), Num(0), Num(0), Num(1), Num(255)}; }, range},
        {"draw_light_define_point", [] { return Args{Num(8), Num(0), Num(0), Num(1), Num(5), Num(255)}; }, range},
        {"draw_light_enable", [] { return Args{Num(-1), Bool(true)}; }, range},
        {"draw_light_get", [] { return Args{Num(8)}; }, "draw_light_get() - light index out of range"},
        {"draw_light_get", [] { return Args{}; }, "draw_light_get() - wrong number of arguments - should take light index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallText(c.name, c.args()), "undefined");
        // Exactly one message per call. The comparison also relies on Errors() handing over what
        // has gathered since it was last asked, or the second row would see two.
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    }
    EXPECT_EQ(g_Lights.enabled, 0u);
    // Defining a light gives its colour an alpha, and the blank table holds 0 there. A non-zero
    // value would mean that a bad index had been wrapped or clamped onto a real light.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g_ShaderLights.colour[i][3], 0.0f) << "light " << i << " was defined";
}

} // namespace
