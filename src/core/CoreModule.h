// Core services as the runner sees them: the collector's entry points
// (core/Collector.cpp), the job manager and the support files.
#pragma once

#include <cstdint>

#include "core/Array.h"  // SetElementReferenceStamp, which start-up calls
#include "core/JobManager.h"
#include "core/SupportFile.h"
#include "core/ValueMutex.h"

void DoGenerationalGC(int budget);
void DoFullGC();
void ResetGC();
void StartGCThread();
void GC_SetLoadingGeneration(bool loading);
void CreateGlobalObject();
