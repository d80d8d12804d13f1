/*
 * Builds, numbers and switches the GL programs that drawing uses. Shader_Add compiles and links
 * two sources into a record, reads back its attribute, sampler and uniform locations, and appends
 * it, so a program's index is its place in the table. Choosing a program only marks it as pending;
 * Shader_Commit makes it current and binds it, and the backend's uniform setters commit first
 * because glUniform calls write to the program in use. FreeShaderManagerResources deletes the GL
 * objects but keeps the records and their sources, from which InitShaderManagerResources rebuilds
 * them under the same indices.
 */
#include "gfx/GlslShaders.h"

#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/Console.h"
#include "gfx/ShaderPrograms.h"
#include "gfx/VertexFormat.h"

namespace {

// Held by pointer so that a record returned by Shader_Get stays where it is when the vector grows.
// Records leave only when the whole table is cleared, which keeps indices stable until then.
std::vector<std::unique_ptr<GLSLShader>> g_programs;
// Index taken up by the last commit; -1 when the chosen index had no record.
int32_t g_current = -1;
int32_t g_pending = -1;
// True while g_pending differs from g_current and still has to be applied by Shader_Commit.
bool g_dirty = false;
// The program last given to glUseProgram (0: none).
GLuint g_bound = 0;
// Read when a fragment source is compiled, so a change affects later compiles and not programs
// already built.
bool g_derivatives = false;
// May stay null, in which case Flush does nothing.
void (*g_flush)() = nullptr;

// In the order of GLSLShader::attribute_locations, which Shader_Build fills by the same index.
const char* const kAttributeNames[4] = {"in_Position", "in_Normal", "in_TextureCoord", "in_Colour"};
// Must keep the order of GlslBuiltinUniform: the location of name i is stored in
// builtin_locations[i], so GLSL_FOG_START (4) has to meet "qb_FogStart" here.
const char* const kBuiltinUniformNames[GLSL_BUILTIN_UNIFORM_COUNT] = {
    "qb_Matrices",         "qb_BaseTexture",           "qb_LightingEnabled",
    "qb_VS_FogEnabled",    "qb_FogStart",              "qb_RcpFogRange",
    "qb_PS_FogEnabled",    "qb_FogColour",             "qb_AlphaTestEnabled",
    "qb_AlphaRefValue",    "u_LightEnv.ambientcol",    "u_LightEnv.m_dirLights_dir",
    "u_LightEnv.m_dirLights_diffusecol", "u_LightEnv.m_pointLights_posrange",
    "u_LightEnv.m_pointLights_diffusecol",
};

void Flush()
{
    if (g_flush) g_flush();
}

// The info log of a shader or program; its length when the GL reports
// one, else a buffer of 1024.
template <typename GetLength, typename GetLog>
std::string InfoLog(GLuint object, GetLength getLength, GetLog getLog)
{
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) length = 1024;
    std::string log(size_t(length), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, log.data());
    // The GL's written count leaves out the terminating null, so this cuts the string to the text
    // itself, or to nothing when no log came back.
    log.resize(size_t(written > 0 ? written : 0));
    return log;
}

void CopyError(std::string* error, const std::string& text)
{
    if (!error) return;
    DebugConsoleOutput("Copying error %s\n", text.c_str());
    *error = text;
}

// Each name is tested on its own because a build can stop half way and leave some of them 0. The
// names are not reset here: callers drop the record or overwrite them.
void DeleteObjects(GLSLShader* s)
{
    if (s->program_object && s->program_object != kGlslReleased) glDeleteProgram(s->program_object);
    if (s->vertex_object && s->vertex_object != kGlslReleased) glDeleteShader(s->vertex_object);
    if (s->fragment_object && s->fragment_object != kGlslReleased) glDeleteShader(s->fragment_object);
}

// Shader_Setup for the program table: null for a missing source, else the built record.
std::unique_ptr<GLSLShader> Setup(const char* vertexSource, const char* fragmentSource, std::string* error,
                                  bool* fragmentFailed, int attributeCount, const char* const* attributeNames)
{
    // Refused before any GL call, so error and fragmentFailed keep whatever the caller had in
    // them.
    if (!vertexSource || !*vertexSource || !fragmentSource || !*fragmentSource) return nullptr;
    auto shader = std::make_unique<GLSLShader>();
    shader->vertex_source = vertexSource;
    shader->fragment_source = fragmentSource;
    if (!Shader_Build(shader.get(), error, fragmentFailed, attributeCount, attributeNames)) {
        // The record's destructor frees memory only; shaders compiled before the failure have to
        // be deleted by hand.
        DeleteObjects(shader.get());
        return nullptr;
    }
    return shader;
}

