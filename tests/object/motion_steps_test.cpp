// The linear and potential-field steppers and their path builders, against
// a stand-in for the room's position test: free left of a wall, every test
// recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "object/Instance.h"
#include "object/MotionPlanningSteps.h"
#include "object/Path.h"
#include "PathPoints.h"

namespace {

using pathtest::Points;
using pathtest::PointsOf;

// Positions at x >= wall are taken; every test asked is recorded.
float g_wall = 1e9f;
Points g_asked;

bool LeftOfWall(CInstance*, float x, float y, int32_t, bool)
{
    g_asked.emplace_back(x, y);
    return x < g_wall;
}

const MotionObstacles kWall{-3, false, LeftOfWall};


class MotionSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_wall = 1e9f;
        g_asked.clear();
        FINALIZE_Motion_Potential();
        instance = std::make_unique<CInstance>(0.0f, 0.0f, 100001, -1, false);
    }
    void TearDown() override { FINALIZE_Motion_Potential(); }

    void Place(float x, float y, float direction)
    {
        instance->SetPosition(x, y);
        instance->SetDirection(direction);
    }
    Points Where() const { return {{instance->x, instance->y}}; }

    std::unique_ptr<CInstance> instance;
};

TEST_F(MotionSteps, LinearStepsMoveOnlyToFreePlaces)
{
    const struct {
        const char* what;
        float x, y, wall, xg, yg, s;
        bool reached;
        float xe, ye, direction;
    } cases[] = {
        {"a step along the line", 0, 0, 1e9f, 30, 40, 5, false, 3, 4, 360.0f - 53.130104f},
        {"the last step", 0, 0, 1e9f, 0, -3, 5, true, 0, -3, 90},
        // The goal lay within the step: reached, though not moved.
        {"the goal taken", 0, 0, 2, 3, 0, 5, true, 0, 0, 45},
        {"the step taken", 0, 0, 2, 30, 0, 5, false, 0, 0, 45},
        {"standing on the goal", 7, 7, -1e9f, 7, 7, 5, true, 7, 7, 45},
    };
    for (const auto& c : cases) {
        Place(c.x, c.y, 45);
        g_wall = c.wall;
        EXPECT_EQ(Motion_Linear_Step(instance.get(), c.xg, c.yg, c.s, kWall), c.reached) << c.what;
        EXPECT_FLOAT_EQ(instance->x, c.xe) << c.what;
        EXPECT_FLOAT_EQ(instance->y, c.ye) << c.what;
        EXPECT_NEAR(instance->direction, c.direction, 1e-3) << c.what;
    }
}

TEST_F(MotionSteps, PotentialStepsTryDirectionsFurtherOffTheStraightOneWithinTheTurn)
{
    // Everything taken: with the defaults the look-ahead point is asked
    // for the straight direction twice, then 10, 20 and 30 degrees either
    // side; further ones lie beyond the largest turn. Then a turn on the spot.
    Place(0, 0, 0);
    g_wall = -1e9f;
    EXPECT_FALSE(Motion_Potential_Step(instance.get(), 100, 0, 2, kWall));
    std::vector<long> angles;
    for (const auto& [x, y] : g_asked) {
        EXPECT_NEAR(std::hypot(x, y), 6.0, 1e-4);  // three steps ahead
        angles.push_back(std::lround(std::atan2(-y, x) * 180 / M_PI));
    }
    EXPECT_EQ(angles, (std::vector<long>{0, 0, -10, 10, -20, 20, -30, 30}));
    EXPECT_EQ(Where(), (Points{{0, 0}}));
    EXPECT_FLOAT_EQ(instance->direction, 30);

    // Without turning on the spot, finer steps and a wider turn.
    Motion_Potential_Settings(45, 15, 1, false);
    g_asked.clear();
    EXPECT_FALSE(Motion_Potential_Step(instance.get(), 100, 0, 2, kWall));
    // 0 twice, 15 below, then 15 to 75 above: within 45 of the 30 turned to.
    EXPECT_EQ(g_asked.size(), 8u);
    EXPECT_FLOAT_EQ(instance->direction, 30);

    // A wall just ahead: the first direction whose step and look-ahead
    // point are both free is taken.
    Motion_Potential_Settings(90, 10, 3, true);
    Place(0, 0, 0);
    g_wall = 3;
    EXPECT_FALSE(Motion_Potential_Step(instance.get(), 100, 0, 1, kWall));
    EXPECT_NEAR(instance->direction, 350, 1e-3);
    EXPECT_NEAR(instance->x, std::cos(10 * M_PI / 180), 1e-5);
    EXPECT_NEAR(instance->y, std::sin(10 * M_PI / 180), 1e-5);
    // The goal within a step: moved onto it when free, true either way.
    Place(0, 0, 0);
    g_wall = 1e9f;
    EXPECT_TRUE(Motion_Potential_Step(instance.get(), 0, 0.5f, 1, kWall));
    EXPECT_EQ(Where(), (Points{{0, 0.5f}}));
    EXPECT_FLOAT_EQ(instance->direction, 270);
}

