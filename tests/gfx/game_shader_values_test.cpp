// What a game's shader receives besides its own uniforms: the lights game
// code defined, when the shader is chosen; the fog and alpha-test values,
// with every draw.
#include "GameShaderFixture.h"

#include <cstring>

namespace {

// Each channel shows one received value.
const char* const kLightsFragment =
    "precision mediump float; uniform vec4 qb_AmbientColour; uniform vec4 qb_Lights_Direction[8];"
    " uniform vec4 qb_Lights_Colour[8]; uniform vec4 qb_Lights_PosRange[8]; uniform bool qb_LightingEnabled;"
    " void main() { gl_FragColor = vec4(qb_AmbientColour.r, qb_Lights_Colour[1].g * qb_Lights_Direction[1].w,"
    " qb_Lights_PosRange[2].w / 100.0, qb_LightingEnabled ? 1.0 : 0.6); }";

const char* const kFogFragment =
    "precision mediump float; uniform bool qb_PS_FogEnabled; uniform vec4 qb_FogColour; uniform float qb_FogStart;"
    " uniform float qb_RcpFogRange; uniform bool qb_AlphaTestEnabled; uniform float qb_AlphaRefValue;"
    " void main() { gl_FragColor = vec4(qb_PS_FogEnabled ? qb_FogColour.r : 0.0, qb_FogStart / 100.0,"
    " qb_RcpFogRange * 25.0, qb_AlphaTestEnabled ? qb_AlphaRefValue : 0.6); }";

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

TEST_F(GfxGameShaderTest, ChosenShaderReceivesTheLightsInForce)
{
    Shader* shader = Make(kPlainVertex, kLightsFragment);
    g_ShaderLights.ambient = 0xFF000040;
    const float colour[4] = {0.0f, 200.0f / 255.0f, 0.0f, 1.0f}, direction[4] = {0, 0, -1, 1}, place[4] = {1, 2, 3, 40};
    std::memcpy(g_ShaderLights.colour[1], colour, sizeof colour);
    std::memcpy(g_ShaderLights.direction[1], direction, sizeof direction);
    std::memcpy(g_ShaderLights.posRange[2], place, sizeof place);
    // A light that is off reaches the shader with the fourth component of
    // its direction and position zeroed.
    const struct {
        const char* what;
        bool light1, light2, lighting;
        uint32_t expected;
    } cases[] = {
        {"all off", false, false, false, Rgba(64, 0, 0, 153)},
        {"directional light on", true, false, false, Rgba(64, 200, 0, 153)},
        {"point light on, lighting on", false, true, true, Rgba(64, 0, 102, 255)},
    };
    for (const auto& c : cases) {
        g_ShaderLights.enabled[1] = c.light1 ? 1.0f : 0.0f;
        g_ShaderLights.enabled[2] = c.light2 ? 1.0f : 0.0f;
        g_ShaderLights.lighting = c.lighting;
        Select(nullptr);
        Select(shader);
        EXPECT_EQ(Hex(DrawnColour()), Hex(c.expected)) << c.what;
    }
}

TEST_F(GfxGameShaderTest, FogAndAlphaTestReachTheGamesShaderWithEachDraw)
{
    Select(Make(kPlainVertex, kFogFragment));
    EXPECT_EQ(Hex(DrawnColour()), Hex(Rgba(0, 0, 0, 153))) << "both off";
    g_States.SetRenderState(13, 1);
    g_States.SetRenderState(15, 0x0000FF);
    g_States.SetRenderState(17, FloatBits(40.0f));
    g_States.SetRenderState(18, FloatBits(165.0f));
    g_States.SetRenderState(5, 1);
    g_States.SetRenderState(10, 51);
    // Red fog from 40 over a range of 125; reference 51 of 255.
    EXPECT_EQ(Hex(DrawnColour()), Hex(Rgba(255, 102, 51, 51))) << "both on";
    g_States.SetRenderState(13, 0);
    g_States.SetRenderState(5, 0);
    // Turned off, the shader is told so; the values stay as last sent.
    EXPECT_EQ(Hex(DrawnColour()), Hex(Rgba(0, 102, 51, 153))) << "both off again";
}

TEST_F(GfxGameShaderTest, ManualClearDrawsPastTheGamesShaderAndKeepsWhatWasInForce)
{
    g_Switches.manualClear = true;
    Shader* magenta = Make(kPlainVertex, "precision mediump float; void main() { gl_FragColor = vec4(1, 0, 1, 1); }");
    Select(magenta);
    qxMatrix before[5];
    std::memcpy(before, g_Matrices, sizeof before);
    Graphics::Clear(Rgba(10, 20, 30), 1.0f, 0, Graphics::CLEAR_COLOUR);
    EXPECT_EQ(Hex(Pixel(2, 2)), Hex(Rgba(10, 20, 30)));
    EXPECT_EQ(Shader_Current(), magenta);
    EXPECT_EQ(std::memcmp(before, g_Matrices, sizeof before), 0);
    EXPECT_EQ(g_States.GetRenderState(12), 0u);
    EXPECT_EQ(g_States.stackCount, 0);
    Rect(8, 8, 40, 32, Rgba(255, 255, 255));
    EXPECT_EQ(Hex(Pixel(24, 20)), Hex(Rgba(255, 0, 255)));
}

} // namespace
