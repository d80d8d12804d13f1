// The operating system and the device as game code asks about them: the
// timer, tilt, the device's facts, language and region, DPI, network,
// power saving, orientations and the raw mouse positions. A fact Linux
// cannot know answers as "not available" does (0).
#include <cstring>
#include <string>

#include "core/Environment.h"
#include "core/Error.h"
#include "core/GameFile.h"
#include "core/RValue.h"
#include "core/Timing.h"
#include "data/DsAsyncMap.h"
#include "data/DsLock.h"
#include "data/DsMap.h"
#include "data/DsTable.h"
#include "gfx/GraphicsCapabilities.h"
#include "lib/TamloFunctions.h"
#include "platform/InputState.h"
#include "platform/OsInfo.h"
#include "platform/OsPause.h"
#include "platform/PlatformDevice.h"
#include "platform/ViewController.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// The state number for a working connection; F_OsIsNetworkConnected compares against it, and
// scripts see only the resulting true or false.
constexpr int kConnected = 2;

// The count becomes a double, which holds whole numbers exactly up to 2^53.
void F_GetTimer(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, double(Timing_Time())); }

// The accelerometer starts at the first query, which reads level (0);
// without a sensor the tilt stays level.
void F_DeviceGetTiltX(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, TiltValue(0)); }
// The index picks the axis: 0 for x, 1 for y, 2 for z.
void F_DeviceGetTiltY(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, TiltValue(1)); }
void F_DeviceGetTiltZ(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, TiltValue(2)); }

// Builds a new ds_map on each call and answers a reference to it. Nothing here destroys the map,
// so it belongs to the script, and a game that asks every step piles up maps unless it destroys
// them.
void F_OsGetInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The facts are gathered before the lock is taken, so the data structures are not held up
    // while the system is queried.
    const OsFacts f = Platform_OsFacts();
    const int index = CreateDsMap(0);
    DS_AutoMutex lock;
    // The map is looked up by index under the lock and used only while the lock is held. If the
    // lookup finds nothing, the filling is skipped and the reference is still returned.
    CDS_Map* map = GetDsMap(index);
    if (map) {
        // Each entry carries either a text, with 0 as its number, or a number, with a null text.
        map->Add("name", 0, f.hostName.c_str());
        map->Add("systemName", 0, f.systemName.c_str());
        map->Add("systemVersion", 0, f.systemVersion.c_str());
        // The machine name answers three keys, model, localisedModel and platform, so scripts that
        // read any of them get the same text.
        map->Add("model", 0, f.machine.c_str());
        map->Add("localisedModel", 0, f.machine.c_str());
        map->Add("uiIdiom", 0, nullptr);
        map->Add("platform", 0, f.machine.c_str());
        map->Add("hwModel", 0, f.hardwareModel.c_str());
        map->Add("freeDiskSpace", f.freeDiskSpace, nullptr);
        map->Add("totalDiskSpace", f.totalDiskSpace, nullptr);
        map->Add("cpuFrequency", f.cpuFrequency, nullptr);
        // Reported as a plain 0, like uiIdiom above, so the key exists even though there is no
        // value for it.
        map->Add("busFrequency", 0, nullptr);
        map->Add("cpuCount", f.cpuCount, nullptr);
        map->Add("totalMemory", f.totalMemory, nullptr);
        map->Add("userMemory", f.userMemory, nullptr);
        map->Add("maxSocketBufferSize", f.maxSocketBufferSize, nullptr);
        AddGraphicsInfo(map);
        const char* udid = QXUDID();
        // The key is left out when there is no identifier or only the placeholder text, so scripts
        // have to check that it exists. Longer identifiers are cut to their first 2047 bytes.
        if (udid && strcmp(udid, "NOT YET SUPPORTED") != 0) map->Add("udid", 0, std::string(udid).substr(0, 2047).c_str());
        map->Add("is64bit", 1, nullptr);
    }
    SetRef(&result, REF_DS_MAP, index);
}

// A game file without a configuration name answers "Default", so scripts never get an empty text
// here.
void F_OsGetConfig(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QXCreateString(&result, g_Header.configName.empty() ? "Default" : g_Header.configName.c_str());
}

void F_OsGetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*) { QXCreateString(&result, Platform_Language()); }
void F_OsGetRegion(RValue& result, CInstance*, CInstance*, int, RValue*) { QXCreateString(&result, Platform_Region()); }
void F_DisplayGetDpiX(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, Platform_DpiX()); }
void F_DisplayGetDpiY(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, Platform_DpiY()); }
// No on-screen keyboard on the desktop.
void F_DeviceIsKeypadOpen(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 0); }
void F_OsIsPaused(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, OSPause_IsPaused() ? 1 : 0); }
// Fixed answers for questions with nothing to look up: window_has_focus gets 1, while
// code_is_compiled and the two permission functions get 0, whatever permission is named.
void F_One(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 1); }
void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 0); }

