// The headless device with shader assets made in place of a game's "SHDR"
// chunk: each is built into the device's program table and chosen as game
// code would choose it.
#pragma once

#include <vector>

#include "GfxFixture.h"
#include "core/RunSwitches.h"
#include "gfx/Shader.h"
#include "gfx/ShaderLights.h"

// Positions through the matrices the device keeps; nothing else.
inline const char* const kPlainVertex =
    "attribute vec3 in_Position; uniform mat4 qb_Matrices[5];"
    " void main() { gl_Position = qb_Matrices[4] * vec4(in_Position, 1.0); }";

class GfxGameShaderTest : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        // Blending off: the colour a shader writes is what is read back.
        g_States.SetRenderState(12, 0);
    }
    void TearDown() override
    {
        Select(nullptr);
        Shader_FreeAll();
        g_ShaderLights = ShaderLightTable{{}, {}, {}, {}, {}, false, 0xFF000000u};
        g_Switches.manualClear = false;
        GfxTest::TearDown();
    }
    // The sources and names must outlive the shader: string literals.
    static Shader* Make(const char* vertex, const char* fragment, std::vector<const char*> attributes = {})
    {
        auto* shader = new Shader();
        shader->index = static_cast<int32_t>(g_Shaders.size());
        shader->sources[0] = vertex;
        shader->sources[1] = fragment;
        shader->attribute_names = std::move(attributes);
        g_Shaders.push_back(shader);
        EXPECT_TRUE(Shader_Setup(shader)) << (shader->error ? *shader->error : "");
        return shader;
    }
    static void Select(Shader* shader)
    {
        Shader_Set(shader);
        FlushShader();
    }
    // The colour at the middle of a rectangle drawn over the black screen.
    static uint32_t DrawnColour()
    {
        Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, Graphics::CLEAR_COLOUR);
        Rect(8, 8, 40, 32, Rgba(255, 255, 255));
        return Pixel(24, 20);
    }
};
