// Where the game is in its frames: the room change a step asked for, the
// frame counters and timings, and the rollback frame numbers. Every layer
// reads them; the frame loop drives them.
#pragma once

#include <cstdint>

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
extern float g_FpsReal;           // 1,000,000 / the last frame's duration in microseconds
extern bool g_WaitForDebugger;    // start-up made a debug server and waits for it
extern int g_CursorFrame;

void SetCurrentRollbackFrame(long long frame);
long long GetCurrentRollbackFrame();
void SetConfirmedRollbackFrame(long long frame);
long long GetConfirmedRollbackFrame();
void SetInRollbackMultiplayer(bool on);
bool GetInRollbackMultiplayer();
