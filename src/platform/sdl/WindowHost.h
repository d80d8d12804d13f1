// Host with a desktop window: the frame loop of the headless host, drawing
// through SDL2 and stopping when the player closes the window.
#pragma once

#include "platform/headless/Host.h"

class WindowHost : public HeadlessHost {
public:
    // Fails with status 1 when no window system can be reached.
    int Run(const HostOptions& options) override;

protected:
    void InstallBackends() override;
    bool PumpEvents() override;
};
