// The motion, distance and geometry script functions: what they answer, and
// the refusal of a self that is no instance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/ErrorRecord.h"
#include "data/DsGrid.h"
#include "data/DsGridServices.h"
#include "object/Instance.h"
#include "object/MotionPlanningGrid.h"
#include "object/InstanceIdTable.h"
#include "object/bindings/GameFunctionFamilies.h"
#include "sprite/MaskSprite.h"
#include "sprite/SpriteTable.h"
#include "support/BuiltinCaller.h"

namespace {

using testsupport::Num;

// Gives the tests the registered script functions, a sprite table with one solid box, and
// instances that can be found by id. Functions are called by name through the BuiltinCaller base.
class MotionFunctions : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    // Registration is done once and shared by the tests of this suite, while sprites and instances
    // are made anew for each test.
    static void SetUpTestSuite()
    {
        FINALIZE_Code_Function();
        AddMotionFunctions();
        AddMotionPlanningFunctions();
        AddGameGeometryFunctions();
    }
    static void TearDownTestSuite() { FINALIZE_Code_Function(); }
    void SetUp() override
    {
        SpriteTable_Reset(1);
        // A fully solid 16 x 16 mask with its origin at the top left, so an instance at (x, y)
        // covers x to x + 16 and y to y + 16. The expected distances below build on this.
        SpriteTable_Set(0, new MaskSprite(std::vector<std::string>(16, std::string(16, '#')), 0, 0), "box");
    }
    void TearDown() override
    {
        // Instances go first, because they refer to sprite 0 by index and should not outlive the
        // table.
        instances.clear();
        SpriteTable_Free();
    }

    // A 16 x 16 box at (x, y), known by its id.
    CInstance* Make(float x, float y)
    {
        // Ids count up from 100001. They stay unique because the vector only grows during a test.
        const int id = 100001 + int(instances.size());
        instances.push_back(std::make_unique<CInstance>(x, y, id, -1, false));
        // The plain pointer stays valid when the vector grows, since only the owning pointers move
        // and not the instances.
        CInstance* i = instances.back().get();
        // Entered in the id table by hand, so that script functions given the id as a number can
        // find the instance.
        CInstance::ms_ID2Instance.Insert(id, i);
        i->m_SpriteIndex = 0;
        // The sprite was assigned after construction, so the box must be marked for recalculation,
        // or distances could use one without the sprite's size.
        i->m_InstanceFlags |= INSTANCE_BBOX_DIRTY;
        return i;
    }

    // The handler's number run with self; -999 for no result.
    double CallAs(CInstance* self, const char* name, std::vector<RValue> args)
    {
        const RValue result = Call(name, std::move(args), self);
        // A handler that refuses leaves the result undefined. -999 is not an answer any case here
        // expects from a successful call, so the two cannot be confused.
        return result.Kind() == VALUE_UNDEFINED ? -999 : result.val;
    }

    // Owns what Make hands out; the pointers the tests hold are valid until TearDown.
    std::vector<std::unique_ptr<CInstance>> instances;
};

TEST_F(MotionFunctions, ASelfThatIsNoInstanceIsRefused)
{
    // The wording is not uniform: the motion and distance functions say "can only be called from
    // an instance", while the mp_ functions name themselves before a double colon.
    const struct {
        const char* name;
        int argc;
        const char* message;  // as logged, without the line's end
    } cases[] = {
        {"motion_set", 2, "motion_set() can only be called from an instance"},
        {"motion_add", 2, "motion_add() can only be called from an instance"},
        {"distance_to_point", 2, "distance_to_point() can only be called from an instance"},
        {"distance_to_object", 1, "distance_to_object() can only be called from an instance"},
        {"mp_linear_step", 4, "mp_linear_step :: function cannot be called from outside the scope of an instance"},
        {"mp_linear_path", 5, "mp_linear_path :: function cannot be called from outside the scope of an instance"},
        {"mp_linear_step_object", 4,
         "mp_linear_step_object :: function cannot be called from outside the scope of an instance"},
        {"mp_linear_path_object", 5,
         "mp_linear_path_object :: function cannot be called from outside the scope of an instance"},
        {"mp_potential_step", 4, "mp_potential_step :: function cannot be called from outside the scope of an instance"},
        {"mp_potential_path", 6, "mp_potential_path :: function cannot be called from outside the scope of an instance"},
        {"mp_potential_step_object", 4,
         "mp_potential_step_object :: function cannot be called from outside the scope of an instance"},
        {"mp_potential_path_object", 6,
         "mp_potential_path_object :: function cannot be called from outside the scope of an instance"},
    };
    for (const auto& c : cases) {
        // The values do not matter, only their number: the call has to be refused because of the
        // self, which CallNumber is not given here.
        std::vector<RValue> args(size_t(c.argc), Num(1));
        EXPECT_EQ(CallNumber(c.name, args), -999) << c.name;
        // The whole list is compared, so a second message, or one left over from the previous
        // case, fails the test as well.
        EXPECT_EQ(Errors(), std::vector<std::string>{c.message}) << c.name;
    }
}

