// Core services that are not built yet: the job manager and the collector. They accept their calls and do no work.
#pragma once

#include <cstdint>

#include "core/Array.h"  // flagBitPattern, which start-up sets
#include "core/ValueMutex.h"

void INITIALIZE_Support_File();
void FINALIZE_Support_File();
void JobManager_Start();
int64_t JobManager_Process(int64_t budgetMicros);
bool JobManager_Exists();
void DoGenerationalGC(int budget);
void DoFullGC();
void ResetGC();
void StartGCThread();
void GC_SetLoadingGeneration(bool loading);
void CreateGlobalObject();
