/*
 * Draws the splash with a small GLES program of its own. RenderSplash clears the screen, then
 * makes whatever is still missing of three things kept in file-wide state, the linked program, the
 * decoded image and its texture, and draws one quad placed by SplashQuadFor. Later frames find all
 * three ready and only redraw. FreeSplash drops them together, so a splash after it starts from
 * nothing; until then the first decoded image stays, whatever PNG is passed.
 */
#include "runner/Splash.h"

#include <GLES3/gl3.h>

#include <string>

#include "core/Console.h"
#include "gfx/GlslShaders.h"
#include "gfx/GraphicsCapabilities.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/ImageDecode.h"

namespace {

// Positions arrive already in clip space, as SplashQuadFor gives them, so no matrix is applied.
const char* const kVertexSource = "attribute vec2 i_vPosition;\n"
                                  "attribute vec2 i_vTexcoord;\n"
                                  "attribute vec4 i_vColour;\n"
                                  "varying vec2 o_vTexcoord;\n"
                                  "varying vec4 o_vColour;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    gl_Position = vec4(i_vPosition, 0.0, 1.0);\n"
                                  "    o_vTexcoord = i_vTexcoord;\n"
                                  "    o_vColour = i_vColour;\n"
                                  "}\n";
// The vertex colour scales all four channels of the texel: at a splash alpha of 0.5 a white texel
// comes out as 0.5 grey.
const char* const kFragmentSource = "precision mediump float;\n"
                                    "varying vec2 o_vTexcoord;\n"
                                    "varying vec4 o_vColour;\n"
                                    "uniform sampler2D s_TexSampler;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    gl_FragColor = o_vColour * texture2D(s_TexSampler, o_vTexcoord);\n"
                                    "}\n";

// Zero names mean nothing has been created. A location of -1 is also GL's answer for an attribute
// or uniform the linked program does not use.
struct Program {
    GLuint vertex = 0, fragment = 0, program = 0;
    GLint linked = 0;
    GLint position = -1, texcoord = -1, colour = -1, sampler = -1;
} g_program;

// Null pixels mean no image is decoded yet. The memory is never freed through this pointer:
// FreeSplash calls FreePNGFile and then forgets it.
struct Image {
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
} g_image;

// Holds -1 until the first frame that has an image creates the texture; otherwise a GL texture
// name.
GLint g_texture = -1;

// Checked before any GL call, since those need a current context.
bool HasDevice()
{
    const GraphicsBackend* backend = Graphics_GetBackend();
    return backend && backend->hasContext();
}

void DeleteProgram()
{
    if (g_program.program) glDeleteProgram(g_program.program);
    if (g_program.vertex) glDeleteShader(g_program.vertex);
    if (g_program.fragment) glDeleteShader(g_program.fragment);
    g_program = Program{};
}

bool BuildProgram()
{
    // All four must be set, so what a failed attempt left behind is deleted and built again at the
    // next frame.
    if (g_program.vertex && g_program.fragment && g_program.program && g_program.linked) return true;
    DeleteProgram();
    g_program.vertex = LoadShader(GL_VERTEX_SHADER, kVertexSource, nullptr);
    g_program.fragment = LoadShader(GL_FRAGMENT_SHADER, kFragmentSource, nullptr);
    g_program.program = glCreateProgram();
    // Names that were created stay in g_program here; the DeleteProgram of the next attempt, or of
    // FreeSplash, releases them.
    if (!g_program.program || !g_program.vertex || !g_program.fragment) return false;
    glAttachShader(g_program.program, g_program.vertex);
    glAttachShader(g_program.program, g_program.fragment);
    glLinkProgram(g_program.program);
    glGetProgramiv(g_program.program, GL_LINK_STATUS, &g_program.linked);
    if (!g_program.linked) {
        GLint length = 0;
        glGetProgramiv(g_program.program, GL_INFO_LOG_LENGTH, &length);
        // The length counts the closing null, so 1 means an empty log.
        if (length > 1) {
            std::string log(static_cast<size_t>(length), '\0');
            glGetProgramInfoLog(g_program.program, length, nullptr, log.data());
            DebugConsoleOutput("Error linking program:\n%s\n", log.c_str());
        }
        DeleteProgram();
        return false;
    }
    // Locations are fixed by linking, so they are looked up once after each successful link.
    g_program.position = glGetAttribLocation(g_program.program, "i_vPosition");
    g_program.texcoord = glGetAttribLocation(g_program.program, "i_vTexcoord");
    g_program.colour = glGetAttribLocation(g_program.program, "i_vColour");
    g_program.sampler = glGetUniformLocation(g_program.program, "s_TexSampler");
    return true;
}

// The texture scale setting applies to the splash as to every texture.
bool DecodeImage(const uint8_t* png, uint32_t length, Image& image)
{
    int width = 0, height = 0;
    // The image is written only on success; after a failure g_image stays empty and the next frame
    // tries to decode again.
    uint32_t* pixels = ReadPNGFile(png, length, &width, &height, true);
    if (!pixels) return false;
    image.pixels = reinterpret_cast<uint8_t*>(pixels);
    image.width = width;
    image.height = height;
    return true;
}

// Uses the limit already found, if there is one, and otherwise asks GL. The fallback of 2048 is
// the least that GLES 3 guarantees.
int MaxTextureSize()
{
    if (g_MaxTextureSize > 0) return g_MaxTextureSize;
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size > 0 ? size : 2048;
}

} // namespace

