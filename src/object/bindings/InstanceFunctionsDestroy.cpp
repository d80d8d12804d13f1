// Destroying and changing instances: instance_destroy, instance_change,
// position_destroy, position_change, and the destroy helpers.
#include "core/Error.h"
#include "core/FrameState.h"
#include "core/GameOptions.h"
#include "object/EventDispatch.h"
#include "object/WithIterator.h"
#include "object/bindings/InstanceFunctions.h"
#include "object/bindings/InstanceFunctionsShared.h"
#include "room/CollisionCommands.h"
#include "room/InstanceCommands.h"
#include "vm/ArgumentReaders.h"
#include "vm/VmNeighbourState.h"

using namespace instance_functions;

namespace {

// Raised directly by DoDestroy when the destroy event is to be skipped.
constexpr int kCleanUpEvent = 12;

} // namespace

void DoDestroy(CInstance* instance, bool execute, bool force)
{
    // This check makes repeated calls harmless: an instance already marked dead returns here, so
    // its events do not run again and it is not counted twice.
    if (!instance || (instance->m_InstanceFlags & (INSTANCE_DEAD | INSTANCE_DEACTIVATED))) return;
    // The guard comes before the rollback branch and does not look at force, so a forced destroy
    // of a managed instance is refused too.
    if ((instance->m_InstanceFlags & INSTANCE_MANAGED) && nManagedObjectGuard > 0) {
        QXError("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
        return;
    }
    if ((instance->m_InstanceFlags & INSTANCE_MANAGED) && !force && GetInRollbackMultiplayer()) {
        // The rollback code finishes the destruction, or undoes it.
        if (instance->m_InstanceFlags & INSTANCE_PROVISIONALLY_DEAD) return;
        // The test above keeps the counter right, since an instance is counted once per
        // provisional death. The frame number records when it happened.
        instance->m_InstanceFlags |= INSTANCE_PROVISIONALLY_DEAD;
        ++CInstance::ms_provisionallyDeadCount;
        instance->m_RollbackFrameKilled = GetCurrentRollbackFrame();
        // The flag remembers whether the destroy event was asked for. It is cleared explicitly in
        // the other case, so that no earlier value survives.
        if (execute)
            instance->m_InstanceFlags |= INSTANCE_DESTROY_OWED;
        else
            instance->m_InstanceFlags &= ~INSTANCE_DESTROY_OWED;
        return;
    }
    if (execute) {
        Command_Destroy(instance);
        return;
    }
    // The clean-up event runs while the instance is not yet marked dead. The mark and the count
    // follow, and the instance is not freed here.
    Perform_Event(instance, instance, kCleanUpEvent, 0);
    instance->m_InstanceFlags |= INSTANCE_DEAD;
    ++CInstance::ms_markedCount;
}

void DoInstanceDestroy(CInstance* self, CInstance* other, int32_t target, bool execute, bool force)
{
    for (WithObjIterator it(target, self, other, false); *it; it.Next()) {
        // Struct targets come out of InstanceOf as null and are skipped; DoDestroy makes the
        // remaining checks.
        if (CInstance* instance = InstanceOf(*it)) DoDestroy(instance, execute, force);
    }
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Without arguments the caller destroys itself, with its events. Script calls pass force as
    // false, so managed instances in a rollback session take the provisional path.
    const int32_t target = argc > 0 ? ReadTarget(args, 0) : kTargetSelf;
    const bool execute = argc > 1 ? QXGetBool(args, 1) : true;
    DoInstanceDestroy(self, other, target, execute, false);
}

void F_InstanceChange(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    // The option is checked before the arguments are read, so a disabled call changes nothing.
    if (!g_AllowInstanceChange) {
        QXError("Calling instance_change when it is marked as deprecated");
        return;
    }
    CInstance* instance = InstanceOf(self);
    if (!instance) {
        QXError("instance_change() can only be called from an instance\n");
        return;
    }
    const int32_t object = QXGetInt32(args, 0);
    const bool performEvents = QXGetBool(args, 1);
    Command_Change(instance, object, performEvents);
}

void F_PositionDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    Command_DestroyAt(x, y);
}

void F_PositionChange(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The same option gates this form, which needs no calling instance because it works from a
    // point.
    if (!g_AllowInstanceChange) {
        QXError("Calling position_change when it is marked as deprecated");
        return;
    }
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    const int32_t object = QXGetInt32(args, 2);
    const bool performEvents = QXGetBool(args, 3);
    Command_ChangeAt(x, y, object, performEvents);
}
