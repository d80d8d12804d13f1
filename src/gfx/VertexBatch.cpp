#include "gfx/VertexBatch.h"

#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/Console.h"
#include "gfx/GlslShaders.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/RenderStates.h"
#include "gfx/Shader.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexFormat.h"

int numVertexBatches = 0;

namespace {

constexpr int kMaxVertices = 16384;
// On a software rasteriser a batch of at least this many vertices is handed
// over as soon as it is drawn (glFlush): its threads rasterise it while this
// thread sets up the next batch, instead of the whole frame waiting for the
// frame's end. Smaller batches are not worth a hand-over each; GPUs are left
// to their own drivers' pace.
constexpr int kSubmitAtVertices = 4096;
bool g_softwareRasteriser = false;
constexpr int kMaxSpace = 0x90000;

struct Batch {
    uint8_t* store = nullptr;
    int capacityBytes = 0;
    int capacityVerts = 0;
    int prim = -1;
    void* texture = nullptr;
    int layout = 0;
    int stride = 1;
    int count = 0;
    int lastJoin = 0;
} g_batch;

void (*g_drawHook)(int, int) = nullptr;

// The batch reaches the GL through one stream buffer, written front to back
// and orphaned when full. Handed client memory instead, the GL copies each
// draw into a buffer it allocates for that draw: on a software rasteriser
// that is fresh pages, faulted in, every draw.
constexpr int kStreamBytes = 4 << 20;
struct StreamBuffer {
    GLuint name = 0;
    int offset = 0;
} g_stream;

// One built-in program with the locations it is fed through.
struct BuiltinProgram {
    GLuint program = 0;
    GLint position = -1, colour = -1, normal = -1, texcoord = -1;
    GLint matrices = -1, alphaTestEnabled = -1, alphaRef = -1;
    GLint vsFogEnabled = -1, psFogEnabled = -1, fogStart = -1, rcpFogRange = -1, fogColour = -1;
    GLint ambient = -1, dirVectors = -1, dirColours = -1, pointVectors = -1, pointColours = -1;
    int matricesStamp = -1;
    // The attributes the game named for its program, matched to a vertex
    // format's elements by usage; null for the built-in programs.
    const std::vector<GlslAttribute>* preparsed = nullptr;
};
// Slots: 0-3 textured, 4-7 with normals unlit, 8-11 untextured, 12-27 lit
// (four light counts); within a group, + 1 for fog and + 2 for alpha test.
BuiltinProgram g_programs[28];
// At most one entry per attribute the program can have.
GLint g_enabled[64];
int g_enabledCount = 0;

const char* const kVertexPreamble = "#define LOWPREC lowp\n";
const char* const kFragmentPreamble = "precision mediump float;\n#define HIGHPREC highp\n#define LOWPREC lowp\n";
const char* const kVertexCommon = R"(#define MATRIX_VIEW 0
#define MATRIX_PROJECTION 1
#define MATRIX_WORLD 2
#define MATRIX_WORLD_VIEW 3
#define MATRIX_WORLD_VIEW_PROJECTION 4
#define MATRICES_MAX 5
uniform mat4 qb_Matrices[MATRICES_MAX];
uniform bool qb_LightingEnabled;
uniform bool qb_VS_FogEnabled;
uniform float qb_FogStart;
uniform float qb_RcpFogRange;
#ifndef MAX_VS_LIGHTS
#define MAX_VS_LIGHTS 8
#endif
#define MIRROR_WIN32_LIGHTING_EQUATION
struct LightEnv {
    vec4 ambientcol;
    vec4 m_dirLights_dir[MAX_VS_LIGHTS];
    vec4 m_dirLights_diffusecol[MAX_VS_LIGHTS];
    vec4 m_pointLights_posrange[MAX_VS_LIGHTS];
    vec4 m_pointLights_diffusecol[MAX_VS_LIGHTS];
};
uniform LightEnv u_LightEnv;
vec4 DoDirLight(vec3 normal, vec4 dir, vec4 diffusecol)
{
    return max(0.0, dot(normal, dir.xyz)) * diffusecol;
}
vec4 DoPointLight(vec3 pos, vec3 normal, vec4 posrange, vec4 diffusecol)
{
    vec3 d = pos - posrange.xyz;
    float len = length(d);
    d /= len;
#ifdef MIRROR_WIN32_LIGHTING_EQUATION
    float atten = len < posrange.w ? 1.0 : 0.0;
#else
    float atten = clamp(1.0 - len / posrange.w, 0.0, 1.0);
#endif
    return max(0.0, dot(normal, d)) * atten * diffusecol;
}
vec4 DoLighting(vec4 vertexcolour, vec4 objectspacepos, vec3 objectspacenormal)
{
    vec3 wsnormal = -normalize((qb_Matrices[MATRIX_WORLD] * vec4(objectspacenormal, 0.0)).xyz);
    vec3 wspos = (qb_Matrices[MATRIX_WORLD] * objectspacepos).xyz;
    vec4 acc = vec4(0.0);
    for (int i = 0; i < MAX_VS_LIGHTS; i++) acc += DoDirLight(wsnormal, u_LightEnv.m_dirLights_dir[i], u_LightEnv.m_dirLights_diffusecol[i]);
    for (int i = 0; i < MAX_VS_LIGHTS; i++) acc += DoPointLight(wspos, wsnormal, u_LightEnv.m_pointLights_posrange[i], u_LightEnv.m_pointLights_diffusecol[i]);
    acc *= vertexcolour;
    acc += u_LightEnv.ambientcol;
    acc = min(vec4(1.0), acc);
    acc.a = vertexcolour.a;
    return acc;
}
float CalcFogFactor(vec4 pos)
{
#ifdef USE_FOG
    vec4 viewpos = qb_Matrices[MATRIX_WORLD_VIEW] * pos;
    return (viewpos.z - qb_FogStart) * qb_RcpFogRange;
#else
    return 0.0;
#endif
}
)";
constexpr const char* kVertexUntextured = R"(attribute vec3 in_Position;
attribute LOWPREC vec4 in_Colour;
varying LOWPREC vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    v_fFog = CalcFogFactor(pos);
    gl_Position = qb_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
}
)";
constexpr const char* kVertexTextured = R"(attribute vec3 in_Position;
attribute LOWPREC vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec2 v_vTexcoord;
varying LOWPREC vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    v_fFog = CalcFogFactor(pos);
    gl_Position = qb_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
)";
constexpr const char* kVertexLit = R"(attribute vec3 in_Position;
attribute vec3 in_Normal;
attribute LOWPREC vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec2 v_vTexcoord;
varying LOWPREC vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    v_fFog = CalcFogFactor(pos);
    gl_Position = qb_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = DoLighting(in_Colour, pos, in_Normal);
    v_vTexcoord = in_TextureCoord;
}
)";
const char* const kFragmentCommon = R"(uniform HIGHPREC sampler2D qb_BaseTexture;
uniform bool qb_PS_FogEnabled;
uniform LOWPREC vec4 qb_FogColour;
uniform bool qb_AlphaTestEnabled;
uniform LOWPREC float qb_AlphaRefValue;
void DoAlphaTest(vec4 colour)
{
#ifdef USE_ALPHATEST
    if (colour.a <= qb_AlphaRefValue) discard;
#endif
}
vec4 DoFog(vec4 colour, float f)
{
#ifdef USE_FOG
    return vec4(mix(colour.rgb, qb_FogColour.rgb, clamp(f, 0.0, 1.0)), colour.a);
#else
    return colour;
#endif
}
)";
constexpr const char* kFragmentUntextured = R"(varying LOWPREC vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 colour = v_vColour;
    DoAlphaTest(colour);
    gl_FragColor = DoFog(colour, v_fFog);
}
)";

