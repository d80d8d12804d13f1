// The frame profiler and the overlay timing markers, still without work.
#pragma once

#include <cstdint>

// Profiling flag: the profiler measures frames while it is set.
extern bool g_IsProfiling;

void Profiler_BeginFrame();
void Profiler_EndFrame();
void Profiler_BeginStep();
void Profiler_EndStep();
void Profiler_Init(const char* dumpFile, int interval);
void Profiler_ProfileDump();
void Profiler_Clean();
void GraphicsPerf_Push(uint32_t colour, const char* name);
void GraphicsPerf_Pop();
// True when a debug server was started (none is, until the debugger link exists).
bool DbgServer_CreateDbgServer();
