/*
 * Connects the rendering core to the GL through a back end the host supplies: it opens and closes
 * the device, brackets frames, clears and reads back the target, and keeps the camera rectangle
 * used for culling. State sits in g_device, whose initialised flag is raised only once a GL
 * context exists; calls that need the GL return early without it. A frame runs from
 * GR_D3D_Start_Frame, which opens the scene, to GR_D3D_Finish_Frame, which closes it, marks the
 * frame ready and hands over to the back end. View setup records the area and extents, then builds
 * matrices, and the frustum is worked out from those on demand.
 */
#include "gfx/GraphicsDevice.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <cstring>

#include "core/Console.h"
#include "core/RValue.h"
#include "core/RunSwitches.h"
#include "core/Timing.h"
#include "debug/GraphicsPerf.h"
#include "debug/Profiler.h"
#include "gfx/GlslShaders.h"
#include "gfx/GraphicsCapabilities.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/RenderStates.h"
#include "gfx/Shader.h"
#include "gfx/ShaderPrograms.h"
#include "gfx/Surface.h"
#include "gfx/Texture.h"
#include "gfx/VertexBatch.h"
#include "gfx/VertexBufferTable.h"

int64_t g_PrePresentTime = 0;
int64_t g_PresentDuration = 0;
int32_t g_DisplayAACapability = 0;
bool g_InterpolatePixels = false;
bool g_KeepAspectRatio = false;
int g_RenderTargetSign = 1;

namespace {

// None until the host chooses one: without it there is no device, so the
// device cannot open, frames do nothing and no texture is made.
const GraphicsBackend* g_backend = nullptr;
bool (*g_roomSize)(int&, int&) = nullptr;

// The sizes here are only defaults until GR_D3D_Init runs. The arrays are handed out by pointer
// through the getters below, so a caller sees their contents change at the next view or view port
// call.
struct DeviceState {
    bool initialised = false;
    bool inScene = false;
    int sceneCount = 0;
    bool frameReady = false;
    int displayWidth = 1024, displayHeight = 768;
    int regionWidth = 640, regionHeight = 480;
    // Game coordinates as StoreViewPort received them, before the vertical flip. StandardClear
    // compares them with the display size.
    int viewport[4] = {};
    float viewArea[5] = {};
    float extents[4] = {};
    bool orthographic = false;
    float projNear = 1.0f, projFar = 32000.0f;
    float frustum[6][4] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
    // Starts true, so the first GetViewFrustum computes real planes instead of returning the
    // placeholders above.
    bool frustumDirty = true;
} g_device;

// Sets a plain unrotated view with (0, 0) at the top left. The eye stands at z -16000, so near 1
// and far 32000 cover depths from -15999 to 16000. The extents get the same 0.999 margin that
// SetViewExtents gives an unrotated view.
void Standard2DView(float w, float h)
{
    g_device.viewArea[0] = g_device.viewArea[1] = g_device.viewArea[4] = 0.0f;
    g_device.viewArea[2] = w;
    g_device.viewArea[3] = h;
    g_device.extents[0] = g_device.extents[1] = -0.999f;
    g_device.extents[2] = w + 0.999f;
    g_device.extents[3] = h + 0.999f;
    const qxVector3 eye{w / 2, h / 2, -16000.0f}, target{w / 2, h / 2, 0.0f}, up{0.0f, 1.0f, 0.0f};
    qxMatrix view, projection;
    qxMatrix::LookAtLH(&view, &eye, &target, &up);
    Graphics_SetOrthographic();
    // The negative height turns y downwards on the screen: y = 0 lies h/2 below the eye's centre
    // and maps to 2 / -h * (-h/2) = +1, the top edge. With g_RenderTargetSign at -1 the two signs
    // cancel.
    qxMatrix::OrthoLH(&projection, w, -(h * static_cast<float>(g_RenderTargetSign)), 1.0f, 32000.0f);
    // A null world keeps the current world matrix.
    Graphics::SetMatrices(nullptr, view.m, projection.m);
}

// Does not draw the batch, so callers flush first; vertices still queued would otherwise land in
// the new view port.
void StoreViewPort(int x, int y, int w, int h)
{
    g_device.viewport[0] = x, g_device.viewport[1] = y, g_device.viewport[2] = w, g_device.viewport[3] = h;
    Graphics::SetViewPort(x, y, w, h);
}

} // namespace

