/*
 * Runs the game frame by frame. Run_Start starts the game and sets the clocks; after that each
 * MainLoop_Process call waits for the frame's slot, runs one step, finishes the frame and then
 * carries out a requested room change. A step is the update stages followed by the drawing, unless
 * a step function is installed to run them its own way. The parts talk through g_PendingRoom: once
 * it is set, the default update stops at its next check, drawing and garbage collection are
 * skipped, and DoAStep_CheckRoomChange acts on it after the frame is finished.
 */
#include "runner/FrameLoop.h"

#include <cmath>

#include "audio/front/AudioModule.h"
#include "core/Console.h"
#include "core/CoreModule.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Nursery.h"
#include "core/Saturate.h"
#include "core/Timing.h"
#include "debug/Profiler.h"
#include "debug/DebugCollectors.h"
#include "debug/GraphicsPerf.h"
#include "debug/link/DebugLink.h"
#include "gfx/GraphicsModule.h"
#include "lib/StandIns.h"
#include "lib/TamloFunctions.h"
#include "net/SocketTable.h"
#include "net/WallpaperLink.h"
#include "net/bindings/RollbackGame.h"
#include "object/ObjectModule.h"
#include "physics/particles/ParticleModule.h"
#include "platform/PlatformModule.h"
#include "room/GameSave.h"
#include "room/RoomModule.h"
#include "room/RoomTable.h"
#include "runner/CommandLine.h"
#include "runner/GameData.h"
#include "runner/GameLife.h"
#include "runner/GameOptions.h"
#include "runner/Startup.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceModule.h"
#include "sprite/SpriteModule.h"

void (*g_StepStageObserver)(const char* stage) = nullptr;

namespace {

DefaultSteps g_DefaultSteps;
void (*g_StepFunction)(DefaultSteps&) = nullptr;

// The stamps here are Timing_Time values in microseconds.
int64_t g_PreviousTickStamp = 0;
int64_t g_FpsWindowStart = 0;
int g_FramesThisSecond = 0;
int64_t g_DeltaStamp = 0;

inline void Stage(const char* name)
{
    if (g_StepStageObserver) g_StepStageObserver(name);
}

// Closes the "Update" marker on every way out of the update stages.
struct MarkerScope {
    MarkerScope(uint32_t colour, const char* name) { GraphicsPerf::Push(colour, name); }
    ~MarkerScope() { GraphicsPerf::Pop(); }
};

// Game code may set any rate: one beyond the int range paces as the largest.
int GameTimerFps() { return TruncSaturated32(g_GameTimer.GetFPS()); }

// Decides the frame's sleep budget in microseconds.
int64_t FrameBudget(int64_t now, int fps)
{
    if (!g_GameTimer.IsFixedStep() || fps <= 0) return 0;
    // The profiler's own cost is not the game's: it is left out of the frame.
    const int64_t elapsed = now - g_FrameStartTime - (bProfile ? int64_t(ProfileCodeTime) : 0);
    // What is left of the frame after the work done since its start. At 60 fps a frame is 16666
    // microseconds, so 4000 already used leave 12666; a frame that ran over gets 0.
    float budget = 1000000.0f / static_cast<float>(fps) - static_cast<float>(elapsed);
    if (budget < 0.0f) budget = 0.0f;
    int64_t whole = static_cast<int64_t>(budget);
    // fps is at least 1 here, so the budget passes one second only when leaving out the profiler's
    // time makes elapsed negative.
    return whole > 1000000 ? 1000000 : whole;
}

void WaitForFrameSlot(int64_t budget, int fps)
{
    if (g_FrameTimingMethod == 1 && g_DisplayLinkFrames && g_GameTimer.IsFixedStep() && fps > 0) {
        // The display link already paces frames that are a near-whole
        // fraction of its refresh rate: no extra sleep for those.
        double r = g_DisplayRefreshRate / static_cast<double>(fps);
        // The distance to the nearest whole number decides. 120 Hz at 60 fps gives r = 2 and d =
        // 0, so the sleep is dropped; 144 Hz at 60 fps gives 2.4, which is too far off, and the
        // sleep stays.
        double d = r - std::floor(r);
        if (std::min(d, 1.0 - d) < 0.1) {
            double n = (1.0 - d < d) ? std::ceil(r) : std::floor(r);
            // Beyond four refreshes per frame the sleep is kept: 240 Hz at 30 fps gives n = 8.
            if (n <= 4) budget = 0;
        }
    }
    MarkerScope marker(0xFF804040, "TimingWait");
    ProfileStageScope profiled(kStageRoomSpeedSync);
    // Jobs run inside the waiting time, and the wait below uses the budget they hand back.
    if (JobManager_Exists()) budget = JobManager_Process(budget);
    PruneVectorShapeLRUCache();
    Timing_Wait(budget, 1);
}

} // namespace

