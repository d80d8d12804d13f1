// CObjectQB: one object (class) of the game, read from the game data: its
// settings, parent and children, physics-body settings, the event map with
// the events inherited from its ancestors and the collision events expanded
// to descendants of the other object, and its instance lists.
#pragma once

#include <cstdint>
#include <vector>

#include "core/HashMap.h"
#include "object/ObjectInstanceList.h"

class CEvent;
class CObjectQB;
struct ObjectChunkBounds;

// Object flag bits.
constexpr uint32_t OBJECT_FLAG_SOLID = 0x1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 0x2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 0x4;
constexpr uint32_t OBJECT_FLAG_COLLISION_EVENTS = 0x8;   // has a collision event, or is the other object of one
constexpr uint32_t OBJECT_FLAG_TREE_ALLOWED = 0x10;      // its instances may enter a collision tree
constexpr uint32_t OBJECT_FLAG_IN_COLLISION = 0x20;      // instances stay in the tree for fast queries
constexpr uint32_t OBJECT_FLAG_EVENTS_EXPANDED = 0x40;   // collision events expanded
constexpr uint32_t OBJECT_FLAG_MANAGED = 0x80;

// Event types.
enum EventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_CLEANUP = 12,
    EVENT_GESTURE = 13,
    EVENT_PRE_CREATE = 14,
};

// An event map key: type in the high word, subtype in the low word.
constexpr uint64_t EventKey(int32_t type, int32_t subtype)
{
    return uint64_t(uint32_t(type)) << 32 | uint32_t(subtype);
}
constexpr int32_t EventKeyType(uint64_t key) { return int32_t(key >> 32); }
constexpr int32_t EventKeySubtype(uint64_t key) { return int32_t(uint32_t(key)); }

using CEventMap = CHashMap<unsigned long long, CEvent*, 3>;    // 8 slots at first
using CObjectChildMap = CHashMap<int, CObjectQB*, 2>;          // 4 slots at first

struct PhysicsPoint {
    float x;
    float y;
};

class CObjectQB {
public:
    explicit CObjectQB(int index);
    ~CObjectQB();
    CObjectQB(const CObjectQB&) = delete;
    CObjectQB& operator=(const CObjectQB&) = delete;

    // Back to the defaults: flags 0x12, no sprite, depth 0, no parent, no
    // mask, no name, empty instance lists and an empty event map. Physics
    // fields and children stay.
    void Clear();
    // Stores a copy; an empty or null text leaves no name.
    void SetName(const char* name);
    // Takes ownership of a memory-manager text.
    void SetNameRef(char* name);
    // Reads the object record at the given absolute offset: settings,
    // physics fields by data version, then the events. False (the reason
    // logged) when any part of it lies outside the chunk or an event names a
    // code index outside the code table.
    bool LoadFromChunk(uint32_t recordOffset, const ObjectChunkBounds& bounds);
    // The object keeps the event records it defined; inheritors share them.
    void AdoptEvent(CEvent* event) { m_ownedEvents.push_back(event); }

    // The event of (type, subtype), own or inherited, or null.
    CEvent* GetEventRecursive(int type, int subtype) const;
    bool HasEventRecursive(int type, int subtype) const { return GetEventRecursive(type, subtype) != nullptr; }
    // Whether objectIndex is a proper ancestor; stops at a missing parent
    // and never loops on a damaged chain.
    bool IsDecendentOf(int objectIndex) const;
    // Sets 0x20 on the object and its descendants, stopping where a child
    // already has 0x8 or 0x20.
    void SetInCollisionRecursive();

    // The instance joins its own list and the recursive lists of this
    // object and every ancestor; RemoveInstance takes it out of them.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);

    // Load-time steps, in the order the loader runs them.
    void CopyParentEvents();
    void ExpandCollisionEvents();
    void AddEventForChildrenRecursively(CEvent* event, CObjectQB* other, int type);

    bool IsSolid() const { return (m_flags & OBJECT_FLAG_SOLID) != 0; }
    bool IsVisible() const { return (m_flags & OBJECT_FLAG_VISIBLE) != 0; }
    bool IsPersistent() const { return (m_flags & OBJECT_FLAG_PERSISTENT) != 0; }
    bool IsManaged() const { return (m_flags & OBJECT_FLAG_MANAGED) != 0; }

    char* m_pName = nullptr;                  // owned, memory manager
    CObjectQB* m_pParent = nullptr;
    CObjectChildMap* m_pChildren = nullptr;   // direct children by index
    CEventMap* m_pEventsMap = nullptr;
    PhysicsPoint* m_pPhysicsShapePoints = nullptr;  // owned, m_physicsShapePointCount entries
    bool m_usesPhysics = false;
    bool m_physicsSensor = false;
    bool m_physicsAwake = true;
    bool m_physicsKinematic = false;
    int32_t m_physicsShape = 0;               // 0 circle, 1 and 2 polygons, else none
    int32_t m_physicsGroup = 0;
    float m_physicsDensity = 0.0f;
    float m_physicsRestitution = 0.0f;
    float m_physicsLinearDamping = 0.0f;
    float m_physicsAngularDamping = 0.0f;
    float m_physicsFriction = 0.2f;
    int32_t m_physicsShapePointCount = 0;
    ObjectInstanceList m_Instances;           // instances of this object
    ObjectInstanceList m_InstancesRecursive;  // of this object and its descendants
    uint32_t m_flags = 0;
    int32_t m_spriteIndex = -1;
    int32_t m_depth = 0;
    int32_t m_parentIndex = -1;
    int32_t m_maskIndex = -1;
    int32_t m_index = 0;

private:
    std::vector<CEvent*> m_ownedEvents;
};
