// An instance starting a path under each rule of the start, and following
// a path turned by its orientation and scaled, step by step.
#include <gtest/gtest.h>

#include <memory>

#include "object/Instance.h"
#include "object/Path.h"
#include "object/PathTable.h"

namespace {

// Paths 0: 40 units to the right; 1: a single point (length 0); 2 deleted.
class PathInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        Path_Init();
        Path_Data(Path_Add())->AddPoint(0, 0, 100);
        Path_Data(0)->AddPoint(40, 0, 100);
        Path_Data(0)->SetClosed(false);
        Path_Data(Path_Add())->AddPoint(5, 5, 100);
        Path_Delete(Path_Add());
    }
    void TearDown() override { Path_Quit(); }

    static std::unique_ptr<CInstance> At(float x, float y)
    {
        return std::make_unique<CInstance>(x, y, 100001, -1, false);
    }
};

TEST_F(PathInstance, StartingFollowsTheRulesOfTheStart)
{
    const struct {
        const char* what;
        int path;
        float speed, scale;
        bool relative;
        int index;         // path index afterwards
        float position;    // when following
        float x, y;        // where the instance is
        float originX, originY;
    } cases[] = {
        {"relative: the origin is where it stands", 0, 4, 1, true, 0, 0, 100, 50, 100, 50},
        {"absolute: moved to the start", 0, 4, 1, false, 0, 0, 0, 0, 0, 0},
        {"absolute backwards: moved to the end", 0, -4, 1, false, 0, 1, 40, 0, 0, 0},
        {"negative index: no path", -1, 4, 1, false, -1, 0, 100, 50, 0, 0},
        {"deleted path", 2, 4, 1, false, -1, 0, 100, 50, 0, 0},
        {"path outside the table", 9, 4, 1, false, -1, 0, 100, 50, 0, 0},
        {"length 0", 1, 4, 1, false, -1, 0, 100, 50, 0, 0},
        {"negative scale stops at once", 0, 4, -1, false, -1, 0, 100, 50, 0, 0},
    };
    for (const auto& c : cases) {
        auto instance = At(100, 50);
        instance->Assign_Path(c.path, c.speed, c.scale, 0, c.relative, 2);
        const CPathAndTimeline* record = instance->m_pPathAndTimeline;
        ASSERT_NE(record, nullptr) << c.what;
        EXPECT_EQ(record->m_pathIndex, c.index) << c.what;
        EXPECT_FLOAT_EQ(record->m_pathPosition, c.position) << c.what;
        EXPECT_FLOAT_EQ(instance->x, c.x) << c.what;
        EXPECT_FLOAT_EQ(instance->y, c.y) << c.what;
        EXPECT_FLOAT_EQ(record->m_pathXStart, c.originX) << c.what;
        EXPECT_FLOAT_EQ(record->m_pathYStart, c.originY) << c.what;
        // Not following: a step changes nothing.
        if (c.index < 0) { EXPECT_FALSE(instance->Adapt_Path()) << c.what; }
        EXPECT_FLOAT_EQ(instance->x, c.x) << c.what;
    }
}

TEST_F(PathInstance, ATurnedScaledPathIsFollowedAndContinued)
{
    // Turned by 90 degrees (counter-clockwise on screen) and doubled, the
    // path runs 80 units up; point speeds are divided by the scale, so at
    // speed 20 each step covers a quarter of it.
    auto instance = At(100, 200);
    instance->Assign_Path(0, 20, 2, 90, true, 2);
    const float expectedY[] = {180, 160, 140, 120, 100, 80};
    for (int step = 0; step < 6; ++step) {
        const bool reached = instance->Adapt_Path();
        EXPECT_EQ(reached, step == 3) << "step " << step;
        EXPECT_NEAR(instance->x, 100, 1e-3) << "step " << step;
        EXPECT_NEAR(instance->y, expectedY[step], 1e-3) << "step " << step;
        // Still, facing up the route.
        EXPECT_FLOAT_EQ(instance->speed, 0) << "step " << step;
        EXPECT_NEAR(instance->direction, 90, 1e-3) << "step " << step;
    }
    // Continuing moved the origin by the whole turned, scaled route.
    EXPECT_NEAR(instance->m_pPathAndTimeline->m_pathYStart, 120, 1e-3);
}

TEST_F(PathInstance, APathScaledToNothingThatDoesNotMoveStaysPut)
{
    auto instance = At(10, 10);
    instance->Assign_Path(0, 0, 1, 0, true, 0);
    instance->PathAndTimeline()->m_pathScale = 0;
    instance->SetPathPosition(0.5f);
    EXPECT_FALSE(instance->Adapt_Path());
    EXPECT_FLOAT_EQ(instance->m_pPathAndTimeline->m_pathPosition, 0.5f);
    EXPECT_FLOAT_EQ(instance->x, 10);
    EXPECT_FLOAT_EQ(instance->y, 10);
}

} // namespace
