#include "platform/sdl/WindowHost.h"

#include <SDL.h>

#include "audio/headless/HeadlessAudio.h"
#include "core/Console.h"
#include "gfx/sdl/SdlGraphics.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlPlatform.h"

int WindowHost::Run(const HostOptions& options)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        DebugConsoleOutput("solvane: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    const int status = HeadlessHost::Run(options);
    // SDL_Quit, not only the video subsystem: it also lets go of the
    // session bus connection the video start-up made.
    SDL_Quit();
    return status;
}

void WindowHost::InstallBackends()
{
    Graphics_SetBackend(SdlGraphicsBackend());
    Audio_SetBackend(HeadlessAudioBackend());
    Platform_SetBackend(SdlPlatformBackend());
}

bool WindowHost::PumpEvents()
{
    SDL_Event event;
    bool open = true;
    while (SDL_PollEvent(&event)) {
        SdlInput_HandleEvent(event);
        if (event.type == SDL_QUIT) open = false;
        if (event.type != SDL_WINDOWEVENT) continue;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) SdlGraphics_Resized();
    }
    return open;
}