TEST_F(MotionSteps, PotentialSettingsBelowOneAreOne)
{
    Motion_Potential_Settings(0, 0.5f, -4, false);
    EXPECT_EQ(Motion_Potential::Pot_Maxrot, 1.0f);
    EXPECT_EQ(Motion_Potential::Pot_Step, 1.0f);
    EXPECT_EQ(Motion_Potential::Pot_Ahead, 1.0f);
    EXPECT_FALSE(Motion_Potential::Pot_OnSpot);
    Motion_Potential_Settings(std::numeric_limits<float>::quiet_NaN(), 2, 3, true);
    EXPECT_EQ(Motion_Potential::Pot_Maxrot, 1.0f);
}

TEST_F(MotionSteps, PathBuildersRecordTheStepsAndPutTheInstanceBack)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        bool potential;
        float wall, xg, yg, s, factor;
        bool found;
        Points route;  // empty: the path as it was
    } cases[] = {
        {"linear, open", false, 1e9f, 10, 0, 3, 0, true, {{0, 0}, {3, 0}, {6, 0}, {9, 0}, {10, 0}}},
        {"linear, blocked", false, 5, 10, 0, 3, 0, false, {{0, 0}, {3, 0}}},
        {"linear, no step", false, 1e9f, 10, 0, 0, 0, false, {}},
        {"linear, nowhere", false, 1e9f, nan, 0, 3, 0, false, {}},
        {"potential, open", true, 1e9f, 10, 0, 3, 1, true, {{0, 0}, {3, 0}, {6, 0}, {9, 0}, {10, 0}}},
        {"potential, factor below 1", true, 1e9f, 10, 0, 3, 0.5f, false, {}},
        {"potential, nowhere", true, 1e9f, INFINITY, 0, 3, 2, false, {}},
    };
    // Turned 10 degrees off the goal, within the potential stepper's turn.
    for (const auto& c : cases) {
        Place(0, 0, 10);
        g_wall = c.wall;
        CPath path;
        path.AddPoint(-1, -1, 50);
        const bool found = c.potential ? Motion_Potential_Path(instance.get(), &path, c.xg, c.yg, c.s, c.factor, kWall)
                                       : Motion_Linear_Path(instance.get(), &path, c.xg, c.yg, c.s, kWall);
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(PointsOf(path), (c.route.empty() ? Points{{-1, -1}} : c.route)) << c.what;
        if (!c.route.empty()) {
            EXPECT_EQ(path.GetKind(), CPath::kStraight) << c.what;
            EXPECT_FALSE(path.GetClosed()) << c.what;
        }
        EXPECT_EQ(Where(), (Points{{0, 0}})) << c.what;
        EXPECT_FLOAT_EQ(instance->direction, 10) << c.what;
    }
}

TEST_F(MotionSteps, PotentialPathsGiveUpWhenTooLongOrStuck)
{
    // A wall across the way: the route steers along it until it is longer
    // than twice the straight distance.
    Place(0, 0, 0);
    g_wall = 20;
    CPath path;
    EXPECT_FALSE(Motion_Potential_Path(instance.get(), &path, 40, 0, 2, 2, kWall));
    EXPECT_GT(path.GetPathLength(), 80.0f);
    EXPECT_LT(path.GetPathLength(), 84.0f);
    EXPECT_EQ(Where(), (Points{{0, 0}}));

    // Walled in on every side without turning on the spot: 101 steps in a
    // row leave the length unchanged.
    Motion_Potential_Settings(30, 10, 3, false);
    g_wall = -1e9f;
    g_asked.clear();
    EXPECT_FALSE(Motion_Potential_Path(instance.get(), &path, 40, 0, 2, 1000, kWall));
    EXPECT_EQ(PointsOf(path).size(), 102u);
    EXPECT_FLOAT_EQ(path.GetPathLength(), 0.0f);
}

} // namespace
