// Bringing the runner up inside the host and taking it down again. The
// platform host calls iPad_Startup once, iPad_Process every tick, and
// iOSCleanUpForRestart after a frame that ended the game.
#pragma once

#include <string>

#include "core/MainThread.h"
#include "runner/StandIns.h"

void iPad_Startup();
void iPad_Process();
void iOSCleanUpForRestart();

int Init();
void BeginToEnd();
int DoTheWork();
void EndOfGame();
void Quit();
void RunGame();


// The runner's command line; the host sets it before the first start.
extern std::string g_CommandLine;
// True until the platform clears it after the first clean-up.
extern bool FirstRun;
// Start-up reached the first room (false after a failed load).
extern bool g_StartupSucceeded;

void Terminate();
