// Core services as the runner sees them: the collector's entry points
// (core/Collector.cpp) and the stand-ins for the job manager.
#pragma once

#include <cstdint>

#include "core/Array.h"  // SetElementReferenceStamp, which start-up calls
#include "core/StandIns.h"
#include "core/ValueMutex.h"

void DoGenerationalGC(int budget);
void DoFullGC();
void ResetGC();
void StartGCThread();
void GC_SetLoadingGeneration(bool loading);
void CreateGlobalObject();
