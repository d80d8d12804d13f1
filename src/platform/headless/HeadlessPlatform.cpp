#include "platform/headless/HeadlessPlatform.h"

namespace {

void OpenWindow(int, int) {}
void CloseWindow() {}
void ShowMessage(const char*) {}
void SetPowerSave(bool) {}
void OpenGamepads() {}
void RestartGamepads() {}

constexpr PlatformBackend kHeadless = {"headless",   OpenWindow,   CloseWindow,    ShowMessage,
                                       SetPowerSave, OpenGamepads, RestartGamepads};

} // namespace

const PlatformBackend* HeadlessPlatformBackend() { return &kHeadless; }
