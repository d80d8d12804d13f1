#include "platform/headless/Host.h"

#include <GLES3/gl3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "audio/headless/HeadlessAudio.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/FilePrePends.h"
#include "core/FrameState.h"
#include "core/ProcessExit.h"
#include "core/ProcessHeap.h"
#include "core/RunGlobals.h"
#include "core/Saturate.h"
#include "core/SystemLog.h"
#include "core/Timing.h"
#include "data/IniFile.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/headless/HeadlessGraphics.h"
#include "platform/GamepadControllers.h"
#include "platform/InputKeyEvents.h"
#include "platform/InputState.h"
#include "platform/TouchTracking.h"
#include "platform/ViewController.h"
#include "platform/VirtualKeyboard.h"
#include "platform/headless/FrameCapture.h"
#include "platform/headless/HeadlessPlatform.h"
#include "runner/GameOptions.h"
#include "runner/Splash.h"
#include "runner/Startup.h"

namespace {

std::string JoinArgs(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& a : args) {
        if (!line.empty()) line += ' ';
        const bool quote = a.empty() || a.find_first_of(" \t") != std::string::npos;
        line += quote ? "\"" + a + "\"" : a;
    }
    return line;
}

// The splash's background colour and fill mode: keys of the "iOS" section
// of the options document beside the game file, each kept at its default
// when absent.
void ApplyLaunchScreenSettings(const std::string& bundle, RendererStartup& renderer)
{
    FILE* file = std::fopen((bundle + "/games/options.ini").c_str(), "rb");
    if (!file) return;
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    IniFile ini;
    ini.SetText(text.data(), text.size());
    float colour[3] = {1.0f, 1.0f, 1.0f};
    const char* const keys[3] = {"QXLaunchScreenBackgroundRed", "QXLaunchScreenBackgroundGreen",
                                 "QXLaunchScreenBackgroundBlue"};
    for (int i = 0; i < 3; ++i)
        if (const IniFile::Key* key = ini.GetKey("iOS", keys[i])) colour[i] = std::strtof(key->value.c_str(), nullptr);
    renderer.SetSplashColour(colour[0], colour[1], colour[2]);
    if (const IniFile::Key* key = ini.GetKey("iOS", "QXLaunchScreenBackgroundFill"))
        renderer.SetSplashFill(TruncSaturated32(std::strtof(key->value.c_str(), nullptr)));
}

bool Captures(const HostOptions& options, int64_t frame)
{
    for (int64_t f : options.captureFrames)
        if (f == frame) return true;
    return false;
}

} // namespace

void HeadlessHost::InstallBackends()
{
    // No devices: the runner's device calls go to the back ends that accept
    // them and draw off screen, play and show nothing.
    Graphics_SetBackend(HeadlessGraphicsBackend());
    // The EGL driver loads while the runner starts and reads the game file.
    HeadlessGraphics_Prepare();
    Audio_SetBackend(HeadlessAudioBackend());
    Platform_SetBackend(HeadlessPlatformBackend());
}

