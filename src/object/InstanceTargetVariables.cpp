// Variables read and written through an instance target: -3 every
// instance, an object index (its instances and its descendants'), an id
// that instance; and the name shown for a variable's owner in errors.
#include "object/InstanceTargetVariables.h"

#include <cstring>

#include "core/ObjectBase.h"
#include "object/Instance.h"
#include "object/Object.h"
#include "object/ObjectModule.h"
#include "object/WithIterator.h"
#include "core/RunGlobals.h"
#include "vm/BuiltinVariables.h"
#include "core/Error.h"
#include "vm/VarInstructions.h"

namespace {

// Applies to targets that stand for a group of instances, for reading and writing alike.
constexpr uint32_t kSkipMask = 0x100003;     // dead, deactivated, provisionally dead
constexpr uint32_t kIdSkipMask = 0x100001;   // an id reaches deactivated instances too

uint32_t FlagsOf(const CInstance* instance) { return instance->m_InstanceFlags; }

// Reads from the first instance that passes the skip mask, whereas TargetSetValue writes to all
// that pass.
bool TargetGetValue(int target, int slot, int32_t index, RValue* out, bool prepare, bool partOfSet)
{
    // Cleared here and set below only when no instance was found, so a read that fails on a found
    // instance does not set it in this function.
    fInstanceNotFound = false;
    // Targets from 100000 up are instance ids; smaller ones that are not negative are object
    // indices.
    if (target >= 100000) {
        CInstance* instance = InstanceOf(Instance_Find(target));
        if (instance && !(FlagsOf(instance) & kIdSkipMask))
            return Variable_GetValue_Direct(instance, slot, index, out, prepare, partOfSet);
    } else if (target >= 0 || target == -3) {
        // The same collections, in the same order, as the with-iterator.
        for (WithObjIterator it(target, nullptr, nullptr, false); *it; it.Next()) {
            CInstance* instance = InstanceOf(*it);
            if (instance && !(FlagsOf(instance) & kSkipMask))
                return Variable_GetValue_Direct(instance, slot, index, out, prepare, partOfSet);
        }
    }
    fInstanceNotFound = true;
    return false;
}

bool TargetSetValue(int target, int slot, int32_t index, RValue* value)
{
    if (target >= 100000) {
        CInstance* instance = InstanceOf(Instance_Find(target));
        if (instance && !(FlagsOf(instance) & kIdSkipMask)) return Variable_SetValue_Direct(instance, slot, index, value);
        QXError("Unable to find any instance for object index '%d'", target);
        return false;
    }
    // Other negative targets fail without raising an error, and so does -3 while no room is
    // running.
    if (target < 0 && target != -3) return false;
    if (target == -3 && !g_RunningRoom) return false;
    // Kept apart from result, so that a write refused by an instance is not reported as a missing
    // instance.
    bool found = false;
    bool result = false;
    for (WithObjIterator it(target, nullptr, nullptr, false); *it; it.Next()) {
        CInstance* instance = InstanceOf(*it);
        if (!instance || (FlagsOf(instance) & kSkipMask)) continue;
        found = true;
        // Each pass overwrites result, so the caller gets the outcome of the last instance
        // written: with three instances, a failure on the first two does not show if the third
        // succeeds.
        result = Variable_SetValue_Direct(instance, slot, index, value);
    }
    if (found) return result;
    // -3 names no object, so its message leaves the name out.
    if (target == -3)
        QXError("Unable to find any instance for object index '%d'", target);
    else
        QXError("Unable to find any instance for object index '%d' name '%s'", target, Var_ObjectName(target));
    return false;
}

const char* TargetOwnerName(QXObjectBase* self, QXObjectBase* other, int kind, int slot)
{
    // These two kinds do not settle the owner, so the slot decides. A declared global becomes -5,
    // and so does an undeclared slot from nStartGlobalVariables up to 9999; anything else, such as
    // slot 10000, becomes -1.
    if (kind == -6 || kind == -8) {
        if (Variable_Global_Declared(slot))
            kind = -5;
        else
            kind = (slot < nStartGlobalVariables || slot > 9999) ? -1 : -5;
    }
    QXObjectBase* object = WithObj_FirstLive(kind, self, other);
    if (object) {
        switch (object->m_kind) {
        case OBJECT_KIND_SCRIPTREF: return "function";
        case OBJECT_KIND_ACCESSOR: return "accessor";
        case OBJECT_KIND_INSTANCE: {
            const int32_t index = reinterpret_cast<CInstance*>(object)->m_ObjectIndex;
            // An instance whose object no longer exists falls through to the unknown name at the
            // end.
            if (Object_Exists(index)) return Object_Name(index);
            break;
        }
        default: {
            const char* name = object->m_class;
            if (!name) break;
            if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
            // 11 is the length of the prefix, so "qbl_Script_move" gives "move". The result points
            // into m_class and is valid only as long as that string.
            if (std::strncmp(name, "qbl_Script_", 11) == 0) return name + 11;
            return name;
        }
        }
    }
    fInstanceNotFound = true;
    return "<unknown_object>";
}

} // namespace

// The three functions are matched by position, so their order must follow the members of the
// struct they fill.
void Object_ConnectVariableTargets() { Variable_ConnectTargets({TargetGetValue, TargetSetValue, TargetOwnerName}); }
