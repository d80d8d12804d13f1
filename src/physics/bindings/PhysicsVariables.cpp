// The phy_* built-ins. A body works in metres and radians; script code sees
// pixels (metres over the world's scale) and degrees, and the speeds per step
// (per second over the game's frame rate). Without a body every getter reads
// undefined, and so do those that need the world's scale when the running
// room has no world.
#include <cmath>

#include "core/Error.h"
#include "core/RunGlobals.h"
#include "core/Timing.h"
#include "object/bindings/InstanceVariableHelpers.h"
#include "physics/PhysicsNumbers.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "physics/bindings/PhysicsVariables.h"
#include "room/Room.h"
#include "vm/BuiltinRegistrars.h"
#include "object/ObjectTable.h"

using namespace instance_variables;

namespace {

// Serves both the angle and the angular velocity, as Box2D gives these in radians and radians per
// second. A quarter turn, pi / 2, reads as 90.
double Degrees(float radians) { return double(radians * 180.0f / kPhysicsPi); }

// Null stands for two cases, no running room and a room without a world. Getters treat them alike;
// SetScaled must tell them apart and so tests the room itself first.
CPhysicsWorld* RunningWorld() { return g_RunningRoom ? g_RunningRoom->m_pPhysicsWorld : nullptr; }

// The body of the instance behind self, or null.
b2Body* BodyOf(CInstance* self)
{
    // A missing instance, physics object or body all end as null, so callers need a single test.
    CInstance* instance = Self(self);
    return instance && instance->m_pPhysicsObject ? instance->m_pPhysicsObject->m_pBody : nullptr;
}

// A getter's reading of the body alone; undefined without one.
template <typename Read>
bool GetBody(CInstance* self, RValue* out, Read read)
{
    // The macro brings the name instance into scope for the lines below.
    SOLVANE_SELF_OR_FAIL(self);
    b2Body* body = BodyOf(instance);
    if (!body) {
        // A missing body is not an error: the read succeeds with undefined. The lambdas rely on
        // this test, as they use the body without checking it.
        SetUndefined(out);
        return true;
    }
    SetReal(out, read(*body));
    return true;
}

// A getter's reading of the body in the running room's world; undefined
// without either.
template <typename Read>
bool GetScaled(CInstance* self, RValue* out, Read read)
{
    SOLVANE_SELF_OR_FAIL(self);
    b2Body* body = BodyOf(instance);
    const CPhysicsWorld* world = RunningWorld();
    // Both are tested before read runs, because it divides by the world's scale. A body also
    // implies a physics object, so the dereference below holds.
    if (!body || !world) {
        SetUndefined(out);
        return true;
    }
    // The physics object is passed rather than its body, since the previous position is kept in
    // the object.
    SetReal(out, read(*instance->m_pPhysicsObject, *world));
    return true;
}

// The result is false in every case, so a setter can report and fail in one return statement.
bool ReportNoPhysics(CInstance* instance)
{
    QXError("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
            Object_Name(instance->m_ObjectIndex));
    return false;
}

// A setter of the body alone.
template <typename Write>
bool SetBody(CInstance* self, RValue* value, Write write)
{
    SOLVANE_SELF_OR_FAIL(self);
    if (!instance->m_pPhysicsObject) return ReportNoPhysics(instance);
    const double number = Number(value);
    // NaN and infinity are turned away before the write, so neither gets into the body's state,
    // from where the simulation would spread it to later positions and velocities.
    if (!Physics_CheckFinite("Setting a phy_ variable", {number})) return false;
    write(*instance->m_pPhysicsObject, number);
    return true;
}

// A setter that scales by the running room's world: nothing happens without
// a running room.
template <typename Write>
bool SetScaled(CInstance* self, RValue* value, Write write)
{
    SOLVANE_SELF_OR_FAIL(self);
    // Without a room the assignment counts as done and the value is dropped, even for an instance
    // without physics. The errors below arise only once a room is running.
    if (!g_RunningRoom) return true;
    const CPhysicsWorld* world = RunningWorld();
    // A room without a world is reported before a missing physics object, so when both are absent
    // the script sees this message.
    if (!world) {
        QXError("Can not set any physics properties as physics has not been in this room.");
        return false;
    }
    if (!instance->m_pPhysicsObject) return ReportNoPhysics(instance);
    const double number = Number(value);
    if (!Physics_CheckFinite("Setting a phy_ variable", {number})) return false;
    // The scale is metres per pixel, so setters multiply and getters divide. At a scale of 0.25,
    // 40 pixels are stored as 10 metres, and 10 / 0.25 reads back as 40.
    write(*instance->m_pPhysicsObject, world->m_pixelToMetres, number);
    return true;
}

// Asked for on each use and not cached, so the per-step speeds follow a change of frame rate even
// when the body's velocity stays the same.
float FrameRate() { return float(g_GameTimer.GetFPS()); }

// ---- Rotation and spin.

bool GV_PhysicsAngle(CInstance* self, int32_t, RValue* out)
{
    // Box2D does not wrap a body's angle, so after more than one turn this can read above 360 or
    // below -360.
    return GetBody(self, out, [](const b2Body& body) { return Degrees(body.GetAngle()); });
}
bool SV_PhysicsAngle(CInstance* self, int32_t, RValue* value)
{
    // The script's number goes on in degrees; it is not turned into radians here.
    return SetBody(self, value, [](CPhysicsObject& o, double v) { o.SetRotation(float(v)); });
}

bool GV_PhysicsAngularVelocity(CInstance* self, int32_t, RValue* out)
{
    return GetBody(self, out, [](const b2Body& body) { return Degrees(body.GetAngularVelocity()); });
}
bool SV_PhysicsAngularVelocity(CInstance* self, int32_t, RValue* value)
{
    return SetBody(self, value, [](CPhysicsObject& o, double v) { o.SetAngularVelocity(float(v)); });
}

// ---- Position, velocity and speed, in pixels.

bool GV_PhysicsPositionX(CInstance* self, int32_t, RValue* out)
{
    return GetScaled(self, out, [](const CPhysicsObject& o, const CPhysicsWorld& w) {
        // The division is done in float and only its result is widened, so a value read back can
        // differ slightly from the one assigned.
        return double(o.m_pBody->GetPosition().x / w.m_pixelToMetres);
    });
}
bool SV_PhysicsPositionX(CInstance* self, int32_t, RValue* value)
{
    return SetScaled(self, value, [](CPhysicsObject& o, float scale, double v) {
        // SetPosition takes both coordinates, so the one that stays is read from the body. It is
        // already in metres and must not be scaled again, or setting x would also move the body in
        // y.
        o.SetPosition(float(v) * scale, o.m_pBody->GetPosition().y);
    });
}

bool GV_PhysicsPositionY(CInstance* self, int32_t, RValue* out)
{
    return GetScaled(self, out, [](const CPhysicsObject& o, const CPhysicsWorld& w) {
        return double(o.m_pBody->GetPosition().y / w.m_pixelToMetres);
    });
}
bool SV_PhysicsPositionY(CInstance* self, int32_t, RValue* value)
{
    return SetScaled(self, value, [](CPhysicsObject& o, float scale, double v) {
        // Here x is the coordinate kept, again in metres as the body holds it.
        o.SetPosition(o.m_pBody->GetPosition().x, float(v) * scale);
    });
}

bool GV_PhysicsLinearVelocityX(CInstance* self, int32_t, RValue* out)
{
    // Pixels per second. The phy_speed_x reading is this value divided by the frame rate.
    return GetScaled(self, out, [](const CPhysicsObject& o, const CPhysicsWorld& w) {
        return double(o.m_pBody->GetLinearVelocity().x / w.m_pixelToMetres);
    });
}
bool SV_PhysicsLinearVelocityX(CInstance* self, int32_t, RValue* value)
{
    return SetScaled(self, value, [](CPhysicsObject& o, float scale, double v) {
        // The y velocity is passed back unchanged, so writing x alone keeps the vertical motion.
        o.SetLinearVelocity(float(v) * scale, o.m_pBody->GetLinearVelocity().y);
    });
}

bool GV_PhysicsLinearVelocityY(CInstance* self, int32_t, RValue* out)
{
    return GetScaled(self, out, [](const CPhysicsObject& o, const CPhysicsWorld& w) {
        return double(o.m_pBody->GetLinearVelocity().y / w.m_pixelToMetres);
    });
}
bool SV_PhysicsLinearVelocityY(CInstance* self, int32_t, RValue* value)
{
    return SetScaled(self, value, [](CPhysicsObject& o, float scale, double v) {
        o.SetLinearVelocity(o.m_pBody->GetLinearVelocity().x, float(v) * scale);
    });
}

// Metres per second become pixels per second, then pixels per step: 15 m/s at a scale of 0.25 is
// 60 pixels per second, or 1 pixel per step at 60 frames per second.
float SpeedX(const CPhysicsObject& o, const CPhysicsWorld& w)
{
    return o.m_pBody->GetLinearVelocity().x / w.m_pixelToMetres / FrameRate();
}
float SpeedY(const CPhysicsObject& o, const CPhysicsWorld& w)
{
    return o.m_pBody->GetLinearVelocity().y / w.m_pixelToMetres / FrameRate();
}

bool GV_PhysicsSpeedX(CInstance* self, int32_t, RValue* out)
{
    return GetScaled(self, out, [](const CPhysicsObject& o, const CPhysicsWorld& w) { return double(SpeedX(o, w)); });
}
bool SV_PhysicsSpeedX(CInstance* self, int32_t, RValue* value)
{
    return SetScaled(self, value, [](CPhysicsObject& o, float scale, double v) {
        // The inverse of SpeedX: 1 pixel per step at a scale of 0.25 and 60 frames per second
        // gives 1 * 0.25 * 60 = 15 m/s.
        o.SetLinearVelocity(float(v) * scale * FrameRate(), o.m_pBody->GetLinearVelocity().y);
    });
}

bool GV_PhysicsSpeedY(CInstance* self, int32_t, RValue* out)
{
    return GetScaled(self, out, [](const CPhysicsObject& o, const CPhysicsWorld& w) { return double(SpeedY(o, w)); });
}
bool SV_PhysicsSpeedY(CInstance* self, int32_t, RValue* value)
{
    return SetScaled(self, value, [](CPhysicsObject& o, float scale, double v) {
        // Scale and frame rate apply only to the new y value; the x velocity kept from the body is
        // already in metres per second.
        o.SetLinearVelocity(o.m_pBody->GetLinearVelocity().x, float(v) * scale * FrameRate());
    });
}

bool GV_PhysicsSpeed(CInstance* self, int32_t, RValue* out)
{
    return GetScaled(self, out, [](const CPhysicsObject& o, const CPhysicsWorld& w) {
        // The length of the per-step velocity, so it is never negative and tells nothing of
        // direction: components 3 and -4 give 5.
        return std::hypot(double(SpeedX(o, w)), double(SpeedY(o, w)));
    });
}

// ---- Damping and body flags.

bool GV_PhysicsAngularDamping(CInstance* self, int32_t, RValue* out)
{
    return GetBody(self, out, [](const b2Body& body) { return double(body.GetAngularDamping()); });
}
bool SV_PhysicsAngularDamping(CInstance* self, int32_t, RValue* value)
{
    // Damping has no length in it, so no world scale is applied and it can be set even when no
    // room is running. The same holds for the flags below.
    return SetBody(self, value, [](CPhysicsObject& o, double v) { o.m_pBody->SetAngularDamping(float(v)); });
}

bool GV_PhysicsLinearDamping(CInstance* self, int32_t, RValue* out)
{
    return GetBody(self, out, [](const b2Body& body) { return double(body.GetLinearDamping()); });
}
bool SV_PhysicsLinearDamping(CInstance* self, int32_t, RValue* value)
{
    return SetBody(self, value, [](CPhysicsObject& o, double v) { o.m_pBody->SetLinearDamping(float(v)); });
}

// Flags reach the script as the numbers 1 and 0, which the flag setters read back as true and
// false.
double Flag(bool on) { return on ? 1.0 : 0.0; }

bool GV_PhysicsBullet(CInstance* self, int32_t, RValue* out)
{
    return GetBody(self, out, [](const b2Body& body) { return Flag(body.IsBullet()); });
}
bool SV_PhysicsBullet(CInstance* self, int32_t, RValue* value)
{
    // The flag setters share this threshold: 1 is true, while 0.5, 0 and negative numbers are
    // false.
    return SetBody(self, value, [](CPhysicsObject& o, double v) { o.m_pBody->SetBullet(v > 0.5); });
}

bool GV_PhysicsFixedRotation(CInstance* self, int32_t, RValue* out)
{
    return GetBody(self, out, [](const b2Body& body) { return Flag(body.IsFixedRotation()); });
}
bool SV_PhysicsFixedRotation(CInstance* self, int32_t, RValue* value)
{
    // When this flag changes, Box2D also zeroes the angular velocity and recomputes the mass data,
    // so a spin set beforehand is lost and phy_inertia can read differently afterwards.
    return SetBody(self, value, [](CPhysicsObject& o, double v) { o.m_pBody->SetFixedRotation(v > 0.5); });
}

bool GV_PhysicsActive(CInstance* self, int32_t, RValue* out)
{
    return GetBody(self, out, [](const b2Body& body) { return Flag(body.IsEnabled()); });
}
bool SV_PhysicsActive(CInstance* self, int32_t, RValue* value)
{
    // A disabled body takes no part in simulation or collision but still exists, so the other
    // getters go on reading it instead of giving undefined.
    return SetBody(self, value, [](CPhysicsObject& o, double v) { o.m_pBody->SetEnabled(v > 0.5); });
}

// ---- Mass, read-only.

bool GV_PhysicsMass(CInstance* self, int32_t, RValue* out)
{
    // In kilograms, with no pixel scaling. Box2D gives static and kinematic bodies a mass of 0.
    return GetBody(self, out, [](const b2Body& body) { return double(body.GetMass()); });
}

// About the body's origin, not its centre of mass.
bool GV_PhysicsInertia(CInstance* self, int32_t, RValue* out)
{
    return GetBody(self, out, [](const b2Body& body) { return double(body.GetInertia()); });
}

bool GV_PhysicsCentreX(CInstance* self, int32_t, RValue* out)
{
    // The centre of mass in world coordinates. It differs from phy_position_x when the fixtures do
    // not balance around the body's origin, and then also shifts as the body rotates.
    return GetScaled(self, out, [](const CPhysicsObject& o, const CPhysicsWorld& w) {
        return double(o.m_pBody->GetWorldCenter().x / w.m_pixelToMetres);
    });
}
bool GV_PhysicsCentreY(CInstance* self, int32_t, RValue* out)
{
    return GetScaled(self, out, [](const CPhysicsObject& o, const CPhysicsWorld& w) {
        return double(o.m_pBody->GetWorldCenter().y / w.m_pixelToMetres);
    });
}

bool GV_PhysicsDynamic(CInstance* self, int32_t, RValue* out)
{
    // A static body reads 0 both here and in phy_kinematic, which is how a script can recognise
    // one.
    return GetBody(self, out, [](const b2Body& body) { return Flag(body.GetType() == b2_dynamicBody); });
}
bool GV_PhysicsKinematic(CInstance* self, int32_t, RValue* out)
{
    return GetBody(self, out, [](const b2Body& body) { return Flag(body.GetType() == b2_kinematicBody); });
}
bool GV_PhysicsSleeping(CInstance* self, int32_t, RValue* out)
{
    // Box2D keeps the opposite flag, awake, hence the negation. A body at rest is put to sleep and
    // skipped by the solver until something wakes it.
    return GetBody(self, out, [](const b2Body& body) { return Flag(!body.IsAwake()); });
}

bool GV_PhysicsPositionXPrevious(CInstance* self, int32_t, RValue* out)
{
    // The body itself has no earlier position, so this comes from the physics object. It is stored
    // in metres and scaled like the current one.
    return GetScaled(self, out, [](const CPhysicsObject& o, const CPhysicsWorld& w) {
        return double(o.m_previousPosition.x / w.m_pixelToMetres);
    });
}
bool GV_PhysicsPositionYPrevious(CInstance* self, int32_t, RValue* out)
{
    return GetScaled(self, out, [](const CPhysicsObject& o, const CPhysicsWorld& w) {
        return double(o.m_previousPosition.y / w.m_pixelToMetres);
    });
}

// ---- The contact whose collision events are running.

bool GV_PhysicsCollisionPointCount(CInstance* self, int32_t, RValue* out)
{
    // Nothing is scaled here; GetScaled is used for its world and for its undefined result without
    // one. The lambda looks the instance up again because it is handed only the physics object.
    return GetScaled(self, out, [self](const CPhysicsObject&, const CPhysicsWorld& w) {
        return double(w.GetCurrentContactPointCount(Self(self)));
    });
}

using ContactQuery = bool (CPhysicsWorld::*)(const CInstance*, int, float&, float&) const;

// Point or normal n of the contact: undefined without a body, a room or a
// world; a negative n is an error; past the last point the value is left
// as the caller prepared it.
bool GetContact(CInstance* self, int32_t index, RValue* out, ContactQuery query, bool wantX, const char* name)
{
    SOLVANE_SELF_OR_FAIL(self);
    // Tested before the index, so an instance without a body reads undefined even for a negative
    // index.
    if (!BodyOf(instance) || !g_RunningRoom) {
        SetUndefined(out);
        return true;
    }
    // Only negative numbers are refused here; the upper limit is left to the query, which knows
    // how many points the contact has.
    if (index < 0) {
        QXError("Invalid index passed to %s %d", name, index);
        return false;
    }
    const CPhysicsWorld* world = RunningWorld();
    // A room is known to be running by now, so null can only mean that it has no world.
    if (!world) {
        SetUndefined(out);
        return true;
    }
    float x = 0.0f, y = 0.0f;
    // The query fills both coordinates and wantX picks one, which lets four variables share this
    // function. The number is passed on as the query gives it, with no division by the scale here.
    // A false answer still counts as a successful read.
    if ((world->*query)(instance, index, x, y)) SetReal(out, double(wantX ? x : y));
    return true;
}

bool GV_PhysicsCollisionX(CInstance* self, int32_t index, RValue* out)
{
    // The name serves only the error text, so it has to be kept in step with the table by hand.
    return GetContact(self, index, out, &CPhysicsWorld::GetCurrentContactPosition, true, "phy_collision_x");
}
bool GV_PhysicsCollisionY(CInstance* self, int32_t index, RValue* out)
{
    return GetContact(self, index, out, &CPhysicsWorld::GetCurrentContactPosition, false, "phy_collision_y");
}
bool GV_PhysicsCollisionNormalX(CInstance* self, int32_t index, RValue* out)
{
    // Same path as the positions, with the query for normals in place of the one for points.
    return GetContact(self, index, out, &CPhysicsWorld::GetCurrentContactNormal, true, "phy_col_normal_x");
}
bool GV_PhysicsCollisionNormalY(CInstance* self, int32_t index, RValue* out)
{
    return GetContact(self, index, out, &CPhysicsWorld::GetCurrentContactNormal, false, "phy_col_normal_y");
}

// Each row pairs a script name with its getter and setter; a null setter marks a variable that
// scripts can only read. The handlers are local to this file, so one without a row here is out of
// reach for scripts.
const BuiltinFill kPhysicsVariables[] = {
    {"phy_rotation", GV_PhysicsAngle, SV_PhysicsAngle},
    {"phy_position_x", GV_PhysicsPositionX, SV_PhysicsPositionX},
    {"phy_position_y", GV_PhysicsPositionY, SV_PhysicsPositionY},
    {"phy_angular_velocity", GV_PhysicsAngularVelocity, SV_PhysicsAngularVelocity},
    {"phy_linear_velocity_x", GV_PhysicsLinearVelocityX, SV_PhysicsLinearVelocityX},
    {"phy_linear_velocity_y", GV_PhysicsLinearVelocityY, SV_PhysicsLinearVelocityY},
    {"phy_speed_x", GV_PhysicsSpeedX, SV_PhysicsSpeedX},
    {"phy_speed_y", GV_PhysicsSpeedY, SV_PhysicsSpeedY},
    {"phy_angular_damping", GV_PhysicsAngularDamping, SV_PhysicsAngularDamping},
    {"phy_linear_damping", GV_PhysicsLinearDamping, SV_PhysicsLinearDamping},
    {"phy_bullet", GV_PhysicsBullet, SV_PhysicsBullet},
    {"phy_fixed_rotation", GV_PhysicsFixedRotation, SV_PhysicsFixedRotation},
    {"phy_active", GV_PhysicsActive, SV_PhysicsActive},
    {"phy_mass", GV_PhysicsMass, nullptr},
    {"phy_inertia", GV_PhysicsInertia, nullptr},
    {"phy_com_x", GV_PhysicsCentreX, nullptr},
    {"phy_com_y", GV_PhysicsCentreY, nullptr},
    {"phy_speed", GV_PhysicsSpeed, nullptr},
    {"phy_dynamic", GV_PhysicsDynamic, nullptr},
    {"phy_kinematic", GV_PhysicsKinematic, nullptr},
    {"phy_sleeping", GV_PhysicsSleeping, nullptr},
    {"phy_position_xprevious", GV_PhysicsPositionXPrevious, nullptr},
    {"phy_position_yprevious", GV_PhysicsPositionYPrevious, nullptr},
    {"phy_collision_points", GV_PhysicsCollisionPointCount, nullptr},
    {"phy_collision_x", GV_PhysicsCollisionX, nullptr},
    {"phy_collision_y", GV_PhysicsCollisionY, nullptr},
    {"phy_col_normal_x", GV_PhysicsCollisionNormalX, nullptr},
    {"phy_col_normal_y", GV_PhysicsCollisionNormalY, nullptr},
};

} // namespace

// The whole table is handed over at once, so a new variable needs a row above and no change here.
void InitPhysicsVariables() { Variable_BuiltIn_FillAll(kPhysicsVariables); }