int HeadlessHost::Run(const HostOptions& options)
{
    ProcessHeap_KeepFreedMemory();
    InstallBackends();
    // A run that ends before the game opened the device still waits for
    // the context being made, which must not outlive the process's exit.
    struct FinishPreparing {
        ~FinishPreparing() { HeadlessGraphics_FinishPreparing(); }
    } finishPreparing;
    // Controllers scripted for an earlier run in this process are gone, and
    // so are its view's orientation and keyboard.
    Controllers_Clear();
    ViewController_Reset();
    VirtualKeyboard_Reset();
    // A folder that cannot be used must not quietly become another one.
    if (!LoadSave_SetBundleRoot(options.bundle.c_str())) {
        DebugConsoleOutput("solvane: cannot use the bundle folder \"%s\": the path is too long\n",
                           options.bundle.c_str());
        return 2;
    }
    if (!LoadSave_SetSaveRoot(options.saveDir.c_str())) {
        DebugConsoleOutput("solvane: cannot use the save folder \"%s\": the path is too long\n",
                           options.saveDir.c_str());
        return 2;
    }
    // The save area follows the game that runs; until its header is read,
    // the bundle's name stands in.
    LoadSave_SetGameName(nullptr);
    g_CommandLine = JoinArgs(options.runnerArgs);
    FirstRun = true;

    m_options = &options;
    m_frames = 0;
    m_nextRefresh = -1;
    m_stop = m_stopCleanUp = false;
    m_status = 0;
    AppLife_Reset();
    m_driver.Init(DisplayMaximum(), DisplayPacesFrames());
    RendererStartup renderer(*this);
    renderer.SetTimesLogged(options.verbose);
    ApplyLaunchScreenSettings(ResourcePath(), renderer);
    int status = 0;
    // "-debugoutput FILE" opened a copy of the log; it ends with the host.
    struct CloseLogFile {
        ~CloseLogFile() { SystemLog_SetFile(nullptr); }
    } closeLogFile;

    try {
        for (;;) {
            const bool running = renderer.State() == kStartupRunning;
            if (running && options.frameLimit >= 0 && m_frames >= options.frameLimit) {
                DebugConsoleOutput("Stopped after %lld frames.\n", static_cast<long long>(m_frames));
                break;
            }
            if (!PumpEvents()) {
                DebugConsoleOutput("Window closed after %lld frames.\n", static_cast<long long>(m_frames));
                AppLife_WillTerminate();
                renderer.ReleaseSplash();
                break;
            }
            m_driver.BeforeRefresh();
            renderer.Render();
            if (m_stop) {
                if (m_stopCleanUp) iOSCleanUpForRestart();
                EndSplashSurface();
                return m_status;
            }
            if (options.paced) WaitForRefresh();
        }
        if (renderer.State() == kStartupRunning) iOSCleanUpForRestart();
        EndSplashSurface();
    } catch (const RunnerProcessExit& e) {
        status = e.status;
        // The next run in this process starts without an exit code, and
        // with errors raised again (the game's unhandled-exception function
        // silenced them for the end of this one).
        ReturnCode = 0;
        fSuppressErrors = false;
        // A real process would end here; in-process hosts (tests) start
        // again later, so the runner's modules are finalised first.
        try {
            Quit();
            FINALIZE_Run_Global();
        } catch (const RunnerProcessExit&) {
        }
    }
    return status;
}

void HeadlessHost::Stop(int status, bool cleanUp)
{
    m_stop = true;
    m_stopCleanUp = cleanUp;
    m_status = status;
}

void HeadlessHost::WaitForRefresh()
{
    // The frame loop's own wait is capped at a second; so is this one.
    int64_t period = m_driver.RefreshPeriod();
    if (period > 1000000) period = 1000000;
    if (period <= 0) return;
    const int64_t now = Now();
    // A refresh that ran late starts the count again rather than hurrying.
    m_nextRefresh = (m_nextRefresh < 0 || m_nextRefresh + period < now) ? now + period : m_nextRefresh + period;
    if (m_nextRefresh > now) Timing_Sleep(m_nextRefresh - now);
}

void HeadlessHost::LayoutSubviews() { m_driver.LayoutSubviews(); }

int64_t HeadlessHost::Now()
{
    // The runner restarts its clock at each start; its uptime runs on.
    return Timing_StartUptime() + Timing_Time();
}

void HeadlessHost::StartRunner()
{
    EndSplashSurface();
    iPad_Startup();
    if (!g_StartupSucceeded) {
        // A game that failed to load has nothing to run: leave instead of
        // ticking an empty frame loop forever.
        DebugConsoleOutput("Game failed to start; exiting.\n");
        Stop(1, true);
        return;
    }
    // The frame loop paces itself; unpaced runs skip its wait.
    if (!m_options->paced) g_RoomSpeedSync = false;
    // The view is in place: the game hears of its safe area (which never
    // changes on a desktop window).
    UpdateInsetInfo();
}

void HeadlessHost::RunFrame()
{
    const HostOptions& options = *m_options;
    if (options.beforeTick) options.beforeTick(m_frames);
    DeliverInput();
    m_flipsBefore = Graphics::FlipCount();
    iPad_Process();
    m_flipped = Graphics::FlipCount() != m_flipsBefore;
    ++m_frames;
    // A frame that could not be captured fails the run: the caller asked
    // for the picture.
    if (Captures(options, m_frames) && !CaptureFrame(options.captureDir, m_frames)) {
        Stop(1, true);
        return;
    }
    if (options.afterTick) options.afterTick(m_frames);
}

