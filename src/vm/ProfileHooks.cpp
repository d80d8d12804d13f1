/*
 * Holds the profiling switch and the profiler's entry points, null until set.
 */
#include "vm/ProfileHooks.h"

bool bProfile = false;
ProfilerHooks g_ProfilerHooks;

void VM_SetProfilerHooks(const ProfilerHooks& hooks) { g_ProfilerHooks = hooks; }