// The sampler and the colour are high precision: Mesa's software
// rasteriser runs medium-precision arithmetic in half floats and converted
// every texel and colour, about a sixth of its work on a screen of sprites.
constexpr const char* kFragmentTextured = R"(varying HIGHPREC vec2 v_vTexcoord;
varying HIGHPREC vec4 v_vColour;
varying float v_fFog;
void main()
{
    HIGHPREC vec4 colour = v_vColour * texture2D(qb_BaseTexture, v_vTexcoord);
    DoAlphaTest(colour);
    gl_FragColor = DoFog(colour, v_fFog);
}
)";

std::string Variation(int flags, const char* preamble, const char* common, const char* main, bool lit)
{
    std::string text = preamble;
    if (flags & 1) text += "#define USE_FOG\n";
    if (flags & 2) text += "#define USE_ALPHATEST\n";
    if (lit) text += "#define MAX_VS_LIGHTS " + std::to_string(1 << ((flags >> 2) & 3)) + "\n";
    return text + common + main;
}

// Light slots uploaded for the largest number of lights of one kind (0..8),
// and the lit program that holds that many.
constexpr int kLightUploads[9] = {1, 1, 2, 4, 4, 8, 8, 8, 8};
constexpr int kLightVariant[9] = {0, 0, 1, 2, 2, 3, 3, 3, 3};

