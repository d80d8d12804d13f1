// The instances at a point or under self placed somewhere:
// instance_position(_list), instance_place(_list), position_empty,
// position_meeting. Object arguments may be an object, an instance, a
// target, a tilemap handle or an array of these, tried in order.
#include <algorithm>

#include "core/Array.h"
#include "core/Error.h"
#include "data/DsList.h"
#include "object/bindings/InstanceFunctions.h"
#include "object/bindings/InstanceFunctionsShared.h"
#include "room/CollisionCommands.h"
#include "vm/ArgumentReaders.h"

using namespace instance_functions;

namespace {

// Tilesets are not loaded yet, so no tilemap has cells that could be hit.
bool Tilemap_PointPlace(float, float, int32_t) { return false; }
bool Tilemap_InstancePlace(CInstance*, float, float, int32_t) { return false; }

bool IsTilemap(const RValue& value) { return value.Kind() == VALUE_REF && RefTypeOf(value) == REF_TILEMAP; }

// An object, instance or target number of one element.
int32_t ElementTarget(RValue& element) { return ReadTarget(&element, 0); }

// A single (non-array) reference of a type that names no instance reports
// the function's message and is then used as an object index.
void CheckHandle(const RValue& value, const char* message)
{
    if (value.Kind() != VALUE_REF) return;
    const uint32_t type = RefTypeOf(value);
    if (type == REF_OBJECT || type == REF_INSTANCE || type == REF_TILEMAP) return;
    QXError(message, int(type));
}

// Visits each element of an array argument in order, or the argument
// itself, until visit answers true.
template <typename Visit>
void ForEachElement(RValue& argument, const char* handleMessage, Visit&& visit)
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

void CopyTo(RValue& result, const RValue& value)
{
    result = value;
    result.flags = 0;
}

// The hits gathered by a list function go into the script's list as
// instance references, nearest to (x, y) first when ordered (a stable sort,
// so equal distances keep their gathering order); the result is the count.
void AppendCollisionResults(const CollisionList& gathered, CDS_List* dest, float x, float y, bool ordered,
                            RValue& result)
{
    CollisionList hits = gathered;
    if (ordered) {
        auto distance = [x, y](const CInstance* i) {
            const double dx = double(i->x) - x, dy = double(i->y) - y;
            return dx * dx + dy * dy;
        };
        std::stable_sort(hits.begin(), hits.end(),
                         [&](const CInstance* a, const CInstance* b) { return distance(a) < distance(b); });
    }
    for (CInstance* instance : hits) {
        RValue reference;
        SetInstanceRef(reference, instance->m_ID);
        dest->Add(&reference);
    }
    SetReal(&result, double(gathered.size()));
}

} // namespace

bool PerformColTest(CInstance* instance, float x, float y, RValue& target, RValue& hit)
{
    bool found = false;
    ForEachElement(target, "Collision test being called with handle that isn't a tilemap, instance or object %d\n",
                   [&](RValue& element) {
                       if (IsTilemap(element)) {
                           if (!Tilemap_InstancePlace(instance, x, y, element.v32)) return false;
                           CopyTo(hit, element);
                           return found = true;
                       }
                       CInstance* other = Command_InstancePlace(instance, x, y, ElementTarget(element), nullptr);
                       if (!other) return false;
                       SetInstanceRef(hit, other->m_ID);
                       return found = true;
                   });
    return found;
}

void F_InstancePosition(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetInstanceRef(result, kNoone);
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    const int domain = ContextDomain(self);
    ForEachElement(args[2], "instance_position being called with handle that isn't a tilemap, instance or object %d\n",
                   [&](RValue& element) {
                       if (IsTilemap(element)) {
                           if (!Tilemap_PointPlace(x, y, element.v32)) return false;
                           CopyTo(result, element);
                           return true;
                       }
                       CInstance* found = Command_InstancePosition(x, y, domain, ElementTarget(element), nullptr);
                       if (!found) return false;
                       SetInstanceRef(result, found->m_ID);
                       return true;
                   });
}

void F_InstancePositionList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CDS_List* dest = F_DsListGetCDS(QXGetInt32(args, 3));
    if (!dest) return;
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    const bool ordered = QXGetBool(args, 4);
    const int domain = ContextDomain(self);
    CollisionList gathered;
    // Tilemaps have no cells yet, so only instance searches add hits.
    ForEachElement(args[2],
                   "instance_position_list being called with handle that isn't a tilemap, instance or object %d\n",
                   [&](RValue& element) {
                       if (!IsTilemap(element)) Command_InstancePosition(x, y, domain, ElementTarget(element), &gathered);
                       return false;
                   });
    AppendCollisionResults(gathered, dest, x, y, ordered, result);
}

void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetInstanceRef(result, kNoone);
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    RValue hit;
    SetUndefined(&hit);
    if (PerformColTest(self, x, y, args[2], hit)) CopyTo(result, hit);
}

void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CDS_List* dest = F_DsListGetCDS(QXGetInt32(args, 3));
    if (!dest) return;
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    const bool ordered = QXGetBool(args, 4);
    CollisionList gathered;
    if (InstanceOf(self)) {
        ForEachElement(args[2],
                       "instance_place_list being called with handle that isn't a tilemap, instance or object %d\n",
                       [&](RValue& element) {
                           if (!IsTilemap(element)) Command_InstancePlace(self, x, y, ElementTarget(element), &gathered);
                           return false;
                       });
    }
    AppendCollisionResults(gathered, dest, x, y, ordered, result);
}

void F_PositionEmpty(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    SetReal(&result, Command_ObjectAt(x, y, ContextDomain(self), kTargetAll) ? 0.0 : 1.0);
}

void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetReal(&result, 0.0);
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    ForEachElement(args[2], "position_meeting being called with handle that isn't a tilemap, instance or object %d\n",
                   [&](RValue& element) {
                       bool hit;
                       if (IsTilemap(element)) {
                           hit = Tilemap_PointPlace(x, y, element.v32);
                       } else {
                           int32_t target = ElementTarget(element);
                           if (target == kTargetSelf && InstanceOf(self)) target = self->m_ID;
                           if (target == kTargetOther && InstanceOf(other)) target = other->m_ID;
                           hit = Command_CollisionPoint(self, x, y, target, true, false, nullptr) != nullptr;
                       }
                       if (hit) SetReal(&result, 1.0);
                       return hit;
                   });
}
