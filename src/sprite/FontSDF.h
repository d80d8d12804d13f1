// Signed-distance-field text: the three shaders the game data provides by
// name (plain, effects, blur), the uniforms that turn a font's effect
// settings into their inputs, and the start and end of one drawing pass.
#pragma once

#include <cstdint>

#include "sprite/Font.h"

struct Shader;

// Mode of a pass, which picks the shader: plain, effects, drop-shadow blur.
enum eSDFMode : int32_t { eSDFMode_None = -1, eSDFMode_Plain = 0, eSDFMode_Effects = 1, eSDFMode_Blur = 2 };

// Looks the three shaders and their uniforms up by name (the game loader
// calls it once the shaders are read); a shader the game lacks leaves its
// mode without one.
void Font_Setup_SDF_Shader();
// The shader of a mode, or null.
Shader* Font_SDF_Shader(int mode);
// The mode of the pass open now (-1: none).
int32_t Font_SDF_ActiveMode();

// Opens a pass for an SDF font (shadowPass: the drop shadow's pass; params:
// the settings to draw with, or null for the font's own). Sets FreeType's
// spread to the font's for a run-time font; logs "Could not set spread
// value of %d for SDF rendering of font %s\n" when FreeType refuses it. A
// shader chosen by game code, a missing shader or a pass already open leave
// drawing as it is.
void Font_Start_Rendering_SDF(CFontQB* font, bool shadowPass, const FontEffectParams* params);
void Font_End_Rendering_SDF();
// Whether text in this font draws a drop-shadow pass first.
bool Font_Should_Render_Drop_Shadow(const CFontQB* font, const FontEffectParams* params);