// A program's attribute and built-in uniform locations, as the batch feeds them.
void TakeLocations(BuiltinProgram& p, const GLSLShader& s)
{
    p.program = s.program_object;
    p.position = s.attribute_locations[0];
    p.normal = s.attribute_locations[1];
    p.texcoord = s.attribute_locations[2];
    p.colour = s.attribute_locations[3];
    const int32_t* u = s.builtin_locations;
    p.matrices = u[GLSL_MATRICES];
    p.alphaTestEnabled = u[GLSL_ALPHA_TEST_ENABLED];
    p.alphaRef = u[GLSL_ALPHA_REF_VALUE];
    p.vsFogEnabled = u[GLSL_VS_FOG_ENABLED];
    p.psFogEnabled = u[GLSL_PS_FOG_ENABLED];
    p.fogStart = u[GLSL_FOG_START];
    p.rcpFogRange = u[GLSL_RCP_FOG_RANGE];
    p.fogColour = u[GLSL_FOG_COLOUR];
    p.ambient = u[GLSL_AMBIENT_COL];
    p.dirVectors = u[GLSL_DIR_LIGHTS_DIR];
    p.dirColours = u[GLSL_DIR_LIGHTS_COL];
    p.pointVectors = u[GLSL_POINT_LIGHTS_POSRANGE];
    p.pointColours = u[GLSL_POINT_LIGHTS_COL];
}

// Built with the program table's compile and link, but kept out of the
// table: the game's programs are numbered from 0 there.
bool Build(BuiltinProgram& p, const std::string& vertex, const std::string& fragment)
{
    GLSLShader built;
    built.vertex_source = vertex;
    built.fragment_source = fragment;
    const bool ok = Shader_Build(&built, nullptr, nullptr, 0, nullptr);
    // A linked program keeps what it needs of its stages.
    if (built.vertex_object) glDeleteShader(built.vertex_object);
    if (built.fragment_object) glDeleteShader(built.fragment_object);
    if (!ok) {
        if (built.program_object) glDeleteProgram(built.program_object);
        p = BuiltinProgram{};
        return false;
    }
    TakeLocations(p, built);
    p.matricesStamp = -1;
    return true;
}

// The built-in programs' sources, by group of slots; a slot's place in its
// group gives its variation.
struct ProgramGroup {
    int first, count;
    const char *vertex, *fragment;
    bool lit;
};
constexpr ProgramGroup kProgramGroups[] = {{0, 4, kVertexTextured, kFragmentTextured, false},
                                           {4, 4, kVertexTextured, kFragmentTextured, false},
                                           {12, 16, kVertexLit, kFragmentTextured, true},
                                           {8, 4, kVertexUntextured, kFragmentUntextured, false}};
// Whether a slot's build was tried since the device opened: one that failed
// is not tried (nor its failure told) again at every draw.
bool g_programTried[28];

