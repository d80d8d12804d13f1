#include "runner/PlatformOptions.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/RunSwitches.h"
#include "data/IniFile.h"

namespace {

std::string g_DebugAddress;
int g_DebugPort = 0;

} // namespace

void Platform_Setup(IniFile* options)
{
    if (!options) return;
    if (options->ReadInt("iOS", "Debug", 0) != 0) g_Switches.overlayFlags |= kOverlayDebug;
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
}

const char* PlatformOptions_DebugAddress() { return g_DebugAddress.c_str(); }
int PlatformOptions_DebugPort() { return g_DebugPort; }
