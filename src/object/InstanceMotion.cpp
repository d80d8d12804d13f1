// The motion setters keep direction, speed, hspeed and vspeed consistent.
// Angles are degrees; results within 0.0001 of a whole number snap to it,
// so that a speed of 5 at 90 degrees gives hspeed 0 and vspeed -5 exactly.
#include <algorithm>
#include <cmath>

#include "core/MathConstants.h"
#include "object/Instance.h"

namespace {

// The tolerance is absolute, so it is the same for a speed of 5 and for a direction of 359.
constexpr float kSnap = 0.0001f;

// Rounds only a value within kSnap of a whole number: 4.99995 becomes 5, while 4.999 is returned
// as it is.
float Snap(float value)
{
    const float whole = std::round(value);
    // + 0 turns a snapped -0 into 0.
    return std::fabs(value - whole) < kSnap ? whole + 0.0f : value;
}

float Radians(float degrees) { return degrees * kPi / 180.0f; }

} // namespace

void CInstance::SetPosition(float px, float py)
{
    // A move to the same place leaves the box alone, except with a skeleton pose, where the box is
    // marked dirty on every call.
    if (!m_pSkeletonAnimation && px == x && py == y) return;
    x = px;
    y = py;
    MarkBoxDirty();
}

void CInstance::SetDirection(float value)
{
    // fmod keeps the sign of its first argument, so -90 stays -90 here and the next line makes it
    // 270; 450 gives 90.
    float d = std::fmod(value, 360.0f);
    if (d < 0.0f) d += 360.0f;
    direction = d + 0.0f;
    hspeed = Snap(std::cos(Radians(d)) * speed);
    vspeed = Snap(-std::sin(Radians(d)) * speed);
    MarkBoxDirty();
}

void CInstance::SetSpeed(float value)
{
    // The components are rebuilt from direction, which a speed of 0 leaves untouched, so a stopped
    // instance can start again on its old heading.
    if (value == speed) return;
    speed = value;
    hspeed = Snap(std::cos(Radians(direction)) * speed);
    vspeed = Snap(-std::sin(Radians(direction)) * speed);
    MarkBoxDirty();
}

namespace {

// Direction and speed from hspeed and vspeed; a standstill keeps the direction.
void DirectionAndSpeedFromComponents(CInstance& instance)
{
    float d = instance.direction;
    if (instance.hspeed != 0.0f) {
        // vspeed grows downwards, so atan2 runs clockwise on screen: hspeed 3 with vspeed -3 gives
        // a = -45 and direction 45, and vspeed 3 gives a = 45 and direction 315.
        const float a = std::atan2(instance.vspeed, instance.hspeed) * 180.0f / kPi;
        d = a <= 0.0f ? -a : 360.0f - a;
    } else if (instance.vspeed > 0.0f) {
        d = 270.0f;
    } else if (instance.vspeed < 0.0f) {
        d = 90.0f;
    }
    // Snap can lift 359.99995 to 360; the fmod after it turns that into 0.
    instance.direction = std::fmod(Snap(d), 360.0f) + 0.0f;
    // The root is never negative, so a speed of -5 at direction 0 becomes 5 at 180 once it is
    // worked out from its components.
    instance.speed = Snap(std::sqrt(instance.hspeed * instance.hspeed + instance.vspeed * instance.vspeed));
}

} // namespace

void CInstance::SetHspeed(float value)
{
    // Returning early also keeps a negative speed and its direction, which the recalculation would
    // replace by a positive speed the other way.
    if (value == hspeed) return;
    hspeed = value;
    DirectionAndSpeedFromComponents(*this);
    MarkBoxDirty();
}

void CInstance::SetVspeed(float value)
{
    if (value == vspeed) return;
    vspeed = value;
    DirectionAndSpeedFromComponents(*this);
    MarkBoxDirty();
}

void CInstance::AddTo_Speed(float dir, float amount)
{
    // The sums are stored unsnapped; only the direction and speed worked out from them are
    // snapped.
    hspeed += std::cos(Radians(dir)) * amount;
    vspeed -= std::sin(Radians(dir)) * amount;
    DirectionAndSpeedFromComponents(*this);
    MarkBoxDirty();
}

void CInstance::Adapt_Speed()
{
    if (friction != 0.0f) {
        // Friction pulls towards 0 from either side: with friction 0.5 a speed of 3 becomes 2.5
        // and -3 becomes -2.5. A speed of 0.3 would pass 0 to -0.2, which the next test catches.
        const float next = speed > 0.0f ? speed - friction : speed + friction;
        if ((speed > 0.0f && next < 0.0f) || (speed < 0.0f && next > 0.0f)) {
            // Friction stops the instance; it never turns it round.
            speed = 0.0f;
            hspeed = Snap(std::cos(Radians(direction)) * speed);
            vspeed = Snap(-std::sin(Radians(direction)) * speed);
            MarkBoxDirty();
        } else if (speed != 0.0f && next != speed) {
            speed = next;
            hspeed = Snap(std::cos(Radians(direction)) * speed);
            vspeed = Snap(-std::sin(Radians(direction)) * speed);
            MarkBoxDirty();
        }
    }
    // Gravity comes after friction, so friction does not reduce the push added in the same step.
    if (gravity != 0.0f) AddTo_Speed(gravity_direction, gravity);
}

int CInstance::GetTimer(int index) const { return index >= 0 && index < kAlarmCount ? m_Alarms[index] : -1; }

void CInstance::SetTimer(int index, int value)
{
    if (index >= 0 && index < kAlarmCount) m_Alarms[index] = value;
}

void CInstance::SetPathPosition(float position) { PathAndTimeline()->m_pathPosition = std::clamp(position, 0.0f, 1.0f); }

void CInstance::SetPathPositionPrevious(float position)
{
    PathAndTimeline()->m_pathPositionPrevious = std::clamp(position, 0.0f, 1.0f);
}
