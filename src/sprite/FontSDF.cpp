/*
 * Switches text drawing to a distance-field shader and back again. Setup looks up three shaders
 * and their uniforms, start picks one from the font's effect settings and fills its uniforms, and
 * end restores the sampler states and clears the shader. The active mode is shared state that
 * pairs start with end: while it is set, another start does not change shaders. A shader chosen by
 * game code takes precedence, and none of the three is then set.
 */
#include "sprite/FontSDF.h"

#include <algorithm>

#include "core/Console.h"
#include "core/PageEntry.h"
#include "gfx/RenderStates.h"
#include "gfx/Shader.h"
#include "gfx/TexturePage.h"
#include "sprite/FontFreeType.h"

namespace {

// Values index both kUniformNames and SDFShader::handles, so the name list must keep this same
// order.
enum Uniform {
    kDistUV,
    kDrawGlow,
    kGlowMinMax,
    kGlowCol,
    kDrawOutline,
    kOutlineThresh,
    kOutlineCol,
    kCoreThresh,
    kCoreCol,
    kBlurMinMax,
    kBlurCol,
    kUniformCount
};

constexpr const char* kUniformNames[kUniformCount] = {
    "qb_SDF_Dist_UV",        "qb_SDF_DrawGlow",   "qb_SDF_Glow_MinMax", "qb_SDF_Glow_Col",
    "qb_SDF_DrawOutline",    "qb_SDF_Outline_Thresh", "qb_SDF_Outline_Col", "qb_SDF_Core_Thresh",
    "qb_SDF_Core_Col",       "qb_SDF_Blur_MinMax", "qb_SDF_Blur_Col"};

// The position is the mode number, used for g_shaders as well.
constexpr const char* kShaderNames[3] = {"__qx_sdf_shader", "__qx_sdf_effect_shader", "__qx_sdf_blur_shader"};

struct SDFShader {
    int index = -1;
    Shader* shader = nullptr;
    int handles[kUniformCount];
};

SDFShader g_shaders[3];
int32_t g_activeMode = eSDFMode_None;
uint32_t g_savedSampler[2] = {};

// Keeps a threshold strictly between 0 and 1, whatever the thickness or distance adds up to.
float Clamp01(float v) { return std::clamp(v, 0.001f, 0.9999f); }

// Red is in the low byte: 0x0080FF gives red 1, green about 0.5 and blue 0. Alpha comes from its
// own setting, and the colour's top byte is ignored.
void SetColour(int handle, uint32_t colour, float alpha)
{
    Shader_Set_Uniform_F(handle, 4, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                         ((colour >> 16) & 0xFF) / 255.0, alpha);
}

int TextureIdOf(const CFontQB& font) { return font.pageEntry ? font.pageEntry->tp : font.texture; }

// The shader of a mode while the shader table still holds it (a restart
// frees the table before the next game's shaders are looked up).
Shader* ModeShader(int mode)
{
    // The index is looked up again and compared with the stored pointer, so a stale pointer is not
    // handed out.
    const SDFShader& s = g_shaders[mode];
    return s.shader && GetShader(s.index) == s.shader ? s.shader : nullptr;
}

// A shader chosen by game code, not one of this module's passes.
bool GameShaderCurrent()
{
    // Between start and end, the pending shader is normally this module's own, which must not
    // count as the game's choice.
    const Shader* pending = Shader_Pending();
    return pending && (g_activeMode == eSDFMode_None || pending != ModeShader(g_activeMode));
}

} // namespace

// A shader that is not found leaves null and handles of -1, and starting that mode then sets no
// shader. Resetting the active mode restores no sampler states, so a pass should be ended before
// this runs.
void Font_Setup_SDF_Shader()
{
    for (int mode = 0; mode < 3; ++mode) {
        SDFShader& s = g_shaders[mode];
        s.index = Shader_Find(kShaderNames[mode]);
        s.shader = s.index >= 0 ? GetShader(s.index) : nullptr;
        for (int u = 0; u < kUniformCount; ++u)
            s.handles[u] = s.shader ? Shader_Get_Uniform_Handle(s.shader, kUniformNames[u]) : -1;
    }
    g_activeMode = eSDFMode_None;
}

Shader* Font_SDF_Shader(int mode) { return mode >= 0 && mode < 3 ? ModeShader(mode) : nullptr; }

int32_t Font_SDF_ActiveMode() { return g_activeMode; }

// Settings passed by the caller replace the font's own as a whole; the two are not merged.
bool Font_Should_Render_Drop_Shadow(const CFontQB* font, const FontEffectParams* params)
{
    if (!font || GameShaderCurrent() || !font->sdfEnabled) return false;
    const FontEffectParams& p = params ? *params : font->effects;
    return p.effectsEnabled && p.dropShadowEnable;
}

