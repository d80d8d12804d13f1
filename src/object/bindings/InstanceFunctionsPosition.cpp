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
#include "object/bindings/CollisionTargets.h"
#include "room/CollisionCommands.h"
#include "room/TilemapCollision.h"
#include "vm/ArgumentReaders.h"

using namespace instance_functions;

// Noone is set first and stays the answer if no element hits.
void F_InstancePosition(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetInstanceRef(result, kNoone);
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    const int domain = ContextDomain(self);
    // The lambda's return value steers the walk: true stops at the first hit, false moves on to
    // the next element.
    ForEachTargetElement(args[2], "instance_position being called with handle that isn't a tilemap, instance or object %d\n",
                   [&](RValue& element) {
                       if (IsTilemap(element)) {
                           // A tilemap has no instance to report, so its own handle becomes the
                           // answer.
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
    // An unknown list ends the call before the result is written.
    if (!dest) return;
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    const bool ordered = QXGetBool(args, 4);
    const int domain = ContextDomain(self);
    // hits collects over all elements, while found is scratch space for one element at a time.
    CollisionHits hits;
    CollisionList found;
    ForEachTargetElement(
        args[2], "instance_position_list being called with handle that isn't a tilemap, instance or object %d\n",
        [&](RValue& element) {
            if (IsTilemap(element)) {
                // A tilemap entry has a null instance and the handle, which tells it apart from an
                // instance entry.
                if (Tilemap_PointPlace(x, y, element.v32)) hits.push_back({nullptr, element.v32});
                return false;
            }
            // Without this, the instances found for the previous element would be gathered again.
            found.clear();
            Command_InstancePosition(x, y, domain, ElementTarget(element), &found);
            GatherInstances(found, hits);
            return false;
        });
    // Appending waits until every element has been tested, so that the ordering by the point
    // covers all hits together and not one element at a time.
    AppendCollisionResults(hits, dest, x, y, ordered, result);
}

void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetInstanceRef(result, kNoone);
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    RValue hit;
    SetUndefined(&hit);
    // PerformColTest handles all target kinds, tilemaps included, and hit is copied just on
    // success, so noone stays otherwise.
    if (PerformColTest(self, x, y, args[2], hit)) CopyTo(result, hit);
}

void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CDS_List* dest = F_DsListGetCDS(QXGetInt32(args, 3));
    if (!dest) return;
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    const bool ordered = QXGetBool(args, 4);
    CollisionHits hits;
    CollisionList found;
    // A self that is not an instance cannot be placed, so no test runs. The append below still
    // happens, with no hits.
    if (InstanceOf(self)) {
        ForEachTargetElement(
            args[2], "instance_place_list being called with handle that isn't a tilemap, instance or object %d\n",
            [&](RValue& element) {
                if (IsTilemap(element)) {
                    // The final true and the tested position differ from the point form above:
                    // here self's shape is placed at (x, y), not a single point.
                    if (Tilemap_InstancePlace(self, x, y, element.v32, true)) hits.push_back({nullptr, element.v32});
                    return false;
                }
                found.clear();
                Command_InstancePlace(self, x, y, ElementTarget(element), &found);
                GatherInstances(found, hits);
                // False even after a hit, because the list form wants all elements and not just
                // the first match.
                return false;
            });
    }
    AppendCollisionResults(hits, dest, x, y, ordered, result);
}

void F_PositionEmpty(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    // The answer is inverted: something found at the point gives 0. The test covers every target
    // in self's domain.
    SetReal(&result, Command_ObjectAt(x, y, ContextDomain(self), kTargetAll) ? 0.0 : 1.0);
}

void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    // Nothing below writes 0, so this is the answer when no element hits.
    SetReal(&result, 0.0);
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    ForEachTargetElement(args[2], "position_meeting being called with handle that isn't a tilemap, instance or object %d\n",
                   [&](RValue& element) {
                       bool hit;
                       if (IsTilemap(element)) {
                           hit = Tilemap_PointPlace(x, y, element.v32);
                       } else {
                           int32_t target = ElementTarget(element);
                           // Self and other are replaced by their ids, because
                           // Command_CollisionPoint is handed self but not other. If they are not
                           // instances, the target goes through unchanged.
                           if (target == kTargetSelf && InstanceOf(self)) target = self->m_ID;
                           if (target == kTargetOther && InstanceOf(other)) target = other->m_ID;
                           hit = Command_CollisionPoint(self, x, y, target, true, false, nullptr) != nullptr;
                       }
                       if (hit) SetReal(&result, 1.0);
                       // Returning the hit ends the walk at the first match, since one is enough
                       // for a yes.
                       return hit;
                   });
}
