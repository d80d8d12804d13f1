// The graphics device as the rendering core drives it. The host chooses a
// back end at start-up: a table of operations that opens the device (a GL
// context current on this thread, with the framebuffer that stands for the
// screen bound) and presents frames. The core issues the GL calls itself.
#pragma once

#include <cstdint>

struct RValue;
struct qxMatrix;

struct GraphicsBackend {
    const char* name;
    // Opens the device on the host's window at that size and reports the
    // display size (Graphics_SetDisplaySize); false when the game cannot go
    // on. A back end without a GL device answers true and hasContext false:
    // the game runs and nothing is drawn.
    bool (*open)(int width, int height, uint32_t windowFlags);
    // Releases the device at shut-down.
    void (*close)();
    // Brings a lost device back.
    void (*reset)();
    // Opens and closes one frame's scene; present shows the frame.
    void (*beginFrame)();
    void (*endFrame)(bool present);
    // Whether open left a GL context current.
    bool (*hasContext)();
    // The framebuffer that stands for the screen.
    uint32_t (*screenFramebuffer)();
};

// Chooses the back end every device call goes to; set by the host before
// the runner starts.
void Graphics_SetBackend(const GraphicsBackend* backend);
const GraphicsBackend* Graphics_GetBackend();

// Stamp (Timing_Time) taken just before the last present.
extern int64_t g_PrePresentTime;
// Microseconds the last present took.
extern int64_t g_PresentDuration;
// The anti-aliasing levels the display offers, one bit per sample count
// (2, 4, 8): set by the back end when it opens the device; 0 offers none.
extern int32_t g_DisplayAACapability;
// Window options of the game: smooth pixels, keep the aspect ratio.
extern bool g_InterpolatePixels;
extern bool g_KeepAspectRatio;
// +1 while drawing to the screen, -1 while a surface is the target: it
// flips the projection's height and the front face.
extern int g_RenderTargetSign;

bool GR_D3D_Init(int width, int height, uint32_t windowFlags);
bool GR_D3D_Start_Frame();
bool GR_D3D_Finish_Frame(bool present);
// Full reset: every surface freed, the device reset, the screen cleared and
// every state sent again.
void GR_D3D_Reset();
void GR_D3D_End();
// The display's part of shut-down. GR_D3D_End has already freed the
// batch's programs, the shader table and the textures' GL objects, while
// the back end's context still lived: nothing is left to free.
void FINALIZE_Graphics_Display();

void Graphics_SetDisplaySize(int width, int height);
int Graphics_DisplayWidth();
int Graphics_DisplayHeight();

namespace Graphics {
// The device is open with a GL context: drawing reaches the GL.
bool Initialised();
// The anti-aliasing level and vsync the game last asked for, kept for the
// back end; neither changes how frames are paced (the frame loop and the
// host pace them), and the level changes no sampling.
void SetMultiSample(int level);
int GetMultiSample();
void SetVSync(bool on);
bool GetVSync();
bool SceneBegin();
bool SceneEnd();
bool Flip();
int SceneCount();
// Set when a frame is ready to be shown; the host presents and clears it.
bool FrameReady();
void ClearFrameReady();
// Frames made ready since the process started: a host tells by it whether a
// frame was shown, after the back end has presented it.
uint64_t FlipCount();
enum eClearFlags : uint32_t { CLEAR_COLOUR = 1, CLEAR_DEPTH = 2, CLEAR_STENCIL = 4 };
// Clears with colour alpha << 24 | blue << 16 | green << 8 | red.
void Clear(uint32_t colour, float depth, int stencil, uint32_t flags);
void SetViewPort(int x, int y, int width, int height);
// Sets the scissor rectangle alone (game coordinates) with the scissor test
// on. Both keep the rectangle as given: x, y, width, height, zero until set.
void ScissorRect(int x, int y, int width, int height);
const int* GetScissorRect();
// Reads a rectangle of the screen in game coordinates (row 0 at the top),
// 4 bytes R, G, B, A per pixel; false when nothing could be read.
bool ReadPixels(int x, int y, int width, int height, uint8_t* rgba);
const float (*GetViewFrustum())[4];
} // namespace Graphics

// The pixel at (x, y) of the region as a colour number; the real 0 and
// false when it cannot be read.
bool GR_D3D_GetPixel(int x, int y, RValue& result);

void GR_D3D_Set_View_Port(int x, int y, int width, int height);
// The view port as last set: x, y, width, height.
const int* Graphics_ViewPort();
void GR_D3D_Set_View_Area(float x, float y, float width, float height, float angle);
void GR_D3D_Set_Region(int width, int height);
void GR_D3D_Get_Region(int& width, int& height);
// The visible room rectangle of a view (left, top, right, bottom).
void SetViewExtents(float x, float y, float width, float height, float angle, float extents[4]);
const float* Graphics_RoomExtents();
// The view area and room extents a view and projection show: a perspective
// projection shows the whole running room; otherwise the area comes from
// the inverses (computed when not given) of the view and of view x
// projection.
void UpdateViewExtents(const qxMatrix& view, const qxMatrix& projection, const qxMatrix* inverseView,
                       const qxMatrix* inverseViewProjection);
// The running room's size, false without a room; set by the runner at
// start-up, as the device does not know rooms.
void Graphics_SetRoomSizeSource(bool (*source)(int& width, int& height));
// The running room's size through that source; false without one.
bool Graphics_GetRoomSize(int& width, int& height);
// The view area: x, y, width, height, angle in degrees.
const float* Graphics_ViewArea();
// Sets the view area and the room extents it shows, leaving the matrices
// alone (a camera set them).
void Graphics_SetViewArea(float x, float y, float width, float height, float angle);
void Graphics_MarkFrustumDirty();
// After a 2D setup: the projection is orthographic, near 1 and far 32000.
void Graphics_SetOrthographic();
