/*
 * Converts points between the window, the application surface, the views' ports, the room and the
 * GUI, and keeps the window's settings, all in the one g_window. The setters only store values,
 * and each conversion reads them afresh, so a change counts from the next call. A window point
 * first loses the letterbox bars and is scaled to application pixels, then is matched against the
 * view ports and, if asked, taken through a camera matrix into the room. Room size, view
 * visibility and matrices come from callbacks that may be absent, and each use tests for that.
 */
#include "gfx/Window.h"

#include <cmath>
#include <cstring>
#include <string>

#include "gfx/GraphicsDevice.h"

namespace {

struct WindowState {
    WindowViewDef views[kWindowViewCount];
    WindowRoomSource room = {};
    bool appSurfaceInUse = true;
    int appWidth = 0, appHeight = 0;  // 0: the display's
    int clientWidth = 0, clientHeight = 0;
    int regionWidth = 0, regionHeight = 0;
    float portScaleX = 1, portScaleY = 1;
    float screenToGui[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t colour = 0xFF000000u;
    bool hasCaption = false;
    std::string caption;
    int minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0, cursor = 0;
};

WindowState g_window;

int AppWidth() { return g_window.appWidth > 0 ? g_window.appWidth : Graphics_DisplayWidth(); }
int AppHeight() { return g_window.appHeight > 0 ? g_window.appHeight : Graphics_DisplayHeight(); }
int ClientWidth() { return g_window.clientWidth > 0 ? g_window.clientWidth : Graphics_DisplayWidth(); }
int ClientHeight() { return g_window.clientHeight > 0 ? g_window.clientHeight : Graphics_DisplayHeight(); }

// The size tests also guard the divisions by the application's width and height in the letterbox
// code.
bool Letterboxed() { return g_KeepAspectRatio && g_window.appSurfaceInUse && AppWidth() > 0 && AppHeight() > 0; }

// Truncates toward zero; a value past int's range (a zero-sized window or
// port gives infinities) becomes 0 rather than an undefined conversion.
int Truncate(double v)
{
    if (!std::isfinite(v) || v >= 2147483647.0 || v <= -2147483648.0) return 0;
    return int(v);
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int Round(double v) { return Truncate(std::floor(v + 0.5)); }

void LetterboxOffsets(int& ox, int& oy)
{
    ox = oy = 0;
    if (!Letterboxed()) return;
    const double w = Graphics_DisplayWidth(), h = Graphics_DisplayHeight();
    const double aw = AppWidth(), ah = AppHeight(), a = aw / ah;
    // Compares the height the picture needs at full width with the display's, so at most one
    // offset is set. A 480x360 surface on a 1280x720 display would need 960 lines, so it fills the
    // height, is 960 wide and leaves ox = 160.
    if (w / a < h)
        oy = Round((h - ah / aw * w) / 2);
    else
        ox = Round((w - a * h) / 2);
}

// A window point in application-surface pixels.
void ToApplication(int mx, int my, int& ax, int& ay)
{
    int ox, oy;
    LetterboxOffsets(ox, oy);
    // Continuing that case with the client at display size and a port scale of 1: 480 / (1280 -
    // 320) is 0.5, so mx 640 becomes 240. A point on the left bar comes out negative: mx 100 gives
    // -30.
    ax = Truncate(AppWidth() / double(float(ClientWidth() - 2 * ox)) / g_window.portScaleX * (mx - ox));
    ay = Truncate(AppHeight() / double(float(ClientHeight() - 2 * oy)) / g_window.portScaleY * (my - oy));
}

bool Shown(int index)
{
    // Without a visibility callback no view counts as shown.
    return g_window.views[index].defined && g_window.room.viewShown && g_window.room.viewShown(index);
}

bool PortContains(const WindowViewDef& v, int ax, int ay)
{
    // The right and bottom edges are outside: a port at 0 of width 320 holds 0 to 319, so ports
    // side by side never claim the same pixel.
    return v.portX <= ax && ax < v.portX + v.portW && v.portY <= ay && ay < v.portY + v.portH;
}

bool AnyShown()
{
    for (int i = 0; i < kWindowViewCount; ++i)
        if (Shown(i)) return true;
    return false;
}

// When this is false the sizes may be unset, so callers must not read them.
bool HasRoom(int& width, int& height) { return g_window.room.roomSize && g_window.room.roomSize(width, height); }

} // namespace

void Window_SetRoomSource(const WindowRoomSource& source) { g_window.room = source; }

void INITIALIZE_Graphics_Window()
{
    // A game starts with the window's defaults, not with the caption, colour,
    // sizes and views of a game run before it in the same process. Only the
    // room source, set by the runner's hooks, stays.
    const WindowRoomSource room = g_window.room;
    g_window = WindowState();
    g_window.room = room;
}

void GR_Window_View_Define(int index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                           float viewW, float viewH, float angle, int surfaceId, int cameraId)
{
    if (index < 0 || index >= kWindowViewCount) return;
    // The initialiser is positional and puts the view rectangle before the port, the reverse of
    // the parameters; swapping them would compile unnoticed.
    g_window.views[index] = {true, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, surfaceId, cameraId};
}

void GR_Window_View_UnDefine(int index)
{
    // Only the mark is cleared. GR_Window_View_Get still returns the old numbers, so its callers
    // have to check defined.
    if (index >= 0 && index < kWindowViewCount) g_window.views[index].defined = false;
}

const WindowViewDef* GR_Window_View_Get(int index)
{
    return index >= 0 && index < kWindowViewCount ? &g_window.views[index] : nullptr;
}

void GR_Window_Set_Client_Size(int width, int height)
{
    g_window.clientWidth = width;
    g_window.clientHeight = height;
}

void GR_Window_Set_Application_Surface(int width, int height, bool inUse)
{
    g_window.appWidth = width;
    g_window.appHeight = height;
    g_window.appSurfaceInUse = inUse;
}

void GR_Window_Set_Port_Scale(float x, float y)
{
    g_window.portScaleX = x;
    g_window.portScaleY = y;
}

void GR_Window_Set_Region(int width, int height)
{
    g_window.regionWidth = width;
    g_window.regionHeight = height;
}

// Gives the picture's edges, not its size: the 480x360 surface on a 1280x720 display yields left
// 160, right 1120, top 0 and bottom 720.
void Get_FullScreenOffset(int& left, int& top, int& right, int& bottom)
{
    const double w = Graphics_DisplayWidth(), h = Graphics_DisplayHeight();
    left = top = 0;
    right = int(w);
    bottom = int(h);
    if (!Letterboxed()) return;
    const double aw = AppWidth(), ah = AppHeight(), a = aw / ah;
    if (w / a < h) {
        top = Round((h - ah / aw * w) / 2);
        right = Round(w);
        bottom = Round(ah / aw * w + top);
    } else {
        left = Round((w - a * h) / 2);
        right = Round(a * h + left);
        bottom = Round(h);
    }
}

void GR_Window_View_Convert(int view, int windowX, int windowY, int& outX, int& outY, bool useCamera)
{
    if (view < 0 || view >= kWindowViewCount) return;
    const WindowViewDef& v = g_window.views[view];
    // The outputs are left as they were for an undefined view or an empty port, so callers should
    // set them beforehand.
    if (!v.defined || v.portW == 0 || v.portH == 0) return;
    int ax, ay;
    ToApplication(windowX, windowY, ax, ay);
    outX = ax - int(v.portX);
    outY = ay - int(v.portY);
    float m[16];
    // Without the camera step the result stays in pixels from the port's corner.
    if (!useCamera || !g_window.room.cameraMatrix || !g_window.room.cameraMatrix(v.cameraId, true, m)) return;
    // Port pixels become -1 to 1: 80 in a port 320 wide gives -0.5. With m[0] and m[12] both 160
    // and m[4] zero, that lands at room x 80.
    const double nx = outX / double(v.portW) * 2 - 1, ny = outY / double(v.portH) * 2 - 1;
    outX = Truncate(m[12] + nx * m[0] + ny * m[4] + 0.5);
    outY = Truncate(m[13] + nx * m[1] + ny * m[5] + 0.5);
}

void GR_Window_View_Convert_World(int view, float x, float y, int& outX, int& outY)
{
    // The rounded input is the answer whenever the view or its camera matrix cannot be used.
    outX = Round(x);
    outY = Round(y);
    if (view < 0 || view >= kWindowViewCount) return;
    // Only a defined view converts, as for the window-to-room direction.
    const WindowViewDef& v = g_window.views[view];
    if (!v.defined || v.viewW == 0 || v.viewH == 0) return;
    float m[16];
    if (!g_window.room.cameraMatrix || !g_window.room.cameraMatrix(v.cameraId, false, m)) return;
    // The perspective divisor, 1 for a plain orthographic matrix. If it is 0, the results are not
    // finite and Truncate turns them into 0.
    const double w = m[15] + x * m[3] + y * m[7];
    outX = Truncate(((m[12] + x * m[0] + y * m[4]) / w * 0.5 + 0.5) * v.portW + v.portX);
    outY = Truncate(((m[13] + x * m[1] + y * m[5]) / w * 0.5 + 0.5) * v.portH + v.portY);
}

int GR_Window_Views_Get_ID(int windowX, int windowY)
{
    int rw, rh;
    if (!HasRoom(rw, rh)) return -1;
    int ax, ay;
    ToApplication(windowX, windowY, ax, ay);
    // Searched from the highest index down, so where ports overlap the highest-numbered shown view
    // wins.
    for (int i = kWindowViewCount - 1; i >= 0; --i)
        if (Shown(i) && PortContains(g_window.views[i], ax, ay)) return i;
    return -1;
}

int GetViewForMouse(int windowX, int windowY, int& outX, int& outY, bool useCamera)
{
    int ax, ay;
    ToApplication(windowX, windowY, ax, ay);
    for (int i = kWindowViewCount - 1; i >= 0; --i) {
        if (!Shown(i)) continue;
        // Converted before the port test on purpose of the result: a point outside every port
        // returns -1 but still leaves the outputs of the last view that converted.
        GR_Window_View_Convert(i, windowX, windowY, outX, outY, useCamera);
        if (PortContains(g_window.views[i], ax, ay)) return i;
    }
    return -1;
}

void GR_Window_Views_Convert(int windowX, int windowY, int& outX, int& outY, bool useCamera)
{
    int ox, oy;
    LetterboxOffsets(ox, oy);
    int rw, rh;
    // With no room there is nothing to scale to; only the bars are taken off.
    if (!HasRoom(rw, rh)) {
        outX = windowX - ox;
        outY = windowY - oy;
        return;
    }
    if (!AnyShown()) {
        // With no view shown the client area inside the bars spans the whole room: a room 640 wide
        // in a 1280 client without bars puts windowX 320 at 160.
        outX = Truncate(rw / double(float(ClientWidth() - 2 * ox)) * (windowX - ox));
        outY = Truncate(rh / double(float(ClientHeight() - 2 * oy)) * (windowY - oy));
        return;
    }
    GetViewForMouse(windowX, windowY, outX, outY, useCamera);
}

void GR_Window_Set_Screen_To_GUI(const float matrix[16])
{
    // The size is taken from the member because the parameter is really a pointer, whose sizeof
    // would copy only a few bytes.
    std::memcpy(g_window.screenToGui, matrix, sizeof g_window.screenToGui);
}

void ConvertRawToGUI(float x, float y, float& guiX, float& guiY)
{
    const float* m = g_window.screenToGui;
    // With m[0] at 0.5, m[4] at 0 and m[12] at 10, an x of 100 gives 60. There is no perspective
    // divide, so the matrix has to be affine.
    guiX = m[12] + x * m[0] + y * m[4];
    guiY = m[13] + x * m[1] + y * m[5];
}

// Needs y as well, since a matrix that rotates or skews mixes it into x through m[4].
float mouse_x_to_gui(float x, float y)
{
    float gx, gy;
    ConvertRawToGUI(x, y, gx, gy);
    return gx;
}

float mouse_y_to_gui(float x, float y)
{
    float gx, gy;
    ConvertRawToGUI(x, y, gx, gy);
    return gy;
}

int GR_Window_Get_Region_Width() { return g_window.regionWidth; }
int GR_Window_Get_Region_Height() { return g_window.regionHeight; }
int GR_Window_Get_Width() { return Graphics_DisplayWidth(); }
int GR_Window_Get_Height() { return Graphics_DisplayHeight(); }

// Stored opaque and read back without alpha: 0x123456 is kept as 0xFF123456 and returned as
// 0x123456.
void GR_Window_Set_Color(uint32_t colour) { g_window.colour = colour | 0xFF000000u; }
uint32_t GR_Window_Get_Color() { return g_window.colour & 0xFFFFFFu; }

void GR_Window_Set_Caption(const char* text)
{
    g_window.hasCaption = true;
    g_window.caption = text ? text : "";
}

// Null means no caption was ever set, while setting a null text gives an empty string. The pointer
// is into g_window, so it must not be kept past the next caption change or
// INITIALIZE_Graphics_Window.
const char* GR_Window_Get_Caption() { return g_window.hasCaption ? g_window.caption.c_str() : nullptr; }

void GR_Window_Set_Min_Width(int v) { g_window.minWidth = v; }
void GR_Window_Set_Max_Width(int v) { g_window.maxWidth = v; }
void GR_Window_Set_Min_Height(int v) { g_window.minHeight = v; }
void GR_Window_Set_Max_Height(int v) { g_window.maxHeight = v; }
void GR_Window_Set_Cursor(int cursor) { g_window.cursor = cursor; }

bool Window_HasRoom()
{
    int w, h;
    return HasRoom(w, h);
}
