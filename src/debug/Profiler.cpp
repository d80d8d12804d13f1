#include "debug/Profiler.h"

bool g_IsProfiling = false;