// A program is built at its first draw: a game draws with a few of the 28,
// and the GL's compiler takes a good part of a short game's start for each.
bool ReadyProgram(int slot)
{
    BuiltinProgram& p = g_programs[slot];
    if (p.program != 0) return true;
    if (g_programTried[slot]) return false;
    g_programTried[slot] = true;
    for (const ProgramGroup& g : kProgramGroups) {
        if (slot < g.first || slot >= g.first + g.count) continue;
        const int flags = slot - g.first;
        return Build(p, Variation(flags, kVertexPreamble, kVertexCommon, g.vertex, g.lit),
                     Variation(flags, kFragmentPreamble, kFragmentCommon, g.fragment, g.lit));
    }
    return false;
}

int StrideOf(int layout)
{
    if (layout & kVertexFormatIdBit) {
        const VertexFormat* format = GetVertexFormat(layout);
        if (!format) {
            DebugConsoleOutput("Invalid vertex format: 0x%x\n", static_cast<unsigned>(layout));
            return 1;
        }
        // A format without elements has vertices of no bytes; the store's
        // arithmetic counts them as one byte each rather than divide by 0.
        return format->stride > 0 ? static_cast<int>(format->stride) : 1;
    }
    return layout;
}

// Which attribute kinds a layout carries: 1 position, 2 colour, 4 texture
// coordinate, 8 normal.
int LayoutFlags(int layout, const VertexFormat* format)
{
    if (!(layout & kVertexFormatIdBit)) return layout == kLayoutColour ? 3 : layout == kLayoutTextured ? 7 : 15;
    int flags = 0;
    for (int32_t i = 0; format && i < format->element_count; ++i) {
        switch (format->elements[i].usage) {
        case VERTEX_USAGE_POSITION: flags |= 1; break;
        case VERTEX_USAGE_COLOUR: flags |= 2; break;
        case VERTEX_USAGE_NORMAL: flags |= 8; break;
        case VERTEX_USAGE_TEXCOORD: flags |= 4; break;
        default: break;
        }
    }
    return flags;
}

// The element of a format that feeds an attribute the game named: the
// first of the same usage and the same place among that usage's elements.
int MatchingElement(const VertexFormat& format, const GlslAttribute& a)
{
    for (int32_t e = 0; e < format.element_count; ++e)
        if (format.elements[e].usage == a.usage && format.native_description[e].usageIndex == a.usage_index) return e;
    return -1;
}

void SetFogUniforms(const BuiltinProgram& p)
{
    const GLStateMirror& g = g_GLMirror;
    if (p.vsFogEnabled >= 0) glUniform1i(p.vsFogEnabled, g.fogEnabled ? 1 : 0);
    if (p.psFogEnabled >= 0) glUniform1i(p.psFogEnabled, g.fogEnabled ? 1 : 0);
    if (p.fogStart >= 0) glUniform1f(p.fogStart, g.fogStart);
    const float range = g.fogEnd - g.fogStart;
    if (p.rcpFogRange >= 0) glUniform1f(p.rcpFogRange, range > 0.0f ? 1.0f / range : 1.0f);
    if (p.fogColour >= 0) glUniform4fv(p.fogColour, 1, g.fogColour);
}

void SetLightingUniforms(const BuiltinProgram& p, int slots)
{
    float dirVec[8][4], dirCol[8][4], pointVec[8][4], pointCol[8][4];
    int dirs = 0, points = 0;
    for (int i = 0; i < 8; ++i) {
        if (!((g_Lights.enabled >> i) & 1)) continue;
        const int type = g_Lights.type[i];
        if (type != 0 && type != 1) continue;
        int& n = type == 0 ? dirs : points;
        if (n >= slots) continue;
        float* vec = type == 0 ? dirVec[n] : pointVec[n];
        float* col = type == 0 ? dirCol[n] : pointCol[n];
        vec[0] = g_Lights.vector[i][0], vec[1] = g_Lights.vector[i][1], vec[2] = g_Lights.vector[i][2];
        vec[3] = g_Lights.range[i];
        std::memcpy(col, g_Lights.colour[i], sizeof(float) * 4);
        ++n;
    }
    static constexpr float kUnusedVec[4] = {0, 1, 0, 1}, kUnusedCol[4] = {0, 0, 0, 0};
    for (; dirs < slots; ++dirs) std::memcpy(dirVec[dirs], kUnusedVec, sizeof kUnusedVec), std::memcpy(dirCol[dirs], kUnusedCol, sizeof kUnusedCol);
    for (; points < slots; ++points) std::memcpy(pointVec[points], kUnusedVec, sizeof kUnusedVec), std::memcpy(pointCol[points], kUnusedCol, sizeof kUnusedCol);
    if (p.ambient >= 0) glUniform4fv(p.ambient, 1, g_Lights.ambient);
    if (p.dirVectors >= 0) glUniform4fv(p.dirVectors, slots, dirVec[0]);
    if (p.dirColours >= 0) glUniform4fv(p.dirColours, slots, dirCol[0]);
    if (p.pointVectors >= 0) glUniform4fv(p.pointVectors, slots, pointVec[0]);
    if (p.pointColours >= 0) glUniform4fv(p.pointColours, slots, pointCol[0]);
}

