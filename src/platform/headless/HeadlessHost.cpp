#include "platform/headless/Host.h"

#include "audio/headless/HeadlessAudio.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/FrameState.h"
#include "core/ProcessExit.h"
#include "core/RunGlobals.h"
#include "core/SystemLog.h"
#include "gfx/headless/HeadlessGraphics.h"
#include "platform/InputKeyEvents.h"
#include "platform/InputState.h"
#include "platform/TouchTracking.h"
#include "platform/headless/FrameCapture.h"
#include "platform/headless/HeadlessPlatform.h"
#include "runner/FilePrePends.h"
#include "runner/GameOptions.h"
#include "runner/Startup.h"

namespace {

enum class HostState { InitRunner, Running };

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
    Audio_SetBackend(HeadlessAudioBackend());
    Platform_SetBackend(HeadlessPlatformBackend());
}

int HeadlessHost::Run(const HostOptions& options)
{
    InstallBackends();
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

    HostState state = HostState::InitRunner;
    int64_t frames = 0;
    int status = 0;
    // "-debugoutput FILE" opened a copy of the log; it ends with the host.
    struct CloseLogFile {
        ~CloseLogFile() { SystemLog_SetFile(nullptr); }
    } closeLogFile;

    try {
        for (;;) {
            if (state == HostState::InitRunner) {
                iPad_Startup();
                if (!g_StartupSucceeded) {
                    // A game that failed to load has nothing to run: leave
                    // instead of ticking an empty frame loop forever.
                    DebugConsoleOutput("Game failed to start; exiting.\n");
                    iOSCleanUpForRestart();
                    return 1;
                }
                // The frame loop paces itself; unpaced runs skip its wait.
                if (!options.paced) g_RoomSpeedSync = false;
                state = HostState::Running;
            }

            if (options.frameLimit >= 0 && frames >= options.frameLimit) {
                DebugConsoleOutput("Stopped after %lld frames.\n", static_cast<long long>(frames));
                break;
            }

            if (!PumpEvents()) {
                DebugConsoleOutput("Window closed after %lld frames.\n", static_cast<long long>(frames));
                break;
            }
            if (options.beforeTick) options.beforeTick(frames);
            DeliverInput();
            iPad_Process();
            ++frames;
            // A frame that could not be captured fails the run: the caller
            // asked for the picture.
            if (Captures(options, frames) && !CaptureFrame(options.captureDir, frames)) {
                iOSCleanUpForRestart();
                return 1;
            }
            if (options.afterTick) options.afterTick(frames);

            if (!g_GameRunning) {
                const bool aborted = g_ErrorAborted;
                if (options.exitOnGameEnd) {
                    iOSCleanUpForRestart();
                    // The exit code game_end gave, unless an error ended the game.
                    const int code = aborted ? 1 : ReturnCode;
                    ReturnCode = 0;
                    return code;
                }
                iOSCleanUpForRestart();
                FirstRun = false;
                state = HostState::InitRunner;
            }
        }
        iOSCleanUpForRestart();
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

void HeadlessHost::InjectKeyDown(int key, int character)
{
    m_input.push_back({InjectedInput::Kind::KeyDown, key, character, 0, 0});
}

void HeadlessHost::InjectKeyUp(int key) { m_input.push_back({InjectedInput::Kind::KeyUp, key, 0, 0, 0}); }

void HeadlessHost::InjectMouseMove(int x, int y, int device)
{
    m_input.push_back({InjectedInput::Kind::Move, x, y, device, 0});
}

void HeadlessHost::InjectMouseButton(int button, bool down)
{
    m_input.push_back({InjectedInput::Kind::Button, button, down ? 1 : 0, 0, 0});
}

void HeadlessHost::InjectWheel(float delta) { m_input.push_back({InjectedInput::Kind::Wheel, 0, 0, 0, delta}); }

void HeadlessHost::InjectTouchDown(int finger, int x, int y)
{
    m_input.push_back({InjectedInput::Kind::TouchDown, x, y, finger, 0});
}

void HeadlessHost::InjectTouchMove(int finger, int x, int y)
{
    m_input.push_back({InjectedInput::Kind::TouchMove, x, y, finger, 0});
}

void HeadlessHost::InjectTouchUp(int finger) { m_input.push_back({InjectedInput::Kind::TouchUp, 0, 0, finger, 0}); }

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
        }
        break;  // changed twice: the rest waits, in order
    }
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(used));
    UpdateIOEvents();
}
