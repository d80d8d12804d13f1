// Target dispatch shared by the collision and placement functions: handle
// checks, instance-against-target tests and list results.
#include "object/bindings/CollisionTargets.h"

#include <algorithm>

#include "core/Error.h"
#include "data/DsList.h"
#include "object/bindings/InstanceFunctions.h"
#include "room/TilemapCollision.h"

namespace instance_functions {

// Plain numbers pass unchecked, as they may be object indices, instance ids or special targets.
// ForEachTargetElement calls this for a lone argument and not for the elements of an array. The
// message needs exactly one %d, for the type.
void CheckHandle(const RValue& value, const char* message)
{
    if (value.Kind() != VALUE_REF) return;
    const uint32_t type = RefTypeOf(value);
    if (type == REF_OBJECT || type == REF_INSTANCE || type == REF_TILEMAP) return;
    QXError(message, int(type));
}

void AppendCollisionResults(const CollisionHits& hits, CDS_List* dest, float x, float y, bool ordered,
                            RValue& result)
{
    // Squared distances to (x, y): an instance's position, a tilemap's own
    // place (0 when it is gone).
    auto distance = [x, y](const CollisionHit& hit) {
        // Squared distances sort in the same order as true ones, so no square root is taken.
        double hx = 0.0, hy = 0.0;
        if (hit.instance) {
            hx = hit.instance->x;
            hy = hit.instance->y;
        } else {
            float tx = 0.0f, ty = 0.0f;
            // The 0 puts such a tilemap at the front of an ordered list, level with a hit exactly
            // at (x, y).
            if (!Tilemap_ElementPosition(hit.tilemap, tx, ty)) return 0.0;
            hx = tx;
            hy = ty;
        }
        const double dx = hx - x, dy = hy - y;
        return dx * dx + dy * dy;
    };
    // Pairs of sort key and index into hits, so the hits themselves stay in place.
    std::vector<std::pair<double, size_t>> order;
    order.reserve(hits.size());
    for (size_t i = 0; i < hits.size(); ++i) order.emplace_back(ordered ? distance(hits[i]) : 0.0, i);
    // The sort is stable, so ties keep gathering order: squared distances 25, 9, 9 give indices 1,
    // 2, 0.
    if (ordered)
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [unused, i] : order) {
        RValue reference;
        if (hits[i].instance)
            SetInstanceRef(reference, hits[i].instance->m_ID);
        else
            SetRef(&reference, REF_TILEMAP, hits[i].tilemap);
        dest->Add(&reference);
    }
    // Counts this call's hits, not what the list already held.
    SetReal(&result, double(hits.size()));
}

} // namespace instance_functions

using namespace instance_functions;

// Tests the instance as if it stood at (x, y). The hit is written just before true is returned; on
// a miss it keeps its old value, so callers must check the answer first.
bool PerformColTest(CInstance* instance, float x, float y, RValue& target, RValue& hit)
{
    bool found = false;
    const char* message = "Collision test being called with handle that isn't a tilemap, instance or object %d\n";
    ForEachTargetElement(target, message, [&](RValue& element) {
        if (IsTilemap(element)) {
            if (!Tilemap_InstancePlace(instance, x, y, element.v32, true)) return false;
            CopyTo(hit, element);
            // Sets the outer flag and, by the same true, stops the walk.
            return found = true;
        }
        CInstance* other = Command_InstancePlace(instance, x, y, ElementTarget(element), nullptr);
        if (!other) return false;
        SetInstanceRef(hit, other->m_ID);
        return found = true;
    });
    return found;
}
