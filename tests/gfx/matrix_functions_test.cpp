// The matrix functions as game code sees them: the device's matrices read
// and replaced, transforms built and applied, and the matrix stack checked
// step by step against a small model kept here in double precision.
#include <array>
#include <cmath>
#include <functional>

#include "ScriptGfxFixture.h"
#include "draw/3DFamilies.h"

namespace {

using testsupport::ArrayOf;
using testsupport::Num;
using testsupport::Str;
using testsupport::Undef;
using Args = std::vector<RValue>;
using Mat = std::array<double, 16>;

// Matrices are held row by row in the order the game's arrays use, so they can be compared element
// by element.
Mat Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
// The model's own product, in double precision and independent of the code under test. Points are
// row vectors, so a is applied first and b second.
Mat Times(const Mat& a, const Mat& b)
{
    Mat r{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            for (int k = 0; k < 4; ++k) r[4 * row + col] += a[4 * row + k] * b[4 * k + col];
    return r;
}
Mat Translation(double x, double y, double z)
{
    Mat m = Identity();
    m[12] = x, m[13] = y, m[14] = z;
    return m;
}
// The last diagonal element stays 1, so w is not scaled and a translation multiplied in later
// keeps its size.
Mat Scale(double s)
{
    Mat m = Identity();
    m[0] = m[5] = m[10] = s;
    return m;
}

// Gives a new 16-element array on each call, as the functions take their matrices from game
// arrays.
RValue ArrayFrom(const Mat& m)
{
    Args items;
    for (double v : m) items.push_back(Num(v));
    return ArrayOf(items);
}
// An array of any length, which is how the wrong sizes for the refusal tests are made.
RValue Numbers(std::initializer_list<double> values)
{
    Args items;
    for (double v : values) items.push_back(Num(v));
    return ArrayOf(items);
}

// Calls the functions by name as a game would and turns their array results into plain numbers, so
// tests can compare them with the model.
class MatrixFunctions : public ScriptGfxTest {
protected:
    void SetUp() override
    {
        ScriptGfxTest::SetUp();
        // The stack outlives a single test, so each one starts from a fresh game's stack.
        MatrixStack_Reset();
    }
    // The numbers of an array result; empty for anything else.
    static std::vector<double> Values(RValue v)
    {
        // An undefined result becomes an empty vector. That makes a refused call show up as a size
        // mismatch or through empty().
        std::vector<double> out;
        if (v.Kind() == VALUE_ARRAY)
            for (int i = 0; i < v.pRefArray->m_length; ++i) out.push_back(v.pRefArray->m_pItems[i].val);
        // The result belongs to this function, which releases it once its numbers have been copied
        // out.
        RELEASE_RValue(&v);
        return out;
    }
    static void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const std::string& what)
    {
        // Stops before the loop can index past the shorter vector. It leaves this helper only, and
        // the calling test goes on.
        ASSERT_EQ(got.size(), want.size()) << what;
        // The matrices are kept in single precision on the other side, so exact equality with the
        // doubles can't be asked for.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " element " << i;
    }
    // Where the matrix takes a point.
    std::vector<double> Apply(const std::function<RValue()>& matrix, double x, double y, double z)
    {
        // The matrix comes as a function so that a new array is built for the call. With four
        // arguments the result has three numbers and no w.
        return Values(Call("matrix_transform_vertex", {matrix(), Num(x), Num(y), Num(z)}));
    }
};

TEST_F(MatrixFunctions, BuiltTransformsMovePointsWhereExpected)
{
    // Returns a function that makes the call later, from the loop below. The arguments are
    // captured by value because the parameter is gone by then. Their order is position, rotation
    // in degrees, scale.
    const auto build = [this](std::vector<double> a) {
        return [this, a] {
            Args args;
            for (double v : a) args.push_back(Num(v));
            return Call("matrix_build", args);
        };
    };
    // The eye is at z = -10 and looks at the origin. The up vector has length 5 on purpose: the
    // result must not be stretched by it, so a point at y = 1 stays at 1.
    const auto lookat = [this] {
        return Call("matrix_build_lookat", {Num(0), Num(0), Num(-10), Num(0), Num(0), Num(0), Num(0), Num(5), Num(0)});
    };
    // The origin moves to 1 and is then doubled to 2. Applied the other way round it would stay at
    // 1.
    const auto product = [this] { return Call("matrix_multiply", {ArrayFrom(Translation(1, 0, 0)), ArrayFrom(Scale(2))}); };
    struct Case {
        const char* what;
        std::function<RValue()> matrix;
        std::array<double, 3> in;
        std::vector<double> out;
    };
    // The combined rows pin down the order of steps. With a z rotation of 90, (0, 1, 0) turns to
    // (1, 0, 0) and the x scale of 2 then makes it (2, 0, 0); scaling first would leave 1. With y
    // and x rotations, (1, 0, 0) goes to (0, 0, 1) about y and then to (0, 1, 0) about x.
    const std::vector<Case> cases = {
        {"z rotation of 90", build(std::vector<double>{0, 0, 0, 0, 0, 90, 1, 1, 1}), {1, 0, 0}, {0, -1, 0}},
        {"scaled along the world x after the rotation", build(std::vector<double>{0, 0, 0, 0, 0, 90, 2, 1, 1}), {0, 1, 0}, {2, 0, 0}},
        {"... and x still goes to -y", build(std::vector<double>{0, 0, 0, 0, 0, 90, 2, 1, 1}), {1, 0, 0}, {0, -1, 0}},
        {"y rotation of 90", build(std::vector<double>{0, 0, 0, 0, 90, 0, 1, 1, 1}), {0, 0, 1}, {-1, 0, 0}},
        {"x rotation of 90", build(std::vector<double>{0, 0, 0, 90, 0, 0, 1, 1, 1}), {0, 1, 0}, {0, 0, -1}},
        {"y first, then x", build(std::vector<double>{0, 0, 0, 90, 90, 0, 1, 1, 1}), {1, 0, 0}, {0, 1, 0}},
        {"translation", build(std::vector<double>{3, 4, 5, 0, 0, 0, 1, 1, 1}), {1, 1, 1}, {4, 5, 6}},
        {"look-at puts the target in front", lookat, {0, 0, 0}, {0, 0, 10}},
        {"look-at keeps up as up", lookat, {0, 1, 0}, {0, 1, 10}},
        {"translate, then scale", product, {0, 0, 0}, {2, 0, 0}},
    };
    for (const Case& c : cases) ExpectNear(Apply(c.matrix, c.in[0], c.in[1], c.in[2]), c.out, c.what);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(MatrixFunctions, ProjectionsInverseAndFourComponentTransforms)
{
    // The three projection builders take four numbers ending in near and far. The first two are
    // width and height, or field of view and aspect.
    const auto projection = [this](const char* name, double a, double b, double n, double f) {
        return Values(Call(name, {Num(a), Num(b), Num(n), Num(f)}));
    };
    const Mat id = Identity();
    const std::vector<double> identity(id.begin(), id.end());
    // A zero width gives the identity without an error here, unlike the two perspective functions
    // below.
    ExpectNear(projection("matrix_build_projection_ortho", 0, 10, 1, 100), identity, "ortho of width 0");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    // 2/4 = 0.5, 2/8 = 0.25 and 1/(10 - 0) = 0.1. With near at 0 there is no offset in z.
    ExpectNear(projection("matrix_build_projection_ortho", 4, 8, 0, 10),
               {0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, 1}, "ortho");
    // 2 * near / width = 1 and 2 * near / height = 0.5. Depth uses 3 / (3 - 1) = 1.5 and -1 * 1.5,
    // and the 1 in element 11 moves z into w.
    ExpectNear(projection("matrix_build_projection_perspective", 2, 4, 1, 3),
               {1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1.5, 1, 0, 0, -1.5, 0}, "perspective");
    // Half of 90 degrees has a tangent of 1, so the y scale is 1 and the x scale is that over the
    // aspect of 2.
    ExpectNear(projection("matrix_build_projection_perspective_fov", 90, 2, 1, 3),
               {0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.5, 1, 0, 0, -1.5, 0}, "perspective by field of view in degrees");
    EXPECT_TRUE(projection("matrix_build_projection_perspective", 0, 4, 1, 3).empty());
    EXPECT_TRUE(projection("matrix_build_projection_perspective_fov", 90, 0, 1, 3).empty());
    // Both refusals are collected in one reading, in the order of the calls.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"matrix_build_projection_perspective() - can't have width or height of zero",
                                                  "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"}));

    // The inverse undoes the transform; a singular matrix has none.
    const std::vector<double> m = Values(Call("matrix_build", {Num(3), Num(-2), Num(7), Num(30), Num(45), Num(60), Num(2), Num(1), Num(0.5)}));
    Mat built;
    std::copy(m.begin(), m.end(), built.begin());
    const std::vector<double> inverse = Values(Call("matrix_inverse", {ArrayFrom(built)}));
    // Checked ahead of the copy, so a refused inverse ends the test here and does not leave inv
    // unset.
    ASSERT_EQ(inverse.size(), 16u);
    Mat inv;
    std::copy(inverse.begin(), inverse.end(), inv.begin());
    // Multiplied by the model, so the inverse is not judged by the game's own matrix_multiply.
    const Mat round = Times(built, inv);
    ExpectNear(std::vector<double>(round.begin(), round.end()), identity, "matrix times its inverse");
    // A matrix of zeros has determinant 0. The answer is undefined and no error is raised, as the
    // last check of this test confirms.
    EXPECT_EQ(Text(Call("matrix_inverse", {ArrayFrom(Mat{})})), "undefined");

    // Four components: w given, or 1 when undefined; into a new array or one given.
    ExpectNear(Values(Call("matrix_transform_vertex", {ArrayFrom(Translation(1, 2, 3)), Num(1), Num(1), Num(1), Num(0)})),
               {1, 1, 1, 0}, "w of 0 is not moved");
    ExpectNear(Values(Call("matrix_transform_vertex", {ArrayFrom(Translation(1, 2, 3)), Num(1), Num(1), Num(1), Undef()})),
               {2, 3, 4, 1}, "w undefined is 1");
    // The array to write into is passed as the sixth argument. A second reference to it is taken
    // first, so its contents can be read after the call.
    RValue into = Numbers({9, 9, 9, 9});
    RValue keep;
    // Gives keep a definite kind before it is assigned to.
    SetUndefined(&keep);
    ASSIGN_RValue(&keep, &into);
    // With an array to fill, the function returns undefined and the numbers are found in the
    // array: 1, 2, 3 times 3, and w unchanged at 1.
    EXPECT_EQ(Text(Call("matrix_transform_vertex", {ArrayFrom(Scale(3)), Num(1), Num(2), Num(3), Num(1), into})), "undefined");
    EXPECT_EQ(Text(keep), "[3,6,9,1]");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// The slots are 0 view, 1 projection and 2 world. Each gets its own matrix, so a mix-up between
