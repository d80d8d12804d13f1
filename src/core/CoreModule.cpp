#include "core/CoreModule.h"

void INITIALIZE_Support_File() {}
void FINALIZE_Support_File() {}
void JobManager_Start() {}
int64_t JobManager_Process(int64_t budgetMicros) { return 0; }
bool JobManager_Exists() { return true; }
