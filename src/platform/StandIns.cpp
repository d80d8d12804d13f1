#include "platform/StandIns.h"

#include <iterator>

void Extension_PrePrepare() {}
void VirtualKeyboardSetUIset(const char*) {}
void InitGamepadFunctions() {}
void SdlPlatform_OpenGamepads() {}
void SdlPlatform_RestartGamepads() {}

StandInTable PlatformStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Extension_PrePrepare, "nothing"),
        SOLVANE_STAND_IN(VirtualKeyboardSetUIset, "nothing: no on-screen keyboard"),
        SOLVANE_STAND_IN(InitGamepadFunctions, "nothing: no gamepad functions are registered"),
        SOLVANE_STAND_IN(SdlPlatform_OpenGamepads, "nothing: no gamepads are found"),
        SOLVANE_STAND_IN(SdlPlatform_RestartGamepads, "nothing"),
    };
    return {"platform", kEntries, std::size(kEntries)};
}
