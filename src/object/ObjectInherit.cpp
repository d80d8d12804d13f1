// Settling the object table after loading: parents and children, events
// copied in from ancestors (the nearest definition wins) and collision
// events expanded to the descendants of the other object. The walks are
// iterative: a long chain of objects cannot exhaust the stack.
#include <algorithm>
#include <vector>

#include "core/Console.h"
#include "core/Timing.h"
#include "object/Object.h"
#include "object/ObjectTable.h"

namespace {

constexpr int kMaxObjectIndex = 99999;

bool IsCollisionKey(uint64_t key) { return EventKeyType(key) == EVENT_COLLISION; }

// Objects whose parent chain comes back to an object already on it. The
// walk from each object is bounded by the object number.
const CObjectQB* FindParentLoop()
{
    const CObjectQB* looping = nullptr;
    g_ObjectHash->ForEach([&](const CObjectQB* object) {
        if (looping) return;
        int steps = 0;
        for (const CObjectQB* up = object->m_pParent; up; up = up->m_pParent) {
            if (up == object || ++steps > g_ObjectNumber) {
                looping = object;
                return;
            }
        }
    });
    return looping;
}

// The collision events of an object whose other object has children:
// shared scratch, kept between calls.
std::vector<CEvent*> g_EventCache;
std::vector<CObjectQB*> g_EventObjs;

void ExpandOne(CObjectQB* object)
{
    g_EventCache.clear();
    g_EventObjs.clear();
    for (const auto& entry : *object->m_pEventsMap) {
        if (!IsCollisionKey(entry.k)) continue;
        CObjectQB* other = Object_Data(EventKeySubtype(entry.k));
        if (!other || other->m_pChildren->GetCount() == 0) continue;
        g_EventCache.push_back(entry.v);
        g_EventObjs.push_back(other);
    }
    for (size_t i = 0; i < g_EventCache.size(); ++i)
        object->AddEventForChildrenRecursively(g_EventCache[i], g_EventObjs[i], EVENT_COLLISION);
    if (CObjectQB* parent = object->m_pParent) {
        for (const auto& entry : *parent->m_pEventsMap) {
            if (!IsCollisionKey(entry.k) || !Object_Exists(EventKeySubtype(entry.k))) continue;
            if (!object->m_pEventsMap->Contains(entry.k)) object->m_pEventsMap->Insert(entry.k, entry.v);
        }
    }
    object->m_flags |= OBJECT_FLAG_EVENTS_EXPANDED;
}

} // namespace

void CObjectQB::CopyParentEvents()
{
    int steps = g_ObjectNumber;
    for (const CObjectQB* ancestor = Object_Data(m_parentIndex); ancestor && steps > 0;
         ancestor = Object_Data(ancestor->m_parentIndex), --steps) {
        for (const auto& entry : *ancestor->m_pEventsMap)
            if (!m_pEventsMap->Contains(entry.k)) m_pEventsMap->Insert(entry.k, entry.v);
    }
}

void CObjectQB::ExpandCollisionEvents()
{
    // Ancestors first, from the top of the chain down.
    std::vector<CObjectQB*> chain;
    for (CObjectQB* object = this; object && !(object->m_flags & OBJECT_FLAG_EVENTS_EXPANDED);
         object = object->m_pParent) {
        if (int(chain.size()) > g_ObjectNumber) break;
        chain.push_back(object);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (!((*it)->m_flags & OBJECT_FLAG_EVENTS_EXPANDED)) ExpandOne(*it);
}

void CObjectQB::AddEventForChildrenRecursively(CEvent* event, CObjectQB* other, int type)
{
    // Depth first, each child before its next sibling, as a recursion would.
    std::vector<CObjectQB*> pending;
    auto pushChildren = [&pending](const CObjectQB* parent) {
        const size_t first = pending.size();
        for (const auto& child : *parent->m_pChildren) pending.push_back(child.v);
        std::reverse(pending.begin() + std::ptrdiff_t(first), pending.end());
    };
    pushChildren(other);
    while (!pending.empty()) {
        CObjectQB* child = pending.back();
        pending.pop_back();
        const uint64_t key = EventKey(type, child->m_index);
        // A more specific event of this object keeps that whole subtree.
        if (m_pEventsMap->Contains(key)) continue;
        m_pEventsMap->Insert(key, event);
        pushChildren(child);
    }
}

bool PatchParents()
{
    g_ObjectHash->ForEach([](CObjectQB* object) {
        const int parent = object->m_parentIndex;
        if (parent < 0 || parent > kMaxObjectIndex) return;
        CObjectQB* record = Object_Data(parent);
        if (!record) return;
        object->m_pParent = record;
        record->m_pChildren->Insert(object->m_index, object);
    });
    if (const CObjectQB* looping = FindParentLoop()) {
        DebugConsoleOutput("Error on load\nObject %d (%s): its parent chain loops back on itself\n", looping->m_index,
                           looping->m_pName ? looping->m_pName : "<unnamed>");
        return false;
    }
    const int64_t start = Timing_Time();
    g_ObjectHash->ForEach([](CObjectQB* object) { object->CopyParentEvents(); });
    g_ObjectHash->ForEach([](CObjectQB* object) { object->ExpandCollisionEvents(); });
    DebugConsoleOutput("Collision Event time(microsecs)=%ld\n", static_cast<long>(Timing_Time() - start));
    return true;
}
