// The window's view table and its conversions: the area the application
// surface takes on a letterboxed display, window points turned into room
// points through overlapping views and their cameras, and back.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "gfx/GraphicsDevice.h"
#include "gfx/Window.h"
#include "room/Camera.h"
#include "runner/ModuleHooks.h"

namespace {

// The room the conversions see: its size, which views it shows and the
// cameras they look through.
struct FakeRoom {
    bool running = true;
    int width = 2000, height = 1500;
    std::map<int, bool> shown;
    std::map<int32_t, CCamera*> cameras;
};
FakeRoom* g_room = nullptr;

bool RoomSize(int& w, int& h)
{
    if (!g_room->running) return false;
    w = g_room->width, h = g_room->height;
    return true;
}
bool ViewShown(int index) { return g_room->running && g_room->shown[index]; }
bool CameraMatrix(int32_t id, bool inverse, float out[16])
{
    const auto it = g_room->cameras.find(id);
    if (it == g_room->cameras.end()) return false;
    const qxMatrix& m = inverse ? it->second->GetInvViewProjMat() : it->second->GetViewProjMat();
    for (int i = 0; i < 16; ++i) out[i] = m.m[i];
    return true;
}

class WindowViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_room = &m_room;
        Window_SetRoomSource({RoomSize, ViewShown, CameraMatrix});
        INITIALIZE_Graphics_Window();
        m_keep = g_KeepAspectRatio;
    }
    void TearDown() override
    {
        InstallModuleHooks();
        INITIALIZE_Graphics_Window();
        GR_Window_Set_Client_Size(0, 0);
        GR_Window_Set_Application_Surface(0, 0, true);
        GR_Window_Set_Port_Scale(1, 1);
        Graphics_SetDisplaySize(0, 0);
        g_KeepAspectRatio = m_keep;
        g_room = nullptr;
    }

    // A 2D camera showing the room rectangle (x, y, w, h).
    void Camera(int32_t id, float x, float y, float w, float h)
    {
        CCamera& c = m_cameras[id];
        c.m_viewX = x, c.m_viewY = y, c.m_viewWidth = w, c.m_viewHeight = h;
        c.Build2DView(x + w / 2, y + h / 2);
        m_room.cameras[id] = &c;
    }

    // Display 1136 x 640 showing a 640 x 480 surface, letterboxed by 141
    // pixels on each side: view 0 fills the surface and looks at the room
    // through camera 5, view 1 covers its lower right quarter and looks
    // elsewhere through camera 6.
    void LetterboxedTwoViews()
    {
        Graphics_SetDisplaySize(1136, 640);
        GR_Window_Set_Client_Size(1136, 640);
        GR_Window_Set_Application_Surface(640, 480, true);
        g_KeepAspectRatio = true;
        Camera(5, 100, 50, 320, 240);
        Camera(6, 1000, 1000, 160, 120);
        GR_Window_View_Define(0, 0, 0, 640, 480, 100, 50, 320, 240, 0, -1, 5);
        GR_Window_View_Define(1, 320, 240, 320, 240, 1000, 1000, 160, 120, 0, -1, 6);
        m_room.shown[0] = m_room.shown[1] = true;
    }

    FakeRoom m_room;
    std::map<int32_t, CCamera> m_cameras;
    bool m_keep = false;
};

TEST_F(WindowViews, SurfaceAreaIsLetterboxedOnlyWhenTheAspectIsKept)
{
    struct Case {
        int displayW, displayH, appW, appH;
        bool keep, inUse;
        int left, top, right, bottom;
    } const cases[] = {
        {1024, 768, 640, 480, true, true, 0, 0, 1024, 768},      // same aspect
        {1136, 640, 640, 480, true, true, 141, 0, 994, 640},     // bars at the sides
        {640, 1136, 640, 480, true, true, 0, 328, 640, 808},     // bars above and below
        {1136, 640, 640, 480, false, true, 0, 0, 1136, 640},     // stretched
        {1136, 640, 640, 480, true, false, 0, 0, 1136, 640},     // no application surface
    };
    for (const Case& c : cases) {
        Graphics_SetDisplaySize(c.displayW, c.displayH);
        GR_Window_Set_Application_Surface(c.appW, c.appH, c.inUse);
        g_KeepAspectRatio = c.keep;
        int l = -1, t = -1, r = -1, b = -1;
        Get_FullScreenOffset(l, t, r, b);
        EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{c.left, c.top, c.right, c.bottom}))
            << c.displayW << " x " << c.displayH << " keep " << c.keep << " in use " << c.inUse;
    }
}

