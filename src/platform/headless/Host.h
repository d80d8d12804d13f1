// The platform host: takes the place of the application shell. Each
// refresh it runs one step of the renderer's start-up state machine (splash,
// "InitRunner", then one runner frame per refresh, and a new start after a
// frame that ended the game), paced by its frame driver.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/AppLife.h"
#include "platform/FrameDriver.h"
#include "platform/RendererStartup.h"

struct HostOptions {
    std::string bundle;                   // folder holding games/game.ios
    std::string saveDir;                  // empty: the per-user default
    int64_t frameLimit = -1;              // stop after this many runner frames; -1 runs on
    bool exitOnGameEnd = false;           // exit instead of restarting the game
    bool paced = true;                    // refreshes wait for their slot
    bool verbose = false;                 // log the start-up states' times too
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

// Host without a window: draws off screen; with no display to pace them,
// refreshes run back to back and the frame loop's own wait paces the game.
class HeadlessHost : public Host, protected RendererHooks {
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
    // Scripted game controllers (the system's controller table): one joins
    // with its kind (0 unrecognised, 1 standard, 2 extended) and name, its
    // buttons (0..25) and axes (0..3) change, its pause button is pressed,
    // it leaves.
    void InjectGamepadConnect(int id, int kind, const char* name);
    void InjectGamepadButton(int id, int button, float value);
    void InjectGamepadAxis(int id, int axis, float value);
    void InjectGamepadPause(int id);
    void InjectGamepadDisconnect(int id);
    // The window system's news of the application (focus, minimise,
    // restore), delivered with the input before the next tick.
    void InjectAppEvent(AppEvent event);

protected:
    // Chooses the back ends the runner's device calls go to.
    virtual void InstallBackends();
    // Called before every refresh; false when the player closed the game.
    virtual bool PumpEvents() { return true; }
    // The display's highest refresh rate; 0 when it does not say.
    virtual float DisplayMaximum() { return 60.0f; }
    // Whether a display paces the refreshes (the host waits for each).
    virtual bool DisplayPacesFrames() { return false; }
    // Opens a surface of that size to draw the splash on before the runner
    // has its own; and removes it before the runner starts.
    virtual void OpenSplashSurface(int width, int height);
    virtual void CloseSplashSurface();
    // The drawing surface changed size.
    void LayoutSubviews() override;

    // RendererHooks.
    int64_t Now() override;
    void StartRunner() override;
    void RunFrame() override;
    bool GameRunning() override;
    void CleanUpForRestart() override;
    bool FrameFlipped() override { return m_flipped; }
    bool SplashShown() override;
    std::string ResourcePath() override;
    bool FileExists(const std::string& path) override;
    bool LoadFile(const std::string& path, std::vector<uint8_t>& bytes) override;
    void BackbufferSize(int& width, int& height) override;
    void ClearScreen() override;
    void RenderSplash(const std::vector<uint8_t>& image, int fillMode, float red, float green, float blue,
                      float alpha) override;
    void FreeSplash() override;
    bool TouchHeld() override { return false; }

private:
    struct InjectedInput {
        enum class Kind {
            KeyDown, KeyUp, Move, Button, Wheel, TouchDown, TouchMove, TouchUp, App,
            PadConnect, PadButton, PadAxis, PadPause, PadDisconnect
        } kind;
        int a, b, c;
        float delta;
        std::string text;
    };
    void DeliverInput();
    void WaitForRefresh();
    void EndSplashSurface();
    // Ends the run with that status after this refresh; cleanUp: the runner
    // still has to be taken down.
    void Stop(int status, bool cleanUp);

    std::vector<InjectedInput> m_input;
    const HostOptions* m_options = nullptr;
    FrameDriver m_driver;
    int64_t m_frames = 0;
    int64_t m_nextRefresh = -1;
    uint64_t m_flipsBefore = 0;
    bool m_flipped = false;
    bool m_splashSurface = false;
    bool m_stop = false;
    bool m_stopCleanUp = false;
    int m_status = 0;
};
