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
// There is no debugger link to serve yet: answering that a server started
// would leave the game paused, waiting for a debugger that never comes.
bool DbgServer_CreateDbgServer() { return false; }
