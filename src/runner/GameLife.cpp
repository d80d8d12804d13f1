/*
 * Defines the queued load's name, null until one is set.
 */
#include "runner/GameLife.h"

#include "runner/FrameLoop.h"
#include "runner/GameData.h"
#include "runner/GameOptions.h"

char* g_PendingLoadName = nullptr;



