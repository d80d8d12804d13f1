// The instance script functions that find, count, create and destroy
// instances. Targets: -1 self, -2 other, -3 all, -4 noone, object indices,
// instance ids from 100000.
#include "object/InstanceFunctions.h"

#include "core/ArgumentReaders.h"
#include "core/RValue.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/WithIterator.h"
#include "runner/GameOptions.h"
#include "runner/InstanceCommands.h"
#include "vm/Error.h"

namespace {

constexpr int32_t kNoone = -4;

// Accepts null, so the result of InstanceOf can be passed straight in.
bool Alive(const CInstance* instance) { return instance && !(instance->m_InstanceFlags & INSTANCE_SKIP_MASK); }

void SetInstanceRef(RValue& result, int32_t id) { SetRef(&result, REF_INSTANCE, id); }

// The target an argument names: an instance struct by its id, a reference
// by its index, anything else as an integer.
int32_t ReadTarget(RValue* args, int index)
{
    // A struct that is not an instance becomes noone instead of reaching the integer conversion.
    RValue& value = args[index];
    if (value.Kind() == VALUE_OBJECT) {
        const CInstance* instance = InstanceOf(value.pObj);
        return instance ? instance->m_ID : kNoone;
    }
    // The type in the upper 32 bits is lost here, so an object reference and an instance reference
    // with equal numbers name the same target. F_InstanceExists therefore checks the type before
    // calling.
    if (value.Kind() == VALUE_REF) return value.v32;
    return QXGetInt32(args, index);
}

// The optional struct of initial variables: a struct or undefined.
QXObjectBase* ReadVariables(int argc, RValue* args)
{
    // The struct is the fifth argument, so a call with the four required ones has none.
    if (argc < 5) return nullptr;
    if (args[4].Kind() == VALUE_OBJECT) return args[4].pObj;
    if (args[4].Kind() != VALUE_UNDEFINED) QXError("argument 5 needs to be a struct");
    return nullptr;
}

} // namespace

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // False is stored first, so each early return below already has its answer.
    SetReal(&result, 0.0);
    if (argc < 1) return;
    const RValue& value = args[0];
    const uint32_t kind = value.Kind();
    // These kinds answer false here and never reach the integer conversion in ReadTarget.
    if (kind == VALUE_ARRAY || kind == VALUE_UNDEFINED) return;
    if (kind == VALUE_OBJECT && !InstanceOf(value.pObj)) return;
    if (kind == VALUE_REF) {
        const uint32_t type = uint32_t(value.v64 >> 32);
        if (type != REF_OBJECT && type != REF_INSTANCE) return;
    }
    const int32_t target = ReadTarget(args, 0);
    // The iterator may yield instances that fail Alive, so the first one found is not enough; the
    // search ends at the first that passes.
    for (WithObjIterator it(target, self, other, false); *it; it.Next()) {
        if (Alive(*it)) {
            SetReal(&result, 1.0);
            return;
        }
    }
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Without an argument the target is -3, which counts all instances.
    const int32_t target = argc > 0 ? ReadTarget(args, 0) : -3;
    double count = 0.0;
    // Self and other can only give 0 or 1, so they are tested directly without an iterator. A
    // struct that is not an instance counts as 0.
    if (target == -1 || target == -2) {
        count = Alive(InstanceOf(target == -1 ? self : other)) ? 1.0 : 0.0;
    } else {
        for (WithObjIterator it(target, self, other, false); *it; it.Next())
            if (Alive(*it)) count += 1.0;
    }
    SetReal(&result, count);
}

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A failed creation leaves a reference to -1 here, whereas F_InstanceCreateLayer leaves one to
    // noone, -4.
    SetInstanceRef(result, -1);
    if (argc < 4) {
        QXError("Insufficient arguments for instance_create_depth");
        return;
    }
    QXObjectBase* variables = ReadVariables(argc, args);
    const int32_t object = QXGetInt32(args, 3);
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    const int32_t depth = QXGetInt32(args, 2);
    if (CInstance* instance = Command_Create_Depth(object, x, y, depth, nullptr, variables))
        SetInstanceRef(result, instance->m_ID);
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetInstanceRef(result, kNoone);
    if (argc < 4) {
        QXError("Insufficient arguments for instance_create_layer");
        return;
    }
    // Read ahead of the other arguments, so a wrong fifth argument is reported before anything is
    // created.
    QXObjectBase* variables = ReadVariables(argc, args);
    const int32_t object = QXGetInt32(args, 3);
    const float x = QXGetFloat(args, 0);
    const float y = QXGetFloat(args, 1);
    // A string selects the overload that takes the layer as text; any other kind is converted to
    // an integer layer.
    CInstance* instance = args[2].Kind() == VALUE_STRING
                              ? Command_Create_Layer(object, x, y, QXGetString(args, 2), nullptr, variables)
                              : Command_Create_Layer(object, x, y, QXGetInt32(args, 2), nullptr, variables);
    if (instance) SetInstanceRef(result, instance->m_ID);
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Called with no arguments, this destroys self with its events.
    const int32_t target = argc > 0 ? ReadTarget(args, 0) : -1;
    const bool execute = argc > 1 ? QXGetBool(args, 1) : true;
    DoInstanceDestroy(self, other, target, execute, false);
}

void DoDestroy(CInstance* instance, bool execute, bool)
{
    // An instance named again after it was marked dead is passed over, so its events do not run a
    // second time.
    if (!instance || (instance->m_InstanceFlags & (INSTANCE_DEAD | INSTANCE_DEACTIVATED))) return;
    if (execute) {
        Command_Destroy(instance);
        return;
    }
    // The event runs before the dead flag is set, so its code still sees an instance not yet
    // marked by this call. The memory is not released here; the instance is only flagged and
    // counted.
    Perform_Event(instance, instance, 12, 0);
    instance->m_InstanceFlags |= INSTANCE_DEAD;
    ++CInstance::ms_markedCount;
}

void DoInstanceDestroy(CInstance* self, CInstance* other, int32_t target, bool execute, bool force)
{
    // The iterator can also yield a struct that is not an instance; InstanceOf gives null for it
    // and it is skipped.
    for (WithObjIterator it(target, self, other, false); *it; it.Next()) {
        if (CInstance* instance = InstanceOf(*it)) DoDestroy(instance, execute, force);
    }
}
