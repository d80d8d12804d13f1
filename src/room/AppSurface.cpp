/*
 * Sizes and fills the application surface and sets up the GUI space drawn after it.
 * Draw_Room_SetSize works out the region and leaves a resize request in g_Run; the next
 * AppSurface_Prepare takes it up, so a surface is not resized while a frame is being drawn into
 * it. The GUI functions share CalcGUITransformMat, which gives the matrices together with the
 * scale and offset that GuiRect turns into the visible rectangle. SetGuiView sets the view port
 * and projection, then leaves the view matrix and roomExtents to Calc_GUI_Scale.
 */
#include "room/AppSurface.h"

#include <algorithm>
#include <cmath>

#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/RenderStates.h"
#include "gfx/Shader.h"
#include "gfx/Surface.h"
#include "gfx/VertexBatch.h"
#include "gfx/Window.h"
#include "room/GuiState.h"
#include "room/Room.h"
#include "room/RoomDraw.h"

bool AppSurfaceEnabled = true;
bool bUsingAppSurface = true;
// Stay at -1 until a frame has run with the surface on; only positive sizes are restored.
int32_t OldApplicationWidth = -1;
int32_t OldApplicationHeight = -1;

namespace {
}

int DeviceWidth() { return Graphics_DisplayWidth(); }
int DeviceHeight() { return Graphics_DisplayHeight(); }

void AppSurface_Prepare()
{
    int32_t& id = g_Run.applicationSurface;
    int32_t& width = g_Run.applicationSurfaceWidth;
    int32_t& height = g_Run.applicationSurfaceHeight;
    if (AppSurfaceEnabled) {
        // While the surface was off, the shared size held the device's, so the remembered one goes
        // back before the size tests below.
        if (!bUsingAppSurface && OldApplicationWidth > 0 && OldApplicationHeight > 0)
            width = OldApplicationWidth, height = OldApplicationHeight;
        // Before any room set a region the surface takes the window's size.
        if (width <= 0 || height <= 0) {
            GR_D3D_Get_Region(width, height);
            if (width <= 0 || height <= 0) width = DeviceWidth(), height = DeviceHeight();
        }
        if (id < 0 || !GR_Surface_Exists(id)) {
            // width and height are references into g_Run, so the size asked for is kept in copies
            // and written back after the surface is made.
            const int w = width, h = height;
            id = GR_Surface_Create(w, h, -1, eTextureFormat_A8R8G8B8);
            width = w, height = h;
            GR_D3D_Set_Region(w, h);
        }
        if (g_Run.resizePending) {
            // Cleared before the attempt: a request with no positive size, or one that fails, is
            // dropped and the old size stands. A request made while the surface is off waits here
            // until it is on again.
            g_Run.resizePending = false;
            if (g_Run.newWidth > 0 && g_Run.newHeight > 0 && GR_Surface_Resize(id, g_Run.newWidth, g_Run.newHeight))
                width = g_Run.newWidth, height = g_Run.newHeight;
        }
        OldApplicationWidth = width, OldApplicationHeight = height;
    } else {
        width = DeviceWidth(), height = DeviceHeight();
        if (GR_Surface_Exists(id)) GR_Surface_Free(id, true);
        id = kNoApplicationSurface;
    }
    bUsingAppSurface = AppSurfaceEnabled;
    GR_Window_Set_Application_Surface(width, height, bUsingAppSurface);
}

void Draw_Room_SetSize()
{
    CRoom* room = g_RunningRoom;
    if (!room) return;
    int w = room->m_width, h = room->m_height;
    if (room->m_enableViews) {
        // The box starts at the origin, not at the leftmost port: a port 640 wide at x 100 asks
        // for 740. With views enabled but none visible, 8 x 8 remains.
        w = h = 8;
        for (const CRoomView* v : room->m_views)
            if (v && v->m_visible) w = std::max(w, v->m_xport + v->m_wport), h = std::max(h, v->m_yport + v->m_hport);
    }
    w = std::min(w, Graphics_DisplayWidth());
    h = std::min(h, Graphics_DisplayHeight());
    int rw, rh;
    GR_D3D_Get_Region(rw, rh);
    // Compared after the limit to the display, so a room larger than the display does not ask for
    // a resize every time.
    if (w == rw && h == rh) return;
    GR_D3D_Set_Region(w, h);
    GR_Window_Set_Region(w, h);
    // The application surface follows the region from the next frame on.
    g_Run.newWidth = w, g_Run.newHeight = h, g_Run.resizePending = true;
}

void RenderSurface_AspectAdjusted(int surface, float x, float y, float width, float height, bool keepAspect, bool,
                                  bool resetStates)
{
    // Draws what is already batched under the states it was queued for, before they change.
    Graphics::Flush();
    const SurfaceRecord* s = GR_Surface_Get(g_Run.applicationSurface);
    if (!s || s->texture < 0) return;
    const float sw = float(GR_Surface_Get_Width(surface)), sh = float(GR_Surface_Get_Height(surface));
    Shader* savedShader = nullptr;
    if (resetStates) {
        // Kept for after the copy: left at 0, blending would stay off for
        // the frames that follow.
        g_States.SaveStates();
        for (int state : {8, 1, 21, 13, 12, 5, 25}) g_States.SetRenderState(state, 0);
        savedShader = Shader_Pending();
        Shader_Set(nullptr);
        FlushShader();
    }
    float dx = x, dy = y, dw = width, dh = height;
    if (keepAspect && sw > 0 && sh > 0) {
        const float a = sw / sh;
        // The tighter side decides. A 640 x 480 surface in 1280 x 720 would need a height of 960
        // at full width, so the height is kept, the width becomes 960 and the copy starts 160 in
        // from the left.
        if (width / a < height) {
            dh = sh / sw * width;
            dy = y + (height - dh) / 2;
        } else if (width / a > height) {
            dw = a * height;
            dx = x + (width - dw) / 2;
        }
    }
    GR_Surface_DrawStretched(g_Run.applicationSurface, dx, dy, dw, dh, 0xFFFFFF, 1.0f);
    // The copy has to be drawn before the saved states and shader return, or it would be drawn
    // with those.
    Graphics::Flush();
    if (resetStates) {
        g_States.RestoreStates(false);
        g_States.Force();
        Shader_Set(savedShader);
        FlushShader();
    }
}

