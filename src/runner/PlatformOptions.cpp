#include "runner/PlatformOptions.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/RunSwitches.h"
#include "data/IniFile.h"
#include "debug/GraphicsPerf.h"
#include "debug/link/DebugLink.h"
#include "platform/ExtensionClasses.h"
#include "platform/OsInfo.h"
#include "platform/ViewController.h"

namespace {

std::string g_DebugAddress;
int g_DebugPort = 0;

// The four supported-orientation keys and their bits; "True" allows one,
// any other value forbids it, a missing key keeps what the last options
// said.
void ReadOrientations(IniFile& options)
{
    static constexpr struct {
        const char* key;
        int bit;
    } kKeys[] = {{"OrientLandscape", 2}, {"OrientPortrait", 4}, {"OrientLandscapeFlipped", 1}, {"OrientPortraitFlipped", 8}};
    int mask = Platform_GameOrientations();
    for (const auto& k : kKeys) {
        const IniFile::Key* key = options.GetKey("iOS", k.key);
        if (!key) continue;
        mask = key->value == "True" ? mask | k.bit : mask & ~k.bit;
    }
    Platform_SetGameOrientations(mask);
    RestrictOrientation(mask);
    // A desktop window is not turned to a supported orientation at launch
    // by the system, so the first load turns it as a restart does.
    ForceNewOrientation();
}

void ApplyOptions(IniFile* options)
{
    if (!options) return;
    ReadOrientations(*options);
    if (options->ReadInt("iOS", "Debug", 0) != 0) GraphicsPerf::ms_DisplayFlags |= kOverlayDebug;
    if (options->ReadInt("iOS", "Trace", 0) != 0) g_Switches.trace = true;
    // Broadcast sending is allowed only by exactly this value.
    const IniFile::Key* broadcast = options->GetKey("iOS", "BroadcastEnabled");
    g_Switches.broadcastEnabled = broadcast && broadcast->value == "True";
    if (const IniFile::Key* key = options->GetKey("iOS", "debugIP")) {
        g_DebugAddress = key->value;
        // The port follows the last colon; without one the previous port stays.
        const size_t colon = g_DebugAddress.rfind(':');
        if (colon != std::string::npos) g_DebugPort = atoi(g_DebugAddress.c_str() + colon + 1);
        DebugConsoleOutput("debugIP=%s Port=%d\n", g_DebugAddress.c_str(), g_DebugPort);
    }
    // The debug server listens on the loopback address unless the game asks
    // for every interface: a debugger can read and change the whole game.
    g_DebugServerAllInterfaces = options->ReadInt("iOS", "debugServerAllInterfaces", 0) != 0;
}

} // namespace

void Platform_Setup(IniFile* options)
{
    ApplyOptions(options);
    // The extension classes the options list, with the options applied.
    SetupExtensions(options);
}

std::string PlatformOptions_DebugHost()
{
    const size_t colon = g_DebugAddress.rfind(':');
    return colon == std::string::npos ? g_DebugAddress : g_DebugAddress.substr(0, colon);
}

const char* PlatformOptions_DebugAddress() { return g_DebugAddress.c_str(); }
int PlatformOptions_DebugPort() { return g_DebugPort; }
