#include "debug/Profiler.h"

bool g_IsProfiling = false;

void Profiler_BeginFrame() {}
void Profiler_EndFrame() {}
void Profiler_BeginStep() {}
void Profiler_EndStep() {}
void Profiler_Init(const char* dumpFile, int interval) {}
void Profiler_ProfileDump() {}
void Profiler_Clean() {}
void GraphicsPerf_Push(uint32_t colour, const char* name) {}
void GraphicsPerf_Pop() {}
bool DbgServer_CreateDbgServer() { return true; }
