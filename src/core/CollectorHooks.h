// The collector's entry points that objects, arrays and the value code call:
// the write barrier, the collection hint, the context stack, generations of
// new objects, greying, the generation records and the object table's slots.
// The collector's own state and tuning values are in core/CollectorState.h.
#pragma once

#include <climits>
#include <cstdint>

#include "core/MainThread.h"

class QXObjectBase;
class GCArrayThing;
struct RValue;

template <typename Key>
struct CHashMapPolicy;
template <typename Key, typename Value, int N, typename Policy>
class CHashMap;

// The collector exists; when false nothing collects and barriers do nothing.
extern bool fGarbageCollection;
// Generation given to new objects (the loader makes objects born while loading old).
extern int32_t NewObjGCgen;
// The oldest generation of an object that may just have become garbage; -1 none.
extern int32_t GenToCollectHint;
// Marking state read by the objects' marking operations.
extern int32_t MaxGen;
extern bool IgnoreGen;
extern int32_t objectstouched;
// Variable slot of "@@Dispose@@"; -1 until the collector looks it up.
extern int32_t disposeSlotID;
// Set while a young collection runs inside an older cycle's marking: the
// objects' marking then leaves the older cycle's mark stamps and queued
// flags alone, lists objects once through QXOBJ_YOUNG_SEEN, and greys a
// large object's children all at once (CollectorYoung.cpp).
extern bool GCyoungmarking;
// Set when that young collection has taken what its step may give it: it
// stops and frees nothing, and a large object's children loop stops too.
extern bool GCyoungstopped;

// Objects of one generation that older objects refer to (key = value); its
// policy is in core/GCRootSet.h.
struct GCRootSetPolicy;
using GCRootSet = CHashMap<QXObjectBase*, QXObjectBase*, 4, GCRootSetPolicy>;

// One generation: its root set, the roots added for the current step, the
// table slots its objects occupy and the statistics of its collections.
class CGCGeneration {
public:
    CGCGeneration();
    ~CGCGeneration();
    CGCGeneration(const CGCGeneration&) = delete;
    CGCGeneration& operator=(const CGCGeneration&) = delete;

    // Empties the root set (keeping its size), the dynamic roots, the range
    // and the statistics; the cycle times stay.
    void Reset();
    void ResetDynamicRoots() { m_dynamicRootCount = 0; }
    // Flags the object as a root of several generations and inserts it.
    void AddContainerRoot(QXObjectBase* object);
    void InsertRoot(QXObjectBase* object);
    void RemoveRoot(QXObjectBase* object);
    // Null, or (unless always) an object of another generation: nothing.
    void AddDynamicRoot(QXObjectBase* object, bool always);
    void UpdateRange(int32_t slot);

    GCRootSet* m_pRoots;
    QXObjectBase** m_pDynamicRoots = nullptr;
    int32_t m_dynamicRootCount = 0;
    int32_t m_dynamicRootCapacity = 0;
    int32_t m_index = 0;
    int32_t m_slotMin = INT_MAX;  // smallest and largest table slot of an object
    int32_t m_slotMax = -1;       // of this generation; INT_MAX and -1 when empty
    int32_t m_lastCollectionFrame = -1;
    int32_t m_baseMarked = 0;
    int32_t m_baseFreed = 0;
    int32_t m_marked = 0;  // by the last collection of this generation
    int32_t m_freed = 0;
    float m_referenceEfficiency;
    int32_t m_prevRootAge = 0;
    int32_t m_rootAge = 0;
    int32_t m_referenceGen = 0;
    int64_t m_cycleTime = -1;  // microseconds of the current or last cycle
    int64_t m_prevCycleTime = -1;
};
constexpr int GC_GENERATION_COUNT = 5;
extern CGCGeneration GCGens[GC_GENERATION_COUNT];

// What the collector thread hands back to the main thread: value cells it
// freed, cells whose strings and arrays only the main thread may release,
// and array holders to delete once those releases are done.
struct GCContext {
    RValue* pCellHead = nullptr;  // linked through each cell's first 8 bytes
    RValue* pCellTail = nullptr;
    uint64_t cellCount = 0;
    RValue** pDecRef = nullptr;
    uint8_t* pDecRefRecycle = nullptr;  // 1: the cell goes back to the value pool afterwards
    int32_t decRefCapacity = 0;
    int32_t decRefCount = 0;
    GCArrayThing** pDeferredHolders = nullptr;
    int32_t deferredCapacity = 0;
    int32_t deferredCount = 0;

    void AddCell(RValue* cell);
    void AddDecRef(RValue* cell, uint8_t recycle);
    void AddDeferredHolder(GCArrayThing* holder);
};

// Plain objects that the collector thread freed, per object kind, waiting
// to be spliced onto the main reuse lists.
constexpr int GC_FREE_LIST_KINDS = 30;
extern QXObjectBase* pObjectGCFreeList[GC_FREE_LIST_KINDS];
extern QXObjectBase* pObjectGCFreeListTail[GC_FREE_LIST_KINDS];

int32_t GetNewObjGCGen();

// Logs (and goes on) when called off the main thread once the runner has
// named its main thread (the loader's first call).
extern bool g_GCMainThreadKnown;
inline void GC_CheckMainThread(const char* text)
{
    if (g_GCMainThreadKnown && !IsMainThread()) ErrorIfNotMainThread(text);
}

