// physics_joint_*: the nine joint kinds made between two instance bodies,
// their motors and values read and changed by code, and deleting them.
#include <cstdio>

#include "core/Error.h"
#include "object/Instance.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "physics/bindings/PhysicsArguments.h"
#include "physics/bindings/PhysicsFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The world and the two bodies a creator joins (arguments 0 and 1).
struct PhysicsJointParties {
    // Borrowed pointers, not owned by this struct. They may be used together only after
    // PhysicsJointPartiesOf has returned true; after false some of them may be filled and others
    // still null.
    CPhysicsWorld* world = nullptr;
    CPhysicsObject* a = nullptr;
    CPhysicsObject* b = nullptr;
};

// False after the report: no world, an argument naming no instance, or an
// instance without a body ("<name>: An instance does not have ...").
bool PhysicsJointPartiesOf(const char* name, CInstance* self, CInstance* other, RValue* args,
                           PhysicsJointParties& out)
{
    // The order of the checks decides which message a script sees: the world first, then the first
    // instance, then the second, then the bodies. Each failed lookup has raised its own report, so
    // the early returns add none.
    out.world = Physics_WorldOrReport();
    if (!out.world) return false;
    CInstance* first = Physics_JointInstance(QXGetInt32(args, 0), self, other);
    if (!first) return false;
    CInstance* second = Physics_JointInstance(QXGetInt32(args, 1), self, other);
    if (!second) return false;
    // Bodies are tested only once both instances are known, and one message covers either of them
    // lacking one.
    out.a = first->m_pPhysicsObject;
    out.b = second->m_pPhysicsObject;
    if (out.a && out.b) return true;
    QXError("%s: An instance does not have an associated physics representation", name);
    return false;
}

// The joint an id argument names, or null after "A joint does not exist".
CPhysicsJoint* PhysicsJointArg(RValue* args, int index)
{
    // As with fixtures, a signed script number is looked up as unsigned, so a negative id becomes
    // a large one and is reported only if the lookup finds nothing.
    CPhysicsJoint* joint = CPhysicsJointFactory::FindJoint(uint32_t(QXGetInt32(args, index)));
    if (!joint) QXError("A joint does not exist");
    return joint;
}

// The pattern the creators share: set -1, resolve the parties, read the numbers in argument order,
// test Refused, and only then let the world make the joint. The result is then whatever the
// world's creator returns, so any earlier exit leaves -1.
void F_PhysicsJointDistanceCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetReal(&result, -1.0);
    PhysicsJointParties p;
    if (!PhysicsJointPartiesOf("physics_joint_distance_create", self, other, args, p)) return;
    PhysicsArgs a(args);
    // The anchors are read with Float, so no pixel scaling happens here; the world's creator
    // receives the script's own numbers. The same holds for the positions of the other joint kinds
    // below.
    const float ax = a.Float(2), ay = a.Float(3), bx = a.Float(4), by = a.Float(5);
    // Bool and Int never mark the call as refused, so flags may be read before or after the finite
    // check without changing its outcome.
    const bool collide = a.Bool(6);
    if (a.Refused()) return;
    SetReal(&result, p.world->CreateDistanceJoint(p.a, p.b, ax, ay, bx, by, collide));
}

void F_PhysicsJointRopeCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetReal(&result, -1.0);
    PhysicsJointParties p;
    // The rope's own message names it so.
    if (!PhysicsJointPartiesOf("physics_rope_distance_create", self, other, args, p)) return;
    PhysicsArgs a(args);
    const float ax = a.Float(2), ay = a.Float(3), bx = a.Float(4), by = a.Float(5), length = a.Float(6);
    const bool collide = a.Bool(7);
    if (a.Refused()) return;
    SetReal(&result, p.world->CreateRopeJoint(p.a, p.b, ax, ay, bx, by, length, collide));
}

void F_PhysicsJointRevoluteCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetReal(&result, -1.0);
    PhysicsJointParties p;
    if (!PhysicsJointPartiesOf("physics_joint_revolute_create", self, other, args, p)) return;
    PhysicsArgs a(args);
    // Only the two limits are angles and are converted to radians: limits of -45 and 90 arrive as
    // about -0.7854 and 1.5708. The speed in argument 8 is passed on as given.
    const float x = a.Float(2), y = a.Float(3), lower = a.Radians(4), upper = a.Radians(5);
    const bool limit = a.Bool(6);
    const float torque = a.Float(7), speed = a.Float(8);
    const bool motor = a.Bool(9), collide = a.Bool(10);
    if (a.Refused()) return;
    SetReal(&result,
            p.world->CreateRevoluteJoint(p.a, p.b, x, y, lower, upper, limit, torque, speed, motor, collide));
}

void F_PhysicsJointPrismaticCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetReal(&result, -1.0);
    PhysicsJointParties p;
    if (!PhysicsJointPartiesOf("physics_joint_prismatic_create", self, other, args, p)) return;
    PhysicsArgs a(args);
    // Unlike the revolute joint, the lower and upper limits are not run through Radians: they
    // reach the world as the script gave them.
    const float x = a.Float(2), y = a.Float(3), axisX = a.Float(4), axisY = a.Float(5), lower = a.Float(6),
                upper = a.Float(7);
    const bool limit = a.Bool(8);
    const float force = a.Float(9), speed = a.Float(10);
    const bool motor = a.Bool(11), collide = a.Bool(12);
    if (a.Refused()) return;
    SetReal(&result, p.world->CreatePrismaticJoint(p.a, p.b, x, y, axisX, axisY, lower, upper, limit, force, speed,
                                                   motor, collide));
}

void F_PhysicsJointPulleyCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetReal(&result, -1.0);
    PhysicsJointParties p;
    if (!PhysicsJointPartiesOf("physics_joint_pulley_create", self, other, args, p)) return;
    PhysicsArgs a(args);
    // Two pairs of points for each body fill arguments 2 to 9, then the ratio in 10. Four
    // neighbouring pairs of the same type are easy to swap without a compile error, so keep the
    // order equal to that of the CreatePulleyJoint call.
    const float gax = a.Float(2), gay = a.Float(3), gbx = a.Float(4), gby = a.Float(5), lax = a.Float(6),
                lay = a.Float(7), lbx = a.Float(8), lby = a.Float(9), ratio = a.Float(10);
    const bool collide = a.Bool(11);
    if (a.Refused()) return;
    SetReal(&result, p.world->CreatePulleyJoint(p.a, p.b, gax, gay, gbx, gby, lax, lay, lbx, lby, ratio, collide));
}

void F_PhysicsJointWheelCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetReal(&result, -1.0);
    PhysicsJointParties p;
    if (!PhysicsJointPartiesOf("physics_joint_wheel_create", self, other, args, p)) return;
    PhysicsArgs a(args);
    const float x = a.Float(2), y = a.Float(3), axisX = a.Float(4), axisY = a.Float(5);
    // The motor flag sits between the axis and the torque, before the numbers it goes with, unlike
    // the revolute and prismatic joints where it follows the speed.
    const bool motor = a.Bool(6);
    const float torque = a.Float(7), speed = a.Float(8), frequency = a.Float(9), damping = a.Float(10);
    const bool collide = a.Bool(11);
    if (a.Refused()) return;
    SetReal(&result, p.world->CreateWheelJoint(p.a, p.b, x, y, axisX, axisY, motor, torque, speed, frequency,
                                               damping, collide));
}

void F_PhysicsJointGearCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetReal(&result, -1.0);
    PhysicsJointParties p;
    if (!PhysicsJointPartiesOf("physics_joint_gear_create", self, other, args, p)) return;
    // A gear is built on two joints that already exist, named by id in arguments 2 and 3. Both are
    // looked up before the ratio is read, and a missing first joint is reported without trying the
    // second. It is also the one creator that takes no collide flag.
    CPhysicsJoint* first = PhysicsJointArg(args, 2);
    if (!first) return;
    CPhysicsJoint* second = PhysicsJointArg(args, 3);
    if (!second) return;
    PhysicsArgs a(args);
    const float ratio = a.Float(4);
    if (a.Refused()) return;
    SetReal(&result, p.world->CreateGearJoint(p.a, p.b, first, second, ratio));
}

