/*
 * Turns the GL's version and extension strings into support flags and limits. GetOpenGLInfo
 * queries the context and hands the strings to GetOpenGLInfoFrom, which settles the version first
 * because many later tests branch on it, then looks up extension names. Several flags are only
 * ever switched on there, so their starting values at file scope are the answer when nothing is
 * found. AddGraphicsInfo does not use these results: it asks the GL again and writes the replies
 * to a map.
 */
#include "gfx/GraphicsCapabilities.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "data/DsMap.h"
#include "gfx/GraphicsDevice.h"

// 1.0 stands until a version is read, and it fails even the lowest test, AtLeast(1, 1).
int GLVersionMajor = 1, GLVersionMinor = 0;
// Heap memory owned here: each GetOpenGLInfo call frees and replaces it, so a copy of the pointer
// must not be kept across a probe.
char* g_GLSLVersion = nullptr;
// Kept when the GL reports no positive size.
int g_MaxTextureSize = 2048;
// Only SupportVBOs is given a value; the others are zero-initialised as globals and start out
// false.
bool SupportVBOs = true, SupportNPOT, Support24bitDepth, SupportPackedDepthStencil, SupportDepthTexture,
     SupportSeparate8bitStencil, SupportLODBiasExt, SupportMinMaxBlending, SupportAniso, SupportHalfFloatSurfs,
     SupportSubFourChannelHalfFloatSurfs, SupportFloatSurfs, SupportSubFourChannelFloatSurfs,
     SupportSubFourChannelIntSurfs, HalfFloatSurfsUseSizedFormats, FloatSurfsUseSizedFormats,
     IntSurfsUseSizedFormats, AppendDerivativesExtToShader;
bool SupportS3TC = false, SupportBPTC = false;
float MaxLODBias = 4.0f;
// 1 means no anisotropic filtering; ProbeAnisotropy raises it to the device's limit.
int MaxAniso = 1;

bool HasExtension(const char* list, const char* name)
{
    if (!list || !name || !*name) return false;
    const size_t n = std::strlen(name);
    // Keeps searching after a hit that is part of a longer name. Looking for "GL_EXT_texture_rg"
    // in "GL_EXT_texture_rgb GL_EXT_texture_rg", the first hit is followed by "b" and passed over,
    // and the second counts.
    for (const char* hit = std::strstr(list, name); hit; hit = std::strstr(hit + 1, name)) {
        // For a name at the very end of the list this reads the terminator, which counts as a
        // boundary. The cast keeps the value in the range isalnum accepts.
        const unsigned char after = static_cast<unsigned char>(hit[n]);
        if (!std::isalnum(after) && after != '_') return true;
    }
    return false;
}

namespace {

// The minor number matters only when the majors are equal: 3.0 is at least 2.1.
bool AtLeast(int major, int minor)
{
    return GLVersionMajor > major || (GLVersionMajor == major && GLVersionMinor >= minor);
}

// The first run of digits, and the next one after it.
bool ParseVersion(const char* text, int& major, int& minor)
{
    // "OpenGL ES 3.2" gives 3 and 2; the text before, between and after the numbers does not
    // matter.
    const char* p = text;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (!*p) return false;
    major = std::atoi(p);
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    // With a single number, as in "ES 3", major has already been written when this returns false,
    // and minor keeps its former value.
    if (!*p) return false;
    minor = std::atoi(p);
    return true;
}

void ProbeAnisotropy()
{
    // Clears errors left by earlier calls, so that the check below tells only about this probe.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The parameter is tried on a throwaway texture, so no real texture's state changes.
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    // A GL that does not know the parameter raises an error here, and both SupportAniso and
    // MaxAniso keep their values.
    if (glGetError() == GL_NO_ERROR) {
        SupportAniso = true;
        GLfloat most = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
        MaxAniso = static_cast<int>(most);
        DebugConsoleOutput("Anisotropic filtering supported, max aniso %d\n", MaxAniso);
    }
    // The 2D binding of the active unit ends up as 0, whatever was bound before the probe.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &tex);
}

} // namespace

