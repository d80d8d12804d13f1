// Finding and counting instances: instance_find, instance_exists,
// instance_number, instance_nearest, instance_furthest, instance_id_get.
#include "core/RunGlobals.h"
#include "object/CollisionTree.h"
#include "object/WithIterator.h"
#include "object/bindings/InstanceFunctions.h"
#include "object/bindings/InstanceFunctionsShared.h"
#include "room/CollisionCommands.h"
#include "room/Room.h"
#include "vm/ArgumentReaders.h"

namespace instance_functions {

// Reduces an argument to one number: a struct that is an instance gives its id, another struct
// gives noone, a reference gives its stored 32 bits, and the rest is converted as a number.
int32_t ReadTarget(RValue* args, int index)
{
    RValue& value = args[index];
    if (value.Kind() == VALUE_OBJECT) {
        const CInstance* instance = InstanceOf(value.pObj);
        return instance ? instance->m_ID : kNoone;
    }
    // The type of the reference is not checked here, so a caller that must tell handle kinds apart
    // has to do it first.
    if (value.Kind() == VALUE_REF) return value.v32;
    return QXGetInt32(args, index);
}

int ContextDomain(QXObjectBase* self) { return GetCollisionDomainForContext(InstanceOf(self)); }

} // namespace instance_functions

using namespace instance_functions;

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetInstanceRef(result, kNoone);
    const int32_t target = ReadTarget(args, 0);
    const int32_t n = QXGetInt32(args, 1);
    if (n < 0) return;
    int32_t seen = 0;
    for (WithObjIterator it(target, self, other, false); *it; it.Next()) {
        const CInstance* instance = InstanceOf(*it);
        if (!Alive(instance)) continue;
        // Counting starts at 0 and dead instances do not count, so n = 2 answers the third living
        // one. Running out of instances leaves noone.
        if (seen++ == n) {
            SetInstanceRef(result, instance->m_ID);
            return;
        }
    }
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    SetReal(&result, 0.0);
    if (argc < 1) return;
    const RValue& value = args[0];
    const uint32_t kind = value.Kind();
    // These kinds are answered with 0 before the conversion in ReadTarget can see them.
    if (kind == VALUE_ARRAY || kind == VALUE_UNDEFINED) return;
    if (kind == VALUE_OBJECT && !InstanceOf(value.pObj)) return;
    // A handle of another type carries a number that could equal an object index or instance id,
    // so it must be turned away before ReadTarget drops the type.
    if (kind == VALUE_REF && RefTypeOf(value) != REF_OBJECT && RefTypeOf(value) != REF_INSTANCE) return;
    const int32_t target = ReadTarget(args, 0);
    for (WithObjIterator it(target, self, other, false); *it; it.Next()) {
        // One living instance is enough, so the walk ends at the first.
        if (Alive(InstanceOf(*it))) {
            SetReal(&result, 1.0);
            return;
        }
    }
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t target = argc > 0 ? ReadTarget(args, 0) : kTargetAll;
    // Self and other are answered here because Command_InstanceNumber receives just the target and
    // could not resolve them. The result is 1 or 0.
    if (target == kTargetSelf || target == kTargetOther) {
        SetReal(&result, Alive(InstanceOf(target == kTargetSelf ? self : other)) ? 1.0 : 0.0);
        return;
    }
    SetReal(&result, double(Command_InstanceNumber(target)));
}

void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    SetInstanceResult(result, Command_InstanceNearest(x, y, ReadTarget(args, 2)));
}

void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    SetInstanceResult(result, Command_InstanceFurthest(x, y, ReadTarget(args, 2)));
}

void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetInstanceRef(result, kNoone);
    const int32_t index = QXGetInt32(args, 0);
    // The index is a position in the room's active list, starting at 0, and an index outside it
    // answers noone.
    if (!g_RunningRoom || index < 0 || index >= g_RunningRoom->m_active.m_count) return;
    const CInstance* instance = g_RunningRoom->m_active.m_pFirst;
    // The list is linked, so reaching index 5 takes five steps. Flags are not consulted, and an
    // instance that is still linked counts.
    for (int32_t i = 0; i < index && instance; ++i) instance = instance->m_pNext;
    if (instance) SetInstanceRef(result, instance->m_ID);
}
