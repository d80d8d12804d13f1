// The double-precision maths functions against python3's math module over a
// fixed table of inputs and a few hundred pseudo-random ones. Both sides use
// the platform's C maths library, so every result must match to the bit;
// the fused multiply-adds are computed exactly with fractions in Python.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "MathCall.h"
#include "PythonOracle.h"

namespace {

using mathtest::FromPyHex;
using mathtest::MathFunctions;
using mathtest::PyFloat;
using mathtest::Same;

// Builds a table of named calls, has python3 work out the expected answers in one run, and
// compares them with what the script functions return. BuildCases makes the calls; the test writes
// them out as a Python list called cases and appends this text, which looks up each name in ref
// and prints one hexadecimal float per call. Answers are matched to calls by position alone, so
// the program must print exactly one line per case, in order. A name used in BuildCases needs an
// entry in ref too, or the Python run ends with a KeyError.
const char* const kReference = R"PY(
import math, statistics, operator, functools
from fractions import Fraction as F
PI = 3.141592653589793

def fma(a, b, c):
    return float(F(a) * F(b) + F(c))

def signed_zero(f):
    # Python's floor and ceil answer integers, which lose the sign of zero.
    return lambda x: float(f(x)) if f(x) != 0 else math.copysign(0.0, x)

ref = {
    'abs': abs, 'round': lambda x: float(round(x)), 'floor': signed_zero(math.floor),
    'ceil': signed_zero(math.ceil), 'frac': lambda x: x - float(math.trunc(x)), 'sqrt': math.sqrt,
    'sqr': lambda x: x * x, 'exp': math.exp, 'ln': math.log, 'log10': math.log10,
    'log2': lambda x: math.log(x) / 0.6931471805599453,
    'sin': math.sin, 'cos': math.cos, 'tan': math.tan,
    'dsin': lambda x: math.sin(x * PI / 180), 'dcos': lambda x: math.cos(x * PI / 180),
    'dtan': lambda x: math.tan(x * PI / 180),
    'arccos': math.acos, 'arctan': math.atan, 'darcsin': lambda x: math.asin(x) * 180 / PI,
    'darccos': lambda x: math.acos(x) * 180 / PI, 'darctan': lambda x: math.atan(x) * 180 / PI,
    'arctan2': math.atan2, 'darctan2': lambda y, x: math.atan2(y, x) * 180 / PI,
    'degtorad': lambda x: x * PI / 180, 'radtodeg': lambda x: x * 180 / PI,
    'power': math.pow, 'logn': lambda n, x: math.log(x) / math.log(n),
    'clamp': lambda x, lo, hi: min(max(x, lo), hi), 'lerp': lambda a, b, t: fma(b - a, t, a),
    'mean': lambda *v: functools.reduce(operator.add, v) / len(v),
    'median': lambda *v: statistics.median_high(v),
    'dot_product': lambda x1, y1, x2, y2: fma(x1, x2, y1 * y2),
    'dot_product_3d': lambda x1, y1, z1, x2, y2, z2: fma(z1, z2, fma(x1, x2, y1 * y2)),
}
for name, args in cases:
    print(float(ref[name](*args)).hex())
)PY";

// One call: the name is both the script function to run and the key into ref, and the arguments go
// to both sides in this order.
struct Case {
    std::string name;
    std::vector<double> args;
};