void Enable(GLint location)
{
    if (location < 0 || g_enabledCount >= static_cast<int>(std::size(g_enabled))) return;
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    g_enabled[g_enabledCount++] = location;
}

// The fog and alpha-test values a draw is made under, for whichever program
// draws: the built-in ones choose their variant by them, a game's shader
// reads them as uniforms.
void SetDrawUniforms(const BuiltinProgram& p)
{
    if (g_GLMirror.fogEnabled) SetFogUniforms(p);
    if (g_GLMirror.alphaTestEnabled) {
        if (p.alphaTestEnabled >= 0) glUniform1i(p.alphaTestEnabled, 1);
        if (p.alphaRef >= 0) glUniform1f(p.alphaRef, static_cast<float>(g_GLMirror.alphaRef) * (1.0f / 255.0f));
    }
    // Switched off, the switches say so too: a shader that reads them would
    // otherwise go on fogging or testing after the game turned them off.
    if (!g_GLMirror.fogEnabled) {
        if (p.vsFogEnabled >= 0) glUniform1i(p.vsFogEnabled, 0);
        if (p.psFogEnabled >= 0) glUniform1i(p.psFogEnabled, 0);
    }
    if (!g_GLMirror.alphaTestEnabled && p.alphaTestEnabled >= 0) glUniform1i(p.alphaTestEnabled, 0);
}

// Enables the attributes a layout feeds: those the game named that a
// format element matches, else the standard ones of the layout's kinds.
void EnableAttributes(const BuiltinProgram& p, int flags, const VertexFormat* format)
{
    if (format && p.preparsed && !p.preparsed->empty()) {
        for (const GlslAttribute& a : *p.preparsed)
            if (a.location >= 0 && MatchingElement(*format, a) >= 0) Enable(a.location);
        return;
    }
    if (flags & 1) Enable(p.position);
    if (flags & 8) Enable(p.normal);
    if (flags & 2) Enable(p.colour);
    if (flags & 4) Enable(p.texcoord);
}

// Chooses the built-in program for a layout and readies its uniforms and
// attributes.
BuiltinProgram* StartShaderBlock(int flags, const VertexFormat* format)
{
    const int v = (g_GLMirror.fogEnabled ? 1 : 0) + (g_GLMirror.alphaTestEnabled ? 2 : 0);
    int slot, lightSlots = 0;
    if (flags == 3) {
        slot = 8 + v;
    } else if (flags == 7) {
        slot = v;
    } else if (flags == 15 && g_GLMirror.lightingEnabled) {
        const int m = MaxUsedLights < 0 ? 0 : MaxUsedLights > 8 ? 8 : MaxUsedLights;
        lightSlots = kLightUploads[m];
        slot = 12 + 4 * kLightVariant[m] + v;
    } else if (flags == 15) {
        slot = 4 + v;
    } else {
        return nullptr;
    }
    if (!ReadyProgram(slot)) return nullptr;
    BuiltinProgram& p = g_programs[slot];
    BindShader(p.program);
    if (p.matricesStamp != g_MatrixChangeCount) {
        if (p.matrices >= 0) glUniformMatrix4fv(p.matrices, 5, GL_FALSE, g_Matrices[0].m);
        p.matricesStamp = g_MatrixChangeCount;
    }
    SetDrawUniforms(p);
    if (lightSlots > 0) SetLightingUniforms(p, lightSlots);
    EnableAttributes(p, flags, format);
    return &p;
}

