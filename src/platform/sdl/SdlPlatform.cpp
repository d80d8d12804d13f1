/*
 * Implements the window back end as a table of functions around one SDL window. While no window is
 * open, the setters do nothing, the getters report false and the content scale is 1. Opening a
 * window replaces the one before it, and the graphics side is told of each change. Dialogs,
 * gamepads and rumble are passed on to their own modules, while the accelerometer and clipboard
 * are handled here.
 */
#include "platform/sdl/SdlPlatform.h"

#include "core/Console.h"
#include "gfx/Window.h"
#include "gfx/sdl/SdlGraphics.h"
#include "platform/DesktopOpen.h"
#include "platform/sdl/SdlGamepads.h"
#include "platform/sdl/SdlDialogs.h"
#include "platform/sdl/library/SdlLibrary.h"

namespace {

SDL_Window* g_window = nullptr;

void CloseWindow()
{
    if (!g_window) return;
    // Graphics lets go of the window before it is destroyed, so it is not left with a dead
    // pointer.
    SdlGraphics_SetWindow(nullptr);
    Sdl().SDL_DestroyWindow(g_window);
    g_window = nullptr;
}

void OpenWindow(int width, int height)
{
    // The old window goes first, so there is at most one at a time.
    CloseWindow();
    // The context is asked for when the device opens; its kind is fixed
    // when the window is made.
    Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    Sdl().SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Sizes below 1 become 1. With high DPI allowed, the drawable can have more pixels than the
    // window has points; ContentScale gives the ratio.
    g_window = Sdl().SDL_CreateWindow("solvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width > 0 ? width : 1,
                                height > 0 ? height : 1, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!g_window) DebugConsoleOutput("Window: cannot make the %d x %d window (%s)\n", width, height, Sdl().SDL_GetError());
    // After a failure this passes null, so graphics holds no window either.
    SdlGraphics_SetWindow(g_window);
}

// Blocks until the player dismisses it; without a display no window is
// made, and the text stays only in the log its caller wrote.
void ShowMessage(const char* text)
{
    // Null caption and text are replaced before the call, because a std::string cannot be built
    // from a null pointer.
    const char* caption = GR_Window_Get_Caption();
    if (!SdlDialogs_ShowMessage(caption ? caption : "Made with Solvane", text ? text : ""))
        DebugConsoleOutput("Window: cannot show a message box\n");
}

void SetPowerSave(bool enable)
{
    if (enable) Sdl().SDL_EnableScreenSaver();
    else Sdl().SDL_DisableScreenSaver();
}

void SetWindowCaption(const char* text)
{
    if (g_window) Sdl().SDL_SetWindowTitle(g_window, text);
}
void SetWindowPosition(int x, int y)
{
    if (g_window) Sdl().SDL_SetWindowPosition(g_window, x, y);
}
void SetWindowSize(int width, int height)
{
    // SDL refuses sizes below 1; a game's 0 keeps a 1-pixel window.
    if (g_window) Sdl().SDL_SetWindowSize(g_window, width > 0 ? width : 1, height > 0 ? height : 1);
}
void SetWindowFullscreen(bool on)
{
    // Desktop full screen covers the screen without changing the display mode; 0 returns to a
    // window.
    if (g_window) Sdl().SDL_SetWindowFullscreen(g_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}
// False means no window, and x and y are then left untouched.
bool GetWindowPosition(int& x, int& y)
{
    if (!g_window) return false;
    Sdl().SDL_GetWindowPosition(g_window, &x, &y);
    return true;
}
bool GetWindowFullscreen(bool& on)
{
    if (!g_window) return false;
    on = (Sdl().SDL_GetWindowFlags(g_window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
    return true;
}

void OpenWithDesktop(const char* url) { DesktopOpen(url); }

// Typing reaches the game through SDL's text input, which a desktop keeps
// on: only a screen keyboard is taken away again.
void ShowKeyboard(bool show, int, int, int)
{
    if (show) Sdl().SDL_StartTextInput();
    else if (Sdl().SDL_HasScreenKeyboardSupport()) Sdl().SDL_StopTextInput();
}

// Non-null once started, which also makes a repeated start succeed at once.
SDL_Sensor* g_accelerometer = nullptr;

bool StartAccelerometer()
{
    if (g_accelerometer) return true;
    // SDL counts subsystem starts, so a start that finds no sensor is undone below and failed
    // attempts do not add up.
    if (Sdl().SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return false;
    for (int i = 0; i < Sdl().SDL_NumSensors(); ++i) {
        if (Sdl().SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
        // The first accelerometer that opens is used; one that fails to open does not end the
        // search.
        g_accelerometer = Sdl().SDL_SensorOpen(i);
        if (g_accelerometer) return true;
    }
    // No sensor: the tilt stays level.
    Sdl().SDL_QuitSubSystem(SDL_INIT_SENSOR);
    return false;
}

// On false, xyz keeps what the caller had in it.
bool ReadAccelerometer(float xyz[3])
{
    if (!g_accelerometer) return false;
    Sdl().SDL_SensorUpdate();
    float data[3];
    if (Sdl().SDL_SensorGetData(g_accelerometer, data, 3) != 0) return false;
    // SDL reports metres per second squared and the result is in units of g: 9.80665 becomes 1.
    for (int i = 0; i < 3; ++i) xyz[i] = data[i] / SDL_STANDARD_GRAVITY;
    return true;
}

float ContentScale()
{
    if (!g_window) return 1.0f;
    int points = 0, pixels = 0, h = 0;
    Sdl().SDL_GetWindowSize(g_window, &points, &h);
    Sdl().SDL_GL_GetDrawableSize(g_window, &pixels, &h);
    // Compares widths only: 800 points drawn with 1600 pixels give 2. A width of zero falls back
    // to 1, which also avoids dividing by zero.
    return points > 0 && pixels > 0 ? float(pixels) / float(points) : 1.0f;
}

// SDL's clipboard is the desktop's; its text comes back as UTF-8.
bool HasClipboardText() { return Sdl().SDL_HasClipboardText() == SDL_TRUE; }
bool GetClipboardText(std::string& text)
{
    if (Sdl().SDL_HasClipboardText() != SDL_TRUE) return false;
    // SDL allocates this copy, so it has to be released with SDL_free once text holds its own.
    char* got = Sdl().SDL_GetClipboardText();
    if (!got) return false;
    text = got;
    Sdl().SDL_free(got);
    return true;
}
void SetClipboardText(const char* text) { Sdl().SDL_SetClipboardText(text); }

// Entries are matched by position and must follow the order of PlatformBackend's fields. Swapping
// two of the same signature, such as SetWindowPosition and SetWindowSize, would still compile.
constexpr PlatformBackend kWindow = {"window",     OpenWindow,   CloseWindow,    ShowMessage,
                                     SetPowerSave, SdlGamepads_Open, SdlGamepads_Poll,
                                     SetWindowCaption, SetWindowPosition, SetWindowSize,
                                     SetWindowFullscreen, GetWindowPosition, GetWindowFullscreen,
                                     SdlDialogs_Show, OpenWithDesktop, SdlGamepads_ApplyMapping,
                                     ShowKeyboard, StartAccelerometer, ReadAccelerometer, ContentScale,
                                     HasClipboardText, GetClipboardText, SetClipboardText,
                                     SdlGamepads_HapticLevel, SdlGamepads_HapticPulse};

} // namespace

const PlatformBackend* SdlPlatformBackend() { return &kWindow; }
// Null while no window is open. The back end keeps ownership, and the pointer is invalid once the
// window is closed or replaced, so ask again rather than store it.
SDL_Window* SdlPlatform_Window() { return g_window; }
