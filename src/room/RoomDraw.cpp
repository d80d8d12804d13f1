/*
 * Draws one frame of the running room: a pre-draw event on the display, the visible views or the
 * whole room, another display-wide event, the application surface, the GUI stage and finally the
 * cursor. Draw_Room drives the sequence, and both the view path and the viewless path end in
 * DrawTheRoom. The stages share globals: roomExtents holds the area being drawn,
 * g_CurrentViewIndex the view, and DisplayScaleX and DisplayScaleY the port scale that UpdateViews
 * works out. Steps that change the render target, active camera or scale for themselves put it
 * back, because later stages build on it.
 */
#include "room/RoomDraw.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "gfx/Surface.h"
#include "gfx/VertexBatch.h"
#include "gfx/Window.h"
#include "platform/InputState.h"
#include "room/ActiveLists.h"
#include "room/AppSurface.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/GuiState.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

float roomExtents[4] = {0, 0, 0, 0};
int32_t g_CurrentViewIndex = 0;

namespace {

// Null while no hook is set, so each call tests it first.
void (*g_uiLayoutHook)(const float rect[4], int32_t flags) = nullptr;

// The top byte is forced to 255, so 0x00102030 clears with 0xFF102030.
void ClearScreen() { GR_Draw_Clear(GR_Window_Get_Color() | 0xFF000000u); }

void TakeExtents()
{
    // Used after a camera has applied its matrices, so that the extents belong to that camera.
    const float* e = Graphics_RoomExtents();
    std::memcpy(roomExtents, e, sizeof roomExtents);
}

void SetCurrentView(int index)
{
    // The index is kept in two places, which must change together.
    g_CurrentViewIndex = index;
    g_Run.currentView = index;
}

void DeactivateCamera() { CameraManager().m_activeCamera = nullptr; }

// One visible view into its port or its own surface, through its camera.
void DrawView(CRoom* room, int index)
{
    const CRoomView& view = *room->m_views[index];
    // Event code run while drawing could change the global scale, so the next view gets the saved
    // values back.
    const float savedScaleX = DisplayScaleX, savedScaleY = DisplayScaleY;
    bool ownSurface = false;
    float width = float(view.m_wport), height = float(view.m_hport);
    CCameraManager& cameras = CameraManager();
    // A view whose surface no longer exists falls back to its port on the current target.
    if (view.m_surfaceId != -1 && GR_Surface_Exists(view.m_surfaceId)) {
        // Drawing still queued belongs to the previous target and must go out before the switch.
        Graphics::Flush();
        cameras.SetActiveCamera(view.m_cameraId);
        ownSurface = QXQBL_surface_set_target_ext(0, view.m_surfaceId, -1);
        width = float(GR_Surface_Get_Width(view.m_surfaceId));
        height = float(GR_Surface_Get_Height(view.m_surfaceId));
        GR_D3D_Set_View_Port(0, 0, int(width), int(height));
    } else {
        // Adding 0.5 rounds to the nearest pixel: a port at 101 with scale 1.5 gives 151.5 and
        // lands on 152. A view on its own surface ignores this scale.
        GR_D3D_Set_View_Port(int(view.m_xport * DisplayScaleX + 0.5f), int(view.m_yport * DisplayScaleY + 0.5f),
                             int(view.m_wport * DisplayScaleX + 0.5f), int(view.m_hport * DisplayScaleY + 0.5f));
    }
    cameras.SetActiveCamera(view.m_cameraId);
    if (CCamera* camera = cameras.GetActiveCamera()) {
        camera->Begin();
        camera->ApplyMatrices();
        width = camera->m_viewWidth, height = camera->m_viewHeight;
        TakeExtents();
    }
    // A view without a camera draws with the matrices and area already in force.
    const float rect[4] = {roomExtents[0], roomExtents[1], roomExtents[2], roomExtents[3]};
    DrawTheRoom(rect, width, height);
    // Event code may have made another camera active, so this view's camera is selected again
    // before End is called on it.
    cameras.SetActiveCamera(view.m_cameraId);
    if (CCamera* camera = cameras.GetActiveCamera()) camera->End();
    DeactivateCamera();
    // Reset only if the set succeeded, which keeps the surface stack balanced for the check in
    // Draw_Room.
    if (ownSurface) QXQBL_surface_reset_target();
    DisplayScaleX = savedScaleX, DisplayScaleY = savedScaleY;
}

void DrawWithoutViews(CRoom* room)
{
    SetCurrentView(0);
    Graphics::Flush();
    const int aw = g_Run.applicationSurfaceWidth, ah = g_Run.applicationSurfaceHeight;
    GR_D3D_Set_View_Port(0, 0, aw, ah);
    // The default camera covers the whole room, while the viewport covers the application surface,
    // so the room is stretched to fit it.
    UpdateDefaultCamera(0, 0, float(room->m_width), float(room->m_height), 0);
    CCamera* camera = CameraManager().GetActiveCamera();
    // The surface size serves as the drawing size only when there is no active camera.
    float width = float(aw), height = float(ah);
    if (camera) {
        camera->Begin();
        camera->ApplyMatrices();
        width = camera->m_viewWidth, height = camera->m_viewHeight;
    }
    TakeExtents();
    const float rect[4] = {roomExtents[0], roomExtents[1], roomExtents[2], roomExtents[3]};
    DrawTheRoom(rect, width, height);
    if (camera) camera->End();
    DeactivateCamera();
}

void DrawCursor()
{
    CSprite* sprite = Sprite_Exists(g_Run.cursorSprite) ? Sprite_Data(g_Run.cursorSprite) : nullptr;
    if (!sprite) return;
    qxMatrix view;
    qxMatrix::Identity(&view);
    // Shifts the origin from the centre of the device to its top left corner: a 1280 by 720 device
    // gives -640 and -360.
    view.m[12] = -DeviceWidth() / 2.0f, view.m[13] = -DeviceHeight() / 2.0f, view.m[14] = 16000.0f;
    Graphics::SetMatrix(MATRIX_VIEW, view.m);
    // The flag is global, so it is put back after this one draw.
    const bool savedCull = g_IgnoreSpriteCull;
    g_IgnoreSpriteCull = true;
    int mx, my;
    mx = MouseX, my = MouseY;
    sprite->Draw(float(g_Run.cursorFrame), float(mx), float(my), 1, 1, 0, 0xFFFFFF, 1);
    g_IgnoreSpriteCull = savedCull;
}

} // namespace