// The game's program, seen through the batch's locations.
BuiltinProgram g_gameProgram;

// Readies the game's current program, which draws every layout: its
// matrices when they changed since its last draw, the fog and alpha-test
// values, and its attributes.
BuiltinProgram* StartGameProgram(GLSLShader& s, int flags, const VertexFormat* format)
{
    BuiltinProgram& p = g_gameProgram;
    TakeLocations(p, s);
    p.preparsed = &s.preparsed;
    BindShader(s.program_object);
    if (s.matrices_stamp != g_MatrixChangeCount) {
        if (p.matrices >= 0) glUniformMatrix4fv(p.matrices, 5, GL_FALSE, g_Matrices[0].m);
        s.matrices_stamp = g_MatrixChangeCount;
    }
    SetDrawUniforms(p);
    EnableAttributes(p, flags, format);
    return &p;
}

GLenum ModeOf(int prim)
{
    switch (prim) {
    case PT_POINTLIST: return GL_POINTS;
    case PT_LINELIST: return GL_LINES;
    case PT_LINESTRIP: return GL_LINE_STRIP;
    case PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

void Pointer(GLint location, int size, GLenum type, bool normalised, int stride, const uint8_t* base, int offset)
{
    if (location < 0) return;
    // With a GL buffer bound the base is null and the offset is into the
    // buffer: added as a number, not as a pointer into nothing.
    const auto* at = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(offset));
    glVertexAttribPointer(static_cast<GLuint>(location), size, type, normalised ? GL_TRUE : GL_FALSE, stride, at);
}

void ElementPointer(GLint location, const VertexFormat& format, int element, const uint8_t* base)
{
    const NativeVertexElement& n = format.native_description[element];
    Pointer(location, n.components, n.glType, n.normalised, static_cast<int>(format.stride), base,
            format.elements[element].offset);
}

// Points the program's attributes at a format's elements: the attributes
// the game named by their usage, else each standard attribute at the first
// element of its kind.
void FormatPointers(const BuiltinProgram& p, const VertexFormat& format, const uint8_t* base)
{
    if (p.preparsed && !p.preparsed->empty()) {
        for (const GlslAttribute& a : *p.preparsed) {
            const int e = a.location >= 0 ? MatchingElement(format, a) : -1;
            if (e >= 0) ElementPointer(a.location, format, e, base);
        }
        return;
    }
    for (int32_t e = format.element_count - 1; e >= 0; --e) {
        switch (format.elements[e].usage) {
        case VERTEX_USAGE_POSITION: ElementPointer(p.position, format, e, base); break;
        case VERTEX_USAGE_COLOUR: ElementPointer(p.colour, format, e, base); break;
        case VERTEX_USAGE_NORMAL: ElementPointer(p.normal, format, e, base); break;
        case VERTEX_USAGE_TEXCOORD: ElementPointer(p.texcoord, format, e, base); break;
        default: break;
        }
    }
}

// The one place a draw reaches the GL.
void DrawArray(int prim, int count, int first, const uint8_t* base, int layout)
{
    if (!Graphics::Initialised()) return;
    g_enabledCount = 0;
    const VertexFormat* format = (layout & kVertexFormatIdBit) ? GetVertexFormat(layout) : nullptr;
    const int flags = LayoutFlags(layout, format);
    GLSLShader* game = Shader_Get(GlslShader_Current());
    const BuiltinProgram* p = game ? StartGameProgram(*game, flags, format) : StartShaderBlock(flags, format);
    if (!p) return;
    if (layout & kVertexFormatIdBit) {
        if (format && format->native_description) FormatPointers(*p, *format, base);
    } else if (layout == kLayoutColour || layout == kLayoutTextured) {
        Pointer(p->position, 3, GL_FLOAT, false, layout, base, 0);
        Pointer(p->colour, 4, GL_UNSIGNED_BYTE, true, layout, base, 12);
        if (layout == kLayoutTextured) Pointer(p->texcoord, 2, GL_FLOAT, false, layout, base, 16);
    } else {
        const int stride = layout;
        Pointer(p->position, 3, GL_FLOAT, false, stride, base, 0);
        Pointer(p->normal, 3, GL_FLOAT, false, stride, base, 12);
        Pointer(p->colour, 4, GL_UNSIGNED_BYTE, true, stride, base, 24);
        Pointer(p->texcoord, 2, GL_FLOAT, false, stride, base, 28);
    }
    glDrawArrays(ModeOf(prim), first, count);
    if (g_drawHook) g_drawHook(prim, count);
    for (int i = 0; i < g_enabledCount; ++i) glDisableVertexAttribArray(static_cast<GLuint>(g_enabled[i]));
    g_enabledCount = 0;
}

void CopyVertex(int to, int from)
{
    std::memcpy(g_batch.store + to * g_batch.stride, g_batch.store + from * g_batch.stride, g_batch.stride);
}

// Fills the degenerate vertices between two strip pieces once the later
// piece is written: the joint then makes only zero-area triangles.
void CompleteJoin()
{
    const int k = g_batch.lastJoin;
    CopyVertex(k, k - 1);
    if (k % 2 == 0) {
        CopyVertex(k + 1, k + 2);
    } else {
        CopyVertex(k + 1, k + 3);
        CopyVertex(k + 2, k + 3);
    }
    g_batch.lastJoin = 0;
}

int NextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Copies a batch into the stream buffer and leaves the buffer bound; the
// offset it starts at, a whole number of strides, or -1 when it cannot go
// there (nothing is left bound then).
int StreamUpload(const uint8_t* data, int bytes, int stride)
{
    if (bytes > kStreamBytes || stride < 1) return -1;
    if (g_stream.name == 0) {
        glGenBuffers(1, &g_stream.name);
        if (g_stream.name == 0) return -1;
        glBindBuffer(GL_ARRAY_BUFFER, g_stream.name);
        glBufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
        g_stream.offset = 0;
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, g_stream.name);
    }
    int at = (g_stream.offset + stride - 1) / stride * stride;
    if (at + bytes > kStreamBytes) {
        // Orphaned: draws still reading the old store keep it.
        glBufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
        at = 0;
    }
    // Unsynchronised: this range has not been handed to a draw since the
    // store was new.
    void* to = glMapBufferRange(GL_ARRAY_BUFFER, at, bytes,
                                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (!to) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return -1;
    }
    std::memcpy(to, data, static_cast<size_t>(bytes));
    const bool kept = glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
    g_stream.offset = at + bytes;
    if (!kept) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return -1;
    }
    return at;
}

