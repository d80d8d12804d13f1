// The calling instance's body: its mass, forces and impulses, overlap tests
// against other bodies, and its fixtures' materials and removal.
#include "core/Error.h"
#include "object/Instance.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "physics/bindings/PhysicsArguments.h"
#include "physics/bindings/PhysicsFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Arguments 1 and 2 are pixels and are scaled by the world's m_pixelToMetres, which is why a world
// is needed as well as a body. With a scale of 0.1, an x of 50 reaches SetMass as 5. Mass and
// inertia pass unscaled.
void F_PhysicsMassProperties(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    CPhysicsObject* body = Physics_SelfBodyOrReport(self);
    if (!body) return;
    const CPhysicsWorld* world = Physics_WorldOrReport();
    if (!world) return;
    PhysicsArgs a(args);
    const float s = world->m_pixelToMetres;
    // The four values go into locals before the check, so they are read in argument order and the
    // lowest bad index is the one reported. Nothing touches the body until Refused has been
    // tested.
    const float mass = a.Float(0), x = a.Metres(1, s), y = a.Metres(2, s), inertia = a.Float(3);
    if (!a.Refused()) body->SetMass(mass, x, y, inertia);
}

// A force or impulse at a point in pixels: (body, point x, y in metres,
// vector x, y unchanged).
using PhysicsPointAction = void (CPhysicsObject::*)(float, float, float, float);

// Shared by the four force and impulse functions, which differ only in the member function they
// pass. The body is looked up before the world, so when both are missing only the body message is
// raised. The point is scaled to metres, the vector is not: at a scale of 0.1, (100, 20, 3, 4)
// becomes (10, 2, 3, 4).
void PhysicsApplyAtPoint(CInstance* self, RValue* args, PhysicsPointAction action)
{
    CPhysicsObject* body = Physics_SelfBodyOrReport(self);
    if (!body) return;
    const CPhysicsWorld* world = Physics_WorldOrReport();
    if (!world) return;
    PhysicsArgs a(args);
    const float s = world->m_pixelToMetres;
    const float px = a.Metres(0, s), py = a.Metres(1, s), vx = a.Float(2), vy = a.Float(3);
    // The parentheses around body->*action are required, because a call binds tighter than the ->*
    // operator.
    if (!a.Refused()) (body->*action)(px, py, vx, vy);
}

void F_PhysicsApplyForce(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    PhysicsApplyAtPoint(self, args, &CPhysicsObject::ApplyForce);
}
void F_PhysicsApplyImpulse(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    PhysicsApplyAtPoint(self, args, &CPhysicsObject::ApplyImpulse);
}
void F_PhysicsApplyLocalForce(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    PhysicsApplyAtPoint(self, args, &CPhysicsObject::ApplyLocalForce);
}
void F_PhysicsApplyLocalImpulse(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    PhysicsApplyAtPoint(self, args, &CPhysicsObject::ApplyLocalImpulse);
}

// No world lookup here: the single value is not a length, so there is no scale to fetch. A missing
// world therefore raises no message from this function.
void F_PhysicsApplyTorque(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    CPhysicsObject* body = Physics_SelfBodyOrReport(self);
    if (!body) return;
    PhysicsArgs a(args);
    const float torque = a.Float(0);
    if (!a.Refused()) body->ApplyTorque(torque);
}

void F_PhysicsApplyAngularImpulse(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    CPhysicsObject* body = Physics_SelfBodyOrReport(self);
    if (!body) return;
    PhysicsArgs a(args);
    const float impulse = a.Float(0);
    if (!a.Refused()) body->ApplyAngularImpulse(impulse);
}

// Tries the caller's body at a given place and angle against each instance the target names, and
// stops at the first hit. The result is 1 for a hit and 0 otherwise.
void F_PhysicsTestOverlap(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    // Written first so that the early returns below, and a target that names no instance, all
    // leave 0.
    SetReal(&result, 0.0);
    // Only the presence of a body is tested. The overlap call takes the instance, not the body, so
    // the pointer is not kept.
    if (!Physics_SelfBodyOrReport(self)) return;
    const CPhysicsWorld* world = Physics_WorldOrReport();
    if (!world) return;
    PhysicsArgs a(args);
    const float s = world->m_pixelToMetres;
    // Position in pixels becomes metres and the angle in degrees becomes radians: 90 arrives as
    // about 1.5708.
    const float x = a.Metres(0, s), y = a.Metres(1, s), angle = a.Radians(2);
    const int32_t target = a.Int(3);
    if (a.Refused()) return;
    CInstance* caller = InstanceOf(reinterpret_cast<QXObjectBase*>(self));
    for (CInstance* instance : Physics_Targets(target, self, other, INSTANCE_SKIP_MASK))
        if (world->TestOverlap(caller, instance, x, y, angle)) {
            SetReal(&result, 1.0);
            return;
        }
}

