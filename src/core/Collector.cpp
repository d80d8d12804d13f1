// The collector's switches and state, the frame's collection slice and the
// choice of the next generation to collect, forced and full collections,
// and the collector's part of loading and shutting down a game.
#include <algorithm>

#include "core/CollectorState.h"
#include "core/CoreModule.h"
#include "core/GCObjectContainer.h"
#include "core/GCRootSet.h"
#include "core/HashMap.h"
#include "core/MainThread.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RunSwitches.h"
#include "core/SlotObjects.h"
#include "core/VariableSlots.h"

bool fGarbageCollection = true;
bool fDoGC = true;
bool fForceSingleGC = false;
bool UseMultithreadedGC = true;
bool TargetMultithreadedGC = true;
bool UseGCCollectHint = true;
int32_t GenToCollectHint = -1;
int64_t GC_opt_targetframeexectime = 100;
int64_t GC_opt_targetframeexectime_dynmargin = 2000;
int32_t GCrefchunksize = 32;
float GCminrefstotestmul = 3.0f;
float GCrefstotestblend = 0.02f;
int32_t GClastnumslotobjects = -1;
float GCgrowththresh = 2.0f;
int32_t GCobjectthresh = 200;
int64_t GCexecutiontimethresh = 500;
float GCefficiencythresh = 4.0f;
float GCefficiencythreshscale = 0.5f;
float GCefficiencyupscale = 1.1f;
float GCtimescalethresh = 2.0f;
float GCinitialcollectionefficiency = 4096.0f;
double GCThreadFuncWaitMargin = 0.7;
double GCThreadFuncWaitBlend = 0.02;

int32_t GCstate = GCSTATE_IDLE;
int32_t GCcollectinggen = 0;
int32_t MaxGen = 5;
bool IgnoreGen = true;
int32_t GCrangestart = 0;
int32_t GCrangeend = 0;
uint32_t* pGCMap = nullptr;
int32_t GCMapSize = 0;
GCRef* pGCRefs = nullptr;
int32_t maxGCRefs = 0;
int32_t numGCRefs = 0;
int32_t consideringGCRef = 0;
int32_t objectstouched = 0;
float GCminrefstotest = 0.0f;
int32_t GenToCollect = 0;
int32_t LastGenCollected = 0;
int32_t GCframe = 0;
bool fDidGC = false;
int32_t disposeSlotID = -1;
int32_t NewObjGCgen = 0;
int64_t GC_prevframestarttime = -1;
int64_t GC_prevframeexectime = -1;
GCStepReserve GCstepreserve;
GCStepWork GClaststep;

int64_t GCfilterStartTime = 0, GCfilterElapsedTime = 0;
int64_t GCdisposeStartTime = 0, GCdisposeElapsedTime = 0;
int64_t GCsweepStartTime = 0, GCsweepElapsedTime = 0;
int64_t GCpromoteRootsStartTime = 0, GCpromoteRootsElapsedTime = 0;
int64_t GCcompactStartTime = 0, GCcompactElapsedTime = 0;
int64_t GCremoveRootTime = 0;
int64_t GCtotalstarttime = 0, GCtotalelapsedtime = 0;
int32_t GCnumrootremovals = 0;

bool g_GCMainThreadKnown = false;
bool g_GCKeepDisposedFlags = false;
bool g_GCCycleDisposed = false;
bool g_GCShuttingDown = false;


namespace {

// Root sets that grew for a burst and then emptied are made small again
// before a cycle walks them.
void ShrinkSparseRootSets()
{
    for (int g = 0; g < GenToCollect && g < GC_GENERATION_COUNT; ++g) {
        GCRootSet* roots = GCGens[g].m_pRoots;
        const int used = roots->GetCount();
        if (roots->GetCapacity() > 16 && used < roots->GetCapacity() / 16)
            roots->Shrink(std::max(16, int(float(used) * 1.6666666f)));
    }
}

}  // namespace

void GC_ChooseNextGeneration()
{
    const CGCGeneration& G = GCGens[LastGenCollected];
    CGCGeneration& record = GCGens[LastGenCollected];
    if (G.m_marked <= GCobjectthresh && G.m_cycleTime <= GCexecutiontimethresh) {
        GenToCollect = 0;
        return;
    }
    const int32_t divisor = G.m_baseMarked - G.m_baseFreed;
    const float growth = divisor > 0 ? float(G.m_marked - G.m_freed) / float(divisor) : 0.0f;
    if (growth > GCgrowththresh) {
        if (GenToCollect >= 3) {
            GenToCollect = 3;
            GCGens[3].m_baseMarked = GCGens[3].m_marked;
        } else {
            ++GenToCollect;
        }
        return;
    }
    if (GenToCollect <= 2 && G.m_marked >= 1) {
        const float h = G.m_referenceEfficiency;
        if (h == 0.0f) {
            ++GenToCollect;
            return;
        }
        if (h > 0.0f) {
            const float r = float(G.m_freed) / float(G.m_marked);
            record.m_referenceEfficiency = h * GCefficiencyupscale;
            if (r < GCefficiencythresh && r / h < GCefficiencythreshscale) {
                ++GenToCollect;
                return;
            }
        }
    }
    if (GenToCollect == 1 || GenToCollect == 2) {
        const int64_t t = GCGens[GenToCollect - 1].m_cycleTime;
        if (t > 0 && float(G.m_cycleTime) / float(t) > GCtimescalethresh) {
            ++GenToCollect;
            return;
        }
    }
    GenToCollect = 0;
}