void Graphics_SetBackend(const GraphicsBackend* backend) { g_backend = backend; }
const GraphicsBackend* Graphics_GetBackend() { return g_backend; }

void Graphics_SetDisplaySize(int width, int height)
{
    g_device.displayWidth = width;
    g_device.displayHeight = height;
}
int Graphics_DisplayWidth() { return g_device.displayWidth; }
int Graphics_DisplayHeight() { return g_device.displayHeight; }

bool Graphics::Initialised() { return g_device.initialised; }
int Graphics::SceneCount() { return g_device.sceneCount; }
bool Graphics::FrameReady() { return g_device.frameReady; }
void Graphics::ClearFrameReady() { g_device.frameReady = false; }
void Graphics_SetOrthographic()
{
    g_device.orthographic = true;
    g_device.projNear = 1.0f;
    g_device.projFar = 32000.0f;
}
void Graphics_MarkFrustumDirty() { g_device.frustumDirty = true; }
const float* Graphics_RoomExtents() { return g_device.extents; }
const float* Graphics_ViewArea() { return g_device.viewArea; }
void Graphics_SetRoomSizeSource(bool (*source)(int&, int&)) { g_roomSize = source; }

// Without a source, width and height keep the caller's values.
bool Graphics_GetRoomSize(int& width, int& height) { return g_roomSize && g_roomSize(width, height); }

bool GR_D3D_Init(int width, int height, uint32_t windowFlags)
{
    // The back end must open first, because it reports the display size that the region below is
    // cut to.
    if (!g_backend || !g_backend->open(width, height, windowFlags)) return false;
    // The region is the smaller of the request and the display: 1280 asked for on a 1024 wide
    // display gives 1024.
    g_device.regionWidth = g_device.displayWidth <= width ? g_device.displayWidth : width;
    g_device.regionHeight = g_device.displayHeight <= height ? g_device.displayHeight : height;
    // Without a GL context the game runs and nothing is drawn.
    if (!g_backend->hasContext || !g_backend->hasContext()) return true;

    // Raised before the setup below, since SetMatrix, Clear and SetViewPort do nothing while it is
    // false.
    g_device.initialised = true;
    GraphicsPerf::Init();
    glDepthRangef(0.0f, 1.0f);
    // glClear ignores the viewport but obeys the scissor box, so the test stays on to confine
    // clears to the current view port.
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DITHER);
    glDepthFunc(GL_LEQUAL);
    GetOpenGLInfo();
    // Rows are packed without padding. The GL's default alignment of 4 would pad a 3-byte row to 4
    // bytes and shift the rows after it.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_InterpolatePixels = (windowFlags & 8) != 0;
    g_KeepAspectRatio = (windowFlags & 16) != 0;
    // The game's shaders are built into the device's program table as the
    // game file is read, which happens after the device opens.
    GlslShaders_SetStandardDerivatives(AppendDerivativesExtToShader);
    GlslShaders_SetFlush(&Graphics::Flush);
    ShaderPrograms_SetBackend(GlslShaderBackend());
    InitShaderManagerResources();
    InitVertexBuilderResources();
    InitTextureResources();

    qxMatrix identity;
    qxMatrix::Identity(&identity);
    // Standard2DView below passes no world matrix, so the identity set here is the one that
    // remains in force.
    Graphics::SetMatrix(MATRIX_WORLD, identity.m);
    g_States.Reset();
    GR_D3D_Settings_Init();
    // Flags 7 are colour, depth and stencil together (1 + 2 + 4).
    Graphics::Clear(0, 1.0f, 0, 7);
    Graphics::Flush();
    StoreViewPort(0, 0, g_device.displayWidth, g_device.displayHeight);
    Standard2DView(static_cast<float>(g_device.displayWidth), static_cast<float>(g_device.displayHeight));
    return true;
}

bool Graphics::SceneBegin()
{
    // A second begin inside an open scene succeeds without counting a scene or resetting the batch
    // counters.
    if (g_device.inScene || !g_device.initialised) return true;
    ++g_device.sceneCount;
    g_device.inScene = true;
    numVertexBatches = 0;
    numTextureSwaps = 0;
    g_device.frameReady = false;
    _InvalidateTextureState();
    GraphicsPerf::BeginFrame();
    return true;
}

