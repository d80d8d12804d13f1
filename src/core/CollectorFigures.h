// What the collector reports of itself: the last step's collection, the
// collector thread's time, and the live objects of each generation. Script
// code reads them through gc_get_stats and the overlay's memory window
// shows them.
#pragma once

#include <cstdint>

#include "core/CollectorHooks.h"

struct CollectorFigures {
    bool collected = false;  // a collection finished in the last step
    int64_t touched = 0, freed = 0, traversalTime = 0;
    uint32_t threadTime = 0;
    int32_t frame = 0;
    int32_t generationCollected = -1;
    int32_t perGeneration[GC_GENERATION_COUNT] = {};
};

CollectorFigures GC_ReadFigures();
