/*
 * Passes the runtime's device calls on to the table of operations that g_backend points at.
 * Optional entries are tested before the call, and a null one gives that call's fallback: nothing
 * done, 0, 1, false or a log line. The clipboard falls back to a string kept in this process
 * instead. The table is held by pointer and read at call time, so it must outlive its last use,
 * and choosing another one takes effect with the next call.
 */
#include "platform/PlatformDevice.h"

#include "core/Console.h"
#include "gfx/Window.h"
#include "platform/DeviceInfo.h"

// None until the host chooses one: without it there are no devices and the
// calls do nothing (a message is only in the log its caller wrote).
namespace {
const PlatformBackend* g_backend = nullptr;
} // namespace

void Platform_SetBackend(const PlatformBackend* backend) { g_backend = backend; }
const PlatformBackend* Platform_GetBackend() { return g_backend; }

int Platform_HapticLevel() { return g_backend && g_backend->hapticLevel ? g_backend->hapticLevel() : 0; }

void Platform_HapticPulse(float strength, int milliseconds)
{
    if (g_backend && g_backend->hapticPulse) g_backend->hapticPulse(strength, milliseconds);
}

void ShowMessageSync(const char* text)
{
    // showMessage, openWindow, closeWindow and setPowerSave are called without testing the entry,
    // so a back end must fill in all four.
    if (g_backend) g_backend->showMessage(text);
}
void CreateDesktopWindow(int width, int height)
{
    // The sizes are set before openWindow runs, and also when there is no back end to open
    // anything.
    Platform_SetWindowSize(width, height);
    GR_Window_Set_Region(width, height);
    GR_Window_Set_Client_Size(width, height);
    if (g_backend) g_backend->openWindow(width, height);
}
void qxDestroyWindow()
{
    if (g_backend) g_backend->closeWindow();
}
namespace {
// The clipboard of a platform without one: what game code set last.
std::string g_ownClipboard;
bool g_ownClipboardSet = false;
} // namespace

bool Platform_ClipboardHasText()
{
    if (g_backend && g_backend->hasClipboardText) return g_backend->hasClipboardText();
    // Empty text counts as no text here, although the getter still succeeds with it: after setting
    // "" this answers false, while Platform_GetClipboardText answers true with an empty string.
    return g_ownClipboardSet && !g_ownClipboard.empty();
}

bool Platform_GetClipboardText(std::string& text)
{
    if (g_backend && g_backend->getClipboardText) return g_backend->getClipboardText(text);
    if (!g_ownClipboardSet) return false;
    text = g_ownClipboard;
    return true;
}

void Platform_SetClipboardText(const char* text)
{
    if (g_backend && g_backend->setClipboardText) {
        // Null is turned into empty text, so the back end always gets a valid string.
        g_backend->setClipboardText(text ? text : "");
        return;
    }
    g_ownClipboard = text ? text : "";
    g_ownClipboardSet = true;
}

int OpenURL(const char* url)
{
    if (g_backend && g_backend->openUrl) g_backend->openUrl(url);
    else DebugConsoleOutput("OpenURL: nothing here opens %s\n", url);
    return 0;
}
void QXPowersaveEnable(bool enable)
{
    if (g_backend) g_backend->setPowerSave(enable);
}
void Platform_OpenGamepads()
{
    if (g_backend && g_backend->openGamepads) g_backend->openGamepads();
}
void Platform_PollGamepads()
{
    if (g_backend && g_backend->pollGamepads) g_backend->pollGamepads();
}
void Platform_ApplyGamepadMapping(int64_t controller, const SGamepadMapping* mapping)
{
    // A negative controller number stops here; a null mapping goes through, since it asks for the
    // earlier one.
    if (controller >= 0 && g_backend && g_backend->applyGamepadMapping) g_backend->applyGamepadMapping(controller, mapping);
}
void Platform_StartAccelerometer()
{
    if (g_backend && g_backend->startAccelerometer) g_backend->startAccelerometer();
}
void Platform_ReadAccelerometer(float xyz[3])
{
    if (g_backend && g_backend->readAccelerometer) g_backend->readAccelerometer(xyz);
}
float Platform_ContentScale()
{
    if (!g_backend) return 0.0f;
    return g_backend->contentScale ? g_backend->contentScale() : 1.0f;
}
void Platform_SetWindowCaption(const char* text)
{
    if (g_backend && g_backend->setWindowCaption) g_backend->setWindowCaption(text ? text : "");
}
void Platform_SetWindowPosition(int x, int y)
{
    if (g_backend && g_backend->setWindowPosition) g_backend->setWindowPosition(x, y);
}
void Platform_ResizeWindow(int width, int height)
{
    if (g_backend && g_backend->setWindowSize) g_backend->setWindowSize(width, height);
}
void Platform_SetWindowFullscreen(bool on)
{
    if (g_backend && g_backend->setWindowFullscreen) g_backend->setWindowFullscreen(on);
}
bool Platform_GetWindowPosition(int& x, int& y)
{
    // The chain stops at the first null or false, so x and y are left alone unless the back end's
    // getter is reached.
    return g_backend && g_backend->getWindowPosition && g_backend->getWindowPosition(x, y);
}
bool Platform_GetWindowFullscreen(bool& on)
{
    return g_backend && g_backend->getWindowFullscreen && g_backend->getWindowFullscreen(on);
}
