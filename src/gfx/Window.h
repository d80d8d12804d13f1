// The window as the game sees it: the table of view definitions that room
// drawing fills every frame, the sizes of the display, the window's client
// area and the application surface, and the conversions between window
// (mouse and touch) coordinates, application-surface coordinates, room
// coordinates seen through a view's camera and GUI coordinates. The settings
// a desktop window has (colour, caption, size limits, cursor) are kept here
// for reading back.
#pragma once

#include <cstdint>

constexpr int kWindowViewCount = 32;

struct WindowViewDef {
    bool defined = false;
    float viewX = 0, viewY = 0, viewW = 0, viewH = 0;
    float portX = 0, portY = 0, portW = 0, portH = 0;
    float angle = 0;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};

// What the window needs from the running room, which it cannot see: set by
// the runner at start-up. Each entry may be null (no room, no cameras).
struct WindowRoomSource {
    // The running room's size; false without a room.
    bool (*roomSize)(int& width, int& height);
    // Whether the room's view is visible and draws to the application surface.
    bool (*viewShown)(int index);
    // The camera's view x projection matrix or its inverse (rebuilt first when
    // marked dirty); false when the camera does not exist.
    bool (*cameraMatrix)(int32_t cameraId, bool inverse, float out[16]);
};
void Window_SetRoomSource(const WindowRoomSource& source);

void INITIALIZE_Graphics_Window();

void GR_Window_View_Define(int index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                           float viewW, float viewH, float angle, int surfaceId, int cameraId);
void GR_Window_View_UnDefine(int index);
// The definition of a view 0..31; null for any other index.
const WindowViewDef* GR_Window_View_Get(int index);

// Sizes the conversions use. The client area is the window's drawable in
// pixels; the application surface is the surface the game draws into. A size
// never set follows the display's.
void GR_Window_Set_Client_Size(int width, int height);
void GR_Window_Set_Application_Surface(int width, int height, bool inUse);
// The application surface over the bounding box of the views' ports.
void GR_Window_Set_Port_Scale(float x, float y);
void GR_Window_Set_Region(int width, int height);

// The area the application surface occupies on the display.
void Get_FullScreenOffset(int& left, int& top, int& right, int& bottom);

// Window point to a view's port (and through its camera into the room).
void GR_Window_View_Convert(int view, int windowX, int windowY, int& outX, int& outY, bool useCamera);
// Room point to window point through a view's camera.
void GR_Window_View_Convert_World(int view, float x, float y, int& outX, int& outY);
// The shown view under a window point, or -1.
int GR_Window_Views_Get_ID(int windowX, int windowY);
// The shown view under a window point with the point converted through it
// (the outputs hold the last conversion made), or -1.
int GetViewForMouse(int windowX, int windowY, int& outX, int& outY, bool useCamera);
// A window point in room coordinates through the view under it.
void GR_Window_Views_Convert(int windowX, int windowY, int& outX, int& outY, bool useCamera);

// The back-buffer-to-GUI matrix of the last GUI pass (16 floats, row order,
// translation in 12 and 13); the identity until the first GUI pass, so that
// GUI space is window space until a game's GUI is laid out.
void GR_Window_Set_Screen_To_GUI(const float matrix[16]);
// A window (mouse or touch) point in GUI coordinates.
void ConvertRawToGUI(float x, float y, float& guiX, float& guiY);
float mouse_x_to_gui(float x, float y);
float mouse_y_to_gui(float x, float y);

int GR_Window_Get_Region_Width();
int GR_Window_Get_Region_Height();
int GR_Window_Get_Width();
int GR_Window_Get_Height();

void GR_Window_Set_Color(uint32_t colour);
uint32_t GR_Window_Get_Color();
void GR_Window_Set_Caption(const char* text);
// Null until the first caption is set.
const char* GR_Window_Get_Caption();

// Kept and never used: a full-screen device has no limits or cursor.
void GR_Window_Set_Min_Width(int v);
void GR_Window_Set_Max_Width(int v);
void GR_Window_Set_Min_Height(int v);
void GR_Window_Set_Max_Height(int v);
void GR_Window_Set_Cursor(int cursor);

// Whether a room is running (the window asks the runner's source).
bool Window_HasRoom();