TEST_F(WindowViews, WindowPointsReachTheRoomThroughTheViewUnderThem)
{
    LetterboxedTwoViews();
    // The surface spans window x 141..995 (854 pixels for 640) and y 0..640
    // (640 for 480).
    struct Case {
        int mx, my;
        int view;            // under the point, -1 for none
        int roomX, roomY;    // through the views
    } const cases[] = {
        {141, 0, 0, 100, 50},        // surface corner: view 0's room corner
        {355, 160, 0, 180, 110},     // a quarter into view 0
        {568, 320, 1, 1000, 1000},   // both ports: the higher view wins
        {782, 400, 1, 1080, 1030},   // middle of view 1's camera, a quarter down
        {50, 0, -1, 66, 50},         // in the left bar: through view 0 all the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.mx << ", " << c.my);
        EXPECT_EQ(GR_Window_Views_Get_ID(c.mx, c.my), c.view);
        int x = -7, y = -7;
        EXPECT_EQ(GetViewForMouse(c.mx, c.my, x, y, true), c.view);
        GR_Window_Views_Convert(c.mx, c.my, x, y, true);
        EXPECT_EQ(x, c.roomX);
        EXPECT_EQ(y, c.roomY);
    }

    // Without the camera the point stays in the port's pixels.
    int x = 0, y = 0;
    GR_Window_View_Convert(1, 782, 400, x, y, false);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 60);
}

TEST_F(WindowViews, ViewsThatCannotConvertLeaveTheOutputsOrFallBack)
{
    LetterboxedTwoViews();
    GR_Window_View_Define(2, 0, 0, 0, 480, 0, 0, 100, 100, 0, -1, 5);  // no port width
    GR_Window_View_Define(3, 0, 0, 640, 480, 0, 0, 100, 100, 0, -1, 99); // no such camera
    m_room.shown[3] = true;
    struct Case {
        int view;
        int x, y;
    } const cases[] = {{2, -7, -7}, {32, -7, -7}, {-1, -7, -7}, {3, 160, 120}, {4, -7, -7}};
    for (const Case& c : cases) {
        int x = -7, y = -7;
        GR_Window_View_Convert(c.view, 355, 160, x, y, true);
        EXPECT_EQ(x, c.x) << "view " << c.view;
        EXPECT_EQ(y, c.y) << "view " << c.view;
    }

    // A hidden view is passed over; with none shown the room is stretched
    // over the surface, and without a room the point only loses the bar.
    m_room.shown.clear();
    int x = 0, y = 0;
    EXPECT_EQ(GR_Window_Views_Get_ID(568, 320), -1);
    GR_Window_Views_Convert(568, 320, x, y, true);
    EXPECT_EQ(x, 1000);  // 2000 / 854 x 427
    EXPECT_EQ(y, 750);   // 1500 / 640 x 320
    m_room.running = false;
    GR_Window_Views_Convert(50, 20, x, y, true);
    EXPECT_EQ(x, -91);
    EXPECT_EQ(y, 20);
}

TEST_F(WindowViews, RoomPointsConvertBackOnlyThroughDefinedViews)
{
    LetterboxedTwoViews();
    struct Case {
        int view;
        float x, y;
        int wx, wy;
    } const cases[] = {
        {1, 1080, 1030, 480, 300},     // back to the port pixel it came from
        {0, 180.25f, 110.25f, 160, 120},
        {7, 180.6f, 110.4f, 181, 110}, // undefined: the rounded room point
        {32, 12.5f, -3.5f, 13, -3},    // out of range: likewise
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        GR_Window_View_Convert_World(c.view, c.x, c.y, x, y);
        EXPECT_EQ(x, c.wx) << "view " << c.view;
        EXPECT_EQ(y, c.wy) << "view " << c.view;
    }
    // Undefining keeps the rest of the definition but stops the conversion.
    GR_Window_View_UnDefine(1);
    int x = 0, y = 0;
    GR_Window_View_Convert_World(1, 1080, 1030, x, y);
    EXPECT_EQ(x, 1080);
    EXPECT_EQ(GR_Window_View_Get(1)->cameraId, 6);
}

} // namespace