void GetOpenGLInfoFrom(const char* version, const char* ext)
{
    // An empty string lets the parser and the searches below run without null checks.
    if (!version) version = "";
    if (ParseVersion(version, GLVersionMajor, GLVersionMinor)) {
        DebugConsoleOutput("OpenGL version - detected %d.%d\n", GLVersionMajor, GLVersionMinor);
    } else {
        DebugConsoleOutput("OpenGL version - could not detect\n");
        if (std::strstr(version, "OpenGL ES-CM 1.1")) GLVersionMajor = 1, GLVersionMinor = 1;
        if (std::strstr(version, "OpenGL ES 2.0")) GLVersionMajor = 2, GLVersionMinor = 0;
        if (std::strstr(version, "OpenGL ES 3.2")) GLVersionMajor = 3, GLVersionMinor = 2;
    }
    // The tests are nested by version: a 3.0 context passes both, a 1.1 context gets only the
    // vertex buffers.
    if (AtLeast(1, 1)) {
        SupportVBOs = true;
        DebugConsoleOutput("OpenGL: VBOs supported\n");
        if (AtLeast(2, 0)) {
            SupportNPOT = true;
            DebugConsoleOutput("OpenGL: Non-power-of-two textures supported\n");
        }
    }
    DebugConsoleOutput("Extensions: %s\n", ext ? ext : "");
    if (HasExtension(ext, "GL_OES_depth24")) {
        Support24bitDepth = true;
        DebugConsoleOutput("OpenGL: 24bit depth supported\n");
    }
    // HasExtension looks only at the character after a hit, so the last name is also found inside
    // "GL_WEBGL_depth_texture".
    if (HasExtension(ext, "GL_OES_packed_depth_stencil") || HasExtension(ext, "GL_EXT_packed_depth_stencil") ||
        HasExtension(ext, "WEBGL_depth_texture")) {
        SupportPackedDepthStencil = true;
        DebugConsoleOutput("OpenGL: packed 24bit depth/8bit stencil supported\n");
    }
    // Blending by minimum and maximum is core from ES 3.0; below that it needs the extension.
    if (!SupportMinMaxBlending) {
        if (AtLeast(3, 0)) {
            SupportMinMaxBlending = true;
            DebugConsoleOutput("OpenGL: min max blending supported\n");
        } else if (HasExtension(ext, "GL_EXT_blend_minmax")) {
            SupportMinMaxBlending = true;
            DebugConsoleOutput("OpenGL: min max blending supported through extensions\n");
        }
    }
    if (HasExtension(ext, "GL_OES_depth_texture")) {
        SupportDepthTexture = true;
        DebugConsoleOutput("OpenGL: depth texture supported\n");
    }
    if (HasExtension(ext, "GL_OES_stencil8")) {
        SupportSeparate8bitStencil = true;
        DebugConsoleOutput("OpenGL: seperate 8bit stencil supported\n");
    }
    // The LOD-bias extension belongs to 1.x contexts, which this back end never makes.
    if (GLVersionMajor == 1 && GLVersionMinor >= 1 && HasExtension(ext, "GL_EXT_texture_lod_bias")) {
        SupportLODBiasExt = true;
    }
    // The name in the list is not enough: the probe sets the flag only if the GL accepts the
    // parameter.
    if (HasExtension(ext, "GL_EXT_texture_filter_anisotropic")) ProbeAnisotropy();
    if (HasExtension(ext, "GL_OES_texture_npot")) {
        SupportNPOT = true;
        DebugConsoleOutput("OpenGL: Non-power-of-two textures supported (through extension)\n");
    }
    // Decides below whether a feature counts as core or has to be backed by extensions.
    const bool gl3 = AtLeast(3, 0);
    if (gl3) {
        HalfFloatSurfsUseSizedFormats = FloatSurfsUseSizedFormats = true;
        SupportSubFourChannelIntSurfs = IntSurfsUseSizedFormats = true;
        DebugConsoleOutput("OpenGL: 1 and 2 channel integer surface formats supported\n");
    } else {
        HalfFloatSurfsUseSizedFormats = FloatSurfsUseSizedFormats = false;
        // Assigned either way, so unlike the flags that are only switched on, this one can also go
        // back to false.
        SupportSubFourChannelIntSurfs = HasExtension(ext, "GL_EXT_texture_rg");
        if (SupportSubFourChannelIntSurfs)
            DebugConsoleOutput("OpenGL: 1 and 2 channel integer surface formats supported (through extension)\n");
        IntSurfsUseSizedFormats = false;
    }
    // The lookups above treat a null list as having no extensions. From here on the float surface
    // and compression flags simply keep their values.
    if (!ext) return;
    if (HasExtension(ext, "GL_EXT_color_buffer_half_float")) {
        // ES 3 has half-float textures and their filtering in core, so being able to render to
        // them is all that is missing. Below 3.0 the texture and linear filter extensions are
        // required too, and GL_EXT_texture_rg for one and two channels.
        if (gl3) {
            SupportHalfFloatSurfs = SupportSubFourChannelHalfFloatSurfs = true;
            DebugConsoleOutput("OpenGL: 4 channel half-float surface formats supported\n");
            DebugConsoleOutput("OpenGL: 1 and 2 channel half-float surface formats supported\n");
        } else if (HasExtension(ext, "GL_OES_texture_half_float") &&
                   HasExtension(ext, "GL_OES_texture_half_float_linear")) {
            SupportHalfFloatSurfs = true;
            DebugConsoleOutput("OpenGL: 4 channel half-float surface formats supported (through extensions)\n");
            SupportSubFourChannelHalfFloatSurfs = HasExtension(ext, "GL_EXT_texture_rg");
            if (SupportSubFourChannelHalfFloatSurfs)
                DebugConsoleOutput("OpenGL: 1 and 2 channel half-float surface formats supported (through extension)\n");
        }
    }
    // Full float textures are core in ES 3, but filtering and blending them are not, so those two
    // extensions are needed at either level; below 3.0 the texture extension is added.
    const bool floatNeeds = gl3 ? HasExtension(ext, "GL_OES_texture_float_linear") && HasExtension(ext, "GL_EXT_float_blend")
                                : HasExtension(ext, "GL_OES_texture_float") &&
                                      HasExtension(ext, "GL_OES_texture_float_linear") &&
                                      HasExtension(ext, "GL_EXT_float_blend");
    // Rendering to float is not enough by itself: a 3.0 context with GL_EXT_color_buffer_float but
    // without GL_EXT_float_blend ends with SupportFloatSurfs false.
    if (HasExtension(ext, "GL_EXT_color_buffer_float") || (gl3 && HasExtension(ext, "GL_WEBGL_color_buffer_float"))) {
        if (floatNeeds) {
            SupportFloatSurfs = SupportSubFourChannelFloatSurfs = true;
            DebugConsoleOutput("OpenGL: 4 channel float surface formats supported (through extensions)\n");
            DebugConsoleOutput("OpenGL: 1 and 2 channel float surface formats supported (through extensions)\n");
        } else if (gl3) {
            SupportFloatSurfs = false;
        }
    } else if (HasExtension(ext, "GL_WEBGL_color_buffer_float") && floatNeeds) {
        // Reached only below 3.0, since a 3.0 context with this extension takes the branch above.
        // It grants four-channel surfaces only.
        SupportFloatSurfs = true;
        SupportSubFourChannelFloatSurfs = false;
        DebugConsoleOutput("OpenGL: 4 channel float surface formats supported (through extensions)\n");
    }
    if (HasExtension(ext, "GL_OES_standard_derivatives")) AppendDerivativesExtToShader = true;
    SupportS3TC = HasExtension(ext, "GL_EXT_texture_compression_s3tc");
    SupportBPTC = HasExtension(ext, "GL_EXT_texture_compression_bptc");
}