// Draws the batch's vertices from the stream buffer, or from its own store
// where the buffer cannot take them.
void DrawBatch(const Batch& b)
{
    const int at = Graphics::Initialised() ? StreamUpload(b.store, b.count * b.stride, b.stride) : -1;
    if (at < 0) return DrawArray(b.prim, b.count, 0, b.store, b.layout);
    DrawArray(b.prim, b.count, at / b.stride, nullptr, b.layout);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (g_softwareRasteriser && b.count >= kSubmitAtVertices) glFlush();
}

} // namespace

void* Graphics::AllocVerts(int prim, void* texture, int layout, int count)
{
    Batch& b = g_batch;
    int allowance;
    if (prim != b.prim || texture != b.texture || layout != b.layout || prim == PT_LINESTRIP || prim == PT_TRIANGLEFAN ||
        b.count + count > b.capacityVerts - 3 || g_States.anyDirty != 0) {
        const int old = b.count;
        Graphics::Flush();
        b.prim = prim;
        b.texture = texture;
        b.layout = layout;
        b.stride = StrideOf(layout);
        b.capacityVerts = b.capacityBytes / b.stride;
        // Room for what was flushed as well, by the measure that broke the
        // batch.
        allowance = old + count > b.capacityVerts - 3 ? old : 0;
        if (allowance + count + 3 > kMaxVertices) allowance = 0;
    } else {
        allowance = b.count;
    }
    if (prim == PT_TRIANGLESTRIP && b.count > 0) {
        if (b.lastJoin > 0) CompleteJoin();
        const int k = b.count;
        b.lastJoin = k;
        const int gap = k % 2 == 0 ? 2 : 3;
        b.count += gap;
        allowance += gap;
    }
    // Three vertices over, as the break test keeps them free: a store sized
    // to the vertices alone would hold them and still break every time.
    const int64_t need = static_cast<int64_t>(allowance + count + 3) * b.stride;
    if (b.capacityBytes < need) {
        const int bytes = NextPowerOfTwo(static_cast<int>(need));
        auto* grown = static_cast<uint8_t*>(std::realloc(b.store, static_cast<size_t>(bytes)));
        if (!grown) std::abort(); // the batch cannot go on without its store
        b.store = grown;
        b.capacityBytes = bytes;
        b.capacityVerts = bytes / b.stride;
    }
    void* room = b.store + static_cast<size_t>(b.count) * b.stride;
    b.count += count;
    return room;
}