bool Graphics::SceneEnd()
{
    if (!g_device.inScene) return true;
    // The overlay draws last, over the game's frame, through the same batch.
    GraphicsPerf::EndFrame();
    // Must follow the overlay, so that its vertices are drawn too, and come before the buffers are
    // reset.
    Graphics::Flush();
    Graphics::ResetVBuffers();
    // Leaves unit 0 active, so a later texture bind that names no unit goes there.
    glActiveTexture(GL_TEXTURE0);
    g_device.inScene = false;
    return true;
}

namespace {
uint64_t g_flips = 0;
} // namespace

uint64_t Graphics::FlipCount() { return g_flips; }

// Issues no GL call: it counts the frame and raises the flag that the next SceneBegin or
// ClearFrameReady lowers.
bool Graphics::Flip()
{
    ++g_flips;
    g_device.frameReady = true;
    return true;
}

bool GR_D3D_Start_Frame()
{
    ProfileStageScope profiled(kStageStartFrame);
    // Runs with or without a GL context, so a back end that draws nothing still gets its frame
    // calls; endFrame follows the same rule.
    if (g_backend) g_backend->beginFrame();
    if (!g_device.initialised) return false;
    Graphics::SceneBegin();
    return true;
}

bool GR_D3D_Finish_Frame(bool present)
{
    ProfileStageScope profiled(kStageEndFrame);
    if (g_device.initialised) {
        // The scene closes first, so the batch has been drawn before the frame is marked ready and
        // the back end presents it.
        Graphics::SceneEnd();
        g_PrePresentTime = Timing_Time();
        if (present) {
            Graphics::Flip();
            g_PresentDuration = Timing_Time() - g_PrePresentTime;
            GraphicsPerf::ms_TimingOverflow = uint64_t(g_PresentDuration);
        }
    }
    if (g_backend) g_backend->endFrame(present);
    return g_device.initialised;
}

