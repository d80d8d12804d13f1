// The linear and potential-field steppers.
#include "object/MotionPlanningSteps.h"

#include <cmath>

#include "core/MathConstants.h"
#include "object/Instance.h"

namespace Motion_Potential {
float Pot_Maxrot = 30.0f;
float Pot_Step = 10.0f;
float Pot_Ahead = 3.0f;
bool Pot_OnSpot = true;
} // namespace Motion_Potential

namespace {


// Into (0, 360]: a direction of 0 is taken as 360.
float WrapTried(float a)
{
    // fmod keeps the sign of its first argument, so -90 stays -90 and then becomes 270, while 0
    // and 360 both end as 360.
    float r = std::fmod(a, 360.0f);
    if (r <= 0.0f) r += 360.0f;
    return r;
}

// Into [0, 360).
float WrapCurrent(float a)
{
    float r = std::fmod(a, 360.0f);
    if (r < 0.0f) r += 360.0f;
    return r >= 360.0f ? r - 360.0f : r;
}

void MoveTowards(CInstance* instance, float x, float y)
{
    // The direction is taken from the old position, so it must be set before the move; afterwards
    // the offset would be zero.
    instance->SetDirection(Motion_DirectionTowards(x - instance->x, y - instance->y));
    instance->SetPosition(x, y);
}

} // namespace

float Motion_DirectionTowards(float dx, float dy)
{
    if (dx != 0.0f) {
        // Room y grows downwards, so the angle is mirrored: an offset of (1, -1) gives -45 here
        // and the answer 45, while (1, 1) gives 45 and the answer 315.
        const float a = std::atan2(dy, dx) * 180.0f / kPi;
        return a > 0.0f ? 360.0f - a : -a;
    }
    return dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f;
}

bool Motion_Linear_Step(CInstance* instance, float xgoal, float ygoal, float s, const MotionObstacles& obstacles)
{
    const float dx = xgoal - instance->x, dy = ygoal - instance->y;
    if (dx == 0.0f && dy == 0.0f) return true;
    const float d = std::sqrt(dx * dx + dy * dy);
    const bool reached = d <= s;
    const float x = reached ? xgoal : instance->x + dx * s / d;
    const float y = reached ? ygoal : instance->y + dy * s / d;
    if (!obstacles.Free(instance, x, y)) return reached;
    MoveTowards(instance, x, y);
    return reached;
}

void Motion_Potential_Settings(float maxrot, float rotstep, float ahead, bool onspot)
{
    // NaN is refused too: it would stop every loop over directions.
    Motion_Potential::Pot_Maxrot = maxrot >= 1.0f ? maxrot : 1.0f;
    Motion_Potential::Pot_Step = rotstep >= 1.0f ? rotstep : 1.0f;
    Motion_Potential::Pot_Ahead = ahead >= 1.0f ? ahead : 1.0f;
    Motion_Potential::Pot_OnSpot = onspot;
}

void FINALIZE_Motion_Potential() { Motion_Potential_Settings(30.0f, 10.0f, 3.0f, true); }

bool TryDir(float a, CInstance* instance, float s, const MotionObstacles& obstacles)
{
    // The turn is measured the shorter way round: a tried 350 against a current 10 differs by 340,
    // which becomes 20. A tried 0 counts as 360, and against a current 0 that folds back to 0.
    float diff = std::fabs(WrapTried(a) - WrapCurrent(instance->direction));
    if (diff > 180.0f) diff = 360.0f - diff;
    if (diff > Motion_Potential::Pot_Maxrot) return false;
    const float c = std::cos(a * kPi / 180.0f);
    const float sn = std::sin(a * kPi / 180.0f);
    const float ahead = Motion_Potential::Pot_Ahead * s;
    // Only this far point and the end of the step are tested, nothing between them. With the
    // default 3 and an s of 4, the far point lies 12 away.
    if (!obstacles.Free(instance, instance->x + ahead * c, instance->y - ahead * sn)) return false;
    const float x = instance->x + s * c, y = instance->y - s * sn;
    if (!obstacles.Free(instance, x, y)) return false;
    instance->SetDirection(a);
    instance->SetPosition(x, y);
    return true;
}

bool Motion_Potential_Step(CInstance* instance, float xgoal, float ygoal, float s, const MotionObstacles& obstacles)
{
    const float dx = xgoal - instance->x, dy = ygoal - instance->y;
    if (dx == 0.0f && dy == 0.0f) return true;
    if (std::sqrt(dx * dx + dy * dy) <= s) {
        if (obstacles.Free(instance, xgoal, ygoal)) MoveTowards(instance, xgoal, ygoal);
        return true;
    }
    const float g = Motion_DirectionTowards(dx, dy);
    // With a step of 10 the order is g, g - 10, g + 10, g - 20 and so on up to 170 either side, so
    // the usable direction nearest the goal wins.
    for (float k = 0.0f; k < 180.0f; k += Motion_Potential::Pot_Step) {
        if (TryDir(g - k, instance, s, obstacles) || TryDir(g + k, instance, s, obstacles)) return false;
    }
    // The position stays, but the turn brings other directions within Pot_Maxrot for the next
    // step.
    if (Motion_Potential::Pot_OnSpot) instance->SetDirection(instance->direction + Motion_Potential::Pot_Maxrot);
    return false;
}
