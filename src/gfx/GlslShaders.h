// The device's program table on OpenGL ES: one linked program per record,
// shared by the batch's built-in programs and the game's shader assets.
// Everything here runs on the main thread with the context current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShaderProgramBackend;

struct GlslSampler {
    std::string name;
    int32_t location = -1;
    int32_t unit = -1;
};

struct GlslUniform {
    std::string name;  // as the GL reports it, with an array's index suffix
    int32_t location = -1;
    int32_t type = 0x8B52;  // GL_FLOAT_VEC4
    int32_t components = 4;
    int32_t dimension = 1;
    int32_t floats = 4;
    int32_t array_size = 1;
};

// An attribute named by the game: where it is and which element of a
// vertex format feeds it (usage and its place among that usage's elements).
struct GlslAttribute {
    int32_t location = -1;
    int32_t usage = 0;
    int32_t usage_index = 0;
};

enum GlslBuiltinUniform {
    GLSL_MATRICES, GLSL_BASE_TEXTURE, GLSL_LIGHTING_ENABLED, GLSL_VS_FOG_ENABLED, GLSL_FOG_START,
    GLSL_RCP_FOG_RANGE, GLSL_PS_FOG_ENABLED, GLSL_FOG_COLOUR, GLSL_ALPHA_TEST_ENABLED, GLSL_ALPHA_REF_VALUE,
    GLSL_AMBIENT_COL, GLSL_DIR_LIGHTS_DIR, GLSL_DIR_LIGHTS_COL, GLSL_POINT_LIGHTS_POSRANGE, GLSL_POINT_LIGHTS_COL,
    GLSL_BUILTIN_UNIFORM_COUNT
};

struct GLSLShader {
    uint32_t vertex_object = 0;
    uint32_t fragment_object = 0;
    uint32_t program_object = 0;
    std::string vertex_source;
    std::string fragment_source;
    std::vector<GlslSampler> samplers;
    // "in_Position", "in_Normal", "in_TextureCoord", "in_Colour".
    int32_t attribute_locations[4] = {-1, -1, -1, -1};
    std::vector<GlslAttribute> preparsed;
    int32_t builtin_locations[GLSL_BUILTIN_UNIFORM_COUNT] = {};
    std::vector<GlslUniform> uniforms;
    int32_t matrices_stamp = -1;
};

// Released GL objects are marked with this name.
constexpr uint32_t kGlslReleased = 0xFFFFFFFFu;

// Appends a program built from the two sources; its index, or -1.
int Shader_Add(const char* vertexSource, const char* fragmentSource, std::string* error, bool* fragmentFailed,
               int attributeCount, const char* const* attributeNames);
bool Shader_Build(GLSLShader* shader, std::string* error, bool* fragmentFailed, int attributeCount,
                  const char* const* attributeNames);
// Compiles one stage; the GL name, or 0.
uint32_t LoadShader(uint32_t stage, const char* source, std::string* error);
void InitialiseUniforms(GLSLShader* shader);
void InitialisePreParsedAttribs(GLSLShader* shader, int attributeCount, const char* const* attributeNames);
// The usage an attribute name feeds from.
int32_t GlslAttributeUsage(const char* name);
// Component count and matrix dimension of a uniform's GL type.
void GlslUniformShape(int32_t type, int32_t& components, int32_t& dimension);

GLSLShader* Shader_Get(int index);
int32_t GlslShader_Count();
void Shader_SetM(int index);
// Called by the batch after it has drawn: applies the pending program.
void Shader_Commit();
void BindShader(uint32_t program);
int32_t GlslShader_Current();
// The game's program that draws what is batched from now on: the chosen
// one once the batch applies it; -1 for the built-in programs.
int32_t GlslShader_Drawing();

// Location-level setters; nothing for location -1, null data or a count
// they do not know.
void Shader_Set_Uniform_F(int location, int components, int count, const float* values);
void Shader_Set_Uniform_I(int location, int components, int count, const int* values);
void Shader_Set_Uniform_Matrix(int location, int dimension, int count, const float* values);

// Context life: rebuild released programs, release them, destroy them all.
void InitShaderManagerResources();
void FreeShaderManagerResources();
void DeleteShaderManagerResources();

// The device's probe: whether fragment sources get the derivatives extension line.
void GlslShaders_SetStandardDerivatives(bool supported);
// How the batch is flushed before a shader change; set by the device.
void GlslShaders_SetFlush(void (*flush)());
// The table the shader assets build through (ShaderPrograms_SetBackend).
const ShaderProgramBackend* GlslShaderBackend();
