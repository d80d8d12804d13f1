// The maths script functions: registration, rounding and sign rules, the
// epsilon around sqrt and the arc functions with their error texts,
// min/max/mean/median, clamp and lerp, and the epsilon setter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "MathCall.h"
#include "lib/RandomMathFunctions.h"
#include "lib/StandIns.h"
#include "vm/ConvInstructions.h"

namespace {

using mathtest::MathFunctions;
using mathtest::Num;
using mathtest::Same;
using mathtest::Str;

constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST_F(MathFunctions, RegistersEveryNameInOrderWithItsCount)
{
    // Empties the function table first, so that the entries registered next start at index 0 and
    // can be compared by position.
    FINALIZE_Code_Function();
    AddRandomMathFunctions();
    AddGeometryFunctions();
    struct Entry {
        const char* name;
        int argc;
    };
    // The order is that of registration, with the geometry functions last. A count of -1 stands
    // for any number of arguments.
    const std::vector<Entry> expected = {
        {"random", 1}, {"random_range", 2}, {"irandom", 1}, {"irandom_range", 2}, {"random_set_seed", 1},
        {"random_get_seed", 0}, {"randomize", 0}, {"randomise", 0}, {"choose", -1}, {"abs", 1}, {"round", 1},
        {"floor", 1}, {"ceil", 1}, {"sign", 1}, {"frac", 1}, {"sqrt", 1}, {"sqr", 1}, {"exp", 1}, {"ln", 1},
        {"log10", 1}, {"log2", 1}, {"sin", 1}, {"cos", 1}, {"tan", 1}, {"dsin", 1}, {"dcos", 1}, {"dtan", 1},
        {"arcsin", 1}, {"arccos", 1}, {"arctan", 1}, {"darcsin", 1}, {"darccos", 1}, {"darctan", 1},
        {"arctan2", 2}, {"darctan2", 2}, {"degtorad", 1}, {"radtodeg", 1}, {"power", 2}, {"logn", 2},
        {"min", -1}, {"max", -1}, {"mean", -1}, {"median", -1}, {"clamp", 3}, {"lerp", 3},
        {"math_set_epsilon", 1}, {"math_get_epsilon", 0},
        {"point_distance", 4}, {"point_distance_3d", 6}, {"dot_product", 4}, {"dot_product_3d", 6},
        {"dot_product_normalised", 4}, {"dot_product_normalized", 4}, {"dot_product_3d_normalised", 6},
        {"dot_product_3d_normalized", 6}, {"point_direction", 4}, {"lengthdir_x", 2}, {"lengthdir_y", 2},
        {"angle_difference", 2}};
    // Stops on a mismatch, because the loop indexes expected by the size of the real table.
    ASSERT_EQ(g_FunctionCount, int(expected.size()));
    for (int i = 0; i < g_FunctionCount; ++i) {
        EXPECT_STREQ(g_pFunctions[i].f_name, expected[i].name) << i;
        EXPECT_EQ(g_pFunctions[i].f_argnumb, expected[i].argc) << expected[i].name;
    }
    // Both spellings must share one routine, so that a change to one reaches the other.
    auto handler = [](const char* name) { return g_pFunctions[Function_Find(name)].f_routine; };
    EXPECT_EQ(handler("randomize"), handler("randomise"));
    EXPECT_EQ(handler("dot_product_normalised"), handler("dot_product_normalized"));
    EXPECT_EQ(handler("dot_product_3d_normalised"), handler("dot_product_3d_normalized"));
}

TEST_F(MathFunctions, RoundingSignAndFraction)
{
    struct Case {
        const char* name;
        double x;
        double want;   // compared bit for bit: the sign of zero counts
    };
    // round takes ties to the even neighbour, and small negatives give a positive zero, unlike
    // ceil, which keeps -0.0. The value 4503599627370497 is 2^52 + 1: adding a half and flooring
    // would turn it into ...498, so it rules out that shortcut.
    const Case cases[] = {
        {"round", 2.5, 2},        {"round", 3.5, 4},         {"round", -2.5, -2},     {"round", -0.5, 0},
        {"round", -0.4, 0},       {"round", 0.5000001, 1},   {"round", kInf, kInf},   {"round", -kInf, -kInf},
        {"round", kNaN, kNaN},    {"round", 4503599627370497.0, 4503599627370497.0},
        // Beyond the 64-bit integers a double is already whole and stays itself.
        {"round", 1e20, 1e20},    {"round", -1e300, -1e300},
        {"floor", -1.5, -2},      {"ceil", -1.5, -1},        {"ceil", -0.5, -0.0},
        {"sign", 3, 1},           {"sign", -0.001, -1},      {"sign", 0, 0},          {"sign", -0.0, 0},
        {"sign", kNaN, -1},       {"frac", -1.25, -0.25},    {"frac", 3.75, 0.75},    {"frac", -2, 0.0},
        {"abs", -0.0, 0},         {"abs", -3, 3},            {"abs", -kNaN, kNaN},    {"sqr", -3, 9},
        {"log2", 8, 3},           {"log2", 0, -kInf},        {"ln", -1, kNaN},        {"exp", 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Same(Real(c.name, {c.x}), c.want)) << c.name << "(" << c.x << ") = " << Real(c.name, {c.x});
    EXPECT_FALSE(std::signbit(Real("abs", {-kNaN}))) << "abs clears the sign bit, also of NaN";
    EXPECT_EQ(QXQBL_sign(-7), -1);
    EXPECT_EQ(QXQBL_sign(kNaN), -1);
}

TEST_F(MathFunctions, DegreeFunctionsMultiplyBeforeDividing)
{
    // No special case makes multiples of 90 exact.
    EXPECT_EQ(Real("dsin", {180}), std::sin(180 * kPi / 180));
    // The double nearest to pi is not pi, so its sine is about 1.2e-16 rather than zero.
    EXPECT_NE(Real("dsin", {180}), 0);
    EXPECT_EQ(Real("dcos", {60}), std::cos(60 * kPi / 180));
    // Multiplying by pi first and dividing by 180 afterwards is part of the expected result: a
    // factor worked out beforehand can differ in the last bit, and these comparisons are exact.
    EXPECT_EQ(Real("degtorad", {1}), 1 * kPi / 180);
    EXPECT_EQ(QXQBL_degtorad(33), 33 * kPi / 180);
    EXPECT_EQ(Real("radtodeg", {1}), 180 / kPi);
    EXPECT_EQ(Real("darctan2", {1, 1}), std::atan2(1.0, 1.0) * 180 / kPi);
    EXPECT_EQ(Real("darctan", {1}), 45);
    // The base comes first: the logarithm of 8 to base 2.
    EXPECT_EQ(Real("logn", {2, 8}), 3);
    EXPECT_EQ(Real("power", {2, 10}), 1024);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MathFunctions, SqrtAllowsNegativesWithinTheEpsilon)
{
    // A negative within the epsilon counts as zero and gives a positive zero, as does -0.0.
    EXPECT_TRUE(Same(Real("sqrt", {-1e-6}), 0.0));
    EXPECT_TRUE(Same(Real("sqrt", {-0.0}), 0.0));
    EXPECT_EQ(Real("sqrt", {2}), std::sqrt(2.0));
    EXPECT_EQ(Real("sqrt", {kInf}), kInf);
    EXPECT_TRUE(Errors().empty());

    struct Case {
        double x;
        const char* error;
    };
    // Minus infinity is reported as a negative number, and NaN has a text of its own.
    for (const Case c : {Case{-0.1, "Cannot apply sqrt to negative number."}, Case{-kInf, "Cannot apply sqrt to negative number."},
                         Case{kNaN, "Cannot apply sqrt to NaN"}}) {
        RValue r = Call("sqrt", {Num(c.x)});
        EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << c.x;
        // Exactly one message is expected in each round, so Errors must hand over the messages and
        // leave none behind for the next.
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error}) << c.x;
    }
    // The tolerance follows the epsilon.
    Call("math_set_epsilon", {Num(0.5)});
    EXPECT_TRUE(Same(Real("sqrt", {-0.1}), 0.0));
    // The epsilon is global, so it is set back for the tests that follow.
    Call("math_set_epsilon", {Num(1e-5)});
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MathFunctions, ArcFunctionsClampWithinTheEpsilonAndRefuseBeyond)
{
    struct Case {
        const char* name;
        double x;
        double want;
    };
    // 1.000001 exceeds 1 by 1e-6, inside the epsilon of 1e-5, and is answered as if it were
    // exactly 1.
    const Case inRange[] = {
        {"arcsin", 1.000001, kPi / 2}, {"arcsin", -1.000001, -kPi / 2}, {"arcsin", 0.5, std::asin(double(0.5f))},
        {"darcsin", 1.000001, 90},     {"darcsin", -1.000001, -90},     {"darcsin", 0.5, std::asin(0.5) * 180 / kPi},
        {"arccos", 1.000001, 0},       {"arccos", -1.000001, kPi},      {"arccos", 0.3, std::acos(0.3)},
        {"darccos", 1.000001, 0},      {"darccos", -1.000001, 180},     {"arctan", 1, kPi / 4},
    };
    for (const Case& c : inRange) EXPECT_EQ(Real(c.name, {c.x}), c.want) << c.name << "(" << c.x << ")";
    // arcsin alone reads single precision: 0.1 arrives as 0.1f.
    EXPECT_EQ(Real("arcsin", {0.1}), std::asin(double(0.1f)));
    // darcsin works on the full double 0.1, so after conversion to radians the two results still
    // differ.
    EXPECT_NE(Real("arcsin", {0.1}), Real("darcsin", {0.1}) * kPi / 180);
    EXPECT_TRUE(Errors().empty());

    // Even 1.0001 is refused, being 1e-4 over the limit, ten times the epsilon. The zeros only
    // fill the struct.
    const Case outside[] = {{"arcsin", 1.1, 0}, {"darcsin", -1.1, 0}, {"arccos", 1.0001, 0}, {"darccos", kNaN, 0},
                            {"arcsin", kNaN, 0}};
    for (const Case& c : outside) {
        RValue r = Call(c.name, {Num(c.x)});
        EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
        // The degree versions report under the name of the radian function, so the expected text
        // depends only on sine or cosine.
        const bool sine = std::string(c.name).find("sin") != std::string::npos;
        EXPECT_EQ(Errors(), std::vector<std::string>{sine ? "Error in function arcsin()." : "Error in function arccos()."})
            << c.name << "(" << c.x << ")";
    }
}

