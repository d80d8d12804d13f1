// Shared by the collision commands: the shape tests against one instance and
// the walk over the candidates a target names.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/InstanceIds.h"
#include "core/RunGlobals.h"
#include "object/CollisionTree.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "object/Object.h"
#include "object/ObjectTable.h"
#include "room/CollisionCommands.h"
#include "room/Room.h"

namespace collision_search {

constexpr int32_t kTargetAll = -3;
constexpr int kAnyDomain = 3;

// The narrow-phase tests (the instance's mask against a shape).
bool HitPoint(CInstance* instance, float x, float y, bool precise);
bool HitRectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool HitEllipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool HitLine(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
// candidate against placed, boxes brought up to date when asked.
bool HitInstance(CInstance* candidate, CInstance* placed, bool updateBoxes);

inline bool OnDomain(const CInstance* instance, int domain)
{
    return domain == kAnyDomain || instance->CollisionSpace() == domain;
}

// The instance is of the object or of one of its descendants.
inline bool OfObject(const CInstance* instance, int32_t objectIndex)
{
    return instance->m_ObjectIndex == objectIndex ||
           (instance->m_pObject && instance->m_pObject->IsDecendentOf(objectIndex));
}

// Calls visit(instance) for each candidate of the target, in list order
// (the successor read before the visit), until visit answers true. Targets:
// -3 the running room's active list, an object its recursive instance list,
// an id that instance; anything else none. Nothing is skipped here.
template <typename Visit>
void ForEachCandidate(int32_t target, Visit&& visit)
{
    if (!g_RunningRoom) return;
    if (target == kTargetAll) {
        for (CInstance* instance = g_RunningRoom->m_active.m_pFirst; instance;) {
            CInstance* next = instance->m_pNext;
            if (visit(instance)) return;
            instance = next;
        }
        return;
    }
    if (target >= kFirstInstanceId) {
        if (CInstance* instance = CInstance::ms_ID2Instance.Find(target)) visit(instance);
        return;
    }
    if (target < 0) return;
    CObjectQB* object = Object_Data(target);
    if (!object) return;
    for (ObjectInstanceNode* node = object->m_InstancesRecursive.First(); node;) {
        ObjectInstanceNode* next = node->m_pNext;
        if (visit(node->m_pInstance)) return;
        node = next;
    }
}

// The first candidate that passes `accept` (the usual skips applied
// first), or every one of them appended to list (null returned).
template <typename Accept>
CInstance* FindHits(CInstance* self, int32_t target, int domain, bool notme, CollisionList* list, Accept&& accept)
{
    CInstance* found = nullptr;
    ForEachCandidate(target, [&](CInstance* candidate) {
        if (candidate->m_InstanceFlags & INSTANCE_SKIP_MASK) return false;
        if (notme && candidate == self) return false;
        if (domain >= 0 && !OnDomain(candidate, domain)) return false;
        if (!accept(candidate)) return false;
        if (list) {
            list->push_back(candidate);
            return false;
        }
        found = candidate;
        return true;
    });
    return found;
}

// Self placed at (x, y), its box computed there (its tree entry left where
// it was), for the length of a test; then put back with the box it had.
class PlacedAt {
public:
    PlacedAt(CInstance* self, float x, float y);
    ~PlacedAt();
    PlacedAt(const PlacedAt&) = delete;
    PlacedAt& operator=(const PlacedAt&) = delete;

private:
    CInstance* m_self;
    float m_x;
    float m_y;
    tagQXRECT m_box;
    uint32_t m_dirty;
};

// The candidates of a tree search: live instances of the target (-3 any,
// an object with its descendants), self skipped under notme. The first one
// accepted is kept, or every one appended to list.
template <typename Accept>
struct TreeSearch {
    CInstance* self;
    int32_t target;
    bool notme;
    CollisionList* list;
    Accept* accept;
    CInstance* found = nullptr;

    // False stops the search.
    bool Consider(CInstance* candidate)
    {
        if (!InstanceOf(candidate) || (candidate->m_InstanceFlags & INSTANCE_SKIP_MASK)) return true;
        if (target != kTargetAll && !OfObject(candidate, target)) return true;
        if (notme && candidate == self) return true;
        if (!(*accept)(candidate)) return true;
        if (list) {
            list->push_back(candidate);
            return true;
        }
        found = candidate;
        return false;
    }
};

// The domain's tree (3: every tree) searched with rect.
template <typename Accept>
CInstance* TreeHits(int domain, const RTreeRect& rect, CInstance* self, int32_t target, bool notme,
                    CollisionList* list, Accept&& accept)
{
    using Search = TreeSearch<std::remove_reference_t<Accept>>;
    Search search{self, target, notme, list, &accept};
    CollisionSearchRect(
        domain, rect, [](CInstance* c, void* raw) { return static_cast<Search*>(raw)->Consider(c); },
        &search);
    return search.found;
}

// The domain's tree searched with the segment, its ends ordered by x.
template <typename Accept>
CInstance* TreeLineHits(int domain, float x1, float y1, float x2, float y2, CInstance* self, int32_t target,
                        bool notme, CollisionList* list, Accept&& accept)
{
    using Search = TreeSearch<std::remove_reference_t<Accept>>;
    Search search{self, target, notme, list, &accept};
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    CollisionSearchLine(
        domain, x1, y1, x2, y2,
        [](CInstance* c, void* raw, float, float, float, float) {
            return static_cast<Search*>(raw)->Consider(c);
        },
        &search);
    return search.found;
}

} // namespace collision_search