// The handle is an index into the record's uniforms, not a GL location. Matching by location lets
// "u_a" find an array the GL lists as "u_a[0]", since both names give the same location. Samplers
// recorded in the other list yield -1.
int UniformHandle(int program, const char* name)
{
    const GLSLShader* s = Shader_Get(program);
    if (!s || !name) return -1;
    const GLint location = glGetUniformLocation(s->program_object, name);
    if (location < 0) return -1;
    for (size_t i = 0; i < s->uniforms.size(); ++i)
        if (s->uniforms[i].location == location) return int(i);
    return -1;
}

// Answers with the texture unit given out by InitialiseUniforms. The name must equal the recorded
// one exactly, unlike in UniformHandle.
int SamplerIndex(int program, const char* name)
{
    const GLSLShader* s = Shader_Get(program);
    if (!s || !name) return -1;
    for (const GlslSampler& sampler : s->samplers)
        if (sampler.name == name) return sampler.unit;
    return -1;
}

// Turns a handle from UniformHandle into the location and shape that the setters need; out is left
// untouched when the program or handle is not valid.
bool UniformInfo(int program, int handle, ShaderUniformInfo* out)
{
    const GLSLShader* s = Shader_Get(program);
    if (!s || handle < 0 || size_t(handle) >= s->uniforms.size()) return false;
    const GlslUniform& u = s->uniforms[size_t(handle)];
    *out = {u.location, u.components, u.dimension, u.floats, u.array_size};
    return true;
}

// Uniform values go to the program the batch will draw with: the pending
// one is committed first.
void SetFloats(int location, int components, int count, const float* values)
{
    // What is already batched has to be drawn with the old program and old values, so the flush
    // comes before the commit.
    Flush();
    Shader_Commit();
    Shader_Set_Uniform_F(location, components, count, values);
}

void SetInts(int location, int components, int count, const int* values)
{
    Shader_Commit();
    Shader_Set_Uniform_I(location, components, count, values);
}

void SetMatrices(int location, int dimension, int count, const float* values)
{
    Shader_Commit();
    Shader_Set_Uniform_Matrix(location, dimension, count, values);
}

// Entries are matched to the struct's members by position, so their order has to follow its
// declaration.
const ShaderProgramBackend kBackend = {Shader_Add, UniformHandle, SamplerIndex, Shader_SetM, Flush,
                                       UniformInfo, SetFloats, SetInts, SetMatrices};

} // namespace

int Shader_Add(const char* vertexSource, const char* fragmentSource, std::string* error, bool* fragmentFailed,
               int attributeCount, const char* const* attributeNames)
{
    auto shader = Setup(vertexSource, fragmentSource, error, fragmentFailed, attributeCount, attributeNames);
    // A failed program takes no index, so the next one that builds gets the number this one would
    // have had.
    if (!shader) return -1;
    g_programs.push_back(std::move(shader));
    return int(g_programs.size()) - 1;
}

uint32_t LoadShader(uint32_t stage, const char* source, std::string* error)
{
    const GLuint name = glCreateShader(stage);
    if (name == 0) {
        CopyError(error, "Could not create GL shader object\n");
        return 0;
    }
    std::string text;
    // GLSL wants extension directives ahead of the code proper, so the line goes in front of the
    // source.
    if (stage == GL_FRAGMENT_SHADER && g_derivatives) text = "#extension GL_OES_standard_derivatives : enable\n";
    text += source;
    const char* texts[1] = {text.c_str()};
    // With null lengths the GL reads up to the terminator. It copies the text, so the local string
    // may go away afterwards.
    glShaderSource(name, 1, texts, nullptr);
    glCompileShader(name);
    GLint ok = 0;
    glGetShaderiv(name, GL_COMPILE_STATUS, &ok);
    if (ok) return name;
    const std::string log = InfoLog(name, glGetShaderiv, glGetShaderInfoLog);
    DebugConsoleOutput("Error compiling shader:\n%s\n", log.c_str());
    DebugConsoleOutput("\n%s\n", text.c_str());
    CopyError(error, log);
    glDeleteShader(name);
    return 0;
}

