// Bringing the runner up inside the host and taking it down again. The
// platform host calls iPad_Startup once, iPad_Process every tick, and
// iOSCleanUpForRestart after a frame that ended the game.
#pragma once

#include <string>

void iPad_Startup();
void iPad_Process();
void iOSCleanUpForRestart();

int Init();
void BeginToEnd();
int DoTheWork();
void EndOfGame();
void Quit();
void RunGame();

// The thread that starts a game is the main thread until the game ends.
void MarkMainThread();
bool IsMainThread();
void ErrorIfNotMainThread(const char* text);

// The runner's command line; the host sets it before the first start.
extern std::string g_CommandLine;
// True until the platform clears it after the first clean-up.
extern bool FirstRun;
// Start-up reached the first room (false after a failed load).
extern bool g_StartupSucceeded;

// Platform hooks with fixed answers.
bool ShouldDisplaySplash();
void DrawLogo();
void ProcessMessages();
void DrawSplash();
void INITIALIZE_PlatformSpecific();
void FINALIZE_PlatformSpecific();
void Terminate();