namespace {

// Clears with glClear. That call obeys the write masks, so the states are set to admit just the
// requested buffers and put back afterwards.
void StandardClear(uint32_t colour, double z, int stencil, uint32_t flags)
{
    g_States.SaveStates();
    GLbitfield bits = 0;
    if (flags & Graphics::CLEAR_COLOUR) {
        // Red is the low byte and alpha the high one: 0xFF0000FF clears to opaque red.
        glClearColor(static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                     static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>(colour >> 24) / 255.0f);
        g_States.SetRenderState(24, 15);
        g_States.SetRenderState(12, 0);
        bits |= GL_COLOR_BUFFER_BIT;
    } else {
        g_States.SetRenderState(24, 0);
    }
    if (flags & Graphics::CLEAR_DEPTH) {
        glClearDepthf(static_cast<float>(z));
        g_States.SetRenderState(4, 1);
        bits |= GL_DEPTH_BUFFER_BIT;
    } else {
        g_States.SetRenderState(4, 0);
    }
    if (flags & Graphics::CLEAR_STENCIL) {
        glClearStencil(stencil);
        g_States.SetRenderState(32, 0xFFFFFFFFu);
        g_States.SetRenderState(25, 1);
        bits |= GL_STENCIL_BUFFER_BIT;
    } else {
        g_States.SetRenderState(25, 0);
    }
    // Sends the states set above to the GL; glClear has to run under them.
    g_States.Flush();
    // A viewport over the whole target clears it all, whichever way round it
    // lies; a smaller one clears only its own rectangle.
    const int* v = g_device.viewport;
    const int fw = g_device.displayWidth, fh = g_device.displayHeight;
    // On a 1024 x 768 display both 0, 0, 1024, 768 and 0, 0, 768, 1024 count as whole, while 0, 0,
    // 640, 480 does not.
    const bool whole = v[0] == 0 && v[1] == 0 && (v[2] == fw || v[3] == fw) && (v[3] == fh || v[2] == fh);
    // The scissor box may be smaller than the view port after a ScissorRect call, so the test is
    // lifted for a whole clear and switched on again at once.
    if (whole) glDisable(GL_SCISSOR_TEST);
    glClear(bits);
    if (whole) glEnable(GL_SCISSOR_TEST);
    g_States.RestoreStates(false);
}

// Clears by drawing a quad over the whole target under states that write
// exactly what is cleared, for drivers whose own clear cannot be trusted.
void ManualClear(uint32_t colour, double z, int stencil, uint32_t flags)
{
    // Slots 0 to 2 are view, projection and world. The two products need no copy, as SetMatrices
    // rebuilds them when these are put back.
    qxMatrix saved[3];
    for (int i = 0; i < 3; ++i) saved[i] = g_Matrices[i];
    g_States.SaveStates();
    // The game's shader is set aside, because it could move or recolour the quad; it is set again
    // at the end.
    Shader* shader = Shader_Pending();
    Shader_Set(nullptr);
    FlushShader();
    for (const int state : {12, 5, 21, 8}) g_States.SetRenderState(state, 0);
    g_States.SetRenderState(24, (flags & Graphics::CLEAR_COLOUR) ? 15 : 0);
    if (flags & Graphics::CLEAR_DEPTH) {
        g_States.SetRenderState(4, 1);
        g_States.SetRenderState(1, 1);
        g_States.SetRenderState(9, 8);
    } else {
        g_States.SetRenderState(1, 0);
        g_States.SetRenderState(4, 0);
    }
    if (flags & Graphics::CLEAR_STENCIL) {
        g_States.SetRenderState(25, 1);
        g_States.SetRenderState(29, 8);
        g_States.SetRenderState(31, 0xFFFFFFFFu);
        g_States.SetRenderState(32, 0xFFFFFFFFu);
        g_States.SetRenderState(28, 3);
        g_States.SetRenderState(30, static_cast<uint32_t>(stencil));
    } else {
        g_States.SetRenderState(25, 0);
    }
    qxMatrix identity;
    qxMatrix::Identity(&identity);
    // With three identities the corners at -1 and 1 are already clip coordinates and span the
    // whole viewport.
    Graphics::SetMatrices(identity.m, identity.m, identity.m);
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    // Undoes the conversion made in Clear, because vertices carry clip depth from -1 to 1: z = 0.5
    // becomes 0 and z = 1 stays 1.
    const float depth = static_cast<float>(z * 2.0 - 1.0);
    const Vertex quad[4] = {{-1, -1, depth, colour}, {-1, 1, depth, colour}, {1, -1, depth, colour}, {1, 1, depth, colour}};
    // The struct must match kLayoutColour byte for byte: three floats and a packed colour, 16
    // bytes a vertex and 64 in all.
    std::memcpy(Graphics::AllocVerts(PT_TRIANGLESTRIP, nullptr, kLayoutColour, 4), quad, sizeof quad);
    // Draws the quad while the clearing states and matrices are still set; after the restore it
    // would be drawn under the game's own.
    Graphics::Flush();
    g_States.RestoreStates(false);
    Graphics::SetMatrices(saved[MATRIX_WORLD].m, saved[MATRIX_VIEW].m, saved[MATRIX_PROJECTION].m);
    Shader_Set(shader);
    FlushShader();
}

} // namespace

void Graphics::Clear(uint32_t colour, float depth, int stencil, uint32_t flags)
{
    if (flags == 0 || !g_device.initialised) return;
    // Vertices queued before the clear belong under it. Drawn later, they would appear on top of
    // the cleared target.
    Graphics::Flush();
    // Takes depth in the clip range -1 to 1 and turns it into the 0 to 1 range of the depth
    // buffer: 1 stays 1, 0 becomes 0.5.
    const double z = static_cast<double>(depth) * 0.5 + 0.5;
    if (g_Switches.manualClear) {
        ManualClear(colour, z, stencil, flags);
    } else {
        StandardClear(colour, z, stencil, flags);
    }
}

bool GR_D3D_GetPixel(int x, int y, RValue& result)
{
    // The screen is the only target yet, and its pixels are RGBA8: the
    // value is the pixel's 32-bit word, red in the low byte.
    uint8_t p[4] = {};
    if (!Graphics::ReadPixels(x, y, 1, 1, p)) {
        SetReal(&result, 0.0);
        return false;
    }
    // The bytes 255, 128, 0, 255 give 0xFF0080FF, which is 4278223103. A double holds any 32-bit
    // value exactly.
    const uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    SetReal(&result, static_cast<double>(word));
    return true;
}

