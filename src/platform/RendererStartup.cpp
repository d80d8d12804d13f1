/*
 * Takes the renderer from its first refresh to a running game, one state per call of Render, doing
 * all outside work through m_hooks. Without a video, the first refresh draws the splash image, the
 * second moves on, the third starts the runner and the fourth runs the first frame. With a video
 * file present, the video and fade states come in between. When the game ends, the machine goes
 * back to starting the runner, without another splash. SetState only records and times a change;
 * the work belongs to the case that makes it.
 */
#include "platform/RendererStartup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Console.h"

namespace {

// The splash image after a video fades in over this long, and the runner
// starts once a little more has passed.
constexpr double kFadeMicroseconds = 2330000.0;
// In microseconds and later than the end of the fade, so the image stays at full alpha for about
// 0.02 seconds before the runner starts.
constexpr int64_t kFadeEnd = 2350001;

} // namespace

const char* StartupStateName(int32_t state)
{
    switch (state) {
    case kStartupInitial: return "initial";
    case kStartupSplashImage: return "splash image";
    case kStartupStartRunner: return "start runner";
    case kStartupRunnerStarting: return "runner starting";
    case kStartupSplashVideo: return "splash video";
    case kStartupSplashFade: return "splash fade";
    case kStartupRunning: return "running";
    default: return "unknown";
    }
}

std::string GetSplashVideoPath(const std::string& resourcePath, int width, int height)
{
    const char* orientation = height > width ? "portrait" : "landscape";
    const double longer = std::max(width, height);
    // Longer side over shorter, so portrait and landscape share the same tests. A zero side gives
    // infinity or NaN, which matches no aspect and ends in the last branch.
    const double ratio = longer / std::min(width, height);
    const int m = std::max(width, height);
    // The tolerance lets in sizes that are not exact: 1366 by 768 gives about 1.7786, within 0.01
    // of 16:9.
    auto near = [ratio](double aspect) { return std::fabs(ratio - aspect) < 0.01; };
    char path[1024];
    const char* r = resourcePath.c_str();
    if (near(1.3333333333333333)) {
        std::snprintf(path, sizeof path, "%s/games/%s/%s/%s_%s.mp4", r, "h265", "4x3", "4x3", orientation);
    } else if (near(1.4316546762589928)) {
        std::snprintf(path, sizeof path, "%s/games/%s/%s/%s_%s.mp4", r, "h265", "4.3x3", "4.3x3", orientation);
    } else if (near(1.7777777777777777)) {
        // The longer side picks the first threshold it reaches. For 1920 by 1080 the result ends
        // in 16x9/1920_1366_1334_1136/16x9_landscape_1920.mp4; a longer side of 2208 takes folder
        // 2560_2208 and size 2560.
        const char* folder = m >= 5120 ? "5120_and_higher" : m >= 3840 ? "4096_3840" : m >= 2208 ? "2560_2208"
                                                                                           : "1920_1366_1334_1136";
        const char* size = m >= 5120 ? "5120" : m >= 3840 ? "4096" : m >= 2208 ? "2560" : "1920";
        std::snprintf(path, sizeof path, "%s/games/%s/%s/%s/%s_%s_%s.mp4", r, "h265", "16x9", folder, "16x9",
                      orientation, size);
    } else if (near(1.6)) {
        const char* folder = m >= 2304 ? "2880_2560_2304" : "1440_1280";
        const char* size = m >= 2304 ? "2880" : "1440";
        std::snprintf(path, sizeof path, "%s/games/%s/%s/%s/%s_%s_%s.mp4", r, "h265", "16x10", folder, "16x10",
                      orientation, size);
    } else {
        // Any other aspect lands here, a square surface included.
        std::snprintf(path, sizeof path, "%s/games/%s/%s/%s_%s.mp4", r, "h265", "19.5x9", "19.5x9", orientation);
    }
    return path;
}

const char* GetSplashFileName(bool videoShown, bool portrait)
{
    if (videoShown)
        return portrait ? "games/postvideosplash/qxgpostvideo_launchscreen"
                        : "games/postvideosplash/qxgpostvideo_launchscreen-landscape";
    return portrait ? "launchscreen" : "launchscreen-landscape";
}

void RendererStartup::SetState(int32_t state)
{
    const int64_t now = m_hooks.Now();
    // How long each state lasted: the start-up's time goes to the splash,
    // the runner's own start and the game.
    if (m_timesLogged && m_stateSince >= 0 && state != m_state)
        DebugConsoleOutput("Start-up state %d (%s) took %lld usecs\n", static_cast<int>(m_state),
                           StartupStateName(m_state), static_cast<long long>(now - m_stateSince));
    // Setting the same state again keeps its start time. The log above needs the old m_state and
    // m_stateSince, so both change only after it.
    if (state != m_state || m_stateSince < 0) m_stateSince = now;
    m_state = state;
}