// Needs a current context, as every value comes from a GL query. A null string is logged as empty.
void GetOpenGLInfo()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    DebugConsoleOutput("OpenGL: version string %s\n", version ? version : "");
    DebugConsoleOutput("OpenGL: vendor string %s\n", vendor ? vendor : "");
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize > 0) g_MaxTextureSize = maxSize;
    // Null on the first call, which free accepts.
    std::free(g_GLSLVersion);
    const char* glsl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    if (glsl) {
        g_GLSLVersion = strdup(glsl);
        DebugConsoleOutput("OpenGL GLSL: version string %s\n", glsl);
    } else {
        // Duplicated rather than pointed at, because the next call frees whatever is stored here.
        g_GLSLVersion = strdup("0");
        DebugConsoleOutput("Error finding GLSL version, using 0\n");
    }
    // A core context lists its extensions one by one; an ES 3 context still
    // gives the whole string.
    GetOpenGLInfoFrom(version, reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
}

void AddGraphicsInfo(CDS_Map* map)
{
    if (!map) return;
    // Without a device no GL call is made; the keys are still added, with empty strings and the
    // default size.
    const bool device = Graphics::Initialised();
    const struct {
        const char* key;
        GLenum name;
    } strings[] = {{"GL_VERSION", GL_VERSION},
                   {"GL_VENDOR", GL_VENDOR},
                   {"GL_RENDERER", GL_RENDERER},
                   {"GL_EXTENSIONS", GL_EXTENSIONS},
                   {"GL_SHADING_LANGUAGE_VERSION", GL_SHADING_LANGUAGE_VERSION}};
    for (const auto& s : strings) {
        const auto* text = device ? reinterpret_cast<const char*>(glGetString(s.name)) : nullptr;
        map->Add(s.key, 0.0, text ? text : "");
    }
    GLint size = 0;
    if (device) {
        // Old errors are cleared so that the check after the query concerns that query alone.
        while (glGetError() != GL_NO_ERROR) {
        }
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        if (glGetError() != GL_NO_ERROR) size = 0;
    }
    // 1024 is reported when there is no device or the query failed; a device that answers 4096
    // gives 4096.0.
    map->Add("GL_MAX_TEXTURE_SIZE", size > 0 ? double(size) : 1024.0, nullptr);
}