void CalcGUITransformMat(qxMatrix* m, qxMatrix* n, float& sx, float& sy, float& tx, float& ty)
{
    qxMatrix::Identity(m);
    qxMatrix::Identity(n);
    const bool hasSurface = GR_Surface_Exists(g_Run.applicationSurface);
    const float dw = float(DeviceWidth()), dh = float(DeviceHeight());
    float gw = float(GUI_Width), gh = float(GUI_Height);
    // A negative GUI size means none is set: the GUI then takes the application surface's size, or
    // the device's without one.
    if (gw < 0) gw = hasSurface ? float(GR_Surface_Get_Width(g_Run.applicationSurface)) : dw;
    if (gh < 0) gh = hasSurface ? float(GR_Surface_Get_Height(g_Run.applicationSurface)) : dh;
    int x1, y1, x2, y2;
    Get_FullScreenOffset(x1, y1, x2, y2);
    if (GUI_Maximise) {
        // Screen space has its origin in the centre, so half the device size is taken off to count
        // the offset from the top left corner.
        tx = float((GUI_Xoffset == kOffsetNotSet ? 0.0 : GUI_Xoffset) - std::floor(dw * 0.5));
        ty = float((GUI_Yoffset == kOffsetNotSet ? 0.0 : GUI_Yoffset) - std::floor(dh * 0.5));
        sx = float(GUI_X_Scale);
        sy = float(GUI_Y_Scale);
    } else {
        sx = float(x2 - x1) / gw;
        sy = float(y2 - y1) / gh;
        tx = float(x2 - x1) * -0.5f;
        ty = float(y2 - y1) * -0.5f;
    }
    // With an area 1280 wide and a GUI of 640, sx is 2 and tx is -640: GUI x 320 lands on 0, the
    // centre. Depth 0 moves to 16000, about the middle of the 1 to 32000 range of SetGuiView's
    // projection.
    m->m[0] = sx, m->m[5] = sy, m->m[12] = tx, m->m[13] = ty, m->m[14] = 16000.0f;
    n->m[0] = 1.0f / sx, n->m[5] = 1.0f / sy;
    // Pixels count from the corner, hence the half device size: in the same example, on a device
    // 1280 wide, pixel 640 gives 640 / 2 - 0 = 320.
    n->m[12] = -(tx + dw * 0.5f) / sx;
    n->m[13] = -(ty + dh * 0.5f) / sy;
    n->m[14] = -1.0f;
}

namespace {

// A whole GUI unit; a scale of 0 (a GUI or device size of 0 from the game)
// gives no finite edge, and such an edge is 0 rather than a wild integer.
float GuiEdge(float v)
{
    // Written as a negated range test so that NaN, which fails every comparison, is caught too;
    // converting such a value to int is undefined.
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0.0f;
    return float(int(v));
}

// Runs the transform backwards for the screen's edges, rounding outwards so that a partly visible
// unit counts. With width 1280, scale 2 and offset -640 the edges are 0 and 640.
void GuiRect(float sx, float sy, float tx, float ty, float rect[4])
{
    const float w = float(DeviceWidth()), h = float(DeviceHeight());
    rect[0] = GuiEdge(std::floor((-w / 2 - tx) / sx));
    rect[1] = GuiEdge(std::floor((-h / 2 - ty) / sy));
    rect[2] = GuiEdge(std::ceil((w / 2 - tx) / sx));
    rect[3] = GuiEdge(std::ceil((h / 2 - ty) / sy));
}

} // namespace

void Calc_GUI_Matrices_And_Rect(qxMatrix* guiToScreen, qxMatrix* screenToGui, float rect[4])
{
    qxMatrix scratchM, scratchN;
    float sx, sy, tx, ty;
    CalcGUITransformMat(guiToScreen ? guiToScreen : &scratchM, screenToGui ? screenToGui : &scratchN, sx, sy, tx, ty);
    GuiRect(sx, sy, tx, ty, rect);
}

void Calc_GUI_Scale()
{
    qxMatrix m, screenToGui;
    float sx, sy, tx, ty;
    CalcGUITransformMat(&m, &screenToGui, sx, sy, tx, ty);
    Graphics::SetMatrix(MATRIX_VIEW, m.m);
    GR_Window_Set_Screen_To_GUI(screenToGui.m);
    GuiRect(sx, sy, tx, ty, roomExtents);
}

void SetGuiView()
{
    const int w = DeviceWidth(), h = DeviceHeight();
    GR_D3D_Set_View_Port(0, 0, w, h);
    // GUI units grow downwards: on the screen the projection flips y, on a
    // surface it does not (the graphics layer's rule for its own views).
    qxMatrix projection;
    qxMatrix::OrthoLH(&projection, float(w), -(float(h) * float(g_RenderTargetSign)), 1.0f, 32000.0f);
    Graphics::SetMatrix(MATRIX_PROJECTION, projection.m);
    Calc_GUI_Scale();
}
