/*
 * Gives these platform calls empty bodies, except Extension_Load, which answers true without
 * reading its data, so its caller sees success.
 */
#include "platform/PlatformModule.h"

#include "core/SystemLog.h"

void ShowMessageSync(const char*) {}

void IO_Render() {}
void CreateDesktopWindow(int width, int height) {}
void qxDestroyWindow() {}
void QXPowersaveEnable(bool enable) {}
bool Extension_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
void Extension_PrePrepare() {}
void GamepadInitM() {}
void GamePadRestart() {}
void CleanGestures() {}