TEST_F(MathFunctions, MinAndMaxAnswerTheWinningArgumentItself)
{
    EXPECT_EQ(Real("min", {}), 0);
    EXPECT_EQ(Real("max", {}), 0);
    EXPECT_EQ(Real("min", {3, -1, 2}), -1);
    EXPECT_EQ(Real("max", {3, -1, 7}), 7);
    // The first of equal values wins: the sign of zero shows which.
    EXPECT_TRUE(Same(Real("min", {-0.0, 0.0}), -0.0));
    EXPECT_TRUE(Same(Real("max", {0.0, -0.0}), 0.0));
    // A NaN never replaces, but a leading NaN is never replaced either.
    EXPECT_EQ(Real("max", {1, kNaN, 2}), 2);
    EXPECT_TRUE(std::isnan(Real("min", {kNaN, 1})));

    // A string that reads as a number stays a string.
    RValue r = Call("max", {Num(1), Str("5"), Num(4)});
    ASSERT_EQ(r.Kind(), VALUE_STRING);
    EXPECT_STREQ(r.pRefString->m_thing, "5");
    // The result holds a reference to the string, which the caller has to give back.
    RELEASE_RValue(&r);
    EXPECT_TRUE(Errors().empty());

    // Values that are no numbers are the reader's error.
    RValue undefined;
    SetUndefined(&undefined);
    Call("min", {Num(1), undefined});
    // Messages count arguments from 1, so the second value is argument 2.
    EXPECT_EQ(Errors(), std::vector<std::string>{"min argument 2 incorrect type (undefined) expecting a Number (QXGR)"});
}