TEST_F(MotionFunctions, GridFunctionsReportWhatTheyCannotUse)
{
    const double g = CallNumber("mp_grid_create", {Num(0), Num(0), Num(4), Num(3), Num(8), Num(8)});
    // The cases below use g as a valid grid, so going on without one would make them meaningless.
    ASSERT_GE(g, 0);
    // 2 x 2 on purpose, against the 4 x 3 cells of the motion grid, to reach the size mismatch
    // message with two valid grids.
    const int ds = DsGridCreate(2, 2);
    // The size limit is on the product: 16384 x 16384 is 268,435,456 cells, although neither side
    // is large by itself. g + 1 serves as an index with no grid behind it.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* message;
    } cases[] = {
        // The path is read first: a bad grid is not what is reported.
        {"mp_grid_path", {-7, 99, 0, 0, 8, 8, 0}, "Trying to assign to a non-existing path."},
        {"mp_grid_create", {0, 0, -4, 3, 8, 8}, "mp_grid_create :: cannot make a grid of -4 x 3 cells of 8 x 8"},
        {"mp_grid_create", {0, 0, 1 << 14, 1 << 14, 8, 8},
         "mp_grid_create :: cannot make a grid of 16384 x 16384 cells of 8 x 8"},
        {"mp_grid_to_ds_grid", {g, 12345}, "Invalid source or destination grid"},
        {"mp_grid_to_ds_grid", {g + 1, double(ds)}, "Invalid source or destination grid"},
        {"mp_grid_to_ds_grid", {g, double(ds)}, "Error, grid sizes do not match (mp_grid_to_ds_grid) "},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Num(a));
        EXPECT_EQ(CallNumber(c.name, args), -999) << c.name;
        EXPECT_EQ(Errors(), std::vector<std::string>{c.message}) << c.name;
    }
    // Calls the C++ function directly and turns either way of reporting into one string: the
    // message of a thrown exception, or else the first logged error. "thrown value" marks an
    // exception that carries no error record.
    const auto fromDs = [&](int mp, int from) {
        try {
            Motion_Grid_from_dsGrid(mp, from, nullptr);
        } catch (const QXQBLException& e) {
            return std::string(e.Error() ? e.Error()->message : "thrown value");
        }
        const std::vector<std::string> shown = Errors();
        return shown.empty() ? std::string("no error") : shown[0];
    };
    // Same two faults as in the table above, but in this direction the texts start with the
    // function's name.
    EXPECT_EQ(fromDs(int(g), 12345), "ds_grid_to_mp_grid :: Invalid source or destination grid");
    EXPECT_EQ(fromDs(int(g), ds), "ds_grid_to_mp_grid :: Error, grid sizes do not match");
    // The fixture's TearDown frees only instances and sprites, so the motion grids are dropped
    // here.
    FINALIZE_Motion_Grid();
}