// Fills the record from its two stored sources. On failure the objects made so far stay in the
// record, and deleting them is up to the caller.
bool Shader_Build(GLSLShader* s, std::string* error, bool* fragmentFailed, int attributeCount,
                  const char* const* attributeNames)
{
    // The flag is true only when the fragment stage fails to compile; vertex, program creation and
    // link failures all report false.
    const auto fail = [fragmentFailed](bool fragment) {
        if (fragmentFailed) *fragmentFailed = fragment;
        return false;
    };
    s->vertex_object = LoadShader(GL_VERTEX_SHADER, s->vertex_source.c_str(), error);
    if (!s->vertex_object) return fail(false);
    s->fragment_object = LoadShader(GL_FRAGMENT_SHADER, s->fragment_source.c_str(), error);
    if (!s->fragment_object) return fail(true);
    s->program_object = glCreateProgram();
    if (!s->program_object) {
        CopyError(error, "Could not create GL program object\n");
        return fail(false);
    }
    glAttachShader(s->program_object, s->vertex_object);
    glAttachShader(s->program_object, s->fragment_object);
    glLinkProgram(s->program_object);
    GLint linked = 0;
    glGetProgramiv(s->program_object, GL_LINK_STATUS, &linked);
    if (!linked) {
        const std::string log = InfoLog(s->program_object, glGetProgramiv, glGetProgramInfoLog);
        DebugConsoleOutput("Error linking program:\n%s\n", log.c_str());
        CopyError(error, log);
        return fail(false);
    }
    if (fragmentFailed) *fragmentFailed = false;
    // Locations exist only after a successful link. An attribute or uniform the linked program
    // does not use gets -1, which the setters ignore.
    for (int i = 0; i < 4; ++i) s->attribute_locations[i] = glGetAttribLocation(s->program_object, kAttributeNames[i]);
    for (int i = 0; i < GLSL_BUILTIN_UNIFORM_COUNT; ++i)
        s->builtin_locations[i] = glGetUniformLocation(s->program_object, kBuiltinUniformNames[i]);
    InitialiseUniforms(s);
    // Without names the preparsed list keeps its former content, as in a rebuild by
    // InitShaderManagerResources.
    if (attributeCount > 0 && attributeNames) InitialisePreParsedAttribs(s, attributeCount, attributeNames);
    return true;
}

// A value takes components times dimension floats: GL_FLOAT_MAT3 gives 3 and 3, so 9, while
// GL_FLOAT_VEC3 gives 3 and 1, so 3. Types not listed, GL_FLOAT_MAT4 and GL_FLOAT_VEC4 among them,
// count four components.
void GlslUniformShape(int32_t type, int32_t& components, int32_t& dimension)
{
    switch (type) {
    case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: case GL_FLOAT_MAT2: components = 2; break;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: case GL_FLOAT_MAT3: components = 3; break;
    case GL_BOOL: case GL_INT: case GL_FLOAT: components = 1; break;
    default: components = 4; break;
    }
    dimension = type == GL_FLOAT_MAT2 ? 2 : type == GL_FLOAT_MAT3 ? 3 : type == GL_FLOAT_MAT4 ? 4 : 1;
}

