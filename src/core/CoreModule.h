// Core services: the job manager (not built yet: it accepts its calls and does no work) and the collector's entry points for the runner (core/Collector.cpp).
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