TEST_F(MotionFunctions, MotionAndDistances)
{
    CInstance* self = Make(0, 0);
    CallAs(self, "motion_set", {Num(90), Num(5)});
    EXPECT_FLOAT_EQ(self->direction, 90);
    EXPECT_FLOAT_EQ(self->vspeed, -5);
    // Adds vectors, not speeds: (0, -5) plus (5, 0) gives (5, -5), which points to 45 degrees with
    // a length of the square root of 50.
    CallAs(self, "motion_add", {Num(0), Num(5)});
    EXPECT_FLOAT_EQ(self->direction, 45);
    EXPECT_FLOAT_EQ(self->speed, std::sqrt(50.0f));

    // The box is 0..16 on both axes; inside it the distance is 0.
    EXPECT_DOUBLE_EQ(CallAs(self, "distance_to_point", {Num(19), Num(20)}), 5.0);
    // Left of the box and level with it, so only the horizontal gap of 3 counts. The point (19,
    // 20) before it is 3 and 4 away, giving 5.
    EXPECT_DOUBLE_EQ(CallAs(self, "distance_to_point", {Num(-3), Num(8)}), 3.0);
    EXPECT_DOUBLE_EQ(CallAs(self, "distance_to_point", {Num(8), Num(16)}), 0.0);

    // Nothing named but self: the far answer.
    EXPECT_DOUBLE_EQ(CallAs(self, "distance_to_object", {Num(self->m_ID)}), 1000000.0);
    // The gap is measured between boxes, not origins: 40 - 16 = 24 across and 60 - 16 = 44 down.
    CInstance* far = Make(40, 60);   // gap 24 x 44
    // Covers -30 to -14 across, so the gap is 14. Its rows 4 to 20 overlap those of self, so
    // nothing is added vertically.
    CInstance* near = Make(-30, 4);  // gap 14 x 0
    EXPECT_FLOAT_EQ(float(CallAs(self, "distance_to_object", {Num(far->m_ID)})), std::sqrt(24.0f * 24 + 44 * 44));
    EXPECT_DOUBLE_EQ(CallAs(self, "distance_to_object", {Num(near->m_ID)}), 14.0);
    // The id still names the instance, but a deactivated one is passed over, which gives the same
    // far answer as finding nothing.
    near->m_InstanceFlags |= INSTANCE_DEACTIVATED;
    EXPECT_DOUBLE_EQ(CallAs(self, "distance_to_object", {Num(near->m_ID)}), 1000000.0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MotionFunctions, GeometryAnswers)
{
    // The rectangle functions answer 0 for apart, 1 for wholly inside and 2 for a partial overlap,
    // which includes a shared edge or a rectangle that encloses the other shape. The rectangle
    // from (4, -2) to (6, 12) has no corner in the triangle and holds none of its vertices, so
    // only crossing edges can give 2.
    const struct {
        const char* name;
        std::vector<double> args;
        // Borders matter: (3, 4) lies exactly on a circle of radius 5 and counts.
        // rectangle_in_rectangle takes its corners in any order, while point_in_rectangle with
        // swapped corners answers 0.
        double answer;
    } cases[] = {
        // The first corner is the top left, as given.
        {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
        {"point_in_rectangle", {10, 0, 0, 0, 10, 10}, 1},
        {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},
        // Edges through the first vertex count, the opposite edge does not.
        {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {10, 0, 0, 0, 10, 0, 0, 10}, 0},
        {"point_in_triangle", {0, 10, 0, 0, 10, 0, 0, 10}, 0},
        {"point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},
        {"point_in_triangle", {2, 3, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {-1, 3, 0, 0, 10, 0, 0, 10}, 0},
        {"point_in_circle", {3, 4, 0, 0, 5}, 1},
        {"point_in_circle", {3, 4.01, 0, 0, 5}, 0},
        {"rectangle_in_rectangle", {0, 0, 5, 5, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {5, 5, 0, 0, 10, 10, 0, 0}, 1},
        {"rectangle_in_rectangle", {0, 0, 10, 10, 10, 0, 20, 10}, 2},
        {"rectangle_in_rectangle", {-5, -5, 20, 20, 0, 0, 10, 10}, 2},
        {"rectangle_in_rectangle", {0, 0, 5, 5, 6, 0, 9, 9}, 0},
        // Triangle (0, 0), (10, 0), (0, 10).
        {"rectangle_in_triangle", {1, 1, 3, 3, 0, 0, 10, 0, 0, 10}, 1},
        {"rectangle_in_triangle", {5, 5, 8, 8, 0, 0, 10, 0, 0, 10}, 0},
        {"rectangle_in_triangle", {-2, 2, 0, 4, 0, 0, 10, 0, 0, 10}, 2},
        {"rectangle_in_triangle", {-5, -5, 20, 20, 0, 0, 10, 0, 0, 10}, 2},
        {"rectangle_in_triangle", {4, -2, 6, 12, 0, 0, 10, 0, 0, 10}, 2},
        {"rectangle_in_triangle", {-3, -3, -1, 20, 0, 0, 10, 0, 0, 10}, 0},
        {"rectangle_in_circle", {0, 0, 10, 10, 5, 5, 100}, 1},
        {"rectangle_in_circle", {0, 0, 10, 10, 20, 5, 10}, 2},
        {"rectangle_in_circle", {0, 0, 10, 10, 30, 5, 10}, 0},
        {"rectangle_in_circle", {0, 0, 10, 10, 5, 5, 1}, 2},
        {"scheduler_resolution_get", {}, -1},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Num(a));
        // The same function appears in many rows, so the arguments are added to tell which one
        // failed.
        std::string shown = c.name;
        for (double a : c.args) shown += " " + std::to_string(a);
        EXPECT_EQ(CallNumber(c.name, args), c.answer) << shown;
    }
    // Checked once after the loop: none of the calls, including those answering 0 or -1, may log
    // an error.
    EXPECT_TRUE(Errors().empty());
}

} // namespace