// The mode is optional, so argc decides whether it is read at all. Modes 0 to 3 are accepted and
// make no difference to the answer; 4 or -1 raises the error and returns before the result is set.
void F_OsIsNetworkConnected(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc >= 1) {
        const int32_t mode = QXGetInt32(args, 0);
        if (mode < 0 || mode > 3) {
            QXError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", mode);
            return;
        }
    }
    // Every mode answers the current state here: nothing to wait for.
    const int state = Platform_NetworkConnected() ? kConnected : 0;
    SetBool(&result, state == kConnected);
}

void F_OsPowersaveEnable(RValue&, CInstance*, CInstance*, int, RValue* args) { QXPowersaveEnable(QXGetBool(args, 0)); }

// The orientation numbers' bits: landscape, portrait, landscape flipped,
// portrait flipped.
constexpr int kOrientationBit[4] = {2, 4, 1, 8};

// A positive argument pins the screen to its present orientation; zero or less goes back to the
// orientations the game itself allows.
void F_OsLockOrientation(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int mask = Platform_GameOrientations();
    if (QXGetInt32(args, 0) > 0) {
        const int o = GetOrientation();
        // Orientation 1 gives the mask 4, portrait. A number outside 0 to 3 gives 0 and never
        // reaches the table.
        mask = o >= 0 && o < 4 ? kOrientationBit[o] : 0;
    }
    RestrictOrientation(mask);
    SetReal(&result, 0);
}

// Uses the same bits as kOrientationBit, but just the unflipped ones: landscape alone gives 2,
// portrait alone 4, both 6 and neither 0. The mask replaces whatever os_lock_orientation set
// before, as both go through RestrictOrientation.
void F_OsSetOrientationLock(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const bool landscape = QXGetBool(args, 0), portrait = QXGetBool(args, 1);
    RestrictOrientation((landscape ? 2 : 0) | (portrait ? 4 : 0));
    SetReal(&result, 0);
}

// Shared by the x and y handlers, which pass their own position table. The device number comes
// from the script, so it is checked before it indexes the table; a device outside the range reads
// 0.
void RawMouse(RValue& result, RValue* args, const int32_t* positions)
{
    const int32_t device = QXGetInt32(args, 0);
    SetReal(&result, device >= 0 && device < IO_MOUSE_DEVICES ? positions[device] : 0);
}
// Reads the stored position directly, without the view conversion that device_mouse_x goes
// through, so the two can differ for the same device.
void F_DeviceMouseRawX(RValue& result, CInstance*, CInstance*, int, RValue* args) { RawMouse(result, args, MousePosX); }
void F_DeviceMouseRawY(RValue& result, CInstance*, CInstance*, int, RValue* args) { RawMouse(result, args, MousePosY); }

} // namespace

// The third value is the argument count a name is registered with. It is 0 for
// os_is_network_connected although the handler accepts a mode, which is why that handler looks at
// argc.
void AddOsFunctions()
{
    Function_Add("get_timer", F_GetTimer, 0, true);
    Function_Add("device_get_tilt_x", F_DeviceGetTiltX, 0, true);
    Function_Add("device_get_tilt_y", F_DeviceGetTiltY, 0, true);
    Function_Add("device_get_tilt_z", F_DeviceGetTiltZ, 0, true);
    Function_Add("os_get_info", F_OsGetInfo, 0, true);
    Function_Add("os_get_config", F_OsGetConfig, 0, true);
    Function_Add("os_get_language", F_OsGetLanguage, 0, true);
    Function_Add("os_get_region", F_OsGetRegion, 0, true);
    Function_Add("display_get_dpi_x", F_DisplayGetDpiX, 0, true);
    Function_Add("display_get_dpi_y", F_DisplayGetDpiY, 0, true);
    Function_Add("device_is_keypad_open", F_DeviceIsKeypadOpen, 0, true);
    // A second name for the same handler, so both always answer 0.
    Function_Add("Tamlo_IsKeypadOpen", F_DeviceIsKeypadOpen, 0, true);
    Function_Add("os_is_paused", F_OsIsPaused, 0, true);
    Function_Add("window_has_focus", F_One, 0, true);
    Function_Add("code_is_compiled", F_Zero, 0, true);
    Function_Add("os_request_permission", F_Zero, 1, true);
    Function_Add("os_check_permission", F_Zero, 1, true);
    Function_Add("os_is_network_connected", F_OsIsNetworkConnected, 0, true);
    Function_Add("os_powersave_enable", F_OsPowersaveEnable, 1, true);
    Function_Add("os_lock_orientation", F_OsLockOrientation, 1, true);
    Function_Add("os_set_orientation_lock", F_OsSetOrientationLock, 2, true);
}

// Kept apart from AddOsFunctions, so these two names need their own call and can take a different
// place in the function table.
void AddRawMouseFunctions()
{
    Function_Add("device_mouse_raw_x", F_DeviceMouseRawX, 1, true);
    Function_Add("device_mouse_raw_y", F_DeviceMouseRawY, 1, true);
}
