/*
 * Keeps the table of shader assets, builds each one into a device program through the installed
 * backend, and switches the shader that drawing uses. Setup builds the program first and then
 * looks up its sampler and uniform handles, so a backend must be installed beforehand. Selection
 * takes two steps: a choice is stored as pending, and the flush makes it current and uploads the
 * matrices and lights.
 */
#include "gfx/Shader.h"

#include <cstring>

#include "core/Console.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/ShaderLights.h"
#include "gfx/ShaderPrograms.h"

// The order is fixed: entry i fills handles[i], and readers use the numbers directly, 0 for the
// matrices in FlushShader and 1 to 5 for the lights.
const char* const kShaderHandleNames[kShaderHandleCount] = {
    "qb_Matrices",      "qb_Lights_Direction", "qb_Lights_PosRange", "qb_Lights_Colour", "qb_AmbientColour",
    "qb_LightingEnabled", "qb_VS_FogEnabled",  "qb_PS_FogEnabled",   "qb_FogStart",      "qb_RcpFogRange",
    "qb_FogColour",     "qb_AlphaTestEnabled", "qb_AlphaRefValue",
};

namespace {

const ShaderProgramBackend* g_programs = nullptr;

Shader* g_pending = nullptr;
Shader* g_current = nullptr;
// True exactly while the pending shader differs from the current one.
bool g_dirty = false;
int32_t g_baseTextureStage = 0;

} // namespace

std::vector<Shader*> g_Shaders;

void ShaderPrograms_SetBackend(const ShaderProgramBackend* backend) { g_programs = backend; }
const ShaderProgramBackend* ShaderPrograms_Backend() { return g_programs; }

bool Shader_Load(Shader* shader)
{
    shader->program = -1;
    if (!g_programs) return false;
    std::string error;
    shader->program = g_programs->add(shader->sources[0], shader->sources[1], &error, &shader->fragment_failed,
                                      int(shader->attribute_names.size()), shader->attribute_names.data());
    // An empty reason leaves error null even when the build failed; the chunk reader then fills in
    // its own text.
    if (!error.empty()) shader->error = error;
    return shader->program >= 0;
}

bool Shader_Setup(Shader* shader)
{
    if (!Shader_Load(shader)) return false;
    shader->base_texture_sampler = Shader_Get_Sampler_Index(shader, "qb_BaseTexture");
    for (int i = 0; i < kShaderHandleCount; ++i)
        shader->handles[i] = Shader_Get_Uniform_Handle(shader, kShaderHandleNames[i]);
    return true;
}

int32_t Shader_Count() { return int32_t(g_Shaders.size()); }

Shader* GetShader(int index)
{
    return index >= 0 && index < Shader_Count() ? g_Shaders[size_t(index)] : nullptr;
}

bool ShaderExists(int index) { return GetShader(index) != nullptr; }

int Shader_Find(const char* name)
{
    for (int i = 0; i < Shader_Count(); ++i) {
        const Shader* s = g_Shaders[size_t(i)];
        if (s && s->name && name && std::strcmp(s->name, name) == 0) return i;
    }
    return -1;
}

const char* Shader_Name(int index)
{
    const Shader* s = GetShader(index);
    return s && s->name ? s->name : "<undefined>";
}

void Shader_List(std::vector<int32_t>& out)
{
    for (int i = 0; i < Shader_Count(); ++i)
        if (g_Shaders[size_t(i)]) out.push_back(i);
}

int Shader_Get_Uniform_Handle(const Shader* shader, const char* name)
{
    if (!shader || shader->program < 0 || !g_programs) return -1;
    return g_programs->uniformHandle(shader->program, name);
}

int Shader_Get_Sampler_Index(const Shader* shader, const char* name)
{
    if (!shader || shader->program < 0 || !g_programs) return -1;
    return g_programs->samplerIndex(shader->program, name);
}

void Shader_Set(Shader* shader)
{
    if (shader == g_pending) return;
    // Choosing B and then going back to the current A clears the flag again, so no flush is left
    // to do.
    g_dirty = shader != g_current;
    g_pending = shader;
}

void SetShader(const Shader* shader)
{
    if (g_programs) g_programs->select(shader ? shader->program : -1);
}

void FlushShader()
{
    // Must come before the switch, or vertices already batched would be drawn with the new shader.
    if (g_programs && g_programs->flushBatch) g_programs->flushBatch();
    g_dirty = false;
    // Set before the uploads below, because the uniform setters find their target through
    // Shader_Current.
    g_current = g_pending;
    SetShader(g_current);
    g_baseTextureStage = g_current ? g_current->base_texture_sampler : 0;
    if (!g_current) return;
    // The new shader starts with the matrices and lights in force.
    Shader_Set_Uniform_Matrix_N(g_current->handles[0], 5, g_Matrices[0].m);
    SetShaderUniforms_Lighting();
}

Shader* Shader_Pending() { return g_pending; }
Shader* Shader_Current() { return g_current; }
bool Shader_Dirty() { return g_dirty; }
int32_t Shader_BaseTextureStage() { return g_baseTextureStage; }

void Shader_FreeAll()
{
    for (Shader*& s : g_Shaders) {
        delete s;
        s = nullptr;
    }
    g_Shaders.clear();
    // Both pointed into the table just deleted.
    g_pending = g_current = nullptr;
    g_dirty = false;
    g_baseTextureStage = 0;
}