// slots would be noticed.
TEST_F(MatrixFunctions, DeviceMatricesReadAndReplacedBySlot)
{
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        // The slot number goes into both the scale and the translation. For slot 1 the diagonal is
        // 3, 3, 3, 1 and the last row 1, 1, 2, 1.
        const Mat m = Times(Scale(slot + 2), Translation(slot, 1, 2));
        Call("matrix_set", {Num(slot), ArrayFrom(m)});
        ExpectNear(Values(Call("matrix_get", {Num(slot)})), std::vector<double>(m.begin(), m.end()), "read back");
        // Into an array the game gives, whose strings are released.
        Args sixteen;
        // Filled with strings, which are reference counted, so overwriting the elements has more
        // to do than storing a number.
        for (int i = 0; i < 16; ++i) sixteen.push_back(Str("old"));
        RValue given = ArrayOf(sixteen), keep;
        SetUndefined(&keep);
        // A second reference, through which the filled array is read once the call is over.
        ASSIGN_RValue(&keep, &given);
        EXPECT_EQ(Text(Call("matrix_get", {Num(slot), given})), "undefined");
        ExpectNear(Values(keep), std::vector<double>(m.begin(), m.end()), "written into the given array");
    }
    // The world-view-projection product follows.
    const Mat wvp = Times(Times(Times(Scale(4), Translation(2, 1, 2)), Times(Scale(2), Translation(0, 1, 2))),
                          Times(Scale(3), Translation(1, 1, 2)));
    // The expected product is slot 2 times slot 0 times slot 1, that is world, view, projection,
    // using the matrices the loop left in place. Its elements reach 4 * 2 * 3 = 24 and more, so
    // the tolerance is wider than for single matrices.
    const float* got = g_Matrices[MATRIX_WORLD_VIEW_PROJECTION].m;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], wvp[i], 1e-4) << i;
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// Covers wrong counts, wrong types and wrong sizes, for inputs as well as for the optional result
// array.
TEST_F(MatrixFunctions, MisusesRaiseTheirTexts)
{
    // The arguments come from a std::function and not a plain function pointer, because one row
    // captures the helper below.
    struct Case {
        const char* name;
        std::function<Args()> args;
        const char* error;
    };
    // The full set of nine numbers matrix_build needs, so that a tenth argument is judged as the
    // result matrix.
    const auto nine = [] {
        Args a;
        for (int i = 0; i < 9; ++i) a.push_back(Num(1));
        return a;
    };
    // A row is wrong in one respect and valid in the others, so its text can come from one check
    // alone. The field of view row, for instance, has a usable near of 1 and far of 2 and fails on
    // its fifth argument. Some texts carry the function's name and some do not, and they are
    // compared in full.
    const std::vector<Case> cases = {
        {"matrix_get", [] { return Args{}; }, "matrix_get::Illegal argument count expected 1 or 2 got 0"},
        {"matrix_get", [] { return Args{Num(3)}; }, "Illegal matrix type"},
        {"matrix_get", [] { return Args{Num(0), Numbers({1, 2})}; }, "matrix_get::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_set", [] { return Args{Num(3), ArrayFrom(Identity())}; }, "Illegal matrix type"},
        {"matrix_set", [] { return Args{Num(0), Num(1)}; }, "Illegal argument type, expecting matrix"},
        {"matrix_set", [] { return Args{Num(0), Numbers({1, 2, 3})}; }, "Illegal matrix"},
        {"matrix_build", [] { return Args{Num(1)}; }, "matrix_build::Illegal argument count expected 9 or 10 got 1"},
        {"matrix_build", [&] { Args a = nine(); a.push_back(Num(0)); return a; }, "matrix_build::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_build_lookat", [] { return Args{}; }, "matrix_build_lookat::Illegal argument count expected 9 or 10 got 0"},
        {"matrix_build_projection_ortho", [] { return Args{Num(1)}; }, "matrix_build_projection_ortho::Illegal argument count expected 4 or 5 got 1"},
        {"matrix_build_projection_perspective_fov", [] { return Args{Num(1), Num(1), Num(1), Num(2), Str("x")}; },
         "matrix_build_projection_perspective_fov::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_multiply", [] { return Args{ArrayFrom(Identity())}; }, "Illegal argument count expected 2 or 3 got 1"},
        {"matrix_multiply", [] { return Args{ArrayFrom(Identity()), Num(1)}; }, "Illegal argument type expected array"},
        {"matrix_multiply", [] { return Args{ArrayFrom(Identity()), Numbers({1})}; }, "Illegal matrix expected array with 16 elements"},
        {"matrix_transform_vertex", [] { return Args{Num(1), Num(1), Num(1), Num(1)}; }, "Illegal argument type"},
        {"matrix_transform_vertex", [] { return Args{ArrayFrom(Identity()), Num(1), Num(1), Num(1), Num(1), Numbers({1, 2, 3})}; },
         "matrix_transform_vertex::Illegal result matrix, expecting an array with 4 elements"},
        {"matrix_inverse", [] { return Args{}; }, "matrix_inverse: Illegal argument count expected 1 got 0"},
        {"matrix_inverse", [] { return Args{Num(1)}; }, "matrix_inverse: Illegal argument type expected array"},
        {"matrix_inverse", [] { return Args{Numbers({1})}; }, "matrix_inverse: Illegal matrix expected array with 16 elements"},
        {"matrix_stack_set", [] { return Args{}; }, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set", [] { return Args{Numbers({1})}; }, "matrix_stack_set() - Illegal matrix"},
    };
    // A recognisable view is set beforehand. Two of the refused matrix_set calls name this same
    // slot, and the check after the loop shows that they wrote nothing to it.
    const Mat view = Translation(5, 6, 7);
    Call("matrix_set", {Num(0), ArrayFrom(view)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(Call(c.name, c.args())), "undefined");
        // One error per call and nothing carried over from the row before.
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    }
    ExpectNear(Values(Call("matrix_get", {Num(0)})), std::vector<double>(view.begin(), view.end()), "view untouched");
}

// Each step runs on the functions and on the model; after each the top and
// emptiness must agree.
TEST_F(MatrixFunctions, StackFollowsTheModel)
{
    // The back of the vector is the top of the stack. The base entry is always there, so a size of
    // 1 is what the game calls empty.
    std::vector<Mat> model(1, Mat{});  // a fresh game's base is all zeros
    // Compares what the game can see: the top matrix and the empty flag. Deeper entries are
    // verified when the pops bring them up.
    const auto check = [&](const std::string& step) {
        ExpectNear(Values(Call("matrix_stack_top", {})), std::vector<double>(model.back().begin(), model.back().end()), step);
        EXPECT_EQ(CallText("matrix_stack_is_empty", {}), model.size() == 1 ? "1" : "0") << step;
    };
    check("fresh");
    const Mat t = Translation(1, 2, 3), s = Scale(2);
    // The same step twice over, once through the game's functions and once on the model.
    struct Step {
        const char* what;
        std::function<void()> run;
        std::function<void()> model;
    };
    // A pushed matrix is multiplied on the left of the top, so it acts first. Pushing the scale on
    // t keeps the translation at (1, 2, 3), where the other order would give (2, 4, 6). Pushing t
    // on that gives 2 * (1, 2, 3) + (1, 2, 3) = (3, 6, 9). Three pops undo the three pushes and
    // reach the identity again, which shows that "set" changed the copy and not the base.
    const std::vector<Step> steps = {
        {"clear", [&] { Call("matrix_stack_clear", {}); }, [&] { model.assign(1, Identity()); }},
        {"push a copy", [&] { Call("matrix_stack_push", {}); }, [&] { model.push_back(model.back()); }},
        {"set", [&] { Call("matrix_stack_set", {ArrayFrom(t)}); }, [&] { model.back() = t; }},
        {"push a scale: applied before the top", [&] { Call("matrix_stack_push", {ArrayFrom(s)}); },
         [&] { model.push_back(Times(s, model.back())); }},
        {"push a translation", [&] { Call("matrix_stack_push", {ArrayFrom(t)}); }, [&] { model.push_back(Times(t, model.back())); }},
        {"pop", [&] { Call("matrix_stack_pop", {}); }, [&] { model.pop_back(); }},
        {"pop", [&] { Call("matrix_stack_pop", {}); }, [&] { model.pop_back(); }},
        {"pop", [&] { Call("matrix_stack_pop", {}); }, [&] { model.pop_back(); }},
        {"set the base", [&] { Call("matrix_stack_set", {ArrayFrom(s)}); }, [&] { model.back() = s; }},
        {"pop at the bottom makes the base the identity", [&] { Call("matrix_stack_pop", {}); },
         [&] { model.back() = Identity(); }},
    };
    // Both sides are advanced before the check, and the steps build on one another, so their order
    // matters.
    for (const Step& step : steps) {
        step.run();
        step.model();
        check(step.what);
    }
    EXPECT_EQ(Errors(), std::vector<std::string>{});

    // Fifty pushes fit; the next is refused. A push refused for its argument
    // still goes one deeper.
    for (int i = 0; i < 49; ++i) Call("matrix_stack_push", {});
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    // The fiftieth push. Its argument is refused, yet it takes the last place.
    Call("matrix_stack_push", {Num(1)});
    EXPECT_EQ(Errors(), std::vector<std::string>{"matrix_stack_push() - argument must be matrix"});
    // The fifty-first finds no room, which it would have if the refused push had not counted.
    Call("matrix_stack_push", {});
    EXPECT_EQ(Errors(), std::vector<std::string>{"matrix_stack_push() - stack is full"});
    Call("matrix_stack_clear", {});
    // An array of the wrong length has a different text from an argument that isn't an array.
    Call("matrix_stack_push", {Numbers({1, 2})});
    EXPECT_EQ(Errors(), std::vector<std::string>{"matrix_stack_push() - matrix not valid"});
    // After the clear the one push was refused, and still the stack is no longer empty.
    EXPECT_EQ(CallText("matrix_stack_is_empty", {}), "0");
}

} // namespace
