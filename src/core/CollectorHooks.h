// The collector's entry points that objects and arrays call: the write
// barrier, the collection hint, the context stack, generations of new
// objects, greying, and the object table's slots. The generational collector
// is not built yet: the barrier and greying do nothing, the object table is a
// plain list of entries, and the rest keeps the state the collector will use.
#pragma once

#include <climits>
#include <cstdint>

class QXObjectBase;
class GCArrayThing;
struct RValue;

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

class CGCGeneration {
public:
    void UpdateRange(int32_t slot);

    int32_t m_index = 0;
    int32_t m_slotMin = INT_MAX;  // smallest and largest table slot of an object
    int32_t m_slotMax = -1;       // of this generation; INT_MAX and -1 when empty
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
// Write barrier: a reference to object was stored into container.
void DeterminePotentialRoot(QXObjectBase* container, QXObjectBase* object);
// Raises GenToCollectHint to the object's generation; null: nothing.
void GCCollectHint(QXObjectBase* object);
// Grey an object, or the object a value refers to, for marking.
void AddGCRefObj(QXObjectBase* object, bool force, QXObjectBase* container, bool flag);
void AddGCRefRValue(RValue* value, QXObjectBase* container);

// Objects being filled by native code, so that value copies pass the right
// container to the write barrier. Pushes only while the collector exists.
void PushContextStack(QXObjectBase* object);
void PopContextStack(int count);
QXObjectBase* GetContextStackTop();

// The global object table: every collectable object holds one entry.
int32_t SlotObjects_AllocSlot(QXObjectBase* object);
void SlotObjects_FreeSlot(int32_t slot);
// The object at slot, or null.
QXObjectBase* SlotObjects_Get(int32_t slot);

// The collector's set of live objects that nothing else owns (instances in
// rooms). Removing an object from it hands it to the collector; while no
// collector runs, the object is freed at once.
void AddGlobalObject(QXObjectBase* object);
void RemoveGlobalObject(QXObjectBase* object);
// Takes an object out of the set without freeing it (its owner frees it).
bool ForgetGlobalObject(QXObjectBase* object);
