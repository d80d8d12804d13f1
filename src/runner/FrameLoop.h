// One display refresh = one game frame: pacing, one step of the game in its
// fixed stage order, the present, and the room change that the step asked for.
#pragma once

#include <cstdint>

class CRoom;

// New-room codes: -1 none, -100 and -400 end the game, -200 restart,
// -300 load the pending saved game, any other value is a room index.
constexpr int ROOM_NONE = -1;
constexpr int ROOM_ENDGAME = -100;
constexpr int ROOM_RESTARTGAME = -200;
constexpr int ROOM_LOADGAME = -300;
constexpr int ROOM_ABORTGAME = -400;

extern int g_PendingRoom;
extern int g_CurrentRoomIndex;
extern int64_t g_FrameStartTime;
extern int64_t g_GameFrame;
extern int64_t g_DeltaTime;
extern int64_t g_DurationToPreFlip;
extern int g_FrameTimingMethod;
extern bool g_RoomSpeedSync;
extern bool g_DisplayLinkFrames;
extern float g_DisplayRefreshRate;
extern int g_DisplayResetPending;
extern int g_fps;                 // frames counted in the last whole second
extern bool g_WaitForDebugger;    // start-up made a debug server and waits for it
extern int g_CursorFrame;

// The stages of one default step, callable in another order by a
// replacement step function (rollback multiplayer).
class DefaultSteps {
public:
    void Begin();
    void HandleIO();
    void Update();
    void Draw();
    void End();
    bool CheckRoomChange();
};

DefaultSteps& GetDefaultSteps();
void SetStepFunction(void (*step)(DefaultSteps&));

int MainLoop_Process();
void Run_Start();
void DoAStep();
void DoAStep_Update();
void DoAStep_Draw();
bool DoAStep_CheckRoomChange();

void SetCurrentRollbackFrame(long long frame);
long long GetCurrentRollbackFrame();
void SetConfirmedRollbackFrame(long long frame);
long long GetConfirmedRollbackFrame();
void SetInRollbackMultiplayer(bool on);
bool GetInRollbackMultiplayer();

// Resets the frame-loop state for a new start of the runner.
void FrameLoop_Reset();

// Test tooling: when set, called with the name of each stage of a step as
// it runs. Null in normal runs.
extern void (*g_StepStageObserver)(const char* stage);
