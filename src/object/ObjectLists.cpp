/*
 * Turns the objects' event maps into arrays of object indices by event type and subtype, and
 * gathers the pairs of objects named by collision events. Create_Object_Lists runs the whole build
 * and expects an object table whose inherited and expanded events are already in place. A rebuild
 * resets the counts but reuses the arrays, whose capacities are kept beside them;
 * FINALIZE_Object_Lists frees the arrays and resets the pair set.
 */
#include "object/ObjectLists.h"

#include <cstring>

#include "core/Console.h"
#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "object/Event.h"
#include "object/Object.h"
#include "object/ObjectTable.h"

int32_t* obj_has_event[kEventTypeCount][kEventSubtypeCount];
int32_t obj_numb_event[kEventTypeCount][kEventSubtypeCount];
CollisionPairSet* g_col_pairs = nullptr;

namespace {

constexpr int kListGrowth = 5;
constexpr uint64_t kPairModeClassBit = 1ull << 57;

int32_t g_listCapacity[kEventTypeCount][kEventSubtypeCount];

void Append(int type, int subtype, int32_t objectIndex)
{
    int32_t& count = obj_numb_event[type][subtype];
    int32_t& capacity = g_listCapacity[type][subtype];
    // The array grows by five entries at a time: the sixth index raises the capacity from 5 to 10.
    // The first growth starts from a null pointer.
    if (count >= capacity) {
        capacity += kListGrowth;
        obj_has_event[type][subtype] = static_cast<int32_t*>(MemoryManager::ReAlloc(
            obj_has_event[type][subtype], sizeof(int32_t) * uint64_t(capacity), __FILE__, __LINE__, false));
    }
    obj_has_event[type][subtype][count++] = objectIndex;
}

bool Listed(const CObjectQB* object, int type, int subtype)
{
    const CEvent* event = object->GetEventRecursive(type, subtype);
    // Alarms count down even without code.
    return event && (type == EVENT_ALARM || event->m_pCode);
}

} // namespace

void CreateList(int type, int highestSubtype)
{
    if (type < 0 || type >= kEventTypeCount) return;
    // Counts are cleared for the whole type, also above highestSubtype, while the arrays keep
    // their capacity for the new entries.
    std::memset(obj_numb_event[type], 0, sizeof obj_numb_event[type]);
    if (highestSubtype >= kEventSubtypeCount) highestSubtype = kEventSubtypeCount - 1;
    for (int subtype = 0; subtype <= highestSubtype; ++subtype) {
        for (int32_t index = 0; index < g_ObjectNumber; ++index) {
            const CObjectQB* object = Object_Data(index);
            if (object && Listed(object, type, subtype)) Append(type, subtype, index);
        }
    }
}

void Create_Object_Lists()
{
    CreateList(EVENT_CREATE, 0);
    CreateList(EVENT_DESTROY, 0);
    CreateList(EVENT_ALARM, 12);
    CreateList(EVENT_STEP, 16);
    // Collision events get no lists here, only zeroed counts; CreateColPairs handles them.
    std::memset(obj_numb_event[EVENT_COLLISION], 0, sizeof obj_numb_event[EVENT_COLLISION]);
    // Key events are raised for every key code, up to 255.
    CreateList(EVENT_KEYBOARD, 255);
    CreateList(EVENT_MOUSE, 128);
    CreateList(EVENT_OTHER, 128);
    CreateList(EVENT_DRAW, 77);
    CreateList(EVENT_KEYPRESS, 255);
    CreateList(EVENT_KEYRELEASE, 255);
    CreateList(EVENT_GESTURE, 128);
    CreateList(EVENT_PRE_CREATE, 0);
    CreateColPairs();
}

void CreateColPairs()
{
    const int64_t start = Timing_Time();
    if (!g_col_pairs) g_col_pairs = new CollisionPairSet();
    bool anyPhysics = false;
    for (int32_t index = 0; index < g_ObjectNumber; ++index) {
        const CObjectQB* object = Object_Data(index);
        if (object && object->m_usesPhysics) anyPhysics = true;
    }
    // Outside pair mode the loop below still sets the collision flags but adds no pairs.
    const bool pairMode =
        g_AnyManagedObject || anyPhysics || (g_Header.functionClassification & kPairModeClassBit) != 0;
    int32_t collisionObjects = 0;
    for (int32_t index = 0; index < g_ObjectNumber; ++index) {
        CObjectQB* object = Object_Data(index);
        if (!object) continue;
        bool any = false;
        for (const auto& entry : *object->m_pEventsMap) {
            if (EventKeyType(entry.k) != EVENT_COLLISION) continue;
            any = true;
            object->m_flags |= OBJECT_FLAG_COLLISION_EVENTS;
            const int32_t otherIndex = EventKeySubtype(entry.k);
            CObjectQB* other = Object_Data(otherIndex);
            // An event against a missing object still flags its own object, but there is no
            // partner to pair.
            if (!other) continue;
            other->m_flags |= OBJECT_FLAG_COLLISION_EVENTS;
            // The key ignores direction: an event of object 7 against 3 and one of 3 against 7
            // both give 3 in the low word and 7 in the high word.
            if (pairMode) g_col_pairs->Insert(CollisionPairKey(index, otherIndex), 1);
        }
        if (pairMode && any) ++collisionObjects;
    }
    const int64_t elapsed = Timing_Time() - start;
    DebugConsoleOutput(
        "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d final size %d\n",
        double(elapsed / 1000) / 1000.0, static_cast<long long>(elapsed), g_ObjectNumber, 0, collisionObjects, 0,
        g_col_pairs->GetCount());
}

void FINALIZE_Object_Lists()
{
    for (int type = 0; type < kEventTypeCount; ++type) {
        for (int subtype = 0; subtype < kEventSubtypeCount; ++subtype) {
            MemoryManager::Free(obj_has_event[type][subtype]);
            obj_has_event[type][subtype] = nullptr;
            // The capacity must return to 0 with the freed array, or Append would write through
            // the null pointer.
            g_listCapacity[type][subtype] = 0;
        }
    }
    if (g_col_pairs) g_col_pairs->Reset();
}