DefaultSteps& GetDefaultSteps() { return g_DefaultSteps; }
void SetStepFunction(void (*step)(DefaultSteps&)) { g_StepFunction = step; }


void FrameLoop_Reset()
{
    g_PendingRoom = ROOM_NONE;
    g_CurrentRoomIndex = 0;
    g_FrameStartTime = 0;
    g_GameFrame = 0;
    g_DeltaTime = 0;
    g_DurationToPreFlip = -1;
    g_FrameTimingMethod = 1;
    g_RoomSpeedSync = true;
    g_DisplayResetPending = 0;
    g_fps = 0;
    g_FpsReal = 0.0f;
    g_WaitForDebugger = false;
    g_CursorFrame = 0;
    // A step function installed in the last run must not drive the next one.
    g_StepFunction = nullptr;
    g_PreviousTickStamp = 0;
    g_FpsWindowStart = 0;
    g_FramesThisSecond = 0;
    g_DeltaStamp = 0;
    SetCurrentRollbackFrame(-1);
    SetConfirmedRollbackFrame(-1);
    SetInRollbackMultiplayer(false);
    Rollback::ResetForNewRun();
}

int MainLoop_Process()
{
    try {
        NurseryReset();
        Profiler.BeginFrame();
        MemoryManager::Memory_Tick();

        int64_t now = Timing_Time();
        // If the clock went back, the start is pulled to now so the elapsed time is not negative.
        if (now < g_FrameStartTime) g_FrameStartTime = now;
        // Measured from call to call and before the pause check, so this tick goes on while the
        // game is paused.
        TimeSources_Tick(now - g_PreviousTickStamp);
        g_PreviousTickStamp = now;
        g_GameTimer.Update();

        const int fps = g_GameTimer.IsFixedStep() ? GameTimerFps() : 60;
        int64_t budget = FrameBudget(now, fps);
        if (g_RoomSpeedSync && g_FrameTimingMethod != 2) WaitForFrameSlot(budget, fps);

        // The frame starts after the wait, so the sleep counts neither as work in the next
        // FrameBudget nor in g_FpsReal.
        g_FrameStartTime = Timing_Time();
        if (g_FrameStartTime < g_FpsWindowStart) g_FpsWindowStart = g_FrameStartTime;
        // Compares whole seconds of the clock, not a span: a window begun at 1200000 closes with
        // the first frame at or after 2000000. g_fps is the number of frames counted in that
        // window.
        if (g_FrameStartTime / 1000000 > g_FpsWindowStart / 1000000) {
            g_fps = g_FramesThisSecond;
            g_FramesThisSecond = 0;
            g_FpsWindowStart = g_FrameStartTime;
        }
        ++g_FramesThisSecond;
        ++g_GameFrame;

        Audio_Tick();

        // A paused frame still paces, counts, ticks the audio and serves the debugger; it runs no
        // step, draws nothing and leaves a pending room change waiting.
        if (g_GamePaused) {
            Profiler.EndFrame();
            TickDebugger();
            return GameTimerFps();
        }

        if (g_DisplayResetPending == 1) {
            GR_D3D_Reset();
            g_DisplayResetPending = 0;
        }

        GR_D3D_Start_Frame();
        // The step can switch profiling on or off, so the step is closed only if it was opened
        // here and profiling is still on.
        const bool profiledStep = bProfile;
        if (profiledStep) Profiler.BeginStep();
        DoAStep();
        if (profiledStep && bProfile) Profiler.EndStep();
        IO_Render();

        GR_D3D_Finish_Frame(g_PendingRoom < 0 && g_AutomaticDraw);
        g_DurationToPreFlip = g_PrePresentTime - g_FrameStartTime;
        // A frame shorter than the clock's tick counts as one microsecond.
        const int64_t frameDuration = Timing_Time() - g_FrameStartTime;
        g_FpsReal = 1000000.0f / float(frameDuration > 0 ? frameDuration : 1);

        // True only when the game is ending. After a room switch, a restart or a load the frame is
        // completed as usual.
        if (DoAStep_CheckRoomChange()) return 60;

        Profiler.EndFrame();
        TickDebugger();
        now = Timing_Time();
        // Runs from the end of one frame to the end of the next, so it includes the wait and any
        // time spent changing rooms.
        g_DeltaTime = now - g_DeltaStamp;
        g_DeltaStamp = now;
        return GameTimerFps();
    } catch (const QXQBLException& e) {
        QXCatchQBLException(e);
    }
}