namespace {
// Kept in game coordinates, before the vertical flip.
int g_scissor[4];
} // namespace

const int* Graphics::GetScissorRect() { return g_scissor; }

// The rectangle is recorded even without a device. The batch is not drawn here, so flush first if
// queued vertices are to keep the old rectangle.
void Graphics::ScissorRect(int x, int y, int width, int height)
{
    g_scissor[0] = x, g_scissor[1] = y, g_scissor[2] = width, g_scissor[3] = height;
    if (!g_device.initialised) return;
    // On a 768 high display, y = 100 with height 200 starts at GL row 768 - 300 = 468. While a
    // surface is the target, y passes unchanged.
    const int glY = g_RenderTargetSign > 0 ? g_device.displayHeight - (y + height) : y;
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, glY, width, height);
}

// Moves the scissor box along with the viewport, which replaces a rectangle set earlier by
// ScissorRect. It leaves g_device.viewport alone; StoreViewPort updates both.
void Graphics::SetViewPort(int x, int y, int width, int height)
{
    if (!g_device.initialised) return;
    g_scissor[0] = x, g_scissor[1] = y, g_scissor[2] = width, g_scissor[3] = height;
    // Game coordinates grow downwards; the framebuffer's rows grow upwards.
    const int glY = g_RenderTargetSign > 0 ? g_device.displayHeight - (y + height) : y;
    glViewport(x, glY, width, height);
    glScissor(x, glY, width, height);
}

// The caller's buffer must hold width * height * 4 bytes.
bool Graphics::ReadPixels(int x, int y, int width, int height, uint8_t* rgba)
{
    if (!g_device.initialised || width <= 0 || height <= 0) return false;
    // Queued vertices are drawn first, so that the pixels read include them.
    Graphics::Flush();
    const int rowBytes = width * 4;
    // Empties errors left by earlier calls; otherwise the check after the read would blame this
    // read for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Rows come bottom-up from the GL; turn them so that row 0 is the top.
    glReadPixels(x, g_device.displayHeight - (y + height), width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (glGetError() != GL_NO_ERROR) return false;
    uint8_t tmp[4096];
    // Swaps rows in place from the outside in. With 5 rows, 0 and 4 change places, then 1 and 3,
    // and row 2 stays.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = rgba + static_cast<size_t>(top) * rowBytes;
        uint8_t* b = rgba + static_cast<size_t>(bottom) * rowBytes;
        // Long rows go through the fixed buffer in pieces: a row of 1500 pixels is 6000 bytes,
        // moved as 4096 and then 1904.
        for (int off = 0; off < rowBytes; off += static_cast<int>(sizeof tmp)) {
            const int n = rowBytes - off < static_cast<int>(sizeof tmp) ? rowBytes - off : static_cast<int>(sizeof tmp);
            std::memcpy(tmp, a + off, n);
            std::memcpy(a + off, b + off, n);
            std::memcpy(b + off, tmp, n);
        }
    }
    return true;
}

namespace {
int g_multiSample = 0;
bool g_vsync = false;
} // namespace

void Graphics::SetMultiSample(int level) { g_multiSample = level; }
int Graphics::GetMultiSample() { return g_multiSample; }
void Graphics::SetVSync(bool on) { g_vsync = on; }
bool Graphics::GetVSync() { return g_vsync; }

void GR_D3D_Reset()
{
    GR_Surface_FreeAll();
    if (g_backend) g_backend->reset();
    if (!g_device.initialised) return;
    Graphics::Clear(0, 1.0f, 0, 7);
    // The reset may have left the GL with other values than the state table holds, so the table is
    // sent again in full.
    g_States.Force();
}

