#include "platform/StandIns.h"

#include <iterator>

#include "core/Console.h"

void CallExtensionFunction(const char*, const char*, int, const char* const*, const double*, const int32_t*,
                           double&, std::string&, bool&)
{
    ReleaseConsoleOutput("Attempting to call extension function without any extensions\n");
}
void VirtualKeyboardSetUIset(const char*) {}
void InitGamepadFunctions() {}
void SdlPlatform_OpenGamepads() {}
void SdlPlatform_RestartGamepads() {}

StandInTable PlatformStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(CallExtensionFunction, "logs that no extension class exists; the result stays 0"),
        SOLVANE_STAND_IN(VirtualKeyboardSetUIset, "nothing: no on-screen keyboard"),
        SOLVANE_STAND_IN(InitGamepadFunctions, "nothing: no gamepad functions are registered"),
        SOLVANE_STAND_IN(SdlPlatform_OpenGamepads, "nothing: no gamepads are found"),
        SOLVANE_STAND_IN(SdlPlatform_RestartGamepads, "nothing"),
    };
    return {"platform", kEntries, std::size(kEntries)};
}