void DrawTheRoom(const float rect[4], float width, float height)
{
    // Callers pass a copy of the extents, never roomExtents itself, since memcpy must not be given
    // overlapping memory.
    std::memcpy(roomExtents, rect, sizeof roomExtents);
    CRoom* room = g_RunningRoom;
    if (room && room->m_clearDisplayBuffer) GR_Draw_Clear_Ext(false, 0, true, 1.0f, true, 0);
    if (g_uiLayoutHook) {
        // The hook gets a rectangle starting at 0, 0 with the view's size, not its position in the
        // room.
        const float view[4] = {0, 0, width, height};
        g_uiLayoutHook(view, kLayerTypeUIView);
    }
    ExecuteDrawEvent(roomExtents, 8, 72, kLayerTypeRoom | kLayerTypeUIView);
    // Event code can activate or deactivate instances, so the lists are brought up to date before
    // the next stage goes through them.
    UpdateActiveLists();
    DrawRoomLayers(roomExtents, kLayerTypeRoom | kLayerTypeUIView);
    UpdateActiveLists();
    ExecuteDrawEvent(roomExtents, 8, 73, kLayerTypeRoom | kLayerTypeUIView);
    UpdateActiveLists();
}

void UpdateViews()
{
    CRoom* room = g_RunningRoom;
    if (!room) return;
    if (!room->m_enableViews) {
        // All eight are undefined, so that no view from an earlier frame stays registered.
        for (int i = 0; i < kRoomViewCount; ++i) GR_Window_View_UnDefine(i);
        return;
    }
    CCameraManager& cameras = CameraManager();
    // All cameras are updated in a pass of their own, so the second pass registers views after
    // every update has run.
    for (int i = 0; i < kRoomViewCount; ++i) {
        const CRoomView* v = room->m_views[i];
        if (!v || !v->m_visible || v->m_cameraId == -1) continue;
        SetCurrentView(i);
        if (CCamera* camera = cameras.GetCamera(v->m_cameraId)) camera->CameraUpdate();
    }
    SetCurrentView(0);
    // The box starts inside out, so the first visible port replaces all four limits. If none is
    // visible, right stays below left and the function returns early.
    float left = 999999, top = 999999, right = -999999, bottom = -999999;
    for (int i = 0; i < kRoomViewCount; ++i) {
        GR_Window_View_UnDefine(i);
        const CRoomView* v = room->m_views[i];
        if (!v || !v->m_visible) continue;
        GR_Window_View_Define(i, float(v->m_xport), float(v->m_yport), float(v->m_wport), float(v->m_hport),
                              v->m_xview, v->m_yview, v->m_wview, v->m_hview, v->m_angle, v->m_surfaceId,
                              v->m_cameraId);
        left = std::min(left, float(v->m_xport));
        top = std::min(top, float(v->m_yport));
        right = std::max(right, float(v->m_xport + v->m_wport));
        bottom = std::max(bottom, float(v->m_yport + v->m_hport));
    }
    // Without a visible view (or with empty ports) the scale stays as it is:
    // a scale from the empty box would be negative and near zero.
    if (right <= left || bottom <= top) return;
    // The scale fits the box around all visible ports to the application surface: ports spanning 0
    // to 640 on a surface 1280 wide give 2.
    DisplayScaleX = float(g_Run.applicationSurfaceWidth) / (right - left);
    DisplayScaleY = float(g_Run.applicationSurfaceHeight) / (bottom - top);
    GR_Window_Set_Port_Scale(DisplayScaleX, DisplayScaleY);
}

