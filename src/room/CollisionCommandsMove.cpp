// The moves built on the place tests: snapping to a grid, heading towards a
// point, stepping until contact or until free, and bouncing.
#include <cmath>

#include "core/Error.h"
#include "core/MathConstants.h"
#include "core/Saturate.h"
#include "room/CollisionCommands.h"
#include "room/CollisionCommandsSearch.h"

using namespace collision_search;

namespace {

// Steps taken when the caller gives no positive distance. A step is one unit long, so the reach is
// 1000 units.
constexpr int kDefaultSteps = 1000;
// Angles tried on each side, 10 degrees apart: the last one lies 350 degrees from the starting
// angle.
constexpr int kBounceAngles = 35;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// Round half to even, the rounding mode every move uses.
float RoundEven(float value) { return std::nearbyint(value); }

// Callers still test the result, as null comes back after the error is raised.
CInstance* SelfInstance(CInstance* self)
{
    CInstance* instance = InstanceOf(self);
    if (!instance) QXError("current self is not an instance");
    return instance;
}

// The place test of the moves: empty of every instance, or free of solids.
bool PlaceOk(CInstance* self, float x, float y, bool all)
{
    return all ? Command_IsEmpty(self, x, y, kTargetAll) : Command_IsFree(self, x, y);
}

int StepCount(float maxDistance)
{
    // A distance of 2.5 gives 2 steps and 0.4 gives none, while zero or a negative distance gives
    // the default.
    return maxDistance > 0.0f ? TruncSaturated32(RoundEven(maxDistance)) : kDefaultSteps;
}

} // namespace

void Command_Snap(CInstance* self, float hsnap, float vsnap)
{
    CInstance* instance = SelfInstance(self);
    if (!instance) return;
    float x = instance->x;
    float y = instance->y;
    // An axis whose grid size is zero or negative keeps its coordinate. With a grid of 16, x = 24
    // gives 1.5, rounds to 2 and lands on 32; x = 40 gives 2.5, also rounds to 2, and lands on 32
    // too.
    if (hsnap > 0.0f) x = float(TruncSaturated32(RoundEven(x / hsnap))) * hsnap;
    if (vsnap > 0.0f) y = float(TruncSaturated32(RoundEven(y / vsnap))) * vsnap;
    instance->SetPosition(x, y);
}

void Command_MoveTowards(CInstance* self, float x, float y, float speed)
{
    CInstance* instance = InstanceOf(self);
    if (!instance) return;
    // The offset to the target serves as a velocity to set the heading. SetSpeed has to come last,
    // so that the given speed replaces the length of that offset.
    instance->SetHspeed(x - instance->x);
    instance->SetVspeed(y - instance->y);
    instance->SetSpeed(speed);
}

bool Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all)
{
    CInstance* instance = SelfInstance(self);
    if (!instance) return false;
    const float dx = std::cos(Radians(direction));
    // Negated because y grows downwards: direction 90 gives dy = -1, up the screen.
    const float dy = -std::sin(Radians(direction));
    const int steps = StepCount(maxDistance);
    bool ok = PlaceOk(instance, instance->x, instance->y, all);
    if (!ok) return ok;
    for (int i = 0; i < steps; ++i) {
        const float x = instance->x + dx;
        const float y = instance->y + dy;
        // Far out a step no longer moves the instance: every later step
        // would test the same place again (a huge distance would hang).
        if (x == instance->x && y == instance->y) break;
        // The next place is tested before the move, so on contact the instance stays at the last
        // place that passed and the result is false. Running out of steps gives true.
        ok = PlaceOk(instance, x, y, all);
        if (!ok) break;
        instance->SetPosition(x, y);
    }
    return ok;
}

bool Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all)
{
    CInstance* instance = SelfInstance(self);
    if (!instance) return false;
    const float dx = std::cos(Radians(direction));
    const float dy = -std::sin(Radians(direction));
    const int steps = StepCount(maxDistance);
    bool ok = PlaceOk(instance, instance->x, instance->y, all);
    for (int taken = 0; !ok && taken < steps; ++taken) {
        const float x = instance->x + dx;
        const float y = instance->y + dy;
        if (x == instance->x && y == instance->y) break;
        // Here the move comes before the test, as the instance starts in a blocked place. If the
        // steps run out it stays where the last one put it, and the result is false.
        instance->SetPosition(x, y);
        ok = PlaceOk(instance, instance->x, instance->y, all);
    }
    return ok;
}

void Command_Bounce(CInstance* self, bool precise, bool all)
{
    CInstance* instance = SelfInstance(self);
    if (!instance) return;
    const bool startFree = PlaceOk(instance, instance->x, instance->y, all);
    // A bounce that starts in contact is worked out from the previous position, and the instance
    // stays there.
    if (!startFree) instance->SetPosition(instance->xprevious, instance->yprevious);
    const float x = instance->x;
    const float y = instance->y;
    if (!precise) {
        const float hspeed = instance->hspeed;
        const float vspeed = instance->vspeed;
        const bool a = PlaceOk(instance, x + hspeed, y, all);
        const bool b = PlaceOk(instance, x, y + vspeed, all);
        const bool c = PlaceOk(instance, x + hspeed, y + vspeed, all);
        // Both axes turn when each is blocked alone, or when only the diagonal is blocked, as when
        // hitting a corner head on. Otherwise just the blocked axis turns.
        if ((!a && !b) || (a && b && !c)) {
            instance->SetHspeed(-hspeed);
            instance->SetVspeed(-vspeed);
        } else if (!a) {
            instance->SetHspeed(-hspeed);
        } else if (!b) {
            instance->SetVspeed(-vspeed);
        }
        return;
    }
    const float speed = instance->speed;
    auto passes = [&](float angle) {
        return PlaceOk(instance, x + speed * std::cos(Radians(angle)), y - speed * std::sin(Radians(angle)), all);
    };
    // The search starts from the nearest multiple of 10: direction 47 gives 50, and 45 gives 40 by
    // the half-to-even rule.
    const float m = RoundEven(instance->direction / 10.0f) * 10.0f;
    float c = m - 10.0f;
    int tried = 1;
    const bool firstClockwise = passes(c);
    for (bool ok = firstClockwise; !ok && tried < kBounceAngles; ++tried) {
        c -= 10.0f;
        ok = passes(c);
    }
    float u = m + 10.0f;
    tried = 1;
    const bool firstCounter = passes(u);
    for (bool ok = firstCounter; !ok && tried < kBounceAngles; ++tried) {
        u += 10.0f;
        ok = passes(u);
    }
    if (startFree && firstClockwise && firstCounter) return;
    // Mirrors the heading between the first passing angle on each side. Falling at 320 onto a
    // floor, with 180 and 360 passing first, gives 180 + 360 + 180 - 320 = 400, which is 40. If no
    // angle passes, c and u end at m - 350 and m + 350, and the result is m + 180, straight back.
    instance->SetDirection(c + u + 180.0f - m);
}