void RendererStartup::DropSplash()
{
    // FreeSplash is called once per loaded splash; further calls do nothing, so ReleaseSplash may
    // come at any time.
    if (!m_splashLoaded) return;
    m_hooks.FreeSplash();
    m_splash.clear();
    m_splashLoaded = false;
}

void RendererStartup::InitSplashScreen()
{
    DropSplash();
    int width = 0, height = 0;
    m_hooks.BackbufferSize(width, height);
    // A square surface counts as portrait here, but as landscape in GetSplashVideoPath.
    const bool portrait = height >= width;
    if (m_hooks.SplashShown()) {
        const std::string path =
            m_hooks.ResourcePath() + "/" + GetSplashFileName(m_videoShown, portrait) + ".png";
        if (m_hooks.FileExists(path)) {
            DebugConsoleOutput("ES2 rendering %s\n", path.c_str());
            m_splashLoaded = m_hooks.LoadFile(path, m_splash);
            // A failed load may have left bytes behind; an empty m_splash goes with m_splashLoaded
            // being false.
            if (!m_splashLoaded) m_splash.clear();
        }
    }
    if (m_splashLoaded) {
        m_splashAlpha = 1.0f;
        m_hooks.RenderSplash(m_splash, m_fillMode, m_red, m_green, m_blue, m_splashAlpha);
    }
    // The fade's age is measured from here, after loading and drawing, so a slow load does not
    // shorten it.
    m_splashStart = m_hooks.Now();
}

void RendererStartup::EnterSplashImage()
{
    // Cleared before the image is drawn, not after; with the pictures off the surface is left
    // alone.
    if (m_hooks.SplashShown()) m_hooks.ClearScreen();
    InitSplashScreen();
}

void RendererStartup::Render()
{
    // Starts the clock of the first state; m_stateSince is still -1, so nothing is logged.
    if (m_stateSince < 0) SetState(m_state);
    bool flip = true;
    switch (m_state) {
    case kStartupInitial: {
        int width = 0, height = 0;
        m_hooks.BackbufferSize(width, height);
        const std::string video = GetSplashVideoPath(m_hooks.ResourcePath(), width, height);
        if (m_hooks.SplashShown() && m_hooks.FileExists(video)) {
            DebugConsoleOutput("Found video splash directory - enabling flow\n");
            // No video decoder in this build: the player ends at once, and
            // the machine goes on as after a video.
            DebugConsoleOutput("Splash video %s not played: no video decoder\n", video.c_str());
            m_videoPlaying = false;
            SetState(kStartupSplashVideo);
        } else {
            SetState(kStartupSplashImage);
            EnterSplashImage();
        }
        break;
    }
    case kStartupSplashImage: SetState(kStartupStartRunner); break;
    case kStartupStartRunner:
        SetState(kStartupRunnerStarting);
        DebugConsoleOutput("InitRunner\n");
        // The splash is released before the runner starts. During StartRunner, State() reports the
        // starting state, and a Render call in that time would fall to the default case and do
        // nothing.
        DropSplash();
        m_hooks.StartRunner();
        SetState(kStartupRunning);
        m_hooks.LayoutSubviews();
        break;
    case kStartupSplashVideo:
        m_videoShown = true;
        // A playing video keeps the machine in this state until a touch; with m_videoPlaying false
        // it leaves on the first refresh.
        if (m_videoPlaying && !m_hooks.TouchHeld()) break;
        m_videoPlaying = false;
        SetState(kStartupSplashFade);
        EnterSplashImage();
        break;
    case kStartupSplashFade: {
        const int64_t age = m_hooks.Now() - m_splashStart;
        // With no image to fade, because the pictures are off or the file is missing or
        // unreadable, the wait is skipped.
        if (!m_splashLoaded) {
            SetState(kStartupStartRunner);
            break;
        }
        // Rises in a straight line and is capped at 1: an age of 1165000 gives 0.5.
        m_splashAlpha = static_cast<float>(std::min(static_cast<double>(age) / kFadeMicroseconds, 1.0));
        m_hooks.RenderSplash(m_splash, m_fillMode, m_red, m_green, m_blue, m_splashAlpha);
        if (age >= kFadeEnd) SetState(kStartupStartRunner);
        break;
    }
    case kStartupRunning:
        m_hooks.RunFrame();
        // Asked after RunFrame, since it tells about the frame just run.
        flip = m_hooks.FrameFlipped();
        if (!m_hooks.GameRunning()) {
            // The new start happens at the next refresh, after the clean-up. Leaving the running
            // state also keeps the message below from being logged for the game's last frame.
            SetState(kStartupStartRunner);
            m_hooks.CleanUpForRestart();
        }
        break;
    default: break;
    }
    if (!flip && m_state == kStartupRunning) DebugConsoleOutput("Process state called with no flip so not presenting\n");
}
