// Core services that are not built yet: the string nursery, the job manager, the value mutex and the collector. They accept their calls and do no work.
#pragma once

#include <cstdint>

// Marker that tells element references apart; taken from the clock at start.
extern uint32_t flagBitPattern;

void INITIALIZE_Support_File();
void FINALIZE_Support_File();
void NurseryReset();
void JobManager_Start();
int64_t JobManager_Process(int64_t budgetMicros);
bool JobManager_Exists();
void CREATE_RVALUE_MUTEX();
void DoGenerationalGC(int budget);
void DoFullGC();
void ResetGC();
void StartGCThread();
void GC_SetLoadingGeneration(bool loading);
void CreateGlobalObject();
