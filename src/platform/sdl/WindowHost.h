// Host with a desktop window: the refreshes of the headless host, drawing
// through SDL2 and paced at the display's rate; the window's focus, size and
// minimise events reach the application's life and the frame driver, and
// closing the window ends the game.
#pragma once

#include "platform/headless/Host.h"

union SDL_Event;

class WindowHost : public HeadlessHost {
public:
    // Fails with status 1 when no window system can be reached.
    int Run(const HostOptions& options) override;

protected:
    void InstallBackends() override;
    bool PumpEvents() override;
    float DisplayMaximum() override;
    bool DisplayPacesFrames() override { return true; }
    void OpenSplashSurface(int width, int height) override;
    void CloseSplashSurface() override;

private:
    // One window event; false when it closes the game.
    bool HandleWindowEvent(const SDL_Event& event);

    // The size of the game's window, from its file's header; 0 when unknown.
    int m_launchWidth = 0;
    int m_launchHeight = 0;
};
