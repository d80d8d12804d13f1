#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioFront.h"
#include "audio/front/AudioFrontState.h"
#include "audio/lib/Hooks.h"
#include "core/RunSwitches.h"

const char* AudioFront_LibraryMessage() { return qxal::LastErrorMessage(); }

void Audio_Init()
{
    if (g_Switches.noAudio) return;
    g_AudioFront.state = kAudioReady;
}

void Audio_Quit()
{
    if (g_AudioFront.state == kAudioQuit || g_Switches.noAudio) return;
    if (!Audio_Guard("Audio_Quit")) return;
    g_AudioFront.state = kAudioQuit;
}

void Audio_Tick() { Audio_Guard("Audio_Tick"); }
void Audio_SubTick() { Audio_Guard("Audio_SubTick"); }
namespace {
bool g_audioSuspended = false, g_audioDevicePaused = false, g_audioInputPaused = false;
} // namespace

void Audio_Suspend()
{
    if (Audio_Guard("Audio_Suspend")) g_audioSuspended = true;
}
void Audio_Unsuspend()
{
    if (Audio_Guard("Audio_Unsuspend")) g_audioSuspended = false;
}
void Audio_DevicePause()
{
    if (Audio_Guard("Audio_DevicePause")) g_audioDevicePaused = true;
}
void Audio_DeviceResume()
{
    if (Audio_Guard("Audio_DeviceResume")) g_audioDevicePaused = false;
}
void Audio_InputPause()
{
    if (Audio_Guard("Audio_InputPause")) g_audioInputPaused = true;
}
void Audio_InputResume()
{
    if (Audio_Guard("Audio_InputResume")) g_audioInputPaused = false;
}
bool Audio_Suspended() { return g_audioSuspended; }
bool Audio_DevicePaused() { return g_audioDevicePaused; }
bool Audio_InputPaused() { return g_audioInputPaused; }
void Audio_EngineReportStatus() {}
void Audio_GenerateQueueEvents() { Audio_Guard("Audio_GenerateQueueEvents"); }
