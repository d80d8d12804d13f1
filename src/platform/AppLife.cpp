/*
 * Turns window events into a pause for the game, a resume event, and the stopping and restarting
 * of audio. AppLife_Handle picks the reaction, and one flag remembers whether a minimise is still
 * waiting for its restore.
 */
#include "platform/AppLife.h"

#include "audio/front/AudioFront.h"
#include "core/Console.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "platform/OsPause.h"

namespace {

// Subtype of the system's asynchronous events.
constexpr int kSystemEvent = 75;

bool g_inBackground = false;

} // namespace

void AppLife_WillResignActive() { RaiseOSPauseEvent(); }

void AppLife_DidBecomeActive()
{
    const int map = CreateDsMap(1, "event_type", 0.0, "onResume");
    CreateAsynEventWithDSMap(map, kSystemEvent);
}

void AppLife_DidEnterBackground()
{
    // The steps run in the reverse order of those in AppLife_WillEnterForeground, so a change to
    // one sequence needs its mirror in the other.
    Audio_InputPause();
    Audio_DevicePause();
    Audio_Suspend();
}

void AppLife_WillEnterForeground()
{
    Audio_Unsuspend();
    Audio_DeviceResume();
    Audio_InputResume();
}

void AppLife_WillTerminate() { DebugConsoleOutput("appWillTerminate!\n"); }

void AppLife_Handle(AppEvent event)
{
    switch (event) {
    case AppEvent::FocusLost: AppLife_WillResignActive(); break;
    case AppEvent::FocusGained: AppLife_DidBecomeActive(); break;
    case AppEvent::Minimised:
        if (g_inBackground) break;
        g_inBackground = true;
        AppLife_DidEnterBackground();
        break;
    case AppEvent::Restored:
        if (!g_inBackground) break;
        g_inBackground = false;
        AppLife_WillEnterForeground();
        break;
    }
}

// Only the flag changes: audio is not resumed here, and a Restored that comes next is ignored.
void AppLife_Reset() { g_inBackground = false; }