void GR_D3D_End()
{
    if (g_device.initialised) {
        // Queued draws still need the programs and textures released below, so they go out first.
        Graphics::Flush();
        Graphics::ResetVBuffers();
        InvalidateFrozenVBs();
        DeleteVertexBuilderResources();
        FreeTextureResources();
        FreeShaderManagerResources();
        DeleteShaderManagerResources();
        // Takes back the two hooks that GR_D3D_Init installed.
        ShaderPrograms_SetBackend(nullptr);
        GlslShaders_SetFlush(nullptr);
    }
    // The back end takes its context with it: a game started again in this
    // process opens the device anew.
    g_device.initialised = false;
    g_device.inScene = false;
    // The states a game's preparation saved go with the game: a game started
    // again in this process saves its own, and the stack would otherwise
    // grow by one snapshot per start until it ran out of space.
    while (g_States.stackCount > 0) g_States.RestoreStates(false);
    g_States.Reset();
    // Closes last, after the GL objects are gone, and also when the device ran without a context.
    if (g_backend) g_backend->close();
}

void FINALIZE_Graphics_Display() {}

void GR_D3D_Set_View_Port(int x, int y, int width, int height)
{
    if (!g_device.initialised) return;
    // Queued vertices were meant for the old view port, so they are drawn before it changes.
    Graphics::Flush();
    StoreViewPort(x, y, width, height);
}

const int* Graphics_ViewPort() { return g_device.viewport; }

// Gives the upright box that encloses the view. An unrotated view is widened by 0.999 on each
// side; a rotated one gets the exact bounding box about the same centre.
void SetViewExtents(float x, float y, float w, float h, float angle, float extents[4])
{
    if (std::fabs(angle) < 0.001f) {
        extents[0] = x - 0.999f, extents[1] = y - 0.999f, extents[2] = x + w + 0.999f, extents[3] = y + h + 0.999f;
        return;
    }
    const float a = angle * 0.017453292f;
    const float c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    // For 640 x 480 turned by 90 degrees, c is 0 and s is 1, so the box is 480 x 640: left is x +
    // 80 and top is y - 80.
    const float w2 = c * w + s * h, h2 = s * w + c * h;
    extents[0] = x + (w - w2) / 2, extents[1] = y + (h - h2) / 2;
    extents[2] = x + (w + w2) / 2, extents[3] = y + (h + h2) / 2;
}

void UpdateViewExtents(const qxMatrix& view, const qxMatrix& projection, const qxMatrix* inverseView,
                       const qxMatrix* inverseViewProjection)
{
    float* area = g_device.viewArea;
    // Element 11 feeds z into w, which only a perspective projection does; an orthographic one has
    // 0 there.
    if (projection.m[11] != 0.0f) {
        int w = 1, h = 1;
        // Set again on failure, as the source may have written to w and h before answering false.
        if (!g_roomSize || !g_roomSize(w, h)) w = h = 1;
        area[0] = area[1] = area[4] = 0.0f;
        area[2] = static_cast<float>(w);
        area[3] = static_cast<float>(h);
        SetViewExtents(0.0f, 0.0f, area[2], area[3], 0.0f, g_device.extents);
        return;
    }
    qxMatrix invView = inverseView ? *inverseView : view;
    if (!inverseView) qxMatrix::Invert(&invView, &invView);
    qxMatrix invViewProj;
    if (inverseViewProjection) {
        invViewProj = *inverseViewProjection;
    } else {
        qxMatrix::Multiply(&invViewProj, &view, &projection);
        qxMatrix::Invert(&invViewProj, &invViewProj);
    }
    // Rows 0 and 1 of the inverse view-projection span half the view.
    const float* r0 = invViewProj.m;
    const float* r1 = invViewProj.m + 4;
    // A view 640 wide has a first row of length 320, hence the doubling. Taking the length makes
    // the result independent of rotation.
    const float w = 2.0f * std::sqrt(r0[0] * r0[0] + r0[1] * r0[1] + r0[2] * r0[2]);
    const float h1 = std::sqrt(r1[0] * r1[0] + r1[1] * r1[1] + r1[2] * r1[2]);
    const float h = 2.0f * h1;
    // The cosine of the angle between the second row and the y axis; a row of zero length counts
    // as unrotated, which avoids a division by zero.
    float c = h1 > 0.0f ? r1[1] / h1 : 1.0f;
    // Rounding can carry the quotient just past 1, where acos returns NaN.
    c = c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
    float angle = std::acos(c);
    // acos covers only 0 to 180 degrees, so the sign of x picks the other half: c = 0 with a
    // negative x gives 270.
    if (r1[0] < 0.0f) angle = 2.0f * static_cast<float>(M_PI) - angle;
    // The inverse view holds the camera's position in elements 12 and 13. That is the centre of
    // the view, so half the size is taken off to reach the corner.
    area[0] = invView.m[12] - w / 2;
    area[1] = invView.m[13] - h / 2;
    area[2] = w;
    area[3] = h;
    area[4] = angle * (180.0f / static_cast<float>(M_PI));
    SetViewExtents(area[0], area[1], w, h, area[4], g_device.extents);
}

