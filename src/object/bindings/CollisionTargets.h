// The target argument of the collision and placement functions: an object,
// an instance, a target number, a tilemap handle or an array of these,
// tried in order; the hits a list function gathers and how they reach the
// script's list.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Array.h"
#include "core/RValue.h"
#include "object/bindings/InstanceFunctionsShared.h"
#include "room/CollisionCommands.h"

class CDS_List;

namespace instance_functions {

inline bool IsTilemap(const RValue& value) { return value.Kind() == VALUE_REF && RefTypeOf(value) == REF_TILEMAP; }

// An object, instance or target number of one element.
inline int32_t ElementTarget(RValue& element) { return ReadTarget(&element, 0); }

// A single (non-array) reference of a type that names no instance reports
// the message (with the type) and is then used as an object index.
void CheckHandle(const RValue& value, const char* message);

// Visits each element of an array argument in order, or the argument
// itself, until visit answers true.
template <typename Visit>
void ForEachTargetElement(RValue& argument, const char* handleMessage, Visit&& visit)
{
    if (argument.Kind() != VALUE_ARRAY) {
        CheckHandle(argument, handleMessage);
        visit(argument);
        return;
    }
    RefDynamicArrayOfRValue* array = argument.pRefArray;
    for (int32_t i = 0; array && i < array->m_length; ++i)
        if (visit(array->m_pItems[i])) return;
}

// result becomes a copy of the value (a reference needs no counting).
inline void CopyTo(RValue& result, const RValue& value)
{
    result = value;
    result.flags = 0;
}

// One gathered hit: an instance, or (instance null) a tilemap's element id.
struct CollisionHit {
    CInstance* instance;
    int32_t tilemap;
};
using CollisionHits = std::vector<CollisionHit>;

inline void GatherInstances(const CollisionList& found, CollisionHits& hits)
{
    for (CInstance* instance : found) hits.push_back({instance, 0});
}

// Appends the hits to the script's list (which keeps what it holds) as
// instance or tilemap references, nearest to (x, y) first when ordered;
// result becomes the number of hits.
void AppendCollisionResults(const CollisionHits& hits, CDS_List* dest, float x, float y, bool ordered,
                            RValue& result);

} // namespace instance_functions