// The result stays -1 unless at least one named instance has a body. Each removal overwrites it,
// so with several bodies it holds the value returned for the last one visited.
void F_PhysicsRemoveFixture(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetReal(&result, -1.0);
    if (!Physics_WorldOrReport("Cannot bind a fixture if no physics world exists for the current room")) return;
    const int32_t target = QXGetInt32(args, 0), index = QXGetInt32(args, 1);
    // Instances without a body are passed over with no message, so a target may mix instances with
    // and without physics.
    for (CInstance* instance : Physics_Targets(target, self, other, INSTANCE_SKIP_MASK))
        if (instance->m_pPhysicsObject) SetReal(&result, double(instance->m_pPhysicsObject->RemoveFixture(index)));
}

// A reading of one fixture of the caller's body.
using PhysicsFixtureRead = float (CPhysicsObject::*)(int) const;

// Reads one fixture value through the member function given. Without a body the report is raised
// and the result is left as it came in. No world is asked for, as the value is returned unscaled.
void PhysicsGetFixtureValue(RValue& result, CInstance* self, RValue* args, PhysicsFixtureRead read)
{
    const CPhysicsObject* body = Physics_SelfBodyOrReport(self);
    if (body) SetReal(&result, double((body->*read)(QXGetInt32(args, 0))));
}

void F_PhysicsGetFriction(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PhysicsGetFixtureValue(result, self, args, &CPhysicsObject::GetFriction);
}
void F_PhysicsGetDensity(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PhysicsGetFixtureValue(result, self, args, &CPhysicsObject::GetDensity);
}
void F_PhysicsGetRestitution(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PhysicsGetFixtureValue(result, self, args, &CPhysicsObject::GetRestitution);
}

using PhysicsFixtureWrite = void (CPhysicsObject::*)(int, float);

// Writes one fixture value through the member function given. The result becomes 0 only after the
// write; a missing body or a refused number leaves both the fixture and the result untouched.
void PhysicsSetFixtureValue(RValue& result, CInstance* self, RValue* args, PhysicsFixtureWrite write, bool nonNegative)
{
    CPhysicsObject* body = Physics_SelfBodyOrReport(self);
    if (!body) return;
    PhysicsArgs a(args);
    const int32_t index = a.Int(0);
    float value = a.Float(1);
    if (a.Refused()) return;
    // Only callers that pass nonNegative get the clamp: -0.5 becomes 0, while 0.5 is kept. NaN
    // cannot get this far, since the refusal above has already returned.
    if (nonNegative && value < 0.0f) value = 0.0f;
    (body->*write)(index, value);
    SetReal(&result, 0.0);
}

// Friction is the one value of the three that asks for the clamp. Density and restitution below
// hand negative numbers on as given.
void F_PhysicsSetFriction(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PhysicsSetFixtureValue(result, self, args, &CPhysicsObject::SetFriction, true);
}
void F_PhysicsSetDensity(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PhysicsSetFixtureValue(result, self, args, &CPhysicsObject::SetDensity, false);
}
void F_PhysicsSetRestitution(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    PhysicsSetFixtureValue(result, self, args, &CPhysicsObject::SetRestitution, false);
}

} // namespace

// The number after each handler is its argument count and has to cover the highest index the
// handler reads: the mass function reads indices 0 to 3, hence 4. The order of these lines takes
// part in the built-in indices, so a line added in the middle moves those after it.
void AddPhysicsBodyFunctions()
{
    Function_Add("physics_mass_properties", F_PhysicsMassProperties, 4, true);
    Function_Add("physics_apply_force", F_PhysicsApplyForce, 4, true);
    Function_Add("physics_apply_impulse", F_PhysicsApplyImpulse, 4, true);
    Function_Add("physics_apply_local_force", F_PhysicsApplyLocalForce, 4, true);
    Function_Add("physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4, true);
    Function_Add("physics_apply_torque", F_PhysicsApplyTorque, 1, true);
    Function_Add("physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1, true);
    Function_Add("physics_test_overlap", F_PhysicsTestOverlap, 4, true);
    Function_Add("physics_remove_fixture", F_PhysicsRemoveFixture, 2, true);
    Function_Add("physics_get_friction", F_PhysicsGetFriction, 1, true);
    Function_Add("physics_get_density", F_PhysicsGetDensity, 1, true);
    Function_Add("physics_get_restitution", F_PhysicsGetRestitution, 1, true);
    Function_Add("physics_set_friction", F_PhysicsSetFriction, 2, true);
    Function_Add("physics_set_density", F_PhysicsSetDensity, 2, true);
    Function_Add("physics_set_restitution", F_PhysicsSetRestitution, 2, true);
}