// A run that is stopping keeps the game for its own clean-up.
bool HeadlessHost::GameRunning() { return m_stop || g_GameRunning; }

void HeadlessHost::CleanUpForRestart()
{
    const bool aborted = g_ErrorAborted;
    iOSCleanUpForRestart();
    if (m_options->exitOnGameEnd) {
        // The exit code game_end gave, unless an error ended the game.
        Stop(aborted ? 1 : ReturnCode, false);
        ReturnCode = 0;
        return;
    }
    FirstRun = false;
}

bool HeadlessHost::SplashShown()
{
    // The runner's "-headless" switch shows no splash; the runner has not
    // read its command line yet, so the host looks for it.
    for (const std::string& a : m_options->runnerArgs)
        if (a == "-headless") return false;
    return true;
}

std::string HeadlessHost::ResourcePath()
{
    std::string path = m_options->bundle;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool HeadlessHost::FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool HeadlessHost::LoadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes.clear();
    uint8_t buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok) return false;
    // The splash draws on a surface of its own until the runner opens one.
    if (!m_splashSurface) {
        int width = 0, height = 0;
        BackbufferSize(width, height);
        OpenSplashSurface(width, height);
        m_splashSurface = true;
    }
    return true;
}

void HeadlessHost::BackbufferSize(int& width, int& height)
{
    width = Graphics_DisplayWidth();
    height = Graphics_DisplayHeight();
}

void HeadlessHost::OpenSplashSurface(int width, int height)
{
    if (const GraphicsBackend* graphics = Graphics_GetBackend()) graphics->open(width, height, 0);
}

void HeadlessHost::CloseSplashSurface()
{
    if (const GraphicsBackend* graphics = Graphics_GetBackend()) graphics->close();
}

void HeadlessHost::EndSplashSurface()
{
    if (!m_splashSurface) return;
    m_splashSurface = false;
    CloseSplashSurface();
}

void HeadlessHost::ClearScreen()
{
    if (!m_splashSurface) return;
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
}

void HeadlessHost::RenderSplash(const std::vector<uint8_t>& image, int fillMode, float red, float green, float blue,
                                float alpha)
{
    if (!m_splashSurface) return;
    ::RenderSplash(image.data(), static_cast<uint32_t>(image.size()), fillMode, red, green, blue, alpha);
    // Shown at once: the splash has no frame loop of its own.
    Graphics::Flip();
    if (const GraphicsBackend* graphics = Graphics_GetBackend()) graphics->endFrame(true);
}

void HeadlessHost::FreeSplash() { ::FreeSplash(); }

void HeadlessHost::InjectKeyDown(int key, int character)
{
    m_input.push_back({InjectedInput::Kind::KeyDown, key, character, 0, 0, {}});
}

void HeadlessHost::InjectKeyUp(int key) { m_input.push_back({InjectedInput::Kind::KeyUp, key, 0, 0, 0, {}}); }

void HeadlessHost::InjectMouseMove(int x, int y, int device)
{
    m_input.push_back({InjectedInput::Kind::Move, x, y, device, 0, {}});
}

void HeadlessHost::InjectMouseButton(int button, bool down)
{
    m_input.push_back({InjectedInput::Kind::Button, button, down ? 1 : 0, 0, 0, {}});
}

void HeadlessHost::InjectWheel(float delta) { m_input.push_back({InjectedInput::Kind::Wheel, 0, 0, 0, delta, {}}); }

void HeadlessHost::InjectTouchDown(int finger, int x, int y)
{
    m_input.push_back({InjectedInput::Kind::TouchDown, x, y, finger, 0, {}});
}

void HeadlessHost::InjectTouchMove(int finger, int x, int y)
{
    m_input.push_back({InjectedInput::Kind::TouchMove, x, y, finger, 0, {}});
}

void HeadlessHost::InjectTouchUp(int finger) { m_input.push_back({InjectedInput::Kind::TouchUp, 0, 0, finger, 0, {}}); }

void HeadlessHost::InjectAppEvent(AppEvent event)
{
    m_input.push_back({InjectedInput::Kind::App, static_cast<int>(event), 0, 0, 0, {}});
}