void Draw_Room()
{
    AppSurface_Prepare();
    const int dw = DeviceWidth(), dh = DeviceHeight();
    const float screen[4] = {0, 0, float(dw), float(dh)};
    CRoom* room = g_RunningRoom;
    const bool clearDisplay = room && room->m_clearDisplayBuffer;

    GR_D3D_Set_View_Port(0, 0, dw, dh);
    UpdateDefaultCamera(0, 0, float(dw), float(dh), 0);
    DisplayScaleX = DisplayScaleY = 1.0f;
    const bool cleared = ExecutePreDrawEvent(screen, 8, 76, clearDisplay);
    UpdateActiveLists();

    // With the application surface the clear can wait until drawing returns to the display.
    // Without it the room goes straight to the display, so clearing later would wipe it out.
    bool clearLater = false;
    if (clearDisplay && !cleared) {
        if (bUsingAppSurface)
            clearLater = true;
        else
            ClearScreen();
    }
    // Remembers whether the target was really set, so that the reset below matches it.
    const bool onSurface = bUsingAppSurface && QXQBL_surface_set_target_ext(0, g_Run.applicationSurface, -1);

    // Must run before the views are drawn, because DrawView multiplies the ports by the scale set
    // here.
    UpdateViews();
    g_Run.viewSurfaceTexture = nullptr;
    if (room && room->m_enableViews) {
        // Cleared once before the loop, not per view, so a later view does not erase an earlier
        // one.
        if (room->m_clearViewportBackground) ClearScreen();
        for (int i = 0; i < kRoomViewCount; ++i) {
            SetCurrentView(i);
            if (room->m_views[i] && room->m_views[i]->m_visible) DrawView(room, i);
        }
        SetCurrentView(0);
        // Sends out queued drawing while its own target is still set.
        Graphics::Flush();
    } else if (room) {
        DrawWithoutViews(room);
    }

    if (onSurface) QXQBL_surface_reset_target();
    GR_D3D_Set_View_Port(0, 0, dw, dh);
    GR_D3D_Set_View_Area(0, 0, float(dw), float(dh), 0);
    UpdateDefaultCamera(0, 0, float(dw), float(dh), 0);
    {
        // This event works in device pixels, so the view scale is set aside and restored
        // afterwards.
        const float savedX = DisplayScaleX, savedY = DisplayScaleY;
        DisplayScaleX = DisplayScaleY = 1.0f;
        if (clearLater) ClearScreen();
        ExecuteDrawEvent(screen, 8, 77, kLayerTypeRoom | kLayerTypeUIView);
        UpdateActiveLists();
        DisplayScaleX = savedX, DisplayScaleY = savedY;
    }
    DeactivateCamera();

    GR_3D_Set_Depth(0);
    // With automatic drawing off, the surface is not put on the display here.
    if (g_Run.applicationSurfaceAutoDraw && bUsingAppSurface)
        RenderSurface_AspectAdjusted(g_Run.applicationSurface, 0, 0, float(dw), float(dh), g_KeepAspectRatio, false,
                                     true);

    InGUI_Zone = true;
    SetGuiView();
    // A copy, because event code in this stage could lead to roomExtents being overwritten.
    const float gui[4] = {roomExtents[0], roomExtents[1], roomExtents[2], roomExtents[3]};
    if (g_uiLayoutHook) g_uiLayoutHook(gui, kLayerTypeUIGui);
    // Events 72 and 73 go only to GUI layers here, since DrawTheRoom already ran them for the room
    // and view layers.
    ExecuteDrawEvent(gui, 8, 72, kLayerTypeUIGui);
    UpdateActiveLists();
    ExecuteDrawEvent(gui, 8, 74, kLayerTypeRoom | kLayerTypeUIView);
    UpdateActiveLists();
    DrawRoomLayers(gui, kLayerTypeUIGui);
    UpdateActiveLists();
    ExecuteDrawEvent(gui, 8, 64, kLayerTypeRoom | kLayerTypeUIView);
    UpdateActiveLists();
    ExecuteDrawEvent(gui, 8, 73, kLayerTypeUIGui);
    UpdateActiveLists();
    ExecuteDrawEvent(gui, 8, 75, kLayerTypeRoom | kLayerTypeUIView);
    UpdateActiveLists();
    InGUI_Zone = false;

    // A depth other than zero means that a target is still set, so the cursor would land on the
    // wrong surface.
    if (const int depth = GR_Surface_Stack_Depth()) {
        QXError("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {%d}\n", depth);
        return;
    }
    // Drawn last, so the cursor lies over the GUI.
    DrawCursor();
    SetCurrentView(0);
}

// Passing null takes the hook out again.
void RoomDraw_SetUILayoutHook(void (*hook)(const float rect[4], int32_t flags)) { g_uiLayoutHook = hook; }