std::vector<Case> BuildCases()
{
    // The seed is fixed, but the C++ standard leaves the distribution's algorithm open, so another
    // standard library may give other inputs. The two sides still agree on them, because the
    // values are written into the Python program.
    std::mt19937_64 random(20240611);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    // The halves exercise ties in rounding: Python's round gives 2 for 2.5 and 4 for 3.5.
    std::vector<double> any = {0.5, -0.75, 1, 2, 2.5, -2.5, 3.5, 10, 90, 180, 270, 360, -45, 1e-7, 123.456, 1e10, 1e20};
    std::vector<double> positive = {0.5, 1, 2, 8, 10, 1e-7, 123.456, 1e10, 1e300};
    // Includes both ends of the domain of arccos and arcsin; a value outside it would make Python
    // raise and end the run.
    std::vector<double> unit = {-1, -0.5, 0, 0.3, 0.5, 0.9999, 1};
    for (int i = 0; i < 40; ++i) {
        any.push_back(uniform(-1000, 1000));
        positive.push_back(uniform(1e-3, 1e6));
        unit.push_back(uniform(-1, 1));
    }
    std::vector<Case> cases;
    for (const char* name : {"abs", "round", "floor", "ceil", "frac", "sqr", "sin", "cos", "tan", "dsin", "dcos",
                             "dtan", "arctan", "darctan", "degtorad", "radtodeg"})
        for (double x : any) cases.push_back({name, {x}});
    for (const char* name : {"sqrt", "ln", "log10", "log2"})
        for (double x : positive) cases.push_back({name, {x}});
    // Python's math.exp raises OverflowError a little above 709, which would cut off the answers
    // after it.
    for (double x : any)
        if (std::fabs(x) < 700) cases.push_back({"exp", {x}});
    for (const char* name : {"arccos", "darcsin", "darccos"})
        for (double x : unit) cases.push_back({name, {x}});
    for (int i = 0; i < 40; ++i) {
        // The strides pair unlike entries: with 57 values in any, i = 0 takes 0.5 and 2, and i = 1
        // takes -0.75 and 270.
        const double a = any[size_t(i) % any.size()], b = any[(size_t(i) * 7 + 3) % any.size()];
        const double p = positive[size_t(i) % positive.size()], q = positive[(size_t(i) * 5 + 1) % positive.size()];
        cases.push_back({"arctan2", {a, b}});
        cases.push_back({"darctan2", {a, b}});
        // The base stays positive because math.pow raises for a negative base with a fractional
        // exponent.
        cases.push_back({"power", {uniform(1e-3, 1e3), uniform(-5, 5)}});
        // Adding 1.5 keeps the base clear of 1, whose logarithm of 0 would be the divisor.
        cases.push_back({"logn", {p + 1.5, q}});
        // The upper bound is formed from the lower one so that it never falls below it.
        cases.push_back({"clamp", {a, b, b + uniform(0, 500)}});
        cases.push_back({"lerp", {a, b, uniform(-1, 2)}});
        cases.push_back({"dot_product", {a, b, uniform(-1e3, 1e3), uniform(-1e3, 1e3)}});
        cases.push_back({"dot_product_3d", {a, b, uniform(-1, 1), uniform(-1e3, 1e3), 0.1, uniform(-1e3, 1e3)}});
        std::vector<double> values;
        // One to nine values, so odd and even counts both occur; for an even count the reference
        // takes the upper of the two middle values.
        for (int n = 0; n < 1 + i % 9; ++n) values.push_back(uniform(-100, 100));
        cases.push_back({"mean", values});
        cases.push_back({"median", values});
    }
    return cases;
}

TEST_F(MathFunctions, DoubleFunctionsMatchPythonsMathModule)
{
    if (!mathtest::PythonAvailable()) GTEST_SKIP() << "python3 is not available";
    const std::vector<Case> cases = BuildCases();
    std::string program = "cases = [\n";
    for (const Case& c : cases) {
        program += "('" + c.name + "', [";
        for (double x : c.args) program += PyFloat(x) + ", ";
        program += "]),\n";
    }
    program += "]\n";
    program += kReference;
    std::vector<std::string> lines;
    ASSERT_TRUE(mathtest::RunPython(program, &lines));
    // Must hold before lines is indexed by case.
    ASSERT_EQ(lines.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const double want = FromPyHex(lines[i]);
        std::vector<RValue> args;
        for (double x : c.args) args.push_back(mathtest::Num(x));
        const double result = Real(c.name.c_str(), args);
        std::string shown = c.name + "(";
        for (double x : c.args) shown += std::to_string(x) + " ";
        EXPECT_TRUE(Same(result, want)) << shown << ") = " << result << " want " << want;
    }
    EXPECT_TRUE(Errors().empty());
}

} // namespace
