// Game code's view of the collector: switching automatic collection, asking
// for a collection, the statistics of the last one and the time budget of a
// frame's collection step. Only settings and counters are touched here.
#include "lib/MiscFamilies.h"

#include "core/CollectorFigures.h"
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

// Only leaves a request in two shared settings. No collection runs inside this call, so objects
// are still there when it returns.
void F_GCCollect(RValue&, CInstance*, CInstance*, int, RValue*)
{
    fForceSingleGC = true;
    GenToCollect = kForcedGeneration;
}

// Changes only the switch for automatic collection. A request already left by gc_collect keeps its
// flag and generation.
void F_GCEnable(RValue&, CInstance*, CInstance*, int, RValue* args) { fDoGC = QXGetBool(args, 0); }

// The answer is a real, 1.0 or 0.0, not a bool.
void F_GCIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, fDoGC ? 1.0 : 0.0); }

void F_GCTargetFrameTime(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The budget is stored as given, without scaling, so the getter reads back the same 64-bit
    // integer.
    GC_opt_targetframeexectime = QXGetInt64(args, 0);
}

void F_GCGetTargetFrameTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetInt64(&result, GC_opt_targetframeexectime);
}

void F_GCGetStats(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Read once into a local, so the fields below come from one reading of the figures.
    const CollectorFigures figures = GC_ReadFigures();
    // The new struct is placed in the result first and then filled through the returned pointer.
    QXObjectBase* stats = JS_NewPlainStruct(&result);
    stats->Add("objects_touched", double(figures.touched), 0);
    stats->Add("objects_collected", double(figures.freed), 0);
    stats->Add("traversal_time", double(figures.traversalTime), 0);
    stats->Add("collection_time", double(figures.threadTime), 0);
    stats->Add("gc_frame", double(figures.frame), 0);
    stats->Add("generation_collected", double(figures.generationCollected), 0);
    stats->Add("num_generations", double(GC_GENERATION_COUNT), 0);
    const int32_t* n = figures.perGeneration;
    RValue counts;
    // The counts are listed one by one, so the five values here must be kept in step with
    // GC_GENERATION_COUNT, which tells CreateArray how many to take.
    CreateArray(&counts, GC_GENERATION_COUNT, double(n[0]), double(n[1]), double(n[2]), double(n[3]), double(n[4]));
    stats->Add("num_objects_in_generation", counts, 0);
    // The local array value is released only after the struct has been given it.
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
