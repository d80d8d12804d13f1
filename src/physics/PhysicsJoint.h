// Joints between two instance bodies, each wrapped with a script-visible id
// in one table for all worlds. Values cross the script interface by code:
// lengths and anchors in pixels (over the current room's world scale),
// angles of the limits in degrees, the rest in the library's units.
#pragma once

#include <cstdint>

#include <box2d/box2d.h>

class CPhysicsWorld;

// The kinds, numbered as the library numbers its joints; a rope is a
// distance joint with only a maximum length.
enum PhysicsJointKind : int32_t {
    kJointRevolute = 1,
    kJointPrismatic = 2,
    kJointDistance = 3,
    kJointPulley = 4,
    kJointGear = 6,
    kJointWheel = 7,
    kJointWeld = 8,
    kJointFriction = 9,
    kJointRope = 10,
};

// Value codes of GetValue and SetValue.
enum PhysicsJointValue : int32_t {
    kJointAnchor1X = 0,
    kJointAnchor1Y,
    kJointAnchor2X,
    kJointAnchor2Y,
    kJointReactionForceX,
    kJointReactionForceY,
    kJointReactionTorque,
    kJointMotorSpeed,
    kJointAngle,
    kJointMotorTorque,
    kJointMaxMotorTorque,
    kJointTranslation,
    kJointSpeed,
    kJointMotorForce,
    kJointMaxMotorForce,
    kJointLength1,
    kJointLength2,
    kJointDampingRatio,
    kJointFrequency,
    kJointLowerAngleLimit,
    kJointUpperAngleLimit,
    kJointAngleLimit,
    kJointMaxLength,
    kJointMaxTorque,
    kJointMaxForce,
};

class CPhysicsJoint {
public:
    CPhysicsJoint(CPhysicsWorld* world, b2Joint* joint, uint32_t id, int32_t kind)
        : m_pWorld(world), m_pJoint(joint), m_id(id), m_kind(kind)
    {
    }

    // Revolute, prismatic and wheel joints: wakes both bodies and switches
    // the motor; other kinds ignore it.
    void EnableMotor(bool on);
    // Codes outside the table or not of this kind answer 0.
    float GetValue(int code) const;
    // Codes not of this kind change nothing.
    void SetValue(int code, float value);

    CPhysicsWorld* m_pWorld;
    b2Joint* m_pJoint;
    uint32_t m_id;
    int32_t m_kind;
    // The spring as script code gave it; the library keeps stiffness and damping.
    float m_frequency = 0.0f;
    float m_dampingRatio = 0.0f;
};

// Turns the joint's frequency and damping ratio into the library's spring.
void PhysicsJoint_ApplySpring(CPhysicsJoint& joint);

// The table of joints by id; ids count from 1 and are never used twice.
namespace CPhysicsJointFactory {
// Creates the library joint in the world and files its wrapper; null when
// the library refuses it.
CPhysicsJoint* CreateJoint(CPhysicsWorld* world, const b2JointDef& def, int32_t kind);
// 1 when found: unfiled, the library joint destroyed (after the step when
// the world is busy), the wrapper deleted; 0 otherwise.
int DestroyJoint(CPhysicsWorld* world, uint32_t id);
CPhysicsJoint* FindJoint(uint32_t id);
CPhysicsJoint* FindJoint(const b2Joint* joint);
// Unfiles and deletes a wrapper whose library joint is already gone.
void ForgetJoint(const b2Joint* joint);
// Deletes every wrapper (the end of a game; the library joints go with their worlds).
void Clear();
} // namespace CPhysicsJointFactory