void Graphics::FreeVerts(int count) { g_batch.count -= count; }

void Graphics::Flush()
{
    Batch& b = g_batch;
    // A shader chosen since the last flush draws what was batched after it
    // was chosen; choosing none returns to the built-ins. An empty batch
    // commits it too: vertices drawn in place right after (a frozen vertex
    // buffer) use the program chosen for them.
    if (Graphics::Initialised()) Shader_Commit();
    if (b.prim >= 0) {
        if (b.prim == PT_TRIANGLESTRIP && b.lastJoin > 0) CompleteJoin();
        // The batch's texture goes to the current program's base-texture
        // stage; a game shader without one samples no batch texture.
        const int stage = Graphics::Initialised() ? Shader_BaseTextureStage() : 0;
        if (stage >= 0) Graphics::SetTexture(stage, b.texture);
        if (b.count > 0) DrawBatch(b);
        b.prim = -1;
        b.count = 0;
        b.lastJoin = 0;
        ++numVertexBatches;
    }
    g_States.Flush();
}

void Graphics::ResetVBuffers()
{
    g_batch.prim = -1;
    g_batch.count = 0;
    g_batch.lastJoin = 0;
}

int Graphics::GetMaxDynamicVertexCount() { return kMaxVertices; }
int Graphics::GetMaxDynamicVertexSpace() { return kMaxSpace; }

void Graphics_ForgetBatchTexture(const void* texture)
{
    // The batch drawn with a texture that is going goes first.
    if (g_batch.texture == texture && g_batch.count > 0) Graphics::Flush();
    if (g_batch.texture == texture) g_batch.texture = nullptr;
}

int Graphics_LayoutStride(int layout) { return StrideOf(layout); }

void Graphics::DrawArrayFromVB(int prim, int count, int offset, int layout, void* texture, VertexBuffer* buffer)
{
    if (count <= 0 || !buffer || !buffer->IsValid()) return;
    Graphics::Flush();
    Graphics::SetTexture(0, texture);
    glBindBuffer(GL_ARRAY_BUFFER, buffer->name());
    // With a buffer bound, attribute pointers are offsets into it.
    DrawArray(prim, count, offset / StrideOf(layout), nullptr, layout);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ++numVertexBatches;
}

void Graphics_SetDrawHook(void (*hook)(int, int)) { g_drawHook = hook; }

void InitVertexBuilderResources()
{
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    g_softwareRasteriser = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
}

void DeleteVertexBuilderResources()
{
    // Called while the context is still current: the programs and the
    // stream buffer go with it.
    for (BuiltinProgram& p : g_programs) {
        if (p.program != 0 && Graphics::Initialised()) glDeleteProgram(p.program);
        p = BuiltinProgram{};
    }
    for (bool& tried : g_programTried) tried = false;
    if (g_stream.name != 0 && Graphics::Initialised()) glDeleteBuffers(1, &g_stream.name);
    g_stream = StreamBuffer{};
    // The batch's store goes too: its size decides where batches break, and
    // a device opened again (a game started again) starts from none, as the
    // first did, not from what the last one grew it to.
    std::free(g_batch.store);
    g_batch = Batch{};
}