void DoAStep()
{
    // The step function replaces everything below, the garbage collection included, and has to
    // call the stages it wants through g_DefaultSteps.
    if (g_StepFunction) {
        g_StepFunction(g_DefaultSteps);
        return;
    }
    RenderStateManager_Force();
    Check_LoadGameState();
    {
        MarkerScope marker(0xFF00FF00, "IO&Tamlo");
        IO_Start_Step();
        UpdateTamloFunctions();
    }
    DoAStep_Update();
    DoAStep_Draw();
    if (g_PendingRoom == ROOM_NONE) {
        MarkerScope marker(0xFFFF0000, "Garbage Collector");
        DoGenerationalGC(-1);
    }
}

// Applies deferred instance changes; true when a room change is pending and
// the rest of the step must be skipped.
static bool ApplyAndCheck()
{
    // Runs before the check, so the deferred changes are applied even when the rest of the step is
    // dropped.
    UpdateActiveLists();
    return g_PendingRoom != ROOM_NONE;
}

void DoAStep_Update()
{
    MarkerScope marker(0xFF0000FF, "Update");
    CRoom* room = g_RunningRoom;

    // Filled by the animation stage. If it finds no timeline, one that is started in a begin step
    // event waits for the next step.
    bool anyTimeline = false, anyPath = false;
    Stage("animate");
    Instance_AnimateAll(room, anyTimeline, anyPath);
    Stage("layers");
    if (room) room->UpdateLayers();
    Stage("sequence begin step");
    g_SequenceManager.PerformInstanceEvents(room, 3, 1);
    Stage("begin step");
    HandleStep(1);
    if (ApplyAndCheck()) return;
    Stage("networking");
    ProcessNetworking();
    if (ApplyAndCheck()) return;
    Stage("timelines");
    if (anyTimeline) HandleTimeLine();
    if (ApplyAndCheck()) return;
    Stage("time sources");
    HandleTimeSources();
    if (ApplyAndCheck()) return;
    Stage("alarms");
    HandleAlarm();
    if (ApplyAndCheck()) return;
    Stage("keyboard");
    HandleKeyboard();
    if (ApplyAndCheck()) return;
    Stage("joystick");
    HandleJoystick();
    if (ApplyAndCheck()) return;
    Stage("mouse");
    HandleMouse();
    if (ApplyAndCheck()) return;
    Stage("layer effects");
    EffectsManager_StepEffectsForRoom(room);
    Stage("sequences");
    g_SequenceManager.UpdateInstancesForRoom(room);
    g_SequenceManager.PerformInstanceEvents(room, 3, 0);
    Stage("step");
    HandleStep(0);
    if (ApplyAndCheck()) return;
    Stage("sprite messages");
    // Processed after the step events and then reset, so messages collected earlier in this step
    // are not handled again in the next.
    ProcessSpriteMessageEvents();
    ResetSpriteMessageEvents();
    Stage("movement");
    const bool physicsRan = HandleInstanceMovement(anyPath);
    if (ApplyAndCheck()) return;
    Stage("other");
    HandleOther();
    if (ApplyAndCheck()) return;
    Stage("async");
    HandleAsyncEvents();
    if (ApplyAndCheck()) return;
    if (!physicsRan) {
        Stage("collisions");
        HandleCollision();
        if (ApplyAndCheck()) return;
    }
    Stage("sequence end step");
    g_SequenceManager.PerformInstanceEvents(room, 3, 2);
    Stage("end step");
    HandleStep(2);
    if (ApplyAndCheck()) return;
    Stage("particles");
    ParticleSystem_UpdateAll();
    if (g_Switches.wallpaper) {
        Stage("wallpaper");
        Wallpaper_ProcessNetworkManager();
    }
}