void InitialiseUniforms(GLSLShader* s)
{
    // glUniform1i below writes to the program in use, so this one has to be bound before the units
    // are assigned.
    BindShader(s->program_object);
    GLint count = 0;
    glGetProgramiv(s->program_object, GL_ACTIVE_UNIFORMS, &count);
    struct Active {
        std::string name;
        GLint size;
        GLenum type;
    };
    // Collected in a first pass because the unit numbers depend on whether "qb_BaseTexture" turns
    // up anywhere in the list.
    std::vector<Active> active;
    bool hasBase = false;
    size_t samplerCount = 0;
    for (GLint i = 0; i < count; ++i) {
        char name[128] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(s->program_object, GLuint(i), sizeof name, &length, &size, &type, name);
        active.push_back({name, size, type});
        if (type == GL_SAMPLER_2D) {
            ++samplerCount;
            if (std::strcmp(name, "qb_BaseTexture") == 0) hasBase = true;
        }
    }
    // "qb_BaseTexture" is always unit 0; the other samplers follow in the GL's order.
    s->samplers.assign(samplerCount, GlslSampler{});
    // With active samplers "a", "qb_BaseTexture", "b" this starts at 1, so they get units 1, 0 and
    // 2. Each is stored at the index equal to its unit.
    int32_t next = hasBase ? 1 : 0;
    for (const Active& a : active) {
        if (a.type != GL_SAMPLER_2D) continue;
        const int32_t unit = a.name == "qb_BaseTexture" ? 0 : next++;
        if (size_t(unit) >= s->samplers.size()) continue;
        const GLint location = glGetUniformLocation(s->program_object, a.name.c_str());
        s->samplers[size_t(unit)] = {a.name, location, unit};
        glUniform1i(location, unit);
    }
    s->uniforms.clear();
    for (const Active& a : active) {
        // Cube samplers are passed over in both loops: they get neither a unit nor a uniform
        // handle.
        if (a.type == GL_SAMPLER_2D || a.type == GL_SAMPLER_CUBE) continue;
        GlslUniform u;
        u.name = a.name;
        // Members of uniform blocks have no location and are stored with -1; UniformHandle never
        // returns them.
        u.location = glGetUniformLocation(s->program_object, a.name.c_str());
        u.type = int32_t(a.type);
        GlslUniformShape(u.type, u.components, u.dimension);
        u.floats = u.components * u.dimension;
        u.array_size = a.size;
        s->uniforms.push_back(u);
    }
    // Leaves no program in use. Clearing g_bound along with it makes the next BindShader really
    // call glUseProgram instead of skipping it.
    if (g_bound) {
        glUseProgram(0);
        g_bound = 0;
    }
}

int32_t GlslAttributeUsage(const char* name)
{
    if (std::strcmp(name, "in_Position") == 0) return VERTEX_USAGE_POSITION;
    if (std::strcmp(name, "in_Normal") == 0) return VERTEX_USAGE_NORMAL;
    if (std::strcmp(name, "in_TextureCoord") == 0) return VERTEX_USAGE_TEXCOORD;
    // Either spelling counts as colour, alone or followed by a number from 0 to 16. "in_Colour2"
    // is a colour, but "in_Colour17" and "in_ColourMap" end up as texture coordinates, like any
    // unknown name.
    for (const char* stem : {"in_Colour", "in_Color"}) {
        const size_t n = std::strlen(stem);
        if (std::strncmp(name, stem, n) != 0) continue;
        const char* rest = name + n;
        if (*rest == '\0') return VERTEX_USAGE_COLOUR;
        char* end = nullptr;
        const long index = std::strtol(rest, &end, 10);
        // strtol would also take a sign, so signs are refused separately; the test on end rejects
        // trailing letters.
        if (*end == '\0' && end != rest && rest[0] != '+' && rest[0] != '-' && index >= 0 && index <= 16)
            return VERTEX_USAGE_COLOUR;
    }
    return VERTEX_USAGE_TEXCOORD;
}

void InitialisePreParsedAttribs(GLSLShader* s, int attributeCount, const char* const* attributeNames)
{
    s->preparsed.clear();
    if (!s->program_object || attributeCount <= 0 || !attributeNames) return;
    for (int i = 0; i < attributeCount; ++i) {
        // A null name still gets an entry, so entry i always belongs to name i.
        const char* name = attributeNames[i] ? attributeNames[i] : "";
        GlslAttribute a;
        a.location = glGetAttribLocation(s->program_object, name);
        a.usage = GlslAttributeUsage(name);
        // Counts the earlier entries of the same usage: "in_TextureCoord", "in_Colour",
        // "in_TextureCoord2" get usage indices 0, 0 and 1. The order of the names therefore
        // decides which vertex element feeds which attribute.
        for (const GlslAttribute& earlier : s->preparsed)
            if (earlier.usage == a.usage) ++a.usage_index;
        s->preparsed.push_back(a);
    }
}

// Takes any integer; -1 and indices past the end give null, which callers use as their validity
// test.
GLSLShader* Shader_Get(int index)
{
    return index >= 0 && index < int(g_programs.size()) ? g_programs[size_t(index)].get() : nullptr;
}

int32_t GlslShader_Count() { return int32_t(g_programs.size()); }
int32_t GlslShader_Current() { return g_current; }
// With 2 current and 5 pending this already says 5, and still does after the commit. A pending
// index without a record reads as -1.
int32_t GlslShader_Drawing() { return g_dirty ? (Shader_Get(g_pending) ? g_pending : -1) : g_current; }

