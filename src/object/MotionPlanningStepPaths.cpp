// The steppers' path builders: the steps simulated from the instance's
// position and recorded in a path, the instance put back afterwards.
#include <cmath>

#include "object/Instance.h"
#include "object/MotionPlanningSteps.h"
#include "object/Path.h"

namespace {

constexpr float kStepPathPointSpeed = 100.0f;
// Steps in a row that may leave the route's length unchanged (turns on the
// spot, blocked steps) before the route is given up.
constexpr int kMaxStillSteps = 100;

// Position and direction as they were; put back on leaving the scope.
class KeepPlace {
public:
    explicit KeepPlace(CInstance* instance)
        : m_instance(instance), m_x(instance->x), m_y(instance->y), m_direction(instance->direction)
    {
    }
    ~KeepPlace()
    {
        m_instance->SetPosition(m_x, m_y);
        m_instance->SetDirection(m_direction);
    }
    KeepPlace(const KeepPlace&) = delete;
    KeepPlace& operator=(const KeepPlace&) = delete;

private:
    CInstance* m_instance;
    float m_x, m_y, m_direction;
};

void StartRoute(CPath* path, const CInstance* instance)
{
    path->Clear();
    path->SetKind(CPath::kStraight);
    path->SetClosed(false);
    path->AddPoint(instance->x, instance->y, kStepPathPointSpeed);
}

// A goal at no finite place would be stepped towards for ever.
bool FiniteGoal(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

} // namespace

bool Motion_Linear_Path(CInstance* instance, CPath* path, float xgoal, float ygoal, float s,
                        const MotionObstacles& obstacles)
{
    if (!path || !(s > 0.0f) || !FiniteGoal(xgoal, ygoal)) return false;
    KeepPlace keep(instance);
    StartRoute(path, instance);
    while (true) {
        const float x = instance->x, y = instance->y;
        if (Motion_Linear_Step(instance, xgoal, ygoal, s, obstacles)) break;
        if (instance->x == x && instance->y == y) return false;
        path->AddPoint(instance->x, instance->y, kStepPathPointSpeed);
    }
    path->AddPoint(xgoal, ygoal, kStepPathPointSpeed);
    return true;
}

bool Motion_Potential_Path(CInstance* instance, CPath* path, float xgoal, float ygoal, float s, float factor,
                           const MotionObstacles& obstacles)
{
    if (!(s > 0.0f) || !path || !(factor >= 1.0f) || !FiniteGoal(xgoal, ygoal)) return false;
    KeepPlace keep(instance);
    StartRoute(path, instance);
    const float dx = xgoal - instance->x, dy = ygoal - instance->y;
    const float limit = factor * std::sqrt(dx * dx + dy * dy);
    float previous = 0.0f;
    int still = 0;
    while (!Motion_Potential_Step(instance, xgoal, ygoal, s, obstacles)) {
        path->AddPoint(instance->x, instance->y, kStepPathPointSpeed);
        const float length = path->GetPathLength();
        if (length > limit) return false;
        still = length == previous ? still + 1 : 0;
        if (still > kMaxStillSteps) return false;
        previous = length;
    }
    path->AddPoint(xgoal, ygoal, kStepPathPointSpeed);
    return true;
}
