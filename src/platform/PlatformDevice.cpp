#include "platform/PlatformDevice.h"

#include "platform/DeviceInfo.h"

// None until the host chooses one: without it there are no devices and the
// calls do nothing (a message is only in the log its caller wrote).
namespace {
const PlatformBackend* g_backend = nullptr;
} // namespace

void Platform_SetBackend(const PlatformBackend* backend) { g_backend = backend; }
const PlatformBackend* Platform_GetBackend() { return g_backend; }

void ShowMessageSync(const char* text)
{
    if (g_backend) g_backend->showMessage(text);
}
void CreateDesktopWindow(int width, int height)
{
    Platform_SetWindowSize(width, height);
    if (g_backend) g_backend->openWindow(width, height);
}
void qxDestroyWindow()
{
    if (g_backend) g_backend->closeWindow();
}
void QXPowersaveEnable(bool enable)
{
    if (g_backend) g_backend->setPowerSave(enable);
}
void GamepadInitM()
{
    if (g_backend) g_backend->openGamepads();
}
void GamePadRestart()
{
    if (g_backend) g_backend->restartGamepads();
}