void DoAStep_Draw()
{
    // Also leaves g_CursorFrame where it is, so a step that asked for a room change does not count
    // as a cursor frame.
    if (g_PendingRoom != ROOM_NONE) return;
    {
        MarkerScope marker(0xFF00FFFF, "Draw");
        TextureLoadManager_Process();
        if (g_RunningRoom) g_RunningRoom->RemoveMarked(false);
        if (g_AutomaticDraw) {
            Stage("draw");
            Draw_Room();
            UpdateActiveLists();
        }
    }
    // Needed outside the drawing block as well, because without automatic drawing the call above
    // does not run.
    UpdateActiveLists();
    ++g_CursorFrame;
}

bool DoAStep_CheckRoomChange()
{
    switch (g_PendingRoom) {
    case ROOM_NONE:
        return false;
    case ROOM_ENDGAME:
    case ROOM_ABORTGAME:
        g_GameRunning = false;
        return true;
    case ROOM_RESTARTGAME:
        Run_EndGame();
        GamePadRestart();
        Debug_RestartedTarget();
        StartGame(true);
        return false;
    case ROOM_LOADGAME:
        // Cleared before the load, so the request is not repeated next frame and one made by the
        // load itself is kept.
        g_PendingRoom = ROOM_NONE;
        IO_Clear();
        Command_LoadGame(g_PendingLoadName);
        return false;
    default: {
        // A copy, so a write to g_PendingRoom during EndRoom cannot change which room is started.
        const int target = g_PendingRoom;
        if (g_Header.debugServicesOn) {
            Debug_AddTag(2, "Room switch from %s to %s", Room_Name(g_CurrentRoomIndex), Room_Name(target));
        }
        EndRoom(false);
        StartRoom(target, false);
        return false;
    }
    }
}

void Run_Start()
{
    if (!g_GameRunning) {
        g_GameRunning = true;
        StartGame(false);
    }
    g_GamePaused = false;
    g_FrameStartTime = Timing_Time();
    g_FpsWindowStart = g_FrameStartTime;
    g_fps = 0;
    g_FpsReal = 0.0f;
    g_FramesThisSecond = 0;
    ProcessMessages();
    DebugConsoleOutput("**********************************.\n");
    DebugConsoleOutput("Entering main loop.\n");
    DebugConsoleOutput("**********************************.\n");
    // Stamped after the game has started, so the first delta time leaves out the loading.
    g_DeltaStamp = Timing_Time();
    if (g_Header.debugServicesOn) {
        Profiler.Init(g_Switches.profileDumpFile.empty() ? nullptr : g_Switches.profileDumpFile.c_str(),
                      g_Switches.profileDumpFile.empty() ? 0 : g_Switches.profileDumpInterval);
    }
    // The main loop then takes its paused branch, which still serves the debugger, until
    // g_GamePaused is cleared.
    if (g_WaitForDebugger) {
        g_GamePaused = true;
        DebugConsoleOutput("...Waiting for debugger to connect...\n");
    }
}

// Begin, HandleIO, Update, Draw and End in this order do the work of DoAStep, except for
// Check_LoadGameState and the markers.
void DefaultSteps::Begin() { RenderStateManager_Force(); }
void DefaultSteps::HandleIO()
{
    IO_Start_Step();
    UpdateTamloFunctions();
}
void DefaultSteps::Update() { DoAStep_Update(); }
void DefaultSteps::Draw() { DoAStep_Draw(); }
void DefaultSteps::End()
{
    if (g_PendingRoom == ROOM_NONE) DoGenerationalGC(-1);
}
bool DefaultSteps::CheckRoomChange() { return DoAStep_CheckRoomChange(); }
