// A packed game's own shaders on the headless device: built when the game
// file is read, chosen and given uniform values by game code, and drawn by
// the batch; a shader that fails to compile leaves drawing to the built-in
// programs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/GlslShaders.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/RenderStates.h"
#include "gfx/Shader.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

const char* const kVertex =
    "attribute vec3 in_Position; attribute vec4 in_Colour; uniform mat4 qb_Matrices[5]; varying vec4 v_colour;"
    " void main() { gl_Position = qb_Matrices[4] * vec4(in_Position, 1.0); v_colour = in_Colour; }";
// The vertex colour tinted by a uniform: white vertices show the tint.
const char* const kTint =
    "precision mediump float; uniform vec4 u_tint; varying vec4 v_colour;"
    " void main() { gl_FragColor = u_tint * v_colour; }";
const char* const kBroken = "precision mediump float; void main() { gl_FragColor = no_such_value; }";

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};

// Draws a rectangle through the batch, then reads back the pixels at its
// centre and near its corners, and one outside it.
std::vector<uint32_t> DrawAndRead(uint32_t colour)
{
    const int w = Graphics_DisplayWidth(), h = Graphics_DisplayHeight();
    GR_D3D_Set_View_Port(0, 0, w, h);
    GR_D3D_Set_View_Area(0, 0, float(w), float(h), 0);
    Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
    auto* v = static_cast<Vertex16*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, kLayoutColour, 6));
    const float x0 = 8, y0 = 8, x1 = 40, y1 = 32;
    const Vertex16 q[6] = {{x0, y0, 0, colour}, {x1, y0, 0, colour}, {x1, y1, 0, colour},
                           {x1, y1, 0, colour}, {x0, y1, 0, colour}, {x0, y0, 0, colour}};
    for (int i = 0; i < 6; ++i) v[i] = q[i];
    Graphics::Flush();
    std::vector<uint32_t> out;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{24, 20}, {9, 9}, {38, 30}, {50, 40}}) {
        uint8_t p[4] = {};
        EXPECT_TRUE(Graphics::ReadPixels(x, y, 1, 1, p));
        out.push_back(Rgba(p[0], p[1], p[2], p[3]));
    }
    return out;
}

TEST(GameShader, DrawsWithTheGamesShaderAndFallsBackFromABrokenOne)
{
    const std::string game = std::string(R"(
header { version 17 }
shaders {
  shader "sh_tint" { vertex ")") + kVertex + R"("; fragment ")" + kTint + R"(" ; attributes "in_Position" "in_Colour" }
  shader "sh_broken" { vertex ")" + kVertex + R"("; fragment ")" + kBroken + R"(" }
}
code { entry "init" { asm {
  pushasset shader 0; call shader_set, 1; popnull.v
  push.d 1; conv.d.v; push.d 0; conv.d.v; push.d 0.4; conv.d.v; push.d 1; conv.d.v
  push.s "u_tint"; conv.s.v; pushasset shader 0; call shader_get_uniform, 2
  call shader_set_uniform_f, 5; popnull.v
  push.s "> "; conv.s.v; pushasset shader 0; call shader_is_compiled, 1; call string, 1; add.v.v; call show_debug_message, 1; popnull.v
  push.s "> "; conv.s.v; pushasset shader 1; call shader_is_compiled, 1; call string, 1; add.v.v; call show_debug_message, 1; popnull.v
  exit
} } }
global_init { code "init" }
)";
    const uint32_t white = Rgba(255, 255, 255), green = Rgba(0, 255, 0), black = Rgba(0, 0, 0);
    const uint32_t tint = Rgba(255, 102, 0);
    std::vector<uint32_t> tinted, broken, again, none;
    bool drawn = false;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        if (drawn || !Graphics::Initialised()) return;
        drawn = true;
        tinted = DrawAndRead(white);
        // Choosing the broken shader keeps the built-in program, so the
        // vertex colour shows; so does choosing none after the game's shader.
        Shader_Set(GetShader(1));
        FlushShader();
        broken = DrawAndRead(green);
        Shader_Set(GetShader(0));
        FlushShader();
        again = DrawAndRead(white);
        Shader_Set(nullptr);
        FlushShader();
        none = DrawAndRead(white);
    };
    const auto run = solvane::harness::RunDescription(game, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    // The states saved when the game was prepared end with it.
    EXPECT_EQ(g_States.stackCount, 0);
    ASSERT_TRUE(drawn) << "no EGL device\n" << run.log;
    EXPECT_EQ(tinted, (std::vector<uint32_t>{tint, tint, tint, black})) << run.log;
    EXPECT_EQ(broken, (std::vector<uint32_t>{green, green, green, black}));
    EXPECT_EQ(again, tinted);
    EXPECT_EQ(none, (std::vector<uint32_t>{white, white, white, black}));
    // The compile failure is logged with the GL's reason; the shader stays
    // in the table, not compiled, without the "Invalid shader" line.
    EXPECT_TRUE(run.Contains("Error compiling shader:")) << run.log;
    EXPECT_FALSE(run.Contains("Invalid shader")) << run.log;
    std::vector<std::string> compiled;
    for (const std::string& line : run.lines)
        if (line.rfind("> ", 0) == 0) compiled.push_back(line.substr(2, 1));
    EXPECT_EQ(compiled, (std::vector<std::string>{"1", "0"})) << run.log;
}

} // namespace
