// physics_raycast: a ray in pixels against the bodies of the instances that
// one target or an array of targets names; the nearest hit, or every hit,
// as structs in an array.
#include <cstdint>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "object/Instance.h"
#include "physics/PhysicsObject.h"
#include "physics/bindings/PhysicsArguments.h"
#include "physics/bindings/PhysicsFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StructRuntime.h"

namespace {

// One instance's hit. It keeps the id rather than a pointer, and is copied whole when it becomes
// the nearest so far.
struct PhysicsRayHit {
    int32_t instance;
    double normalX, normalY, fraction;
};

// Appends a hit's struct to the result, which becomes an array at its first
// hit.
void RaycastAddHit(RValue& result, const PhysicsRayHit& hit, double x1, double y1, double x2, double y2)
{
    RValue item;
    SetUndefined(&item);
    QXObjectBase* s = JS_NewPlainStruct(&item);
    s->Add("normalX", hit.normalX, 0);
    s->Add("normalY", hit.normalY, 0);
    // The fraction runs from 0 at the first point to 1 at the second: with x1 = 100, x2 = 300 and
    // fraction 0.25 the hit is at x = 150.
    s->Add("hitpointX", x1 + hit.fraction * (x2 - x1), 0);
    s->Add("hitpointY", y1 + hit.fraction * (y2 - y1), 0);
    s->Add("fraction", hit.fraction, 0);
    RValue id;
    SetInt32(&id, hit.instance);
    s->Add("instance", id, 0);
    int32_t index = 0;
    // The current length is the next free index, so later hits append. With no hit at all this
    // function never runs and the result stays as the caller prepared it.
    if (result.Kind() == VALUE_ARRAY) {
        index = Array_GetLength(result.pRefArray);
    } else {
        result.pRefArray = ARRAY_RefAlloc();
        result.flags = 0;
        result.kind = VALUE_ARRAY;
    }
    SET_RValue_Array(&result, &item, nullptr, index);
    RELEASE_RValue(&item);
}

// The targets of argument 4: each element of an array, or the one value.
std::vector<int32_t> PhysicsRayTargets(RValue* args)
{
    // Reads args[4] without a count, so the caller must have checked for five arguments first.
    std::vector<int32_t> targets;
    if (args[4].Kind() != VALUE_ARRAY) {
        targets.push_back(QXGetInt32(args, 4));
        return targets;
    }
    const RefDynamicArrayOfRValue* array = args[4].pRefArray;
    // A null array pointer counts as an empty list and gives no targets.
    const int32_t n = array ? Array_GetLength(array) : 0;
    for (int32_t i = 0; i < n; ++i) targets.push_back(QXGetInt32(array->m_pItems, i));
    return targets;
}

void F_PhysicsRaycast(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 5) {
        QXError("physics_raycast() :: must have at least 5 parameters");
        return;
    }
    if (!Physics_WorldOrReport("physics_raycast() The current room does not have a physics world representation"))
        return;
    PhysicsArgs a(args);
    const double x1 = a.Real(0), y1 = a.Real(1), x2 = a.Real(2), y2 = a.Real(3);
    // The count is tested before args[5] is read. Undefined counts as left out, so a script can
    // skip this flag and still pass a maximum fraction.
    const bool all = argc > 5 && args[5].Kind() != VALUE_UNDEFINED && a.Bool(5);
    const double maxFraction = argc > 6 && args[6].Kind() != VALUE_UNDEFINED ? a.Real(6) : 1.0;
    if (a.Refused()) return;
    const std::vector<int32_t> targets = PhysicsRayTargets(args);

    bool found = false;
    PhysicsRayHit nearest{};
    for (int32_t target : targets)
        for (CInstance* instance :
             Physics_Targets(target, self, other, INSTANCE_DEAD | INSTANCE_PROVISIONALLY_DEAD)) {
            if (!instance->m_pPhysicsObject) continue;
            PhysicsRayHit hit{instance->m_ID, 0.0, 0.0, 0.0};
            if (!instance->m_pPhysicsObject->Raycast(x1, y1, x2, y2, maxFraction, &hit.normalX, &hit.normalY,
                                                     &hit.fraction))
                continue;
            // With all set, hits come in target order, not sorted by distance. Otherwise the
            // strict comparison keeps the first of equals: fractions 0.4, 0.2, 0.2 leave the
            // second instance.
            if (all)
                RaycastAddHit(result, hit, x1, y1, x2, y2);
            else if (!found || hit.fraction < nearest.fraction)
                nearest = hit;
            found = true;
        }
    // The nearest hit is added only after every target was tried, and comes as an array of one.
    if (found && !all) RaycastAddHit(result, nearest, x1, y1, x2, y2);
}

} // namespace

void AddPhysicsRaycastFunctions() { Function_Add("physics_raycast", F_PhysicsRaycast, 5, true); }
