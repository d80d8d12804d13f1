#include "platform/headless/HeadlessPlatform.h"

namespace {

void OpenWindow(int, int) {}
void CloseWindow() {}
void ShowMessage(const char*) {}
void SetPowerSave(bool) {}
// No desktop window: the window calls keep the full-screen device's values.
void SetWindowCaption(const char*) {}
void SetWindowPosition(int, int) {}
void SetWindowSize(int, int) {}
void SetWindowFullscreen(bool) {}
bool GetWindowPosition(int&, int&) { return false; }
bool GetWindowFullscreen(bool&) { return false; }

constexpr PlatformBackend kHeadless = {"headless",   OpenWindow,   CloseWindow,    ShowMessage,
                                       SetPowerSave,
                                       // The host's scripted controllers fill the table themselves.
                                       nullptr, nullptr,
                                       SetWindowCaption, SetWindowPosition, SetWindowSize,
                                       SetWindowFullscreen, GetWindowPosition, GetWindowFullscreen,
                                       // No dialogs: the queue answers them at once, in the log.
                                       nullptr};

} // namespace

const PlatformBackend* HeadlessPlatformBackend() { return &kHeadless; }
