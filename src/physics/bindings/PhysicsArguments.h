// What the physics functions share: the running room's world and the
// messages that refuse a call without one, the calling instance's body, the
// instances a joint creator names, and numeric arguments checked to be
// finite before anything reaches the world.
#pragma once

#include <cstdint>
#include <vector>

struct RValue;
class CInstance;
class CPhysicsObject;
class CPhysicsWorld;

// The running room's world, or null (also without a running room).
CPhysicsWorld* Physics_RunningWorld();
// The running room's world, or null after raising the world message,
// "The current room does not have a physics world representation".
CPhysicsWorld* Physics_WorldOrReport();
// The same with the message given.
CPhysicsWorld* Physics_WorldOrReport(const char* message);
// Without a running room "No room is available to create a physics world
// for" instead.
CPhysicsWorld* Physics_RoomWorldOrReport();
constexpr const char* kPhysicsNoRoomMessage = "No room is available to create a physics world for";

// The calling instance's body, or null after raising "The instance does not
// have an associated physics representation".
CPhysicsObject* Physics_SelfBodyOrReport(CInstance* self);
// The calling instance's body, or null (no report).
CPhysicsObject* Physics_SelfBody(CInstance* self);

// An instance argument of the joint creators: -1 the calling instance, -2
// the other one, below 100000 the first instance of that object, else the
// instance of that id. Null after raising "Unable to find instance: %d".
CInstance* Physics_JointInstance(int32_t value, CInstance* self, CInstance* other);

// The instances a target names (self -1, other -2, all -3, an instance id,
// or an object index with its descendants), each once, in the order found,
// leaving out any with one of the skipped instance flags.
std::vector<CInstance*> Physics_Targets(int32_t target, CInstance* self, CInstance* other, uint32_t skippedFlags);

// The numeric arguments of one call. Every reader converts as the runtime's
// readers do; the first value that is not finite, as the world would get
// it, raises "<function>: physics values must be finite numbers" and marks
// the call refused, and the caller then changes nothing.
class PhysicsArgs {
public:
    explicit PhysicsArgs(RValue* args) : m_args(args) {}

    // Unchanged, in the library's units.
    float Float(int index);
    // A length or position in pixels, times the scale: metres.
    float Metres(int index, float scale);
    // Degrees as radians.
    float Radians(int index);
    double Real(int index);
    int32_t Int(int index) const;
    uint32_t Uint(int index) const;
    bool Bool(int index) const;
    // A value computed from the arguments, checked the same way.
    float Checked(double value);

    bool Refused() const { return m_refused; }

private:
    RValue* m_args;
    bool m_refused = false;
};