// Compares the width to height ratios of image (a) and screen (d) and changes only one axis of the
// full-screen quad. A 200x100 image on a 100x100 screen has a = 2 and d = 1: fit sets top and
// bottom to 0.5 and -0.5, leaving bars, while cover sets the sides to -2 and 2, so half the
// image's width is cropped.
SplashQuad SplashQuadFor(int imageWidth, int imageHeight, int screenWidth, int screenHeight, int fillMode)
{
    SplashQuad q{-1.0f, 1.0f, -1.0f, 1.0f};
    // Sizes of zero or less also give the full-screen quad, which keeps the divisions below from
    // dividing by zero.
    if (fillMode == 2 || imageWidth <= 0 || imageHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return q;
    const float a = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
    const float d = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
    // Fit keeps all of the image (bars beside or above it); cover fills the
    // screen and crops what falls outside.
    const bool sidesFromImage = fillMode == 1 ? a < d : a > d;
    if (sidesFromImage) {
        q.left = -a / d;
        q.right = a / d;
    } else {
        q.bottom = -d / a;
        q.top = d / a;
    }
    return q;
}

// The screen is cleared before the program and image are checked, so if either fails the frame
// still shows the plain colour.
void RenderSplash(const uint8_t* png, uint32_t length, int fillMode, float red, float green, float blue, float alpha)
{
    if (!HasDevice()) return;
    const int width = Graphics_DisplayWidth();
    const int height = Graphics_DisplayHeight();
    glViewport(0, 0, width, height);
    // A scissor test left enabled would confine the clear to an old rectangle.
    glScissor(0, 0, width, height);
    // Whatever an earlier game left set on the context, the splash is drawn
    // plainly: every channel written, nothing blended, tested or culled.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    // The write masks limit glClear as well as drawing, so they are opened before the clear.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glDepthMask(GL_TRUE);
    glClearColor(red * alpha, green * alpha, blue * alpha, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    if (!BuildProgram()) return;
    BindShader(g_program.program);
    // Once the image is decoded, png is no longer looked at and may be null.
    if (!g_image.pixels && (!png || !DecodeImage(png, length, g_image))) return;

    const int maxSize = MaxTextureSize();
    const int textureWidth = g_image.width < maxSize ? g_image.width : maxSize;
    const int textureHeight = g_image.height < maxSize ? g_image.height : maxSize;
    if (g_texture == -1) {
        GLuint name = 0;
        glGenTextures(1, &name);
        g_texture = static_cast<GLint>(name);
        glBindTexture(GL_TEXTURE_2D, name);
        // GL's default minifying filter expects mipmaps; with level 0 alone the texture would be
        // incomplete and would not sample the image.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // An image beyond the largest texture shows its top-left part only:
        // the copy stays inside the texture.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, g_image.width);
        // The row length makes GL step over whole image rows while copying fewer texels: with a
        // 5000 wide image and a limit of 4096, each row gives its first 4096 pixels and skips 904.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, textureWidth, textureHeight, GL_RGBA, GL_UNSIGNED_BYTE, g_image.pixels);
        // The row length is context state and would skew later uploads if left set.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    const SplashQuad q = SplashQuadFor(g_image.width, g_image.height, width, height, fillMode);
    const float umax = static_cast<float>(g_image.width) / static_cast<float>(textureWidth);
    const float vmax = static_cast<float>(g_image.height) / static_cast<float>(textureHeight);
    const float a = alpha;
    // Each row holds x, y, u, v and four colour values. The order top left, top right, bottom
    // left, bottom right forms two triangles as a strip.
    const float vertices[4][8] = {
        {q.left, q.top, 0.0f, 0.0f, a, a, a, a},
        {q.right, q.top, umax, 0.0f, a, a, a, a},
        {q.left, q.bottom, 0.0f, vmax, a, a, a, a},
        {q.right, q.bottom, umax, vmax, a, a, a, a},
    };
    GLuint buffer = 0;
    // The attribute setup goes to the default vertex array, leaving one that was bound before
    // unaltered.
    glBindVertexArray(0);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STREAM_DRAW);
    const GLsizei stride = 8 * sizeof(float);
    // Offsets count floats, not bytes: the colour's 4 becomes byte 16 of a 32 byte vertex.
    const struct {
        GLint location, size;
        size_t offset;
    } attributes[] = {{g_program.position, 2, 0}, {g_program.texcoord, 2, 2}, {g_program.colour, 4, 4}};
    for (const auto& at : attributes) {
        // Cast to unsigned, -1 would become an invalid attribute index.
        if (at.location < 0) continue;
        glVertexAttribPointer(static_cast<GLuint>(at.location), at.size, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(at.offset * sizeof(float)));
        glEnableVertexAttribArray(static_cast<GLuint>(at.location));
    }
    glActiveTexture(GL_TEXTURE0);
    // Bound on each frame, because only the frame that creates the texture has bound it already.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(g_texture));
    glUniform1i(g_program.sampler, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Arrays left enabled would still refer to the buffer deleted below when something else draws.
    for (const auto& at : attributes)
        if (at.location >= 0) glDisableVertexAttribArray(static_cast<GLuint>(at.location));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
}

// Without a device the GL names are only forgotten, not deleted, while the decoded image is
// released either way.
void FreeSplash()
{
    DebugConsoleOutput("FreeSplash\n");
    const bool device = HasDevice();
    if (device && g_texture != -1) {
        const GLuint name = static_cast<GLuint>(g_texture);
        glDeleteTextures(1, &name);
    }
    DebugConsoleOutput("FreePNGFile()\n");
    FreePNGFile();
    g_image = Image{};
    g_texture = -1;
    // The runner opens its own device after the splash: the program goes
    // with the splash, and nothing is left bound for the runner to trip on.
    if (device) {
        // GL keeps a deleted program alive while it is current, so it is unbound first.
        BindShader(0);
        DeleteProgram();
    }
    g_program = Program{};
    DebugConsoleOutput("FreeSplash - finished\n");
}