void DoGenerationalGC(int requested)
{
    fDidGC = false;
    if (!fGarbageCollection) return;
    if (!fDoGC && !fForceSingleGC) return;

    bool force = false;
    bool newCycle = true;
    if (fDoGC && requested < 0 && !fForceSingleGC) {
        if (GCstate != GCSTATE_IDLE) {
            newCycle = false;
            MarkAndSweepGen(GenToCollect, GCframe, false);
        }
    } else {
        // Forced: a running cycle is abandoned and a whole one runs now.
        GCstate = GCSTATE_IDLE;
        force = true;
        if (requested >= 0) {
            GenToCollect = requested;
            newCycle = false;
        }
    }
    if (newCycle && UseGCCollectHint) {
        GenToCollectHint = std::min(GenToCollectHint, 2);
        GenToCollect = std::max(GenToCollect, GenToCollectHint + 1);
        GenToCollectHint = -1;
    }
    if (newCycle || force) {
        fForceSingleGC = false;
        ShrinkSparseRootSets();
        MarkAndSweepGen(GenToCollect, GCframe, force);
    }

    if (GCstate == GCSTATE_MARKING || !fDidGC) return;

    LastGenCollected = GCcollectinggen;
    GenToCollect = GCcollectinggen;
    if (g_GCCycleDisposed) g_GCCycleDisposed = false;
    else if (LastGenCollected >= 0 && LastGenCollected < GC_GENERATION_COUNT) GC_ChooseNextGeneration();
    ++GCframe;
}

void DoFullGC()
{
    // Headless runs switch off only the collection while a game runs: the
    // end of a game still sweeps what it left, or an in-process host that
    // starts the game again keeps every finished game's objects.
    if (!fGarbageCollection) return;
    const bool doGC = fDoGC;
    fDoGC = true;
    DoGenerationalGC(4);
    GCDrainThread();
    fDoGC = doGC;
}

void ResetGC()
{
    // Until the next game loads there is no main thread to report against.
    g_GCMainThreadKnown = false;
    if (!fGarbageCollection) return;
    GC_CompleteCycleEnd();
    GCDrainThread();
    GenToCollect = 0;
    GCframe = 0;
    GCstepreserve = GCStepReserve{};
    for (CGCGeneration& gen : GCGens) gen.Reset();
    // What outlives the game (objects still held) moves to the oldest
    // generation and stays inside its slot range, or no later cycle would
    // sweep or pack it. The root sets that remembered an older object's
    // younger children went with the reset: left in their generations, a
    // young cycle would free a child its older owner still holds.
    constexpr int kOldest = GC_GENERATION_COUNT - 1;
    for (int32_t slot = 0; slot < slotObjects.m_capacity; ++slot) {
        QXObjectBase* object = slotObjects.m_pEntries[slot];
        if (!object || object->m_gen < 0 || object->m_gen >= GC_GENERATION_COUNT) continue;
        object->m_gen = kOldest;
        GCGens[kOldest].UpdateRange(slot);
    }
}

void FreeAllObjects()
{
    if (!fGarbageCollection) return;
    g_GCShuttingDown = true;
    GC_CompleteCycleEnd();
    GCDrainThread();
    if (pGlobal) RemoveGCRoot(pGlobal);
    if (pGCObjectContainer) RemoveGCRoot(pGCObjectContainer);
    // What the finished game leaves is swept by a later game's cycles, whose
    // variables are numbered afresh: looked up by the new numbering, its
    // "@@Dispose@@" would be any member of the old game's, so it runs no
    // disposal; the new game finds its own slot for the name.
    for (int32_t slot = 0; slot < slotObjects.m_capacity; ++slot)
        if (QXObjectBase* object = slotObjects.m_pEntries[slot]) object->m_flags |= QXOBJ_DISPOSED;
    disposeSlotID = -1;
    pGlobal = nullptr;
    pGCObjectContainer = nullptr;
    QXJSStandardBuiltInObjectPrototype = nullptr;
    QXJSReferenceErrorPrototype = nullptr;
}

void GC_SetLoadingGeneration(bool loading)
{
    if (loading) {
        g_GCMainThreadKnown = true;
        g_GCShuttingDown = false;
        for (int g = 0; g < GC_GENERATION_COUNT; ++g) GCGens[g].m_index = g;
        fDoGC = !g_Switches.headless;
        GC_opt_targetframeexectime = 100;  // the step budget a previous game set goes with it
        StartGCThread();
    }
    NewObjGCgen = loading ? 4 : 0;
}

void CreateGlobalObject()
{
    // Room for every game variable: globals and instance variables share
    // slots. Old-format variable chunks carry no counts; their globals still
    // need a global object that takes variables.
    const int count = std::max({g_VarGlobalCount, g_VarInstanceCount, 1});
    if (pGlobal) RemoveGCRoot(pGlobal);
    pGlobal = QXObjectBase::Alloc(static_cast<unsigned>(count), VALUE_UNSET, OBJECT_KIND_STRUCT);
    // The global object lives as long as the game: the oldest generation,
    // and a root of it.
    pGlobal->m_gen = GC_GENERATION_COUNT - 1;
    GCGens[GC_GENERATION_COUNT - 1].UpdateRange(pGlobal->m_slot);
    GCGens[GC_GENERATION_COUNT - 1].AddContainerRoot(pGlobal);
    GCObjectContainer_Global();
}
