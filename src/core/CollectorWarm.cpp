// The collector thread reads ahead of the collector's steps what they will
// visit (see CollectorWarm.h for why).
#include "core/CollectorWarm.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/Array.h"
#include "core/GCArrayThing.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"

GCWarmList GCwarmlist;
bool GCReadAhead = true;

namespace {

// The first grey entry not listed yet; the end of the entries handed over
// in the list the thread has or had; the end of those it has read.
int32_t g_warmNext = 0;
int32_t g_warmHandedFrom = 0;
int32_t g_warmHandedEnd = 0;

}  // namespace

int32_t GCwarmreadend = INT32_MAX;
int32_t GCwarmstepend = 0;

namespace {
// Grey entries beyond the next one to visit that may be listed: a few
// steps' worth, so that the thread has a frame or more to read them, and
// not so many that what it read is taken back before it is used.
constexpr int32_t kGreyEntriesAhead = 16384;
// Variable places of a listed object whose cells are read (the global
// object holds every global variable).
constexpr int32_t kVariablesAhead = 16384;
constexpr uintptr_t kPageBytes = 4096;

// The memory manager's size classes hold the address: its page stays
// mapped for the rest of the process, whatever was freed meanwhile.
bool Kept(const void* p) { return p && MemoryManager::FindBucket(p) != nullptr; }
// Both ends of a record are kept. A record is far smaller than a page, and
// memory is mapped a page at a time: so is all between them.
bool Kept(const void* p, size_t bytes) { return Kept(p) && Kept(static_cast<const char*>(p) + bytes - 1); }

// The reads race with the main thread's writes by design: what they answer
// only chooses what else to read, after the same check.
__attribute__((no_sanitize("address", "thread"))) void ReadByte(const void* p)
{
    (void)__atomic_load_n(static_cast<const volatile char*>(p), __ATOMIC_RELAXED);
}
template <typename T>
__attribute__((no_sanitize("address", "thread"))) T ReadWord(const T* p)
{
    return __atomic_load_n(p, __ATOMIC_RELAXED);
}

// A field of a record that may no longer be (or never was) an object: read
// by its place, not through the class, whose checks would look at the
// record's type.
template <typename T>
T ReadField(const void* record, size_t offset)
{
    return ReadWord(reinterpret_cast<const T*>(static_cast<const char*>(record) + offset));
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kVarsOffset = offsetof(QXObjectBase, m_pVars);
constexpr size_t kKindOffset = offsetof(QXObjectBase, m_kind);
constexpr size_t kArrayOffset = offsetof(GCArrayThing, m_pArray);
constexpr size_t kGreyNextOffset = offsetof(GCArrayThing, m_greyNext);
#pragma GCC diagnostic pop

// The object's own record only: what greying it reads.
void WarmRecord(const void* object)
{
    if (Kept(object)) ReadByte(object);
}

}  // namespace

void GC_WarmValues(const RValue* values, int32_t count)
{
    uintptr_t checkedPage = 0;
    for (int32_t i = 0; i < count; ++i) {
        const RValue* value = values + i;
        const uintptr_t first = uintptr_t(value) & ~(kPageBytes - 1);
        const uintptr_t last = (uintptr_t(value) + sizeof(RValue) - 1) & ~(kPageBytes - 1);
        if (first != checkedPage || last != checkedPage) {
            if (!Kept(value, sizeof(RValue))) return;
            checkedPage = first == last ? first : 0;
        }
        const uint32_t kind = ReadWord(&value->kind) & KIND_MASK;
        if (kind == VALUE_OBJECT) {
            WarmRecord(ReadWord(&value->pObj));
        } else if (kind == VALUE_ARRAY) {
            // Greying an array value reads its record, then the holder.
            const RefDynamicArrayOfRValue* record = ReadWord(&value->pRefArray);
            if (Kept(record, sizeof(*record))) WarmRecord(ReadWord(&record->m_pHolder));
        }
    }
}

void GC_WarmObject(const void* pointer)
{
    if (!Kept(pointer, sizeof(QXObjectBase))) return;
    ReadByte(pointer);
    const StructVarsMap* vars = ReadField<const StructVarsMap*>(pointer, kVarsOffset);
    if (!Kept(vars, sizeof(StructVarsMap))) return;
    const StructVarsMap::Element* elements = vars->ElementsForReadAhead();
    const int32_t places = std::min(vars->CapacityForReadAhead(), kVariablesAhead);
    if (places <= 0 || !Kept(elements, sizeof(*elements) * size_t(places))) return;
    for (int32_t i = 0; i < places; ++i) {
        const RValue* cell = ReadWord(&elements[i].v);
        if (Kept(cell, sizeof(RValue))) GC_WarmValues(cell, 1);
    }
}

void GC_WarmArrayParts(const void* pointer)
{
    if (!Kept(pointer, sizeof(GCArrayThing))) return;
    if (ReadField<int32_t>(pointer, kKindOffset) != OBJECT_KIND_ARRAY) return;
    const auto* array = ReadField<const RefDynamicArrayOfRValue*>(pointer, kArrayOffset);
    if (!Kept(array, sizeof(*array))) return;
    const RValue* items = ReadWord(&array->m_pItems);
    const int32_t next = ReadField<int32_t>(pointer, kGreyNextOffset);
    const int32_t length = ReadWord(&array->m_length);
    if (!items || next < 0 || next >= length) return;
    GC_WarmValues(items + next, std::min(length - next, GC_WARM_VALUES_AHEAD));
}

void GC_WarmListed()
{
    if (GCwarmlist.state.load(std::memory_order_acquire) != GCWarmList::kReady) return;
    for (int32_t i = 0; i < GCwarmlist.count; ++i) {
        const GCRef& entry = GCwarmlist.entries[i];
        if (entry.isValue) GC_WarmValues(static_cast<const RValue*>(entry.pointer), 1);
        else if (entry.rest) GC_WarmArrayParts(entry.pointer);
        else GC_WarmObject(entry.pointer);
    }
    GCwarmlist.state.store(GCWarmList::kFree, std::memory_order_release);
}

int64_t GC_WarmPollLimit(int64_t sleep)
{
    return GCwarmlist.listing.load(std::memory_order_relaxed) ? std::min(sleep, GCWarmList::kPollMicros) : sleep;
}

bool GC_WarmWanted()
{
    return GCReadAhead && UseMultithreadedGC && pGCThread && GCstate == GCSTATE_MARKING &&
           GCrangeend - GCrangestart >= GC_WARM_MIN_RANGE;
}

void GC_WarmGreyListMoved(int32_t dropped)
{
    g_warmNext = std::max(g_warmNext - dropped, 0);
    g_warmHandedFrom = std::max(g_warmHandedFrom - dropped, 0);
    g_warmHandedEnd = std::max(g_warmHandedEnd - dropped, 0);
    if (GCwarmreadend != INT32_MAX) GCwarmreadend = std::max(GCwarmreadend - dropped, 0);
    GCwarmstepend = std::max(GCwarmstepend - dropped, 0);
}

void GC_WarmNewCycle() { g_warmNext = g_warmHandedFrom = g_warmHandedEnd = 0; }

void GC_WarmStepStarts(bool force)
{
    GCwarmstepend = numGCRefs;
    const bool listing = !force && GC_WarmWanted();
    GCwarmlist.listing.store(listing, std::memory_order_relaxed);
    if (!listing) {
        GCwarmreadend = INT32_MAX;
        return;
    }
    // The list handed over last is read once the thread gave it back;
    // until then, what came before it is.
    const bool read = GCwarmlist.state.load(std::memory_order_acquire) == GCWarmList::kFree;
    GCwarmreadend = read ? g_warmHandedEnd : g_warmHandedFrom;
}


void GC_ListWarmAhead()
{
    const bool listing = GC_WarmWanted();
    GCwarmlist.listing.store(listing, std::memory_order_relaxed);
    if (!listing) return;
    int32_t expected = GCWarmList::kFree;
    if (!GCwarmlist.state.compare_exchange_strong(expected, GCWarmList::kFilling, std::memory_order_acquire))
        return;
    int32_t n = 0;
    if (GC_CycleEnding()) {
        n = GC_CycleEndUpcoming(GCwarmlist.entries, GCWarmList::kCapacity);
    } else {
        // The entries as they are: the thread tells a large array's entry
        // from an object's.
        const int32_t from = std::max(g_warmNext, consideringGCRef);
        const int32_t end = std::min({numGCRefs, consideringGCRef + kGreyEntriesAhead, from + GCWarmList::kCapacity});
        n = std::max(end - from, 0);
        if (n > 0) std::memcpy(GCwarmlist.entries, pGCRefs + from, sizeof(GCRef) * size_t(n));
        g_warmNext = std::max(end, from);
        if (n > 0) {
            g_warmHandedFrom = from;
            g_warmHandedEnd = end;
        }
    }
    GCwarmlist.count = n;
    GCwarmlist.state.store(n > 0 ? GCWarmList::kReady : GCWarmList::kFree, std::memory_order_release);
}

