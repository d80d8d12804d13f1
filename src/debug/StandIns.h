// The overlay's timing markers and its hold on the input are built
// (GraphicsPerf); the debug subsystem's register of stand-ins is empty.
#pragma once

#include "core/StandInTable.h"

StandInTable DebugStandIns();
