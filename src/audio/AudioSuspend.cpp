#include "audio/AudioSuspend.h"

#include "audio/AudioDevice.h"
#include "core/Console.h"
#include "core/RunSwitches.h"

namespace {

bool g_inputPaused = false;
bool g_devicePaused = false;
bool g_suspended = false;

// Audio switched off ignores the calls; audio not started yet refuses them
// with a warning, so a pause before the game has sound changes nothing.
bool Guard(const char* name)
{
    if (g_Switches.noAudio) return false;
    if (!Audio_Initialised()) {
        DebugConsoleOutput("Warning: Prevented call into an uninitialised qxal from %s\n", name);
        return false;
    }
    return true;
}

} // namespace

void Audio_InputPause()
{
    if (Guard("Audio_InputPause")) g_inputPaused = true;
}
void Audio_InputResume()
{
    if (Guard("Audio_InputResume")) g_inputPaused = false;
}
void Audio_DevicePause()
{
    if (Guard("Audio_DevicePause")) g_devicePaused = true;
}
void Audio_DeviceResume()
{
    if (Guard("Audio_DeviceResume")) g_devicePaused = false;
}
void Audio_Suspend()
{
    if (Guard("Audio_Suspend")) g_suspended = true;
}
void Audio_Unsuspend()
{
    if (Guard("Audio_Unsuspend")) g_suspended = false;
}

bool Audio_InputPaused() { return g_inputPaused; }
bool Audio_DevicePaused() { return g_devicePaused; }
bool Audio_Suspended() { return g_suspended; }
