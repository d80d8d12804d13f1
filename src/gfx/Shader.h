// Shader assets: the table read from the game's "SHDR" chunk, the building
// of each asset into a device program, and the selection of the shader that
// user drawing goes through (pending until applied).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int kShaderSourceCount = 8;
constexpr int kShaderBlockCount = 4;
constexpr int kShaderHandleCount = 13;

struct ShaderBlock {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

struct Shader {
    int32_t index = -1;
    const char* name = nullptr;
    int32_t type = 0;  // the record's type word without bit 31; kept, not read
    // Vertex and fragment source, then six kept for other targets.
    const char* sources[kShaderSourceCount] = {};
    ShaderBlock blocks[kShaderBlockCount];
    // Null while the shader is compiled; else why it is not.
    std::optional<std::string> error;
    bool fragment_failed = false;
    std::vector<const char*> attribute_names;  // null for an offset of 0
    int32_t program = -1;
    int32_t base_texture_sampler = 0;  // -1 once built without "qb_BaseTexture"
    // "qb_Matrices" ... "qb_AlphaRefValue", in the order of kShaderHandleNames.
    int32_t handles[kShaderHandleCount] = {};
};

extern const char* const kShaderHandleNames[kShaderHandleCount];

// The shader table; a slot may be empty.
extern std::vector<Shader*> g_Shaders;

// The "SHDR" reader (chunk data, its length, the file's base). Every offset
// and count is checked against the chunk and the file: a damaged chunk is
// refused with the reason on the debug console and leaves no shader.
bool Shader_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Builds one asset into a device program; true on success.
bool Shader_Setup(Shader* shader);
// Hands the sources and attribute names to the device; true when a program was made.
bool Shader_Load(Shader* shader);

int32_t Shader_Count();
Shader* GetShader(int index);
bool ShaderExists(int index);
int Shader_Find(const char* name);
const char* Shader_Name(int index);
void Shader_List(std::vector<int32_t>& out);

int Shader_Get_Uniform_Handle(const Shader* shader, const char* name);
int Shader_Get_Sampler_Index(const Shader* shader, const char* name);

// Values for a uniform of the current shader (handle, number of values,
// values); false when nothing was sent: a negative handle, no current shader
// or program, or a handle beyond its uniforms.
bool Shader_Set_Uniform_F(int handle, int count, double v0, double v1, double v2, double v3);
bool Shader_Set_Uniform_I(int handle, int count, double v0, double v1, double v2, double v3);
bool Shader_Set_Uniform_B(int handle, int count, double v0, double v1, double v2, double v3);
bool Shader_Set_Uniform_FA(int handle, int count, const float* values);
bool Shader_Set_Uniform_IA(int handle, int count, const int* values);
// count 4x4 matrices, only to a four-component uniform.
bool Shader_Set_Uniform_Matrix_N(int handle, int count, const float* values);

// Selection: Shader_Set records the choice; FlushShader applies it.
void Shader_Set(Shader* shader);
void FlushShader();
void SetShader(const Shader* shader);
Shader* Shader_Pending();
Shader* Shader_Current();
bool Shader_Dirty();
// The texture stage the batch binds its texture to.
int32_t Shader_BaseTextureStage();

// Frees every asset and clears the selection (shut-down and restart).
void Shader_FreeAll();
