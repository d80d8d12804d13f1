// The platform host: stands in for the application shell. It runs the
// start-up state machine up to "InitRunner", starts the runner, ticks it
// once per frame and restarts it after a frame that ended the game.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HostOptions {
    std::string bundle;                   // folder holding games/game.ios
    std::string saveDir;                  // empty: the per-user default
    int64_t frameLimit = -1;              // stop after this many frames; -1 runs on
    bool exitOnGameEnd = false;           // exit instead of restarting the game
    bool paced = true;                    // tick at the game's frame rate
    std::vector<std::string> runnerArgs;  // runner switches ("-headless", ...)
    // Test tooling: called after every tick with the number of frames run.
    std::function<void(int64_t frame)> afterTick;
};

class Host {
public:
    virtual ~Host() = default;
    // Runs until the frame limit, the end of the game (when asked to exit
    // then) or a runner exit; returns the process exit status.
    virtual int Run(const HostOptions& options) = 0;
};

// Host without a window: paces ticks with the monotonic clock.
class HeadlessHost : public Host {
public:
    int Run(const HostOptions& options) override;
};
