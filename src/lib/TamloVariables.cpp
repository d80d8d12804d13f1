/*
 * Answers reads of six built-in variables about the system, the device and the window. Each getter
 * writes a real through its out pointer and returns true, ignoring the instance and the index. The
 * system type and the browser are constants; the others ask the platform layer at every read, so
 * nothing is cached here. The table ties names to getters, and InitTamloBuiltInVariables hands it
 * over whole.
 */
#include "lib/TamloVariables.h"

#include "core/RValue.h"
#include "platform/DeviceInfo.h"
#include "vm/BuiltinRegistrars.h"

namespace {

constexpr int kThisPlatform = 3;
constexpr int kNotInABrowser = -1;

bool GV_OsType(CInstance*, int32_t, RValue* out)
{
    SetReal(out, kThisPlatform);
    return true;
}

bool GV_OsDevice(CInstance*, int32_t, RValue* out)
{
    SetReal(out, Platform_DeviceKind());
    return true;
}

bool GV_OsVersion(CInstance*, int32_t, RValue* out)
{
    SetReal(out, Platform_OsVersion());
    return true;
}

bool GV_OsBrowser(CInstance*, int32_t, RValue* out)
{
    SetReal(out, kNotInABrowser);
    return true;
}

bool GV_BrowserWidth(CInstance*, int32_t, RValue* out)
{
    SetReal(out, Platform_WindowWidth());
    return true;
}

bool GV_BrowserHeight(CInstance*, int32_t, RValue* out)
{
    SetReal(out, Platform_WindowHeight());
    return true;
}

const BuiltinFill kTamloVariables[] = {
    {"os_type", GV_OsType, nullptr},
    {"os_device", GV_OsDevice, nullptr},
    {"os_version", GV_OsVersion, nullptr},
    {"os_browser", GV_OsBrowser, nullptr},
    {"browser_width", GV_BrowserWidth, nullptr},
    {"browser_height", GV_BrowserHeight, nullptr},
};

} // namespace

void InitTamloBuiltInVariables() { Variable_BuiltIn_FillAll(kTamloVariables); }