// Write barrier: a reference to object was stored into container. Inline up
// to the work, since most stores have no container or no object.
void DeterminePotentialRootWork(QXObjectBase* container, QXObjectBase* object);
inline void DeterminePotentialRoot(QXObjectBase* container, QXObjectBase* object)
{
    if (!fGarbageCollection) return;
    GC_CheckMainThread("You are copying a struct/array to another struct/array or a data structure on a thread");
    if (container && object) DeterminePotentialRootWork(container, object);
}
// Raises GenToCollectHint to the object's generation; null: nothing.
void GCCollectHint(QXObjectBase* object);
// Grey an object, or the object a value refers to, for marking. The
// container and flag arguments are not used.
void AddGCRefObj(QXObjectBase* object, bool force, QXObjectBase* container, bool flag);
void AddGCRefRValue(RValue* value, QXObjectBase* container);
// Large arrays and containers grey their children a part at a time, so
// that marking one of them never holds a step for long: Mark4GC of one
// longer than a part queues it again; each later visit of it greys the next
// part (MarkMoreChildren4GC). Smaller ones grey their children at once.
// A part is small because greying a child reads the child, seldom cached.
constexpr int32_t GC_CHILDREN_PER_PART = 64;
// Children the next part greys, at most GC_CHILDREN_PER_PART: the marking
// step makes it smaller when a few children already cost what is left of
// its stretch (a child out of the cache can cost tens of microseconds).
extern int32_t GCchildrenThisPart;
// The time (Timing_Time) past which a part being greyed stops early and
// leaves its other children for a later visit; -1: no limit. The marking
// step sets it to its deadline: a child out of the page tables can cost
// tens of microseconds on a virtual machine, and a part of them more than
// a whole step.
extern int64_t GCpartDeadline;
// Asks for an object's first bytes ahead of greying or moving it: a part's
// children are mostly out of the cache, and their loads overlap instead of
// coming one after another. Never faults.
inline void GC_Prefetch(const void* object) { __builtin_prefetch(object, 1, 0); }
void GC_GreyRestLater(QXObjectBase* object);
// Lists an object for the young collection in progress (GCyoungmarking).
void GC_YoungAppend(QXObjectBase* object, bool force);
// Elements from index first on have moved within the array's storage
// (shifted, inserted before, deleted, sorted, shuffled, reversed): a
// greying of the array in progress goes back to visit them.
struct RefDynamicArrayOfRValue;
void GC_ArrayElementsMoved(RefDynamicArrayOfRValue* array, int32_t first);
void RVALUE_GC(RValue* value, uint32_t* bits, int bitCount);
// The object was found unreachable by a cycle whose sweep is still in
// progress: it is freed in a later step, and reads as gone meanwhile.
bool GC_IsDoomed(const QXObjectBase* object);
// Objects that no list holds but that must live, named afresh at every
// marking step by the source (the script instances of the running room).
void GC_SetDynamicRootSource(void (*source)(CGCGeneration& gen));
// Takes the object out of the root sets of generations 0 to its own.
void RemoveGCRoot(QXObjectBase* object);
// An object freed outside a sweep leaves every list of the collector.
void GC_ForgetObject(QXObjectBase* object);

// Objects being filled by native code, so that value copies pass the right
// container to the write barrier. Pushes only while the collector exists.
// Inline: variable reads bracket themselves with a push and a pop.
extern QXObjectBase** g_contextStack;
extern int32_t g_contextStackTop;
extern int32_t g_contextStackMax;
void GrowContextStack();
inline void PushContextStack(QXObjectBase* object)
{
    if (!fGarbageCollection) return;
    if (g_contextStackTop == g_contextStackMax) GrowContextStack();
    g_contextStack[g_contextStackTop++] = object;
}
inline void PopContextStack(int count) { g_contextStackTop = g_contextStackTop > count ? g_contextStackTop - count : 0; }
// Pushes an object (null while native code runs) on the context stack for
// the scope's life, when wanted and only while the collector is on.
class ContextStackScope {
public:
    explicit ContextStackScope(QXObjectBase* object, bool wanted = true) : m_pushed(wanted && fGarbageCollection)
    {
        if (m_pushed) PushContextStack(object);
    }
    ~ContextStackScope()
    {
        if (m_pushed) PopContextStack(1);
    }
    ContextStackScope(const ContextStackScope&) = delete;
    ContextStackScope& operator=(const ContextStackScope&) = delete;

private:
    bool m_pushed;
};
QXObjectBase* GetContextStackTop();

// The global object table: every collectable object holds one entry.
int32_t SlotObjects_AllocSlot(QXObjectBase* object);
void SlotObjects_FreeSlot(int32_t slot);
// The object at slot, or null.
QXObjectBase* SlotObjects_Get(int32_t slot);

// The global container's members stay alive until removed. Removing one
// hands it to the collector; while automatic collection is off, an instance
// removed from it is freed at once.
void AddGlobalObject(QXObjectBase* object);
void RemoveGlobalObject(QXObjectBase* object);
// Takes an object out of the container without freeing it (its owner frees it).
bool ForgetGlobalObject(QXObjectBase* object);
