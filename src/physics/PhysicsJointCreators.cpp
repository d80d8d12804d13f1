// The nine joint creators of a world: anchors arrive in pixels and are
// scaled into metres here.
#include <algorithm>

#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"

// Shared last step of the creators: makes and files the joint, stores the script's spring numbers
// and answers the new id. It answers -1 when the world is locked or the library makes no joint.
int CPhysicsWorld::FinishJoint(CPhysicsObject* a, CPhysicsObject* b, const b2JointDef& def, int32_t kind,
                               float frequency, float dampingRatio)
{
    CPhysicsJoint* joint = CPhysicsJointFactory::CreateJoint(this, def, kind);
    if (!joint) return -1;
    joint->m_frequency = frequency;
    joint->m_dampingRatio = dampingRatio;
    // Needs the two fields stored just above. For a distance joint the call matters even at
    // frequency 0, since it also fixes the length limits.
    if (kind == kJointDistance || kind == kJointWheel || kind == kJointWeld) PhysicsJoint_ApplySpring(*joint);
    (void)a;
    (void)b;
    return int(joint->m_id);
}

namespace {

// Both bodies are checked before either is woken, so a missing one leaves the other asleep. The
// creators dereference m_pBody freely after this returns true.
bool WakeJointBodies(CPhysicsObject* a, CPhysicsObject* b)
{
    if (!a || !b || !a->m_pBody || !b->m_pBody) return false;
    a->m_pBody->SetAwake(true);
    b->m_pBody->SetAwake(true);
    return true;
}

} // namespace

int CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                       bool collide)
{
    if (!WakeJointBodies(a, b)) return -1;
    const float s = m_pixelToMetres;
    b2DistanceJointDef def;
    // Initialize takes world points and measures the rest length between them. At 0.1 metres per
    // pixel, anchors at (0, 0) and (30, 40) give 5 m.
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(ax * s, ay * s), b2Vec2(bx * s, by * s));
    def.collideConnected = collide;
    // Frequency 0 makes the joint a rigid rod; it turns springy once SetValue stores a positive
    // kJointFrequency.
    return FinishJoint(a, b, def, kJointDistance, 0.0f, 0.0f);
}

int CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                   float maxLength, bool collide)
{
    if (!WakeJointBodies(a, b)) return -1;
    const float s = m_pixelToMetres;
    b2DistanceJointDef def;
    def.bodyA = a->m_pBody;
    def.bodyB = b->m_pBody;
    const b2Vec2 anchorA(ax * s, ay * s), anchorB(bx * s, by * s);
    // The local anchors are filled in by hand because a rope needs its own length range, not the
    // fixed length that Initialize measures.
    def.localAnchorA = a->m_pBody->GetLocalPoint(anchorA);
    def.localAnchorB = b->m_pBody->GetLocalPoint(anchorB);
    // Slack up to the maximum length, never pushed apart.
    def.maxLength = maxLength * s;
    def.minLength = 0.0f;
    // Keeps the length within the range: anchors 5 m apart with a maximum of 4 m give 4.
    def.length = std::min(b2Distance(anchorA, anchorB), def.maxLength);
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    def.collideConnected = collide;
    return FinishJoint(a, b, def, kJointRope, 0.0f, 0.0f);
}

int CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lowerAngle,
                                       float upperAngle, bool enableLimit, float maxMotorTorque, float motorSpeed,
                                       bool enableMotor, bool collide)
{
    if (!WakeJointBodies(a, b)) return -1;
    b2RevoluteJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_pixelToMetres, y * m_pixelToMetres));
    // The limits reach the library unconverted, so they must already be in radians, whereas
    // SetValue takes degrees.
    def.lowerAngle = lowerAngle;
    def.upperAngle = upperAngle;
    def.enableLimit = enableLimit;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.enableMotor = enableMotor;
    def.collideConnected = collide;
    return FinishJoint(a, b, def, kJointRevolute, 0.0f, 0.0f);
}

int CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                        float axisY, float lowerTranslation, float upperTranslation,
                                        bool enableLimit, float maxMotorForce, float motorSpeed, bool enableMotor,
                                        bool collide)
{
    if (!WakeJointBodies(a, b)) return -1;
    const float s = m_pixelToMetres;
    b2PrismaticJointDef def;
    // The axis is a direction, so only the anchor is scaled to metres.
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
    // Translation limits are lengths along the axis and do need scaling: -50 to 50 pixels at 0.1
    // becomes -5 to 5 m.
    def.lowerTranslation = lowerTranslation * s;
    def.upperTranslation = upperTranslation * s;
    def.enableLimit = enableLimit;
    def.maxMotorForce = maxMotorForce;
    def.motorSpeed = motorSpeed;
    def.enableMotor = enableMotor;
    def.collideConnected = collide;
    return FinishJoint(a, b, def, kJointPrismatic, 0.0f, 0.0f);
}

int CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAx, float groundAy,
                                     float groundBx, float groundBy, float localAx, float localAy, float localBx,
                                     float localBy, float ratio, bool collide)
{
    if (!WakeJointBodies(a, b)) return -1;
    // The library divides by the ratio.
    if (!(ratio > b2_epsilon)) return -1;
    const float s = m_pixelToMetres;
    b2PulleyJointDef def;
    // Initialize measures both rope lengths from the ground anchors, and the joint then keeps
    // length A plus ratio times length B constant. Lengths of 2 and 3 m with ratio 2 total 8, so
    // shortening B to 2 lets A reach 4.
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(groundAx * s, groundAy * s), b2Vec2(groundBx * s, groundBy * s),
                   a->m_pBody->GetWorldPoint(b2Vec2(localAx, localAy)),
                   b->m_pBody->GetWorldPoint(b2Vec2(localBx, localBy)), ratio);
    def.collideConnected = collide;
    return FinishJoint(a, b, def, kJointPulley, 0.0f, 0.0f);
}

int CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                    bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency,
                                    float dampingRatio, bool collide)
{
    if (!WakeJointBodies(a, b)) return -1;
    b2WheelJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_pixelToMetres, y * m_pixelToMetres), b2Vec2(axisX, axisY));
    def.enableMotor = enableMotor;
    def.maxMotorTorque = maxMotorTorque;
    def.motorSpeed = motorSpeed;
    def.collideConnected = collide;
    // The spring isn't part of the definition here; FinishJoint derives it from frequency and
    // ratio once the joint exists.
    return FinishJoint(a, b, def, kJointWheel, frequency, dampingRatio);
}

int CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceDegrees,
                                   float frequency, float dampingRatio, bool collide)
{
    if (!WakeJointBodies(a, b)) return -1;
    b2WeldJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_pixelToMetres, y * m_pixelToMetres));
    // Must come after Initialize, which sets the reference to the bodies' current relative angle.
    // The sign is flipped, so 90 degrees is stored as about -1.571 radians, which is also what
    // GetValue reports for kJointAngle.
    def.referenceAngle = referenceDegrees * -kPhysicsPi / 180.0f;
    def.collideConnected = collide;
    // A frequency of 0 gives zero stiffness, which the library treats as a fully rigid weld.
    return FinishJoint(a, b, def, kJointWeld, frequency, dampingRatio);
}

int CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                       float maxTorque, bool collide)
{
    if (!WakeJointBodies(a, b)) return -1;
    b2FrictionJointDef def;
    // One world point becomes a local anchor on each body. The two maxima below cap the resistance
    // to sliding and to spinning, in library units, so no pixel scale applies.
    def.Initialize(a->m_pBody, b->m_pBody, b2Vec2(x * m_pixelToMetres, y * m_pixelToMetres));
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    def.collideConnected = collide;
    return FinishJoint(a, b, def, kJointFriction, 0.0f, 0.0f);
}

int CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* first, CPhysicsJoint* second,
                                   float ratio)
{
    if (!WakeJointBodies(a, b) || !first || !second) return -1;
    const auto suitable = [](const CPhysicsJoint* j) {
        return j->m_kind == kJointRevolute || j->m_kind == kJointPrismatic;
    };
    // A gear reads an angle or a translation from each joint, and the library asserts on other
    // kinds.
    if (!suitable(first) || !suitable(second)) return -1;
    b2GearJointDef def;
    def.bodyA = a->m_pBody;
    def.bodyB = b->m_pBody;
    // The library gear keeps pointers to both joints, so it has to be destroyed before either of
    // them.
    def.joint1 = first->m_pJoint;
    def.joint2 = second->m_pJoint;
    // The gear holds the first coordinate plus ratio times the second constant: with ratio 2,
    // turning the second by 0.5 radians drives the first by -1.
    def.ratio = ratio;
    def.collideConnected = false;
    return FinishJoint(a, b, def, kJointGear, 0.0f, 0.0f);
}
