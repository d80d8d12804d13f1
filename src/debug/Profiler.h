// The frame profiler as the runner sees it: the profiling flag; the
// profiler and the overlay timing markers are stand-ins (debug/StandIns.h).
#pragma once

#include "debug/StandIns.h"

// Profiling flag: the profiler measures frames while it is set.
extern bool g_IsProfiling;