TEST_F(MathFunctions, MeanAndMedian)
{
    EXPECT_EQ(Real("mean", {}), 0);
    EXPECT_EQ(Real("mean", {1, 2, 3, 4}), 2.5);
    EXPECT_EQ(Real("median", {}), 0);
    EXPECT_EQ(Real("median", {5}), 5);
    // Sorted this is 1, 2, 3, 4, and index 4 / 2 = 2 holds the 3; the two middle values are not
    // averaged.
    EXPECT_EQ(Real("median", {4, 1, 3, 2}), 3) << "an even count answers the upper middle";
    EXPECT_EQ(Real("median", {9, -1, 7}), 7);
    // NaN sorts after every number.
    EXPECT_EQ(Real("median", {kNaN, 1, kNaN, 3, 2}), 3);
    // Sorted this is 1, NaN, NaN, so the middle one is a NaN.
    EXPECT_TRUE(std::isnan(Real("median", {kNaN, 1, kNaN})));
    EXPECT_EQ(Real("median", {kInf, -kInf, kInf}), kInf);

    // More values than fit the handler's small buffer.
    std::vector<RValue> many;
    // 17 and 41 have no common factor, so this gives each number from 0 to 40 once, out of order.
    // The middle one, at index 20, is 20.
    for (int i = 0; i < 41; ++i) many.push_back(Num((i * 17) % 41));
    EXPECT_EQ(Real("median", many), 20);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MathFunctions, ClampAndLerp)
{
    // With the bounds swapped, 5 is first raised to 10 and then cut to 0.
    EXPECT_EQ(Real("clamp", {5, 10, 0}), 0) << "the upper bound is applied last";
    EXPECT_EQ(Real("clamp", {5, 0, 10}), 5);
    EXPECT_EQ(Real("clamp", {-5, 0, 10}), 0);
    EXPECT_EQ(Real("lerp", {10, 20, 0.25}), 12.5);
    // 10 + (20 - 10) * 2 = 30.
    EXPECT_EQ(Real("lerp", {10, 20, 2}), 30) << "t is not clamped";
    // One rounding: rounding the product first gives 0.11000000000000001.
    EXPECT_EQ(Real("lerp", {0.1, 0.2, 0.1}), 0.11);
}