void F_PhysicsJointWeldCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetReal(&result, -1.0);
    PhysicsJointParties p;
    if (!PhysicsJointPartiesOf("physics_joint_weld_create", self, other, args, p)) return;
    PhysicsArgs a(args);
    // The angle is read with Float and stays in degrees, unlike the revolute limits. Switching it
    // to Radians here would change the unit that CreateWeldJoint is handed.
    const float x = a.Float(2), y = a.Float(3), degrees = a.Float(4), frequency = a.Float(5), damping = a.Float(6);
    const bool collide = a.Bool(7);
    if (a.Refused()) return;
    SetReal(&result, p.world->CreateWeldJoint(p.a, p.b, x, y, degrees, frequency, damping, collide));
}

void F_PhysicsJointFrictionCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetReal(&result, -1.0);
    PhysicsJointParties p;
    if (!PhysicsJointPartiesOf("physics_joint_friction_create", self, other, args, p)) return;
    PhysicsArgs a(args);
    const float x = a.Float(2), y = a.Float(3), force = a.Float(4), torque = a.Float(5);
    const bool collide = a.Bool(6);
    if (a.Refused()) return;
    SetReal(&result, p.world->CreateFrictionJoint(p.a, p.b, x, y, force, torque, collide));
}

void F_PhysicsJointEnableMotor(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The world is only tested, not used: the joint comes from the factory by id. Without this
    // test a call outside a physics room would go on to the joint lookup.
    if (!Physics_WorldOrReport()) return;
    if (CPhysicsJoint* joint = PhysicsJointArg(args, 0)) joint->EnableMotor(QXGetBool(args, 1));
}

// Argument 1 is a code that selects which of the joint's values is read. Without a world or a
// joint the result is not written, so it does not become -1 as it does in the creators.
void F_PhysicsJointGetValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Physics_WorldOrReport()) return;
    if (const CPhysicsJoint* joint = PhysicsJointArg(args, 0))
        SetReal(&result, double(joint->GetValue(QXGetInt32(args, 1))));
}

void F_PhysicsJointSetValue(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Physics_WorldOrReport()) return;
    CPhysicsJoint* joint = PhysicsJointArg(args, 0);
    if (!joint) return;
    PhysicsArgs a(args);
    // The code is an integer and cannot be refused; only the new value is checked, and the joint
    // is left alone when it is not finite.
    const int32_t code = a.Int(1);
    const float value = a.Float(2);
    if (!a.Refused()) joint->SetValue(code, value);
}

void F_PhysicsJointDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = Physics_WorldOrReport();
    // The lookup is made just for its report, since the deletion itself goes through the world by
    // id. The || keeps the joint message from following the world message.
    if (!world || !PhysicsJointArg(args, 0)) return;
    world->DeleteJoint(QXGetInt32(args, 0));
}

} // namespace

// Each creator's count is its two instances plus what follows: the revolute joint reads indices 2
// to 10 after them, which makes 11. A new argument needs both the read and the count changed, and
// a new line shifts the built-in indices of those below it.
void AddPhysicsJointFunctions()
{
    Function_Add("physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7, true);
    Function_Add("physics_joint_rope_create", F_PhysicsJointRopeCreate, 8, true);
    Function_Add("physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11, true);
    Function_Add("physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13, true);
    Function_Add("physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12, true);
    Function_Add("physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12, true);
    Function_Add("physics_joint_gear_create", F_PhysicsJointGearCreate, 5, true);
    Function_Add("physics_joint_weld_create", F_PhysicsJointWeldCreate, 8, true);
    Function_Add("physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7, true);
    Function_Add("physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2, true);
    Function_Add("physics_joint_get_value", F_PhysicsJointGetValue, 2, true);
    Function_Add("physics_joint_set_value", F_PhysicsJointSetValue, 3, true);
    Function_Add("physics_joint_delete", F_PhysicsJointDelete, 1, true);
}
