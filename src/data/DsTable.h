// The six container tables, their lock "DsMutex", handle reading and the
// data-structure precision. A table owns the containers in its slots; a
// slot is handed out as the first free one, and the table grows by 16 slots
// when none is free. Tables never shrink.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "data/DsLock.h"

// Reference types of container handles (category 2).
constexpr uint32_t REF_DS_LIST = 0x2000001;
constexpr uint32_t REF_DS_MAP = 0x2000002;
constexpr uint32_t REF_DS_GRID = 0x2000004;
constexpr uint32_t REF_DS_QUEUE = 0x2000008;
constexpr uint32_t REF_DS_STACK = 0x2000010;
constexpr uint32_t REF_DS_PRIORITY = 0x2000020;

// Container classes as ds_exists numbers them.
enum DsClass : int32_t {
    DS_CLASS_MAP = 1,
    DS_CLASS_LIST = 2,
    DS_CLASS_STACK = 3,
    DS_CLASS_QUEUE = 4,
    DS_CLASS_GRID = 5,
    DS_CLASS_PRIORITY = 6,
};

// Nested-container marks on a stored value's kind word.
constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARKS = DS_MARK_MAP | DS_MARK_LIST;

// One table: capacity, slots (null = free) and count (the high-water mark;
// slots at or past it are never looked at).
struct DsSlotTable {
    int32_t capacity = 0;
    void** slots = nullptr;
    int32_t count = 0;

    // Stores item in the first free slot (growing the table) and gives its index.
    int32_t Allocate(void* item);
    // The item in slot index, or null when the index is out of range or free.
    void* At(int32_t index) const
    {
        return index >= 0 && index < count ? slots[index] : nullptr;
    }
    // Fills a slot handed out by Allocate(nullptr).
    void Put(int32_t index, void* item)
    {
        if (index >= 0 && index < count) slots[index] = item;
    }
    // Forgets the item in slot index (the caller destroys it).
    void Release(int32_t index)
    {
        if (index >= 0 && index < count) slots[index] = nullptr;
    }
    // Live items, and the highest live index (-1 when none).
    int32_t CountLive(int32_t* highest) const;
};

// The table of a class; ds_exists, the debugger and shut-down read them.
extern DsSlotTable g_DsTables[7];
inline DsSlotTable& DsTableOf(DsClass cls) { return g_DsTables[cls >= 1 && cls <= 6 ? cls : 0]; }
inline uint32_t DsRefTypeOf(DsClass cls)
{
    switch (cls) {
    case DS_CLASS_MAP: return REF_DS_MAP;
    case DS_CLASS_LIST: return REF_DS_LIST;
    case DS_CLASS_STACK: return REF_DS_STACK;
    case DS_CLASS_QUEUE: return REF_DS_QUEUE;
    case DS_CLASS_GRID: return REF_DS_GRID;
    case DS_CLASS_PRIORITY: return REF_DS_PRIORITY;
    }
    return 0;
}

// A map index as async_load and event_data hold it: a map reference, or
// the number -1 for none.
inline void DsMapRefOrNone(RValue* out, int32_t map)
{
    if (map < 0) SetReal(out, -1.0);
    else SetRef(out, REF_DS_MAP, map);
}

template <typename T>
T* DsAt(DsClass cls, int32_t index)
{
    return static_cast<T*>(DsTableOf(cls).At(index));
}

// Reads a container handle argument (reference of refType or a plain
// number) and gives the live container, or null after the script error
// (which normally throws; with errors suppressed the caller must stop).
void* DsArgumentSlow(RValue* args, int index, DsClass cls);
// A reference of the class's own type naming a live slot is read in place;
// every other argument (plain numbers, wrong kinds, bad indices) takes the
// reader that reports the errors.
inline void* DsArgument(RValue* args, int index, DsClass cls)
{
    const RValue& v = args[index];
    if (v.Kind() == VALUE_REF && static_cast<uint32_t>(static_cast<uint64_t>(v.v64) >> 32) == DsRefTypeOf(cls)) {
        if (void* item = DsTableOf(cls).At(static_cast<int32_t>(static_cast<uint32_t>(v.v64)))) return item;
    }
    return DsArgumentSlow(args, index, cls);
}
template <typename T>
T* DsArg(RValue* args, int index, DsClass cls)
{
    return static_cast<T*>(DsArgument(args, index, cls));
}
// The index a handle argument names, range-checked but free slots allowed
// (the destroy functions); -1 after the script error.
int32_t DsArgumentIndex(RValue* args, int index, DsClass cls);

// The epsilon of every comparison container code makes.
extern double g_DsPrecision;
void DS_SetPrecision(double precision);

// Destruction passes: each container carries a stamp; a nested container is
// destroyed only when its stamp is below the pass of its class.
extern uint32_t g_DsMapPass;
extern uint32_t g_DsListPass;
extern uint32_t g_DsSharedPass;

// Nested destruction of one stored value: when its kind word carries a map
// or list mark naming a live container of that class whose stamp is below
// the pass, that container's slot is freed first (so cycles and
// self-references find it gone) and it is destroyed. The value itself is
// then released and left undefined.
void DsDestroyNested(RValue* value);

// Hooks the map module installs so lists can own maps without knowing the
// map class: destroy the map in a slot when its stamp allows it (the hook
// checks and sets the stamp itself; false when nothing was destroyed).
using DsMapDestroyHook = bool (*)(int32_t index);
void DsSetMapDestroyHook(DsMapDestroyHook hook);
