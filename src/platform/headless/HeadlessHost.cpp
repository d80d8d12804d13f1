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

void HeadlessHost::InjectMouseButton(int button, bool down, int device)
{
    m_input.push_back({InjectedInput::Kind::Button, button, down ? 1 : 0, device, 0});
}

void HeadlessHost::InjectWheel(float delta) { m_input.push_back({InjectedInput::Kind::Wheel, 0, 0, 0, delta}); }

void HeadlessHost::DeliverInput()
{
    // Key events queue, so the step itself spreads a press and release of
    // one key over two steps. Button words and positions are plain state:
    // a second change of the same button waits for the next tick, or a
    // click made between two frames would never be seen.
    uint32_t changed[IO_MOUSE_DEVICES] = {};
    size_t used = 0;
    for (; used < m_input.size(); ++used) {
        const InjectedInput& in = m_input[used];
        const bool validDevice = static_cast<unsigned>(in.c) < IO_MOUSE_DEVICES;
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
            if (!validDevice) continue;
            MousePosX[in.c] = in.a;
            MousePosY[in.c] = in.b;
            if (in.c == 0) {
                MouseX = in.a;
                MouseY = in.b;
            }
            continue;
        case InjectedInput::Kind::Button: {
            if (!validDevice || static_cast<unsigned>(in.a - 1) >= IO_MOUSE_BUTTONS) continue;
            const uint32_t mask = 1u << (in.a - 1);
            if (changed[in.c] & mask) break;
            changed[in.c] |= mask;
            if (in.b) DoMouseButton[in.c] |= mask;
            else DoMouseButton[in.c] &= ~mask;
            continue;
        }
        }
        break;  // a button changed twice: the rest waits, in order
    }
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(used));
}
