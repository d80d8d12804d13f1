// The platform host: takes the place of the application shell. It runs the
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
    bool paced = true;                    // the frame loop waits for each frame's slot
    std::vector<std::string> runnerArgs;  // runner switches ("-headless", ...)
    // Test tooling: after these frames (counted from 1) the drawn frame is
    // written to captureDir/frame-N.png.
    std::vector<int64_t> captureFrames;
    std::string captureDir;
    // Test tooling: called after every tick with the number of frames run.
    std::function<void(int64_t frame)> afterTick;
    // Test tooling: called before every tick with the number of frames run
    // so far; input injected here is seen by that tick's step.
    std::function<void(int64_t frame)> beforeTick;
};

class Host {
public:
    virtual ~Host() = default;
    // Runs until the frame limit, the end of the game (when asked to exit
    // then) or a runner exit; returns the process exit status.
    virtual int Run(const HostOptions& options) = 0;
};

// Host without a window: ticks the runner back to back; the frame loop's own
// wait paces the frames.
class HeadlessHost : public Host {
public:
    int Run(const HostOptions& options) override;

    // Test input. Each call is queued and delivered just before the next
    // tick, through the same entry points device input uses, so the next
    // step sees it. Keys are runner key codes (use the left/right codes
    // 160..165 for shift, control and alt: the generic 16..18 follow them);
    // positions are window pixels; button 1 left, 2 right, 3 middle. The
    // mouse is the first finger while its left button is down; fingers take
    // the free devices in landing order.
    void InjectKeyDown(int key, int character = 0);
    void InjectKeyUp(int key);
    void InjectMouseMove(int x, int y, int device = 0);
    void InjectMouseButton(int button, bool down);
    void InjectWheel(float delta);  // positive is up
    void InjectTouchDown(int finger, int x, int y);
    void InjectTouchMove(int finger, int x, int y);
    void InjectTouchUp(int finger);

protected:
    // Chooses the back ends the runner's device calls go to.
    virtual void InstallBackends();
    // Called before every tick; false when the player closed the game.
    virtual bool PumpEvents() { return true; }

private:
    struct InjectedInput {
        enum class Kind { KeyDown, KeyUp, Move, Button, Wheel, TouchDown, TouchMove, TouchUp } kind;
        int a, b, c;
        float delta;
    };
    void DeliverInput();
    std::vector<InjectedInput> m_input;
};