// Needs a texture with a non-zero size, since the uniforms are scaled by it. It can return without
// setting a shader, and Font_End_Rendering_SDF then has nothing to undo.
void Font_Start_Rendering_SDF(CFontQB* font, bool shadowPass, const FontEffectParams* params)
{
    if (!font) return;
    const int id = TextureIdOf(*font);
    const RTexture* texture = id >= 0 ? GR_Texture_Get(id, false, false, false, true) : nullptr;
    if (!texture || texture->textureWidth == 0 || texture->textureHeight == 0) return;
    // The spread is shared by all faces, so it is switched to this font's value when they differ.
    // This comes before the game shader test, so it also happens when the game's shader does the
    // drawing.
    if (font->IsUsingFreetype() && font->sdfSpread != FreeType_SpreadInForce() && !FreeType_SetSpread(font->sdfSpread))
        DebugConsoleOutput("Could not set spread value of %d for SDF rendering of font %s\n", font->sdfSpread,
                           font->name ? font->name : "unknown");
    // A shader the game chose wins over the distance-field ones.
    if (GameShaderCurrent()) return;
    const FontEffectParams& p = params ? *params : font->effects;
    int mode = eSDFMode_Plain;
    // The blur pass needs both the shadow request and the shadow setting. With effects on and
    // either of those missing, the effects shader is used.
    if (p.effectsEnabled) mode = shadowPass && p.dropShadowEnable ? eSDFMode_Blur : eSDFMode_Effects;
    const SDFShader& s = g_shaders[mode];
    Shader* shader = ModeShader(mode);
    if (!shader || g_activeMode != eSDFMode_None) return;

    Shader_Set(shader);
    FlushShader();
    const float spread = static_cast<float>(font->sdfSpread);
    // A spread of 8 gives k = 0.05, so a texture 1024 wide gives du = 51.2.
    const double k = 0.4 / spread;
    const double du = k * texture->textureWidth, dv = k * texture->textureHeight;
    // Turns a distance in pixels into a share of the field, where 0.5 is the glyph's edge. With a
    // spread of 8, b is 0.0625, and a thickness of 4 moves the core threshold from 0.5 to 0.25.
    const float b = 1.0f / (2.0f * spread), t = p.thickness;
    const int* h = s.handles;
    switch (mode) {
    case eSDFMode_Plain: Shader_Set_Uniform_F(h[kDistUV], 2, du, dv, 0, 0); break;
    case eSDFMode_Effects:
        Shader_Set_Uniform_F(h[kDistUV], 2, du, dv, 0, 0);
        Shader_Set_Uniform_F(h[kDrawGlow], 1, p.glowEnable ? 1 : 0, 0, 0, 0);
        // The end of the glow gives the smaller threshold, so it goes first. At thickness 0 and
        // spread 8, a glow from 0 to 4 gives 0.25 and 0.5.
        Shader_Set_Uniform_F(h[kGlowMinMax], 2, Clamp01(1 - ((t + p.glowEnd) * b + 0.5f)),
                             Clamp01(1 - ((t + p.glowStart) * b + 0.5f)), 0, 0);
        SetColour(h[kGlowCol], p.glowColour, p.glowAlpha);
        Shader_Set_Uniform_F(h[kDrawOutline], 1, p.outlineEnable ? 1 : 0, 0, 0, 0);
        Shader_Set_Uniform_F(h[kOutlineThresh], 1, Clamp01(1 - ((t + p.outlineDistance) * b + 0.5f)), 0, 0, 0);
        SetColour(h[kOutlineCol], p.outlineColour, p.outlineAlpha);
        Shader_Set_Uniform_F(h[kCoreThresh], 1, Clamp01(1 - (t * b + 0.5f)), 0, 0, 0);
        SetColour(h[kCoreCol], p.coreColour, p.coreAlpha);
        break;
    default:
        // Half the softness goes to each side of the edge: at thickness 0 and spread 8, a softness
        // of 4 gives 0.375 and 0.625.
        Shader_Set_Uniform_F(h[kBlurMinMax], 2, Clamp01(1 - ((t + p.dropShadowSoftness / 2) * b + 0.5f)),
                             1 - ((t - p.dropShadowSoftness / 2) * b + 0.5f), 0, 0);
        SetColour(h[kBlurCol], p.dropShadowColour, p.dropShadowAlpha);
        break;
    }
    const int stage = shader->base_texture_sampler >= 0 ? shader->base_texture_sampler : 0;
    for (int state = 0; state < 2; ++state) {
        // The old value has to be read before it is overwritten, as Font_End_Rendering_SDF puts it
        // back on the same stage.
        g_savedSampler[state] = g_States.GetSamplerState(stage, state);
        g_States.SetSamplerState(stage, state, 1);
    }
    g_activeMode = mode;
}

// Does nothing when no pass is active, so it can follow a start that returned early. The mode is
// cleared last because it is needed to find the shader whose stage was changed. If that shader has
// left the table, the sampler states are not restored.
void Font_End_Rendering_SDF()
{
    if (g_activeMode == eSDFMode_None) return;
    if (const Shader* shader = ModeShader(g_activeMode)) {
        const int stage = shader->base_texture_sampler >= 0 ? shader->base_texture_sampler : 0;
        for (int state = 0; state < 2; ++state) g_States.SetSamplerState(stage, state, g_savedSampler[state]);
    }
    Shader_Set(nullptr);
    FlushShader();
    g_activeMode = eSDFMode_None;
}
