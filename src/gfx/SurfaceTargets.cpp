// The surface target stack: binding surfaces as render targets, and giving
// the interrupted drawing its view port, camera (or view and matrices) and
// sprite culling back on reset.
#include <algorithm>
#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "gfx/Surface.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"

namespace {

// What was in force before a stage-0 bind. camera is the id of the saved camera, -1 when none was
// active, or -2 when it was destroyed while the entry waited.
struct StackEntry {
    int viewPort[4];
    float view[5];
    float viewMatrix[16];
    float projectionMatrix[16];
    int camera;
    bool ignoreCull;
    int targets[4];
    int depthTarget;
};

// The targets are surface ids, with -1 for none. Entries 0 to count - 1 of the stack are live.
struct Targets {
    int stage[4] = {-1, -1, -1, -1};
    int depth = -1;
    StackEntry stack[kSurfaceStackSize];
    int count = 0;
} g_t;

SurfaceCameraSource g_cameras = {};

// Compares all four stages and the depth target, so a change on stage 1 to 3 since the entry was
// made also counts as a difference.
bool SameTargets(const StackEntry& e)
{
    return std::memcmp(e.targets, g_t.stage, sizeof g_t.stage) == 0 && e.depthTarget == g_t.depth;
}

// Primitives nudge y by a hundredth of a pixel on the screen only.
void SetCoordinateFix() { GLCoordFixScaleY = g_RenderTargetSign == -1 ? 0.0f : -1.0f; }

void SaveView(StackEntry& e)
{
    int camera = -1;
    if (g_cameras.saveActive && g_cameras.saveActive(camera, e.view, e.viewMatrix, e.projectionMatrix)) {
        e.camera = camera;
        return;
    }
    std::memcpy(e.view, Graphics_ViewArea(), sizeof e.view);
    Graphics::GetMatrix(MATRIX_VIEW, e.viewMatrix);
    Graphics::GetMatrix(MATRIX_PROJECTION, e.projectionMatrix);
    // Tells RestoreView that the matrices came from the device and not from a camera.
    e.camera = -1;
}

// The saved camera comes back when it still exists; otherwise the active
// camera (the default one the set made active) takes the saved view. An
// entry made with no camera active holds the device's own matrices, already
// turned for their target: they go back to the device as they were, as a
// camera would turn them again.
void RestoreView(const StackEntry& e)
{
    GR_D3D_Set_View_Port(e.viewPort[0], e.viewPort[1], e.viewPort[2], e.viewPort[3]);
    // The default camera does not stop here: binding the surface gave it the surface's rectangle,
    // and reactivate takes matrices alone, so updateActive below gives it the saved rectangle.
    if (e.camera >= 0 && g_cameras.reactivate && g_cameras.reactivate(e.camera, e.viewMatrix, e.projectionMatrix) &&
        !(g_cameras.isDefault && g_cameras.isDefault(e.camera)))
        return;
    // A destroyed camera's -2 counts as saved, so its matrices go to the active camera. With -1
    // the camera gets the rectangle but no matrices, and the device calls below still run.
    const bool savedCamera = e.camera != -1;
    if (g_cameras.updateActive &&
        g_cameras.updateActive(e.view, savedCamera ? e.viewMatrix : nullptr, savedCamera ? e.projectionMatrix : nullptr) &&
        savedCamera)
        return;
    GR_D3D_Set_View_Area(e.view[0], e.view[1], e.view[2], e.view[3], e.view[4]);
    // No world matrix is passed, as an entry does not save one.
    Graphics::SetMatrices(nullptr, e.viewMatrix, e.projectionMatrix);
}

} // namespace

// The callbacks are copied, so the caller's struct need not outlive the call.
void Surface_SetCameraSource(const SurfaceCameraSource& source) { g_cameras = source; }

bool FindActiveSurface(int id)
{
    // Empty stages hold -1, so without this test a negative id could count as in use.
    if (id < 0) return false;
    for (int s : g_t.stage)
        if (s == id) return true;
    if (g_t.depth == id) return true;
    for (int i = 0; i < g_t.count; ++i) {
        for (int s : g_t.stack[i].targets)
            if (s == id) return true;
        if (g_t.stack[i].depthTarget == id) return true;
    }
    return false;
}

int QXQBL_surface_get_target() { return g_t.stage[0]; }
int QXQBL_surface_get_target_depth() { return g_t.depth; }
int QXQBL_surface_get_target_ext(int stage) { return stage >= 0 && stage < 4 ? g_t.stage[stage] : -1; }
int GR_Surface_Stack_Depth() { return g_t.count; }

// Resets the records alone: no render target is bound and no view restored.
void GR_Surface_ClearTargets() { g_t = Targets{}; }

bool GR_Surface_WidenViewPortForClear(int saved[4])
{
    const SurfaceRecord* s = g_t.stage[0] >= 0 ? GR_Surface_Get(g_t.stage[0]) : nullptr;
    const Texture* t = s ? GR_Texture_Get_Surface(s->texture) : nullptr;
    if (!t || (t->width <= s->width && t->height <= s->height)) return false;
    const int* v = Graphics_ViewPort();
    if (v[0] != 0 || v[1] != 0 || v[2] != s->width || v[3] != s->height) return false;
    std::memcpy(saved, v, 4 * sizeof(int));
    // For a 100 x 60 surface in a 128 x 64 texture the view port becomes 101 x 61; in a 128 x 60
    // texture it becomes 101 x 60.
    GR_D3D_Set_View_Port(0, 0, std::min(s->width + 1, t->width), std::min(s->height + 1, t->height));
    return true;
}