void Graphics_SetViewArea(float x, float y, float w, float h, float angle)
{
    const float area[5] = {x, y, w, h, angle};
    std::memcpy(g_device.viewArea, area, sizeof area);
    SetViewExtents(x, y, w, h, angle, g_device.extents);
}

void GR_D3D_Set_View_Area(float x, float y, float w, float h, float angle)
{
    Graphics_SetViewArea(x, y, w, h, angle);
    const float a = angle * 0.017453292f;
    const qxVector3 eye{x + w / 2, y + h / 2, -16000.0f}, target{x + w / 2, y + h / 2, 0.0f};
    // The up vector turns against the angle: 0 gives (0, 1) and 90 gives (-1, 0).
    const qxVector3 up{std::sin(-a), std::cos(-a), 0.0f};
    qxMatrix view, projection;
    qxMatrix::LookAtLH(&view, &eye, &target, &up);
    Graphics_SetOrthographic();
    qxMatrix::OrthoLH(&projection, w, -(h * static_cast<float>(g_RenderTargetSign)), 1.0f, 32000.0f);
    Graphics::SetMatrices(nullptr, view.m, projection.m);
}

void GR_D3D_Set_Region(int width, int height)
{
    if (width > g_device.displayWidth) width = g_device.displayWidth;
    if (height > g_device.displayHeight) height = g_device.displayHeight;
    // An unchanged region returns here and leaves the current view and matrices as they are; a
    // changed one replaces them with the standard 2D view.
    if (width == g_device.regionWidth && height == g_device.regionHeight) return;
    g_device.regionWidth = width;
    g_device.regionHeight = height;
    if (g_device.initialised) {
        Graphics::Flush();
        StoreViewPort(0, 0, width, height);
    }
    Standard2DView(static_cast<float>(width), static_cast<float>(height));
}

void GR_D3D_Get_Region(int& width, int& height)
{
    width = g_device.regionWidth;
    height = g_device.regionHeight;
}

const float (*Graphics::GetViewFrustum())[4]
{
    if (g_device.frustumDirty) {
        // Vectors are rows, so clip x, y, z and w are products with the columns of view x
        // projection. Each bound on them, such as -w <= x, then yields one plane.
        const qxMatrix m = qxMatrix::Multiply(&g_Matrices[MATRIX_VIEW], &g_Matrices[MATRIX_PROJECTION]);
        auto col = [&](int j, int k) { return m.m[4 * k + j]; };
        for (int k = 0; k < 4; ++k) {
            const float c0 = col(0, k), c1 = col(1, k), c2 = col(2, k), c3 = col(3, k);
            // Order: left, right, top, bottom, near, far. A point is inside a plane when the dot
            // product with (x, y, z, 1) is not negative. The near plane is column 2 alone, which
            // puts it at clip depth 0.
            g_device.frustum[0][k] = c3 + c0;
            g_device.frustum[1][k] = c3 - c0;
            g_device.frustum[2][k] = c3 - c1;
            g_device.frustum[3][k] = c3 + c1;
            g_device.frustum[4][k] = c2;
            g_device.frustum[5][k] = c3 - c2;
        }
        for (float* plane : g_device.frustum) {
            // Scaling a plane by the length of its normal makes that dot product a distance in
            // world units, ready to compare with a radius.
            const float len = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
            const float r = len > 0.0f ? 1.0f / len : INFINITY;
            for (int k = 0; k < 4; ++k) plane[k] *= r;
        }
        // The planes are reused until a view or projection change marks them dirty again.
        g_device.frustumDirty = false;
    }
    return g_device.frustum;
}