TEST_F(MathFunctions, EpsilonSetterKeepsOnlyValuesFromZeroBelowOne)
{
    // Static, because the hook is a plain function pointer and a lambda turned into one cannot
    // capture locals.
    static int hookCode = -1;
    static void* hookAddress = nullptr;
    g_pSetLLVMVar = [](int code, void* address) {
        hookCode = code;
        hookAddress = address;
    };
    // Kept so that the test can put back the global epsilon it overwrites.
    const double saved = QBLMathEpsilon;
    struct Case {
        double set;
        double after;
    };
    // The order matters: the refused values must leave the 0.25 set first. Zero is accepted but
    // stored as 1e-11, so the epsilon does not become exactly zero.
    const Case cases[] = {{0.25, 0.25}, {1, 0.25}, {-0.1, 0.25}, {kNaN, 0.25}, {kInf, 0.25}, {0, 1e-11}, {0.999, 0.999}};
    for (const Case c : cases) {
        RValue r = Call("math_set_epsilon", {Num(c.set)});
        EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(QBLMathEpsilon, c.after) << c.set;
        EXPECT_EQ(Real("math_get_epsilon", {}), c.after) << c.set;
    }
    EXPECT_EQ(hookCode, 1);
    // The hook receives the address of the variable itself, not a copy of its value.
    EXPECT_EQ(hookAddress, &QBLMathEpsilon);
    // The hook is global, so it is taken out again before other tests set the epsilon.
    g_pSetLLVMVar = nullptr;
    QBLMathEpsilon = saved;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MathFunctions, MissingArgumentsAreReportedNotReadFromBeyondTheCall)
{
    struct Case {
        const char* name;
        int given;
        const char* error;
    };
    // Each error names the first argument beyond the given count, so clamp with 2 values complains
    // about argument 3. The ending QXGF appears for functions that read single precision, and
    // irandom_range has no such ending.
    const Case cases[] = {
        {"sin", 0, "sin argument 1 incorrect type (undefined) expecting a Number (QXGR)"},
        {"clamp", 2, "clamp argument 3 incorrect type (undefined) expecting a Number (QXGR)"},
        {"arcsin", 0, "arcsin argument 1 incorrect type (undefined) expecting a Number (QXGF)"},
        {"point_distance", 3, "point_distance argument 4 incorrect type (undefined) expecting a Number (QXGF)"},
        {"irandom_range", 1, "irandom_range argument 2 incorrect type (undefined) expecting a Number"},
    };
    for (const Case& c : cases) {
        // The call's values sit inside a larger block, as on the stack.
        std::vector<RValue> block(8, Num(0.5));
        // All eight values in the block are valid numbers. A handler that ignored the count would
        // pick up 0.5 from beyond the call and report nothing, which the check below would catch.
        const int index = Function_Find(c.name);
        RValue result;
        SetUndefined(&result);
        // The routine is called directly instead of through Call, so that the count can be smaller
        // than the block; pFunction is therefore set here and cleared right after.
        pFunction = &g_pFunctions[index];
        g_pFunctions[index].f_routine(result, nullptr, nullptr, c.given, block.data());
        pFunction = nullptr;
        const std::vector<std::string> errors = Errors();
        // Only the last message is compared, so earlier ones may precede it. The emptiness check
        // comes first because back() on an empty vector is undefined.
        EXPECT_TRUE(!errors.empty() && errors.back() == c.error) << c.name << ": " << (errors.empty() ? "" : errors.back());
    }
}

} // namespace
