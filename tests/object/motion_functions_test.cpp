// The motion, distance and geometry script functions: what they answer, and
// the refusal of a self that is no instance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "object/bindings/GameFunctionFamilies.h"
#include "sprite/MaskSprite.h"
#include "sprite/SpriteTable.h"
#include "support/BuiltinCaller.h"

namespace {

using testsupport::Num;

class MotionFunctions : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    static void SetUpTestSuite()
    {
        FINALIZE_Code_Function();
        AddMotionFunctions();
        AddGameGeometryFunctions();
    }
    static void TearDownTestSuite() { FINALIZE_Code_Function(); }
    void SetUp() override
    {
        SpriteTable_Reset(1);
        SpriteTable_Set(0, new MaskSprite(std::vector<std::string>(16, std::string(16, '#')), 0, 0), "box");
    }
    void TearDown() override
    {
        instances.clear();
        SpriteTable_Free();
    }

    // A 16 x 16 box at (x, y), known by its id.
    CInstance* Make(float x, float y)
    {
        const int id = 100001 + int(instances.size());
        instances.push_back(std::make_unique<CInstance>(x, y, id, -1, false));
        CInstance* i = instances.back().get();
        CInstance::ms_ID2Instance.Insert(id, i);
        i->m_SpriteIndex = 0;
        i->m_InstanceFlags |= INSTANCE_BBOX_DIRTY;
        return i;
    }

    // The handler run with self, as the interpreter runs it.
    double CallAs(CInstance* self, const char* name, std::vector<RValue> args)
    {
        const int index = Function_Find(name);
        EXPECT_GE(index, 0) << name;
        RValue result = testsupport::Undef();
        g_pFunctions[index].f_routine(result, self, self, int(args.size()), args.data());
        return result.Kind() == VALUE_UNDEFINED ? -999 : result.val;
    }

    std::vector<std::unique_ptr<CInstance>> instances;
};

TEST_F(MotionFunctions, ASelfThatIsNoInstanceIsRefused)
{
    const struct {
        const char* name;
        int argc;
        const char* message;  // as logged, without the line's end
    } cases[] = {
        {"motion_set", 2, "motion_set() can only be called from an instance"},
        {"motion_add", 2, "motion_add() can only be called from an instance"},
        {"distance_to_point", 2, "distance_to_point() can only be called from an instance"},
        {"distance_to_object", 1, "distance_to_object() can only be called from an instance"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args(size_t(c.argc), Num(1));
        EXPECT_EQ(CallNumber(c.name, args), -999) << c.name;
        EXPECT_EQ(Errors(), std::vector<std::string>{c.message}) << c.name;
    }
}

TEST_F(MotionFunctions, MotionAndDistances)
{
    CInstance* self = Make(0, 0);
    CallAs(self, "motion_set", {Num(90), Num(5)});
    EXPECT_FLOAT_EQ(self->direction, 90);
    EXPECT_FLOAT_EQ(self->vspeed, -5);
    CallAs(self, "motion_add", {Num(0), Num(5)});
    EXPECT_FLOAT_EQ(self->direction, 45);
    EXPECT_FLOAT_EQ(self->speed, std::sqrt(50.0f));

    // The box is 0..16 on both axes; inside it the distance is 0.
    EXPECT_DOUBLE_EQ(CallAs(self, "distance_to_point", {Num(19), Num(20)}), 5.0);
    EXPECT_DOUBLE_EQ(CallAs(self, "distance_to_point", {Num(-3), Num(8)}), 3.0);
    EXPECT_DOUBLE_EQ(CallAs(self, "distance_to_point", {Num(8), Num(16)}), 0.0);

    // Nothing named but self: the far answer.
    EXPECT_DOUBLE_EQ(CallAs(self, "distance_to_object", {Num(self->m_ID)}), 1000000.0);
    CInstance* far = Make(40, 60);   // gap 24 x 44
    CInstance* near = Make(-30, 4);  // gap 14 x 0
    EXPECT_FLOAT_EQ(float(CallAs(self, "distance_to_object", {Num(far->m_ID)})), std::sqrt(24.0f * 24 + 44 * 44));
    EXPECT_DOUBLE_EQ(CallAs(self, "distance_to_object", {Num(near->m_ID)}), 14.0);
    near->m_InstanceFlags |= INSTANCE_DEACTIVATED;
    EXPECT_DOUBLE_EQ(CallAs(self, "distance_to_object", {Num(near->m_ID)}), 1000000.0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MotionFunctions, GeometryAnswers)
{
    const struct {
        const char* name;
        std::vector<double> args;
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
        std::string shown = c.name;
        for (double a : c.args) shown += " " + std::to_string(a);
        EXPECT_EQ(CallNumber(c.name, args), c.answer) << shown;
    }
    EXPECT_TRUE(Errors().empty());
}

} // namespace
