/*
 * Wraps each library joint in an object that script code reaches by id, and carries numbers
 * between script units and library units. A joint is made in a world, filed in one table that owns
 * the wrapper, then read and changed through value codes whose meaning depends on the joint's
 * kind. The library keeps a spring only as stiffness and damping, so the wrapper holds frequency
 * and damping ratio, and SetValue recomputes the spring when either changes. A wrapper leaves the
 * table when its joint is destroyed, when it is forgotten after the library joint has gone, or
 * when the table is cleared.
 */
#include "physics/PhysicsJoint.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "core/RunGlobals.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"

namespace {

std::unordered_map<uint32_t, std::unique_ptr<CPhysicsJoint>>& JointTable()
{
    // Built on first call, so the table exists even if another file's static initialiser asks for
    // it early.
    static std::unordered_map<uint32_t, std::unique_ptr<CPhysicsJoint>> table;
    return table;
}
uint32_t g_nextJointId = 1;

// Values in pixels and per step go through the running room's world, as
// script code sees that world's scale.
const CPhysicsWorld* JointScaleWorld(const CPhysicsJoint& joint)
{
    // The joint's own world is the fallback when no room is running or the room has no physics
    // world. Callers dereference the result unchecked, so one of the two must exist.
    const CPhysicsWorld* running = g_RunningRoom ? g_RunningRoom->m_pPhysicsWorld : nullptr;
    return running ? running : joint.m_pWorld;
}

// The scale is metres per pixel, hence the division: at 0.1, a length of 2 m reads as 20 pixels.
float JointPixels(const CPhysicsJoint& joint, float metres) { return metres / JointScaleWorld(joint)->m_pixelToMetres; }

float JointInverseStep(const CPhysicsJoint& joint)
{
    const int speed = JointScaleWorld(joint)->m_updateSpeed;
    return speed > 0 ? 1.0f / float(speed) : 0.0f;
}

// The library does not simulate sleeping bodies, so a motor change on a resting pair would show no
// effect until something else woke them.
void JointWakeBodies(b2Joint* joint)
{
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// Inverse of JointRadians: 90 degrees is about 1.571 radians. Only the revolute limit codes pass
// through this pair.
float JointDegrees(float radians) { return radians * 180.0f / kPhysicsPi; }
float JointRadians(float degrees) { return degrees * kPhysicsPi / 180.0f; }

} // namespace

// m_kind alone picks the downcast and nothing checks it at run time, so the kind given to
// CreateJoint must match the type of the joint definition.
void CPhysicsJoint::EnableMotor(bool on)
{
    switch (m_kind) {
    case kJointRevolute:
        JointWakeBodies(m_pJoint);
        static_cast<b2RevoluteJoint*>(m_pJoint)->EnableMotor(on);
        break;
    case kJointPrismatic:
        JointWakeBodies(m_pJoint);
        static_cast<b2PrismaticJoint*>(m_pJoint)->EnableMotor(on);
        break;
    case kJointWheel:
        JointWakeBodies(m_pJoint);
        static_cast<b2WheelJoint*>(m_pJoint)->EnableMotor(on);
        break;
    default:
        break;
    }
}

// At most one of the typed pointers below is set, according to m_kind, so most cases just test the
// pointer and fall back to 0.
float CPhysicsJoint::GetValue(int code) const
{
    b2Joint* j = m_pJoint;
    auto* revolute = m_kind == kJointRevolute ? static_cast<b2RevoluteJoint*>(j) : nullptr;
    auto* prismatic = m_kind == kJointPrismatic ? static_cast<b2PrismaticJoint*>(j) : nullptr;
    auto* wheel = m_kind == kJointWheel ? static_cast<b2WheelJoint*>(j) : nullptr;
    // Ropes and distance joints share one library class, so a non-null pointer here does not tell
    // them apart; the length cases test m_kind instead.
    auto* distance = m_kind == kJointDistance || m_kind == kJointRope ? static_cast<b2DistanceJoint*>(j) : nullptr;
    auto* pulley = m_kind == kJointPulley ? static_cast<b2PulleyJoint*>(j) : nullptr;
    auto* weld = m_kind == kJointWeld ? static_cast<b2WeldJoint*>(j) : nullptr;
    auto* friction = m_kind == kJointFriction ? static_cast<b2FrictionJoint*>(j) : nullptr;
    switch (code) {
    // Anchors are kept local to each body and returned as world points, so these four answers move
    // with the bodies.
    case kJointAnchor1X: return JointPixels(*this, j->GetAnchorA().x);
    case kJointAnchor1Y: return JointPixels(*this, j->GetAnchorA().y);
    case kJointAnchor2X: return JointPixels(*this, j->GetAnchorB().x);
    case kJointAnchor2Y: return JointPixels(*this, j->GetAnchorB().y);
    case kJointReactionForceX: return j->GetReactionForce(JointInverseStep(*this)).x;
    case kJointReactionForceY: return j->GetReactionForce(JointInverseStep(*this)).y;
    case kJointReactionTorque: return j->GetReactionTorque(JointInverseStep(*this));
    case kJointMotorSpeed:
        if (revolute) return revolute->GetMotorSpeed();
        if (prismatic) return prismatic->GetMotorSpeed();
        if (wheel) return wheel->GetMotorSpeed();
        return 0.0f;
    case kJointAngle:
        // Left in radians, unlike the limit codes: a quarter turn reads as about 1.571 here and as
        // 90 there.
        if (revolute) return revolute->GetJointAngle();
        // For a weld this is the relative angle the joint tries to hold, not the angle the bodies
        // have at the moment.
        if (weld) return weld->GetReferenceAngle();
        return 0.0f;
    case kJointMotorTorque:
        if (revolute) return revolute->GetMotorTorque(JointInverseStep(*this));
        if (wheel) return wheel->GetMotorTorque(JointInverseStep(*this));
        return 0.0f;
    case kJointMaxMotorTorque:
        if (revolute) return revolute->GetMaxMotorTorque();
        if (wheel) return wheel->GetMaxMotorTorque();
        return 0.0f;
    case kJointTranslation:
        if (prismatic) return JointPixels(*this, prismatic->GetJointTranslation());
        if (wheel) return JointPixels(*this, wheel->GetJointTranslation());
        return 0.0f;
    case kJointSpeed:
        if (prismatic) return prismatic->GetJointSpeed();
        if (wheel) return wheel->GetJointLinearSpeed();
        return 0.0f;
    case kJointMotorForce: return prismatic ? prismatic->GetMotorForce(JointInverseStep(*this)) : 0.0f;
    case kJointMaxMotorForce: return prismatic ? prismatic->GetMaxMotorForce() : 0.0f;
    case kJointLength1:
        if (m_kind == kJointDistance) return JointPixels(*this, distance->GetLength());
        if (pulley) return JointPixels(*this, pulley->GetCurrentLengthA());
        return 0.0f;
    case kJointLength2: return pulley ? JointPixels(*this, pulley->GetCurrentLengthB()) : 0.0f;
    case kJointDampingRatio:
        // Answered from the wrapper, because the library holds only the stiffness and damping
        // derived from these two numbers.
        return m_kind == kJointDistance || wheel || weld ? m_dampingRatio : 0.0f;
    case kJointFrequency:
        return m_kind == kJointDistance || wheel || weld ? m_frequency : 0.0f;
    case kJointLowerAngleLimit: return revolute ? JointDegrees(revolute->GetLowerLimit()) : 0.0f;
    case kJointUpperAngleLimit: return revolute ? JointDegrees(revolute->GetUpperLimit()) : 0.0f;
    case kJointAngleLimit: return revolute ? (revolute->IsLimitEnabled() ? 1.0f : 0.0f) : 0.0f;
    case kJointMaxLength: return m_kind == kJointRope ? JointPixels(*this, distance->GetMaxLength()) : 0.0f;
    case kJointMaxTorque: return friction ? friction->GetMaxTorque() : 0.0f;
    case kJointMaxForce: return friction ? friction->GetMaxForce() : 0.0f;
    default: return 0.0f;
    }
}

namespace {

// The library keeps a spring as stiffness and damping; script code gives its
// frequency and damping ratio.
void ApplyJointSpring(CPhysicsJoint& joint)
{
    b2Joint* j = joint.m_pJoint;
    float stiffness = 0.0f, damping = 0.0f;
    if (joint.m_kind == kJointWeld) {
        // A weld's spring resists rotation, so its stiffness comes from the bodies' rotational
        // inertia rather than their mass.
        b2AngularStiffness(stiffness, damping, joint.m_frequency, joint.m_dampingRatio, j->GetBodyA(), j->GetBodyB());
        static_cast<b2WeldJoint*>(j)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(j)->SetDamping(damping);
        return;
    }
    // Stiffness is mass times (2 pi f) squared and damping is 2 * mass * ratio * 2 pi f. With an
    // effective mass of 2, 1 Hz and ratio 0.5, that gives about 79 and 12.6. The body masses are
    // read now, so a later mass change needs another call to keep the same frequency.
    b2LinearStiffness(stiffness, damping, joint.m_frequency, joint.m_dampingRatio, j->GetBodyA(), j->GetBodyB());
    if (joint.m_kind == kJointWheel) {
        static_cast<b2WheelJoint*>(j)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(j)->SetDamping(damping);
    } else if (joint.m_kind == kJointDistance) {
        auto* distance = static_cast<b2DistanceJoint*>(j);
        distance->SetStiffness(stiffness);
        distance->SetDamping(damping);
        // A spring needs room to stretch; without one the length is held rigidly.
        if (joint.m_frequency > 0.0f) {
            distance->SetMinLength(0.0f);
            distance->SetMaxLength(b2_maxFloat);
        } else {
            distance->SetMinLength(distance->GetLength());
            distance->SetMaxLength(distance->GetLength());
        }
    }
}

} // namespace

void CPhysicsJoint::SetValue(int code, float value)
{
    b2Joint* j = m_pJoint;
    switch (code) {
    case kJointMotorSpeed:
        if (m_kind == kJointWheel) static_cast<b2WheelJoint*>(j)->SetMotorSpeed(value);
        if (m_kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(value);
        if (m_kind == kJointRevolute) {
            JointWakeBodies(j);
            static_cast<b2RevoluteJoint*>(j)->SetMotorSpeed(value);
        }
        break;
    case kJointMaxMotorTorque:
        if (m_kind == kJointWheel) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(value);
        if (m_kind == kJointRevolute) static_cast<b2RevoluteJoint*>(j)->SetMaxMotorTorque(value);
        break;
    case kJointMaxMotorForce:
        if (m_kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(value);
        break;
    case kJointLength1:
        if (m_kind == kJointDistance) {
            auto* distance = static_cast<b2DistanceJoint*>(j);
            distance->SetLength(value);
            // Has to follow SetLength, because without a spring the helper passes GetLength() to
            // both length limits.
            ApplyJointSpring(*this);
        }
        break;
    case kJointDampingRatio:
    case kJointFrequency:
        if (m_kind == kJointDistance || m_kind == kJointWheel || m_kind == kJointWeld) {
            (code == kJointDampingRatio ? m_dampingRatio : m_frequency) = value;
            // Stiffness depends on the frequency and damping on both numbers, so changing either
            // one rebuilds the whole spring from the stored pair.
            ApplyJointSpring(*this);
        }
        break;
    case kJointLowerAngleLimit:
        if (m_kind == kJointRevolute) {
            auto* revolute = static_cast<b2RevoluteJoint*>(j);
            // The library aborts on crossed limits: a lower limit above the
            // upper one takes the upper one along.
            const float lower = JointRadians(value);
            // With limits of 0 to 45 degrees, a new lower limit of 60 makes both limits 60.
            revolute->SetLimits(lower, std::max(lower, revolute->GetUpperLimit()));
        }
        break;
    case kJointUpperAngleLimit:
        if (m_kind == kJointRevolute) {
            auto* revolute = static_cast<b2RevoluteJoint*>(j);
            const float upper = JointRadians(value);
            // The mirror case: with limits of 0 to 45 degrees, a new upper limit of -30 pulls the
            // lower one down to -30 as well.
            revolute->SetLimits(std::min(upper, revolute->GetLowerLimit()), upper);
        }
        break;
    case kJointAngleLimit:
        // The switch arrives as a float; the 0.5 threshold matches the 1 or 0 that GetValue
        // answers.
        if (m_kind == kJointRevolute) static_cast<b2RevoluteJoint*>(j)->EnableLimit(value > 0.5f);
        break;
    case kJointMaxLength:
        if (m_kind == kJointRope) static_cast<b2DistanceJoint*>(j)->SetMaxLength(value);
        break;
    case kJointMaxTorque:
        // The library asserts that friction limits are not negative, so a negative value becomes
        // 0, which means no resistance.
        if (m_kind == kJointFriction) static_cast<b2FrictionJoint*>(j)->SetMaxTorque(std::max(value, 0.0f));
        break;
    case kJointMaxForce:
        if (m_kind == kJointFriction) static_cast<b2FrictionJoint*>(j)->SetMaxForce(std::max(value, 0.0f));
        break;
    default:
        break;
    }
}

// Gives the joint creators access to the file-local helper. m_frequency and m_dampingRatio must be
// stored before the call.
void PhysicsJoint_ApplySpring(CPhysicsJoint& joint) { ApplyJointSpring(joint); }

namespace CPhysicsJointFactory {

CPhysicsJoint* CreateJoint(CPhysicsWorld* world, const b2JointDef& def, int32_t kind)
{
    // The library must not gain joints during a step, for instance from a contact callback, and
    // asserts if asked to.
    if (world->m_world.IsLocked()) return nullptr;
    b2Joint* joint = world->m_world.CreateJoint(&def);
    if (!joint) return nullptr;
    // Taken only after the library has made the joint, so a refused creation uses up no id.
    const uint32_t id = g_nextJointId++;
    auto wrapper = std::make_unique<CPhysicsJoint>(world, joint, id, kind);
    CPhysicsJoint* made = wrapper.get();
    // The table owns the wrapper. The pointer returned below survives rehashing, but not
    // DestroyJoint, ForgetJoint or Clear.
    JointTable()[id] = std::move(wrapper);
    return made;
}

int DestroyJoint(CPhysicsWorld* world, uint32_t id)
{
    auto found = JointTable().find(id);
    if (found == JointTable().end()) return 0;
    // Ownership moves to a local first, so the id stops resolving at once while the wrapper stays
    // readable until the function returns.
    std::unique_ptr<CPhysicsJoint> wrapper = std::move(found->second);
    JointTable().erase(found);
    // The world recorded in the wrapper wins; the argument serves only when none was recorded.
    CPhysicsWorld* owner = wrapper->m_pWorld ? wrapper->m_pWorld : world;
    if (owner) owner->DestroyLibraryJoint(wrapper->m_pJoint);
    return 1;
}

CPhysicsJoint* FindJoint(uint32_t id)
{
    auto found = JointTable().find(id);
    return found == JointTable().end() ? nullptr : found->second.get();
}

// The table is keyed by id, so this walks the joints of all worlds; prefer the id lookup where an
// id is at hand.
CPhysicsJoint* FindJoint(const b2Joint* joint)
{
    for (auto& [id, wrapper] : JointTable()) {
        if (wrapper->m_pJoint == joint) return wrapper.get();
    }
    return nullptr;
}

void ForgetJoint(const b2Joint* joint)
{
    for (auto it = JointTable().begin(); it != JointTable().end(); ++it) {
        // Only the address is compared, so the argument may point to a joint the library has
        // already freed. The library does that itself when it destroys a body with joints
        // attached.
        if (it->second->m_pJoint == joint) {
            JointTable().erase(it);
            return;
        }
    }
}

// The id counter is left running, so an id that script code kept from before can't match a later
// joint.
void Clear() { JointTable().clear(); }

} // namespace CPhysicsJointFactory
