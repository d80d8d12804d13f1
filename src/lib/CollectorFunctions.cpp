// Game code's view of the collector: switching automatic collection, asking
// for a collection, the statistics of the last one and the time budget of a
// frame's collection step. Only settings and counters are touched here.
#include "lib/MiscFamilies.h"

#include "core/CollectorState.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "core/SlotObjects.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StructRuntime.h"

namespace {

// A forced collection collects up to this generation.
constexpr int32_t kForcedGeneration = 3;

void F_GCCollect(RValue&, CInstance*, CInstance*, int, RValue*)
{
    fForceSingleGC = true;
    GenToCollect = kForcedGeneration;
}

void F_GCEnable(RValue&, CInstance*, CInstance*, int, RValue* args) { fDoGC = QXGetBool(args, 0); }

void F_GCIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, fDoGC ? 1.0 : 0.0); }

void F_GCTargetFrameTime(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    GC_opt_targetframeexectime = QXGetInt64(args, 0);
}

void F_GCGetTargetFrameTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetInt64(&result, GC_opt_targetframeexectime);
}

void F_GCGetStats(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    double perGeneration[GC_GENERATION_COUNT] = {};
    int32_t seen = 0;
    for (int32_t slot = 0; slot < slotObjects.m_capacity && seen < slotObjects.m_used; ++slot) {
        const QXObjectBase* object = slotObjects.m_pEntries[slot];
        if (!object) continue;
        ++seen;
        if (object->m_gen >= 0 && object->m_gen < GC_GENERATION_COUNT) perGeneration[object->m_gen] += 1.0;
    }

    // The last step's collection, when one finished in it.
    const CGCGeneration* last =
        fDidGC && LastGenCollected >= 0 && LastGenCollected < GC_GENERATION_COUNT ? &GCGens[LastGenCollected] : nullptr;

    QXObjectBase* stats = JS_NewPlainStruct(&result);
    stats->Add("objects_touched", last ? double(last->m_marked) : 0.0, 0);
    stats->Add("objects_collected", last ? double(last->m_freed) : 0.0, 0);
    stats->Add("traversal_time", last ? double(last->m_cycleTime) : 0.0, 0);
    stats->Add("collection_time", double(uint32_t(GCThreadExecutionTime.load(std::memory_order_relaxed))), 0);
    stats->Add("gc_frame", double(GCframe), 0);
    stats->Add("generation_collected", double(LastGenCollected), 0);
    stats->Add("num_generations", double(GC_GENERATION_COUNT), 0);
    RValue counts;
    CreateArray(&counts, GC_GENERATION_COUNT, perGeneration[0], perGeneration[1], perGeneration[2], perGeneration[3],
                perGeneration[4]);
    stats->Add("num_objects_in_generation", counts, 0);
    RELEASE_RValue(&counts);
}

} // namespace

void AddCollectorFunctions()
{
    Function_Add("gc_collect", F_GCCollect, 0, true);
    Function_Add("gc_enable", F_GCEnable, 1, true);
    Function_Add("gc_is_enabled", F_GCIsEnabled, 0, true);
    Function_Add("gc_get_stats", F_GCGetStats, 0, true);
    Function_Add("gc_target_frame_time", F_GCTargetFrameTime, 1, true);
    Function_Add("gc_get_target_frame_time", F_GCGetTargetFrameTime, 1, true);
}