void Shader_SetM(int index)
{
    if (index == g_pending) return;
    // Going back to the current program before a commit cancels the change: with 1 current,
    // choosing 3 sets the flag and choosing 1 again clears it.
    g_dirty = index != g_current;
    g_pending = index;
}

void BindShader(uint32_t program)
{
    // Skipping repeated binds relies on g_bound matching the GL, so program changes must go
    // through here or update g_bound as well.
    if (g_bound == program) return;
    glUseProgram(program);
    g_bound = program;
}

void Shader_Commit()
{
    if (!g_dirty) return;
    if (const GLSLShader* s = Shader_Get(g_pending)) {
        g_current = g_pending;
        BindShader(s->program_object);
    } else {
        // This branch makes no GL call; the program in use stays bound.
        g_current = -1;
    }
    g_dirty = false;
}

// The count is in array elements, not floats: components 3 and count 2 read six floats from
// values.
void Shader_Set_Uniform_F(int location, int components, int count, const float* values)
{
    if (location == -1 || !values) return;
    switch (components) {
    case 1: glUniform1fv(location, count, values); break;
    case 2: glUniform2fv(location, count, values); break;
    case 3: glUniform3fv(location, count, values); break;
    case 4: glUniform4fv(location, count, values); break;
    default: break;
    }
}

void Shader_Set_Uniform_I(int location, int components, int count, const int* values)
{
    if (location == -1 || !values) return;
    // Comes after the guard so that a call which sets nothing does not break up the batch.
    Flush();
    switch (components) {
    case 1: glUniform1iv(location, count, values); break;
    case 2: glUniform2iv(location, count, values); break;
    case 3: glUniform3iv(location, count, values); break;
    case 4: glUniform4iv(location, count, values); break;
    default: break;
    }
}

// Matrices are read column by column, as GL_FALSE asks for no transpose. Dimension 4 and count 2
// read 32 floats.
void Shader_Set_Uniform_Matrix(int location, int dimension, int count, const float* values)
{
    if (location == -1 || !values) return;
    Flush();
    switch (dimension) {
    case 2: glUniformMatrix2fv(location, count, GL_FALSE, values); break;
    case 3: glUniformMatrix3fv(location, count, GL_FALSE, values); break;
    case 4: glUniformMatrix4fv(location, count, GL_FALSE, values); break;
    default: break;
    }
}

void InitShaderManagerResources()
{
    for (auto& s : g_programs) {
        // Only records marked as released are rebuilt, so programs that are still alive keep their
        // objects.
        if (s->program_object != kGlslReleased) continue;
        // Clears the released mark first: a build that stops early would otherwise leave it in the
        // names it never reached.
        s->vertex_object = s->fragment_object = s->program_object = 0;
        Shader_Build(s.get(), nullptr, nullptr, 0, nullptr);
    }
    // Each rebuild ends with no program in use, so the current one has to be bound again.
    if (const GLSLShader* s = Shader_Get(g_current)) {
        BindShader(s->program_object);
    } else {
        g_current = -1;
    }
    // A choice that was not committed is dropped: with 2 current and 5 pending, 2 is pending
    // again.
    if (g_pending != g_current) {
        g_pending = g_current;
        g_dirty = false;
    }
}

void FreeShaderManagerResources()
{
    // The GL keeps a deleted program alive while it is in use, so it is unbound before the
    // deletes.
    if (g_bound) {
        glUseProgram(0);
        g_bound = 0;
    }
    for (auto& s : g_programs) {
        DeleteObjects(s.get());
        // The mark tells a released program, to be rebuilt, from one whose build failed and left
        // 0.
        s->vertex_object = s->fragment_object = s->program_object = kGlslReleased;
    }
}

// Also works after FreeShaderManagerResources, since marked names are skipped. Indices and record
// pointers handed out earlier are void afterwards, and the next program added gets index 0.
void DeleteShaderManagerResources()
{
    for (auto& s : g_programs) DeleteObjects(s.get());
    g_programs.clear();
    g_current = g_pending = -1;
    g_dirty = false;
}

void GlslShaders_SetStandardDerivatives(bool supported) { g_derivatives = supported; }
void GlslShaders_SetFlush(void (*flush)()) { g_flush = flush; }
const ShaderProgramBackend* GlslShaderBackend() { return &kBackend; }