void HeadlessHost::InjectGamepadConnect(int id, int kind, const char* name)
{
    m_input.push_back({InjectedInput::Kind::PadConnect, id, kind, 0, 0, name ? name : ""});
}
void HeadlessHost::InjectGamepadButton(int id, int button, float value)
{
    m_input.push_back({InjectedInput::Kind::PadButton, id, button, 0, value, {}});
}
void HeadlessHost::InjectGamepadAxis(int id, int axis, float value)
{
    m_input.push_back({InjectedInput::Kind::PadAxis, id, axis, 0, value, {}});
}
void HeadlessHost::InjectGamepadPause(int id) { m_input.push_back({InjectedInput::Kind::PadPause, id, 0, 0, 0, {}}); }
void HeadlessHost::InjectGamepadDisconnect(int id)
{
    m_input.push_back({InjectedInput::Kind::PadDisconnect, id, 0, 0, 0, {}});
}

void HeadlessHost::DeliverInput()
{
    // Key events queue, so the step itself spreads a press and release of
    // one key over two steps. A touch or button that already changed in this
    // delivery waits for the next tick, with all that follows it, so each
    // frame sees at most one change of it.
    constexpr int kMaxChanges = 32;
    uint64_t changed[kMaxChanges];
    int changes = 0;
    auto firstChange = [&](uint64_t touch) {
        for (int i = 0; i < changes; ++i)
            if (changed[i] == touch) return false;
        if (changes == kMaxChanges) return false;
        changed[changes++] = touch;
        return true;
    };
    size_t used = 0;
    for (; used < m_input.size(); ++used) {
        const InjectedInput& in = m_input[used];
        const uint64_t finger = uint64_t(uint32_t(in.c));
        switch (in.kind) {
        case InjectedInput::Kind::KeyDown:
            RegisterRunnerKeyEvent(IO_KEY_EVENT_DOWN, in.a, in.b);
            continue;
        case InjectedInput::Kind::KeyUp:
            RegisterRunnerKeyEvent(IO_KEY_EVENT_UP, in.a, 0);
            continue;
        case InjectedInput::Kind::Wheel:
            IO_WheelDelta += in.delta;
            continue;
        case InjectedInput::Kind::App:
            AppLife_Handle(static_cast<AppEvent>(in.a));
            continue;
        case InjectedInput::Kind::Move:
            if (in.c == 0) Pointer_Move(in.a, in.b);
            else UpdateMousePos(in.c, in.a, in.b);
            continue;
        case InjectedInput::Kind::Button:
            if (!firstChange(TOUCH_POINTER | uint64_t(uint32_t(in.a)))) break;
            Pointer_Button(in.a, in.b != 0, MouseX, MouseY);
            continue;
        case InjectedInput::Kind::TouchDown:
        case InjectedInput::Kind::TouchUp:
            if (!firstChange(finger)) break;
            if (in.kind == InjectedInput::Kind::TouchDown) Touch_Began(finger, in.a, in.b, TOUCH_BUTTON_PRIMARY);
            else Touch_Ended(finger);
            continue;
        case InjectedInput::Kind::TouchMove:
            Touch_Moved(finger, in.a, in.b);
            continue;
        case InjectedInput::Kind::PadConnect:
            Controllers_Connect(in.a, ControllerKind(in.b < 0 || in.b > 2 ? 0 : in.b), in.text.c_str());
            continue;
        case InjectedInput::Kind::PadButton:
            if (SystemController* c = Controllers_Find(in.a))
                if (in.b >= 0 && in.b < kControllerButtons) c->buttons[in.b] = in.delta;
            continue;
        case InjectedInput::Kind::PadAxis:
            if (SystemController* c = Controllers_Find(in.a))
                if (in.b >= 0 && in.b < kControllerAxes) c->axes[in.b] = in.delta;
            continue;
        case InjectedInput::Kind::PadPause:
            Controllers_Pause(in.a);
            continue;
        case InjectedInput::Kind::PadDisconnect:
            Controllers_Disconnect(in.a);
            continue;
        }
        break;  // changed twice: the rest waits, in order
    }
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(used));
    UpdateIOEvents();
}
