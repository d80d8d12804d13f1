/*
 * Defines the shared frame, room and timing state as plain globals with their starting values, and
 * keeps the rollback values private behind set and get functions. Nothing here locks or checks a
 * value.
 */
#include "core/FrameState.h"

int g_PendingRoom = ROOM_NONE;
int g_CurrentRoomIndex = 0;
int64_t g_FrameStartTime = 0;
int64_t g_GameFrame = 0;
int64_t g_DeltaTime = 0;
int64_t g_DurationToPreFlip = -1;
int g_FrameTimingMethod = 1;
bool g_RoomSpeedSync = true;
bool g_DisplayLinkFrames = false;
float g_DisplayRefreshRate = 60.0f;
int g_DisplayResetPending = 0;
int g_fps = 0;
float g_FpsReal = 0.0f;
bool g_WaitForDebugger = false;
int g_CursorFrame = 0;

namespace {

// Until its setter runs, each frame number reads as -1, distinct from frame 0. The two are stored
// independently, with no order enforced between them.
long long g_CurrentRollbackFrame = -1;
long long g_ConfirmedRollbackFrame = -1;
bool g_InRollbackMultiplayer = false;

} // namespace

void SetCurrentRollbackFrame(long long f) { g_CurrentRollbackFrame = f; }
long long GetCurrentRollbackFrame() { return g_CurrentRollbackFrame; }
void SetConfirmedRollbackFrame(long long f) { g_ConfirmedRollbackFrame = f; }
long long GetConfirmedRollbackFrame() { return g_ConfirmedRollbackFrame; }
void SetInRollbackMultiplayer(bool on) { g_InRollbackMultiplayer = on; }
bool GetInRollbackMultiplayer() { return g_InRollbackMultiplayer; }