// Entries are marked and not removed, so the sets and resets still pair up. The mark is -2 and not
// -1 because the saved matrices are still a camera's, and RestoreView treats the two differently.
void GR_handle_destroyed_camera(int camera)
{
    for (int i = 0; i < g_t.count; ++i)
        if (g_t.stack[i].camera == camera) g_t.stack[i].camera = -2;
}

// Stage 0 pushes an entry and switches the view to the surface. Stages 1 to 3 push nothing: their
// earlier ids come back from the entry when the next stage-0 bind is reset.
bool QXQBL_surface_set_target_ext(int stage, int id, int depthId)
{
    if (stage < 0 || stage > 3) {
        DebugConsoleOutput("surface_set_target failing as stage not valid %d %d\n", stage, id);
        return false;
    }
    // With no depth surface named, stage 0 takes the depth texture of the surface itself.
    if (stage == 0 && depthId == -1) depthId = id;
    const bool change = g_t.stage[stage] != id || (stage == 0 && g_t.depth != depthId);
    if (change) {
        if (!Graphics::Initialised()) {
            DebugConsoleOutput("surface_set_target failing as graphics are not valid %d\n", id);
            return false;
        }
        // Queued drawing belongs to the old target and must reach it before the switch.
        Graphics::Flush();
    }
    const SurfaceRecord* s = GR_Surface_Get(id);
    if (!s) {
        QXError("Trying to set a surface target that does not exist.");
        return false;
    }
    Texture* depth = nullptr;
    if (depthId != -1) {
        const SurfaceRecord* d = GR_Surface_Get(depthId);
        if (!d) {
            QXError("Trying to use a depth buffer of a surface target that does not exist.");
            return false;
        }
        depth = GR_Texture_Get_Surface(d->depthTexture);
    }
    Texture* colour = GR_Texture_Get_Surface(s->texture);
    if (!colour) {
        DebugConsoleOutput("surface_set_target failing as texture is NULL\n");
        return false;
    }
    if (g_t.count >= kSurfaceStackSize) {
        QXError("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (stage != 0) {
        if (!change) return true;
        // Only a bind that took counts: a stage that was never bound would
        // otherwise hold the surface in use for good.
        if (!Graphics::SetRenderTarget(stage, colour, nullptr)) return false;
        g_t.stage[stage] = id;
        return true;
    }
    // Pushed even when the same surface is set again, so that this set also has its own reset.
    StackEntry& e = g_t.stack[g_t.count++];
    std::memcpy(e.viewPort, Graphics_ViewPort(), sizeof e.viewPort);
    // Has to come before the view port and camera are changed below, or the entry would hold the
    // surface's own view.
    SaveView(e);
    e.ignoreCull = g_IgnoreSpriteCull;
    std::memcpy(e.targets, g_t.stage, sizeof e.targets);
    e.depthTarget = g_t.depth;
    if (!change) return true;
    if (!Graphics::SaveRenderTarget()) {
        QXError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (!Graphics::SetRenderTarget(0, colour, depth)) {
        DebugConsoleOutput("surface_set_target failing as SetRenderTarget failed %d\n", id);
        return false;
    }
    GR_D3D_Set_View_Port(0, 0, s->width, s->height);
    if (g_cameras.activateDefault)
        g_cameras.activateDefault(0, 0, float(s->width), float(s->height), 0);
    else
        GR_D3D_Set_View_Area(0, 0, float(s->width), float(s->height), 0);
    SetCoordinateFix();
    // Recorded after the bind has worked, so a failed one leaves the old ids in place.
    g_t.stage[0] = id;
    g_t.depth = depthId;
    return true;
}

// Undoes the last stage-0 bind. If the device is not ready or the old target cannot be restored,
// it returns before the count drops, and the entry stays.
bool QXQBL_surface_reset_target()
{
    if (g_t.count == 0) {
        QXError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    // The reference stays usable after the count drops: the stack is a fixed array, and its slot
    // is not written again until the next push.
    const StackEntry& e = g_t.stack[g_t.count - 1];
    const bool rebind = !SameTargets(e);
    if (rebind) {
        if (!Graphics::Initialised()) {
            DebugConsoleOutput("surface_reset_target failing as graphics not valid %d\n", g_t.stage[0]);
            return false;
        }
        Graphics::Flush();
        if (!Graphics::RestoreRenderTarget()) {
            DebugConsoleOutput("surface_reset_target failing as RestoreRenderTarget fails %d\n", g_t.stage[0]);
            return false;
        }
        SetCoordinateFix();
    }
    --g_t.count;
    std::memcpy(g_t.stage, e.targets, sizeof g_t.stage);
    g_t.depth = e.depthTarget;
    g_IgnoreSpriteCull = e.ignoreCull;
    // With the last surface gone during the GUI pass, the GUI's own view is set up again in place
    // of the saved one.
    if (g_t.count == 0 && g_cameras.restoreGuiView && g_cameras.restoreGuiView()) return true;
    // Setting the same targets again left the view alone, so there is nothing to bring back in
    // that case.
    if (rebind) RestoreView(e);
    return true;
}
