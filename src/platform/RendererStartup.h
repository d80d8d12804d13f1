// The start-up state machine of the renderer, one step per refresh: an
// optional splash video, the splash image, the runner's start ("InitRunner"),
// then one runner frame per refresh, and a new start after the game ends.
// What it drives (the runner, the splash drawing, the clock, files) comes
// through RendererHooks, which each host provides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum StartupState : int32_t {
    kStartupInitial = 0,         // decide between splash video and splash image
    kStartupSplashImage = 1,     // splash image shown, runner not started
    kStartupStartRunner = 2,     // start the runner at this refresh
    kStartupRunnerStarting = 3,  // only inside the refresh that starts it
    kStartupSplashVideo = 5,     // splash video playing
    kStartupSplashFade = 6,      // splash image fading in after the video
    kStartupRunning = 7,         // one runner frame per refresh
};

const char* StartupStateName(int32_t state);

class RendererHooks {
public:
    virtual ~RendererHooks() = default;
    // Microseconds on a clock that a runner start does not reset.
    virtual int64_t Now() = 0;
    // The runner: start it, run one frame, whether the game still runs,
    // and the clean-up after a game that ended.
    virtual void StartRunner() = 0;
    virtual void RunFrame() = 0;
    virtual bool GameRunning() = 0;
    virtual void CleanUpForRestart() = 0;
    // Whether the last RunFrame showed a frame.
    virtual bool FrameFlipped() = 0;
    // The frame driver arms itself again once the game's rate is known.
    virtual void LayoutSubviews() = 0;

    // Splash: false turns the pictures off (the states still run).
    virtual bool SplashShown() = 0;
    // The bundle folder, without a trailing "/".
    virtual std::string ResourcePath() = 0;
    virtual bool FileExists(const std::string& path) = 0;
    // The whole file; false when it cannot be read.
    virtual bool LoadFile(const std::string& path, std::vector<uint8_t>& bytes) = 0;
    // The size of the surface drawn on.
    virtual void BackbufferSize(int& width, int& height) = 0;
    // Clears the surface to transparent black, whatever the write masks.
    virtual void ClearScreen() = 0;
    virtual void RenderSplash(const std::vector<uint8_t>& image, int fillMode, float red, float green, float blue,
                              float alpha) = 0;
    virtual void FreeSplash() = 0;
    // Whether the player holds a touch (or the mouse) on the game: it ends
    // a splash video.
    virtual bool TouchHeld() = 0;
};

// The splash video for a surface of that size, below the bundle folder:
// the aspect picks the folder, orientation and size the file.
std::string GetSplashVideoPath(const std::string& resourcePath, int width, int height);
// The splash image's bundle name for the orientation, before or after a
// splash video.
const char* GetSplashFileName(bool videoShown, bool portrait);

class RendererStartup {
public:
    explicit RendererStartup(RendererHooks& hooks) : m_hooks(hooks) {}

    // One step of the machine (one refresh).
    void Render();
    // Lets go of a splash still shown (the run ends before the runner starts).
    void ReleaseSplash() { DropSplash(); }

    int32_t State() const { return m_state; }
    void SetState(int32_t state);
    bool VideoShown() const { return m_videoShown; }
    // The alpha the splash image was last drawn with.
    float SplashAlpha() const { return m_splashAlpha; }

    // Splash colour and fill mode, as the launch-screen settings give them.
    void SetSplashColour(float red, float green, float blue) { m_red = red, m_green = green, m_blue = blue; }
    void SetSplashFill(int fillMode) { m_fillMode = fillMode; }
    // Whether each state's time is logged as it ends (a host may keep the
    // log to the game's own lines).
    void SetTimesLogged(bool logged) { m_timesLogged = logged; }

private:
    void InitSplashScreen();
    void EnterSplashImage();
    void DropSplash();

    RendererHooks& m_hooks;
    int32_t m_state = kStartupInitial;
    int64_t m_stateSince = -1;  // when the machine entered m_state
    std::vector<uint8_t> m_splash;
    bool m_splashLoaded = false;
    int64_t m_splashStart = 0;
    float m_red = 1.0f, m_green = 1.0f, m_blue = 1.0f;
    int m_fillMode = 0;
    float m_splashAlpha = 0.0f;
    bool m_videoShown = false;
    bool m_videoPlaying = false;
    bool m_timesLogged = true;
};
