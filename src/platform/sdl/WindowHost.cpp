#include "platform/sdl/WindowHost.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/sdl/SdlAudio.h"
#include "core/Console.h"
#include "core/GameFileWindow.h"
#include "gfx/sdl/SdlGraphics.h"
#include "platform/sdl/SdlGamepads.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/library/SdlLibrary.h"
#include "platform/sdl/SdlPlatform.h"

int WindowHost::Run(const HostOptions& options)
{
    // SDL is opened here, not linked: the headless host never loads it.
    const char* missing = nullptr;
    if (!SdlLibrary_Open(&missing)) {
        DebugConsoleOutput("solvane: cannot open a window: the window library could not be opened (%s)\n", missing);
        return 1;
    }
    if (Sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        DebugConsoleOutput("solvane: cannot open a window: %s\n", Sdl().SDL_GetError());
        return 1;
    }
    // With no display to reach SDL falls back to drivers that draw nowhere:
    // the game would run unseen, and a dialog it shows could never be
    // answered. Only a player who names such a driver gets one.
    const char* driver = Sdl().SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && std::strstr(asked, driver))) {
        DebugConsoleOutput("solvane: cannot open a window: no display could be reached (DISPLAY is %s)\n",
                           std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "not set");
        Sdl().SDL_Quit();
        return 1;
    }
    // The launch screen shows in a window of the game's size, not in one of
    // the display's default size that the game's then replaces.
    m_launchWidth = m_launchHeight = 0;
    std::string game = options.bundle + "/games/game.ios";
    for (size_t i = 0; i + 1 < options.runnerArgs.size(); ++i)
        if (options.runnerArgs[i] == "-game") game = options.runnerArgs[i + 1];
    if (!GameFile_PeekWindowSize(game.c_str(), m_launchWidth, m_launchHeight)) m_launchWidth = m_launchHeight = 0;
    const int status = HeadlessHost::Run(options);
    SdlGamepads_Close();
    // SDL_Quit, not only the video subsystem: it also lets go of the
    // session bus connection the video start-up made.
    Sdl().SDL_Quit();
    return status;
}

void WindowHost::InstallBackends()
{
    Graphics_SetBackend(SdlGraphicsBackend());
    Audio_SetBackend(SdlAudioBackend());
    Platform_SetBackend(SdlPlatformBackend());
}

float WindowHost::DisplayMaximum()
{
    SDL_DisplayMode mode;
    if (Sdl().SDL_GetCurrentDisplayMode(0, &mode) != 0) return 0.0f;
    DebugConsoleOutput("Screen size is %f,%f\n", static_cast<double>(mode.w), static_cast<double>(mode.h));
    return static_cast<float>(mode.refresh_rate);
}

void WindowHost::OpenSplashSurface(int width, int height)
{
    if (m_launchWidth > 0 && m_launchHeight > 0) width = m_launchWidth, height = m_launchHeight;
    if (const PlatformBackend* platform = Platform_GetBackend()) platform->openWindow(width, height);
    HeadlessHost::OpenSplashSurface(width, height);
}

void WindowHost::CloseSplashSurface()
{
    HeadlessHost::CloseSplashSurface();
    if (const PlatformBackend* platform = Platform_GetBackend()) platform->closeWindow();
}

bool WindowHost::PumpEvents()
{
    SDL_Event event;
    bool open = true;
    while (Sdl().SDL_PollEvent(&event)) {
        SdlInput_HandleEvent(event);
        if (event.type == SDL_QUIT) open = false;
        else if (event.type == SDL_WINDOWEVENT && !HandleWindowEvent(event)) open = false;
    }
    return open;
}

bool WindowHost::HandleWindowEvent(const SDL_Event& event)
{
    switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE: return false;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        SdlGraphics_Resized();
        LayoutSubviews();
        break;
    // Reach the game with the input, in the refresh that runs a frame.
    case SDL_WINDOWEVENT_FOCUS_LOST: InjectAppEvent(AppEvent::FocusLost); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: InjectAppEvent(AppEvent::FocusGained); break;
    case SDL_WINDOWEVENT_MINIMIZED: InjectAppEvent(AppEvent::Minimised); break;
    case SDL_WINDOWEVENT_RESTORED: InjectAppEvent(AppEvent::Restored); break;
    default: break;
    }
    return true;
}
