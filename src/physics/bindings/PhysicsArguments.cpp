/*
 * Finds what a physics function works on and reads its numbers. The lookups return null on
 * failure; the quiet ones say nothing, while the reporting ones raise a QXError first, so callers
 * only need to stop. PhysicsArgs narrows script numbers to float and notes in m_refused when one
 * is not finite. Its readers return a value even then, so the flag, not the value, shows that a
 * call must not go ahead.
 */
#include "physics/bindings/PhysicsArguments.h"

#include <cmath>
#include <unordered_set>

#include "core/Error.h"
#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "object/Object.h"
#include "object/InstanceIdTable.h"
#include "object/ObjectTable.h"
#include "object/WithIterator.h"
#include "physics/PhysicsNumbers.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"
#include "vm/ArgumentReaders.h"
#include "vm/VM.h"

// Null both when no room is running and when the room has no physics world.
CPhysicsWorld* Physics_RunningWorld() { return g_RunningRoom ? g_RunningRoom->m_pPhysicsWorld : nullptr; }

CPhysicsWorld* Physics_WorldOrReport()
{
    return Physics_WorldOrReport("The current room does not have a physics world representation");
}

CPhysicsWorld* Physics_WorldOrReport(const char* message)
{
    CPhysicsWorld* world = Physics_RunningWorld();
    // The message goes through "%s" so that a percent sign in it is not taken as a format.
    if (!world) QXError("%s", message);
    return world;
}

// Tells the two failures apart: no running room gets its own message, a room without a world gets
// the default one.
CPhysicsWorld* Physics_RoomWorldOrReport()
{
    if (g_RunningRoom) return Physics_WorldOrReport();
    QXError("%s", kPhysicsNoRoomMessage);
    return nullptr;
}

CPhysicsObject* Physics_SelfBody(CInstance* self)
{
    // self may be something other than an instance, in which case InstanceOf gives null and there
    // is no body.
    const CInstance* instance = InstanceOf(reinterpret_cast<QXObjectBase*>(self));
    return instance ? instance->m_pPhysicsObject : nullptr;
}

CPhysicsObject* Physics_SelfBodyOrReport(CInstance* self)
{
    CPhysicsObject* body = Physics_SelfBody(self);
    if (!body) QXError("The instance does not have an associated physics representation");
    return body;
}

// Resolves one instance: -1 is self, -2 is other, anything else below 100000 is an object index
// and the rest are instance ids. So 5 gives the first instance of object 5, and 100003 is looked
// up by id.
CInstance* Physics_JointInstance(int32_t value, CInstance* self, CInstance* other)
{
    CInstance* found = nullptr;
    if (value == -1)
        found = InstanceOf(reinterpret_cast<QXObjectBase*>(self));
    else if (value == -2)
        found = InstanceOf(reinterpret_cast<QXObjectBase*>(other));
    else if (value < 100000) {
        const CObjectQB* object = Object_Data(value);
        const ObjectInstanceNode* first = object ? object->m_Instances.First() : nullptr;
        found = first ? first->m_pInstance : nullptr;
    } else
        found = CInstance::ms_ID2Instance.Find(value);
    if (!found) QXError("Unable to find instance: %d", value);
    return found;
}

std::vector<CInstance*> Physics_Targets(int32_t target, CInstance* self, CInstance* other, uint32_t skippedFlags)
{
    std::vector<CInstance*> found;
    // The walk may meet an instance twice (its object's list, then the
    // list of pending changes).
    std::unordered_set<const CInstance*> seen;
    for (WithObjIterator it(target, reinterpret_cast<QXObjectBase*>(self), reinterpret_cast<QXObjectBase*>(other),
                            false);
         *it; it.Next()) {
        CInstance* instance = InstanceOf(reinterpret_cast<QXObjectBase*>(*it));
        // The insert must stay last: it records the instance, and reports false for one already
        // seen. A skippedFlags of 0 skips nobody.
        if (!instance || (instance->m_InstanceFlags & skippedFlags) || !seen.insert(instance).second) continue;
        found.push_back(instance);
    }
    return found;
}

float PhysicsArgs::Checked(double value)
{
    // Tested after narrowing, because 1e300 is finite as a double but not as a float. Once
    // refused, later values are not checked, so a call is reported once.
    const float f = float(value);
    if (!m_refused && !std::isfinite(f)) m_refused = !Physics_CheckFinite(GetFunctionName(pFunction), {double(f)});
    return f;
}

float PhysicsArgs::Float(int index) { return Checked(QXGetReal(m_args, index)); }

// Scaled before the check, so an overflow in the product is caught too.
float PhysicsArgs::Metres(int index, float scale) { return Checked(double(float(QXGetReal(m_args, index)) * scale)); }

float PhysicsArgs::Radians(int index)
{
    // Degrees to radians: 90 becomes about 1.5708.
    return Checked(double(float(QXGetReal(m_args, index)) * kPhysicsPi / 180.0f));
}

// Checks the float form but returns the full double, so 1e300 is refused here as well.
double PhysicsArgs::Real(int index)
{
    const double value = QXGetReal(m_args, index);
    Checked(value);
    return value;
}

int32_t PhysicsArgs::Int(int index) const { return QXGetInt32(m_args, index); }

uint32_t PhysicsArgs::Uint(int index) const { return QXGetUint32(m_args, index); }

bool PhysicsArgs::Bool(int index) const { return QXGetBool(m_args, index); }
