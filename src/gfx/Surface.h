// Surfaces: off-screen render targets game code draws into and then draws,
// saves, copies or reads back. A surface is an id naming a record of two
// texture-table ids (colour, and depth or -1). Binding goes through a
// surface target stack that keeps the view port, view and matrices of the
// drawing it interrupts, on top of the render-target stack.
#pragma once

#include <cstdint>

#include "gfx/Texture.h"

struct SurfaceRecord {
    int32_t id = -1;
    int32_t texture = -1;
    int32_t depthTexture = -1;
    int32_t width = 0;
    int32_t height = 0;
};

constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);
constexpr int kSurfaceStackSize = 17;

// Records and queries: a missing id gives null, false, -1 or 0.
SurfaceRecord* GR_Surface_Get(int id);
bool GR_Surface_Exists(int id);
// Surfaces that exist, the application surface among them.
int GR_Surface_Count();
int GR_Surface_Get_Width(int id);
int GR_Surface_Get_Height(int id);
int GR_Surface_Get_Texture(int id);
int GR_Surface_Get_Texture_Depth(int id);
bool GR_Surface_Has_Depth(int id);
int GR_Surface_Get_Format(int id);
const char* GetSurfaceFormatName(int format);
bool GR_Surface_Is_Format_Supported(int format);
bool GR_Texture_Is_Format_Supported(int format);
// Whether the id is bound on a stage, as the depth target, or saved in any
// stack entry.
bool FindActiveSurface(int id);

// Life cycle. Surfaces made while depth buffers are enabled get one.
int GR_Surface_Create(int width, int height, int id, eTextureFormat format);
bool GR_Surface_Resize(int id, int width, int height);
bool GR_Texture_Free_Only(int id);
void GR_Surface_Free(int id, bool force);
void GR_Surface_FreeAll();
extern bool g_SurfaceDepthBuffers;
// Before the room is drawn into it: makes the application surface when there
// is none (at the kept size, else the size given), and gives it the kept
// size when a resize was asked for. Its id.
int GR_Surface_PrepareApplicationSurface(int width, int height);

// Targets.
bool QXQBL_surface_set_target_ext(int stage, int id, int depthId);
bool QXQBL_surface_reset_target();
int QXQBL_surface_get_target();
int QXQBL_surface_get_target_depth();
int QXQBL_surface_get_target_ext(int stage);
int GR_Surface_Stack_Depth();
void GR_handle_destroyed_camera(int camera);

// The cameras a stage-0 target saves and brings back, set by the runner (the
// rendering core does not know cameras). Without it, or with an entry null,
// the device's own view area and matrices are saved and restored.
struct SurfaceCameraSource {
    // The active camera's id, view (x, y, width, height, angle), view and
    // projection matrices; false when no camera is active.
    bool (*saveActive)(int& id, float view[5], float viewMatrix[16], float projectionMatrix[16]);
    // The default camera set to the rectangle, made active and applied.
    void (*activateDefault)(float x, float y, float width, float height, float angle);
    // The camera made active with those matrices and applied; false when no
    // camera has that id.
    bool (*reactivate)(int id, const float viewMatrix[16], const float projectionMatrix[16]);
    bool (*isDefault)(int id);
    // The active camera set to the rectangle and angle, then given the
    // matrices (when not null) and applied; false when no camera is active.
    bool (*updateActive)(const float view[5], const float viewMatrix[16], const float projectionMatrix[16]);
    // While the GUI pass draws, sets its view up again and answers true.
    bool (*restoreGuiView)();
};
void Surface_SetCameraSource(const SurfaceCameraSource& source);
// While a surface whose texture is larger than the surface is the target
// and the view port covers exactly the surface: widens the view port by a
// pixel each way (within the texture) so a clear also reaches the texels a
// filtered draw of the surface samples at its edges. True when widened, with
// the view port to put back.
bool GR_Surface_WidenViewPortForClear(int saved[4]);
// Forgets every target and stack entry (graphics reset and shut-down).
void GR_Surface_ClearTargets();

// Drawing; colours 24-bit, angles in degrees, alpha 0..1.
void GR_Surface_DrawSimple(int id, float x, float y);
void GR_Surface_Draw(int id, float x, float y, float xscale, float yscale, float angle, int colour, float alpha);
void GR_Surface_DrawStretched(int id, float x, float y, float width, float height, int colour, float alpha);
bool QXQBL_draw_surface_part_ext(int id, float left, float top, float width, float height, float x, float y,
                                 float xscale, float yscale, int colour, float alpha);
void GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, int c1, int c2, int c3, int c4, float alpha);
void GR_Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                          float left, float top, float width, float height, int colour, float alpha);

// Read-back and write. Buffers are MemoryManager blocks the caller frees;
// rows run top row first, tightly packed in the texture's format.
namespace Graphics {
uint8_t* GrabScreenRect(int, int, int x, int y, int* width, int* height, eTextureFormat* format);
uint8_t* Surface_GrabRect(void* texture, int x, int y, int width, int height);
void Surface_SetRect(const void* pixels, void* texture, int x, int y, int width, int height);
void SurfaceCopy(void* destination, int dx, int dy, void* source, int sx, int sy, int width, int height);
} // namespace Graphics

// The RGBA8 pixels of a rectangle of a surface (width x height x 4 bytes,
// a MemoryManager block); parts outside the surface read as zero, with a
// console line. Null for a missing surface or another format (logged).
uint8_t* GR_Surface_Screenshot_Part(int id, int x, int y, int width, int height);
