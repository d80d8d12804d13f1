// Distance-field text of a font added from a file in the game's bundle,
// drawn through the game's own three SDF shaders. The test shaders paint
// each band of the field in the colour its uniforms give (core, outline,
// glow, shadow), so the pixels read back left of a full block glyph show
// which band each distance fell in.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/RenderStates.h"
#include "gfx/Shader.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"
#include "sprite/Font.h"
#include "sprite/FontSDF.h"
#include "sprite/FontTable.h"

namespace {

// Packs a small game whose shaders turn the distance field into flat colours, then does all its
// drawing inside one tick of the running game. Game() writes the description; the afterTick
// callback adds the font, draws one block per case and compares four pixels read with Pixel.
// Failures are collected as text and reported after the run, together with its log. The cases
// share one font and its effect settings, so their order matters. Rgba puts red in the lowest
// byte, matching the byte order Pixel reads.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

const char* const kVertex =
    "attribute vec3 in_Position; attribute vec4 in_Colour; attribute vec2 in_TextureCoord;"
    " uniform mat4 qb_Matrices[5]; varying vec2 v_uv; varying vec4 v_colour;"
    " void main() { gl_Position = qb_Matrices[4] * vec4(in_Position, 1.0); v_uv = in_TextureCoord;"
    " v_colour = in_Colour; }";
#define SDF_HEAD                                                                                                       \
    "precision mediump float; uniform sampler2D qb_BaseTexture; varying vec2 v_uv; varying vec4 v_colour;"            \
    " const vec4 black = vec4(0.0, 0.0, 0.0, 1.0);"
// Needs qb_SDF_Dist_UV.x to be above zero as well, so a pass that leaves this uniform at zero
// paints black and fails the first case.
const char* const kPlain = SDF_HEAD
    " uniform vec2 qb_SDF_Dist_UV; void main() { float d = texture2D(qb_BaseTexture, v_uv).a;"
    " gl_FragColor = d >= 0.5 && qb_SDF_Dist_UV.x > 0.0 ? vec4(v_colour.rgb, 1.0) : black; }";
// The tests run from glow over outline to core and a later one overwrites an earlier one, so where
// bands overlap the core wins over the outline and the outline over the glow. The glow alone has
// an upper limit too.
const char* const kEffects = SDF_HEAD
    " uniform float qb_SDF_DrawGlow; uniform vec2 qb_SDF_Glow_MinMax; uniform vec4 qb_SDF_Glow_Col;"
    " uniform float qb_SDF_DrawOutline; uniform float qb_SDF_Outline_Thresh; uniform vec4 qb_SDF_Outline_Col;"
    " uniform float qb_SDF_Core_Thresh; uniform vec4 qb_SDF_Core_Col;"
    " void main() { float d = texture2D(qb_BaseTexture, v_uv).a; vec4 c = black;"
    " if (qb_SDF_DrawGlow > 0.5 && d >= qb_SDF_Glow_MinMax.x && d < qb_SDF_Glow_MinMax.y) c = qb_SDF_Glow_Col;"
    " if (qb_SDF_DrawOutline > 0.5 && d >= qb_SDF_Outline_Thresh) c = qb_SDF_Outline_Col;"
    " if (d >= qb_SDF_Core_Thresh) c = qb_SDF_Core_Col;"
    " gl_FragColor = vec4(c.rgb, 1.0); }";
// Has no upper limit, so the inside of the block takes the shadow colour too; the softness shows
// in how far out the band starts.
const char* const kBlur = SDF_HEAD
    " uniform vec2 qb_SDF_Blur_MinMax; uniform vec4 qb_SDF_Blur_Col;"
    " void main() { float d = texture2D(qb_BaseTexture, v_uv).a;"
    " gl_FragColor = d >= qb_SDF_Blur_MinMax.x ? vec4(qb_SDF_Blur_Col.rgb, 1.0) : black; }";
#undef SDF_HEAD
// Ignores the field, so all four probes turn magenta when this shader stays in use.
const char* const kGameShader = "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }";

std::string Game()
{
    std::string game = "header { version 17; window 64 48 }\nshaders {\n";
    const std::pair<const char*, const char*> shaders[] = {{"__qx_sdf_shader", kPlain},
                                                           {"__qx_sdf_effect_shader", kEffects},
                                                           {"__qx_sdf_blur_shader", kBlur},
                                                           {"sh_game", kGameShader}};
    // The sources stand between double quotes in the description, so they must not contain any
    // themselves.
    for (const auto& [name, fragment] : shaders)
        game += std::string("  shader \"") + name + "\" { vertex \"" + kVertex + "\"; fragment \"" + fragment +
                "\"; attributes \"in_Position\" \"in_Colour\" \"in_TextureCoord\" }\n";
    return game + "}\n";
}

std::string ReadFile(const char* path)
{
    // A file that cannot be opened gives an empty string, which the test takes as a missing font.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t Pixel(int x, int y)
{
    // Starts at zero, so bytes left unwritten give 0, which differs from opaque black, 0xFF000000,
    // and does not pass for it.
    uint8_t p[4] = {};
    Graphics::ReadPixels(x, y, 1, 1, p);
    return Rgba(p[0], p[1], p[2], p[3]);
}

TEST(SDFText, OutlineGlowAndShadowBandsThroughTheGamesShaders)
{
    const std::string ttf = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(ttf.empty()) << "fonts-dejavu-core is not installed";
    const uint32_t black = Rgba(0, 0, 0), white = Rgba(255, 255, 255), red = Rgba(255, 0, 0),
                   green = Rgba(0, 255, 0), blue = Rgba(0, 0, 255), yellow = Rgba(255, 255, 0),
                   magenta = Rgba(255, 0, 255);
    // Colour words are 0xBBGGRR.
    constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;

    struct Case {
        const char* what;
        void (*set)(FontEffectParams&);
        bool shadowPass, gameShader;
        int mode;                    // the pass opened: -1 none
        // Pixels 2-3, 5-6 and 7-8 left of the block's edge, and one inside.
        std::vector<uint32_t> seen;
    };
    // The settings carry over from row to row. With the outline at 4, the pixel 3 out is green; a
    // glow to 7 turns the one 6 out blue and leaves 8 black, while the outline still covers 3.
    // With the outline off, 3 is blue as well. Thickness 3 moves the core out over 3 and the glow
    // out over 8.
    const Case cases[] = {
        {"effects off: the plain shader", [](FontEffectParams& p) { p.effectsEnabled = false; }, false, false, 0,
         {black, black, black, white}},
        {"outline 4 pixels out",
         [](FontEffectParams& p) {
             p.effectsEnabled = p.outlineEnable = true;
             p.outlineDistance = 4;
             p.outlineColour = kGreen;
             p.coreColour = kRed;
         },
         false, false, 1, {green, black, black, red}},
        {"glow out to 7",
         [](FontEffectParams& p) {
             p.glowEnable = true;
             p.glowStart = 0;
             p.glowEnd = 7;
             p.glowColour = kBlue;
         },
         false, false, 1, {green, blue, black, red}},
        {"outline off, glow kept", [](FontEffectParams& p) { p.outlineEnable = false; }, false, false, 1,
         {blue, blue, black, red}},
        {"a thicker core", [](FontEffectParams& p) { p.thickness = 3; }, false, false, 1, {red, blue, blue, red}},
        {"the shadow pass of a soft shadow",
         [](FontEffectParams& p) {
             // Undoes the thicker core of the row before, which would otherwise stay on.
             p.thickness = 0;
             p.dropShadowEnable = true;
             p.dropShadowSoftness = 8;
             p.dropShadowColour = kYellow;
         },
         true, false, 2, {yellow, black, black, yellow}},
        {"without the shadow pass the effects draw", [](FontEffectParams&) {}, false, false, 1,
         {blue, blue, black, red}},
        {"a shader of the game's own wins", [](FontEffectParams&) {}, true, true, -1,
         {magenta, magenta, magenta, magenta}},
    };

    std::vector<std::string> failures;
    std::vector<bool> shadows;
    bool ran = false;
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.bundleFiles = {{"games/dejavusans.ttf", ttf}};
    options.afterTick = [&](int64_t) {
        if (ran || !Graphics::Initialised()) return;
        // Set before the work, so a tick that stops early is not tried again.
        ran = true;
        for (int mode = 0; mode < 3; ++mode)
            if (!Font_SDF_Shader(mode)) failures.push_back("no shader for mode " + std::to_string(mode));
        // The block glyph 0x2588 lies outside the range 32 to 128 asked for here, yet it must draw
        // for the pixels to match.
        const int index = Font_Add("dejavusans.ttf", 12, false, false, 32, 128);
        if (index < 0) {
            failures.push_back("the bundle's font was not added");
            return;
        }
        CFontQB* font = Font_Data(index);
        font->SetSDFSpread(8);
        font->EnableSDFRendering(true);
        const int w = Graphics_DisplayWidth(), h = Graphics_DisplayHeight();
        // View and port have the display's size, so one unit is one pixel and the text position
        // can be compared with pixel positions.
        GR_D3D_Set_View_Port(0, 0, w, h);
        GR_D3D_Set_View_Area(0, 0, float(w), float(h), 0);
        g_States.SetRenderState(12, 0);  // no blending: what the shader writes is read back
        const uint32_t text[] = {0x2588, 0};  // a full block: a plain rectangle of field
        const float x = 20, y = 8;
        const int row = static_cast<int>(y) + font->lineHeight / 2;
        // Kept across the cases: the first, the one with mode 0, finds the edge and the others
        // measure from it.
        int edge = 0;
        for (const Case& c : cases) {
            c.set(font->effects);
            Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
            if (c.gameShader) {
                // Made current before the shadow question and the opening of the pass, since both
                // answers depend on a shader of the game's own being set.
                Shader_Set(GetShader(Shader_Find("sh_game")));
                FlushShader();
            }
            shadows.push_back(Font_Should_Render_Drop_Shadow(font, nullptr));
            Font_Start_Rendering_SDF(font, c.shadowPass, nullptr);
            const int mode = Font_SDF_ActiveMode();
            font->Draw_String(x, y, text, 0xFFFFFF, 1);
            Font_End_Rendering_SDF();
            // Sends the batched text out before the shader is changed and the pixels are read.
            Graphics::Flush();
            Shader_Set(nullptr);
            FlushShader();
            // The plain pass shows where the field crosses one half: the
            // first pixel of the block.
            if (c.mode == 0)
                for (edge = 0; edge < w && Pixel(edge, row) != white; ++edge) {}
            if (edge < x - 2 || edge > x + 2) failures.push_back("the block starts at " + std::to_string(edge));
            std::vector<uint32_t> seen;
            // With the edge at 20 this reads pixels 17, 14, 12 and 25.
            for (int dx : {-3, -6, -8, 5}) seen.push_back(Pixel(edge + dx, row));
            if (mode != c.mode) failures.push_back(std::string(c.what) + ": pass " + std::to_string(mode));
            if (seen != c.seen) {
                std::string text = std::string(c.what) + ":";
                for (uint32_t p : seen) text += " " + std::to_string(p & 0xFFFFFF);
                failures.push_back(text);
            }
        }
    };
    const auto run = solvane::harness::RunDescription(Game(), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_TRUE(ran) << "no EGL device\n" << run.log;
    EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures) << "\n" << run.log;
    // The shadow is drawn only while effects and the shadow are on, and no
    // shader of the game's is current.
    EXPECT_EQ(shadows, (std::vector<bool>{false, false, false, false, false, true, true, false}));
    EXPECT_FALSE(run.Contains("FreeType ::")) << run.log;
}

} // namespace
