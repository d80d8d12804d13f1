#include "core/CoreModule.h"

void INITIALIZE_Support_File() {}
void FINALIZE_Support_File() {}
void JobManager_Start() {}
// No jobs run yet, so the whole budget is left for the frame wait to sleep.
int64_t JobManager_Process(int64_t budgetMicros) { return budgetMicros > 0 ? budgetMicros : 0; }
bool JobManager_Exists() { return true; }
