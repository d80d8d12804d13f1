/*
 * Turns the light table into uniform values for the current shader, doing nothing when there is
 * none; FlushShader calls it after making a shader current.
 */
#include "gfx/ShaderLights.h"

#include <cstring>

#include "gfx/Shader.h"

ShaderLightTable g_ShaderLights = {{}, {}, {}, {}, {}, false, 0xFF000000u};

namespace {

// Positions in kShaderHandleNames, and so in Shader::handles.
enum Handle { kDirection = 1, kPosRange = 2, kColour = 3, kAmbient = 4, kLightingEnabled = 5 };

// A per-light vector with its fourth component scaled by whether the light is on.
void Switched(const float (&in)[8][4], float (&out)[8][4])
{
    std::memcpy(out, in, sizeof out);
    for (int i = 0; i < 8; ++i) out[i][3] *= g_ShaderLights.enabled[i];
}

} // namespace

void SetShaderUniforms_Lighting()
{
    const Shader* shader = Shader_Current();
    if (!shader) return;
    const ShaderLightTable& t = g_ShaderLights;
    float ambient[4];
    // The lowest byte goes first: 0xFF000000 gives 0, 0, 0, 1.
    for (int i = 0; i < 4; ++i) ambient[i] = static_cast<float>((t.ambient >> (8 * i)) & 0xFF) / 255.0f;
    Shader_Set_Uniform_FA(shader->handles[kAmbient], 4, ambient);
    float vectors[8][4];
    Switched(t.direction, vectors);
    // 8 lights of 4 floats, sent as one run.
    Shader_Set_Uniform_FA(shader->handles[kDirection], 32, vectors[0]);
    // Colours go out unswitched, even for a light that is off.
    Shader_Set_Uniform_FA(shader->handles[kColour], 32, t.colour[0]);
    Switched(t.posRange, vectors);
    Shader_Set_Uniform_FA(shader->handles[kPosRange], 32, vectors[0]);
    Shader_Set_Uniform_B(shader->handles[kLightingEnabled], 1, t.lighting ? 1.0 : 0.0, 0, 0, 0);
}
