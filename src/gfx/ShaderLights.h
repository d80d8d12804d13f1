// The lights as game code defines them (the draw_light_* functions keep
// them here) and their upload to a game shader when it becomes current.
// The built-in programs read the device's own light table instead.
#pragma once

#include <cstdint>

struct ShaderLightTable {
    // Per light: the negated unit direction and 1 (zero for a point light);
    // x, y, z and range (zero for a directional light); red, green, blue / 255
    // and 1; 1 when on, else 0; 0 directional, 1 point.
    float direction[8][4];
    float posRange[8][4];
    float colour[8][4];
    float enabled[8];
    int32_t type[8];
    // draw_set_lighting's switch.
    bool lighting;
    // The ambient colour word, red in the low byte, alpha in the top one.
    uint32_t ambient;
};

// Every light off and black; the ambient colour opaque black.
extern ShaderLightTable g_ShaderLights;

// Sends the light table to the current game shader's uniforms
// "qb_AmbientColour", "qb_Lights_Direction", "qb_Lights_Colour",
// "qb_Lights_PosRange" and "qb_LightingEnabled"; a light that is off has
// the fourth component of its direction and position zeroed.
void SetShaderUniforms_Lighting();
