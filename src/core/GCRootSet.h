// The root sets' map policy: hashed by address as other object keys, with
// a large set's next table made ahead of its growth by the collector thread.
#pragma once

#include <cstdint>

#include "core/CollectorSpareBlocks.h"
#include "core/HashMap.h"

struct GCRootSetPolicy : CHashMapPolicy<QXObjectBase*> {
    static void AheadOfGrowth(uint64_t bytes) { GC_AskForSpareBlock(bytes); }
    static void* TakeElements(uint64_t bytes) { return GC_TakeSpareBlock(bytes); }
};
