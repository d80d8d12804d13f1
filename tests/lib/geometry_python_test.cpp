// The geometry functions against a python3 model of their single-precision
// arithmetic: every operation rounded to float, fused multiply-adds rounded
// once from the exact value. Formulas without trigonometry must match to the
// bit; with trigonometry the float functions of the C library may differ
// from the correctly rounded value by an ulp, so those allow a few ulps.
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

// The Python half of the comparison. The test puts a list named cases in front of it, and the
// closing loop narrows each argument to float, runs the model of that name and prints one
// hexadecimal float per case, so no digits are lost in text. In snap the value is truncated, so
// only results just past a whole number snap: length 10 at 90 degrees gives about -4.4e-7, which
// becomes -0.0, while 9.99999 stays.
const char* const kReference = R"PY(
import math, struct
from fractions import Fraction as F
PI = struct.unpack('f', struct.pack('f', math.pi))[0]

def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]

def bits(f):
    return struct.unpack('<I', struct.pack('<f', f))[0]

def frombits(b):
    return struct.unpack('<f', struct.pack('<I', b))[0]

def round32(exact):
    # Rounds an exact fraction to the nearest float, ties to even (going
    # through a double could round twice).
    f = f32(float(exact))
    if f == 0 or F(f) == exact:
        return f
    b = bits(f)
    best = f
    for c in (frombits(b - 1), frombits(b + 1)):
        dc, db = abs(F(c) - exact), abs(F(best) - exact)
        if dc < db or (dc == db and bits(c) % 2 == 0):
            best = c
    return best

def fma(a, b, c):
    return round32(F(a) * F(b) + F(c))

def point_distance(x1, y1, x2, y2):
    dx, dy = f32(x2 - x1), f32(y2 - y1)
    return f32(math.sqrt(fma(dx, dx, f32(dy * dy))))

def point_distance_3d(x1, y1, z1, x2, y2, z2):
    dx, dy, dz = f32(x2 - x1), f32(y2 - y1), f32(z2 - z1)
    return f32(math.sqrt(fma(dz, dz, fma(dx, dx, f32(dy * dy)))))

def normalised(x1, y1, x2, y2):
    dot = fma(x1, x2, f32(y1 * y2))
    l1 = f32(math.sqrt(fma(x1, x1, f32(y1 * y1))))
    l2 = f32(math.sqrt(fma(x2, x2, f32(y2 * y2))))
    return f32(dot / f32(l1 * l2))

def normalised_3d(x1, y1, z1, x2, y2, z2):
    dot = fma(z1, z2, fma(x1, x2, f32(y1 * y2)))
    l1 = f32(math.sqrt(fma(z1, z1, fma(x1, x1, f32(y1 * y1)))))
    l2 = f32(math.sqrt(fma(z2, z2, fma(x2, x2, f32(y2 * y2)))))
    return f32(dot / f32(l1 * l2))

def angle_difference(a, b):
    d = f32(a - b)
    return f32(f32(math.fmod(f32(math.fmod(d, 360) + 540), 360)) - 180)

def point_direction(x1, y1, x2, y2):
    dx, dy = f32(x2 - x1), f32(y2 - y1)
    if dx == 0:
        return 270.0 if dy > 0 else (90.0 if dy < 0 else 0.0)
    a = f32(f32(f32(math.atan2(dy, dx)) * 180) / PI)
    return f32(360 - a) if a > 0 else -a

def snap(v):
    w = float(math.trunc(v))
    return math.copysign(w, v) if abs(v - w) < f32(0.0001) else v

def lengthdir_x(length, direction):
    return snap(f32(length * f32(math.cos(f32(f32(direction * PI) / 180)))))

def lengthdir_y(length, direction):
    return snap(f32(length * f32(math.sin(f32(f32(direction * -PI) / 180)))))

ref = {
    'point_distance': point_distance, 'point_distance_3d': point_distance_3d,
    'dot_product_normalised': normalised, 'dot_product_3d_normalised': normalised_3d,
    'angle_difference': angle_difference, 'point_direction': point_direction,
    'lengthdir_x': lengthdir_x, 'lengthdir_y': lengthdir_y,
}
for name, args in cases:
    print(float(ref[name](*[f32(a) for a in args])).hex())
)PY";

// The name serves twice: as the key into the Python table ref and as the script function the test
// calls.
struct Case {
    std::string name;
    std::vector<double> args;
    // True allows 4 float ulps, false demands an identical result. The square roots of the
    // distance and normalised formulas do not count as trigonometry, because IEEE rounds them
    // correctly.
    bool trigonometry;
};

// Gives 60 rounds of eight random cases plus 49 angles with two cases each, 578 in all.
std::vector<Case> BuildCases()
{
    // The fixed seed makes a failing case come back on the next run. The braces below evaluate
    // their draws from left to right, so adding or moving a case changes the arguments of those
    // after it.
    std::mt19937_64 random(77);
    auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    std::vector<Case> cases;
    for (int i = 0; i < 60; ++i) {
        cases.push_back({"point_distance", {u(-500, 500), u(-500, 500), u(-500, 500), u(-500, 500)}, false});
        cases.push_back(
            {"point_distance_3d", {u(-50, 50), u(-50, 50), u(-50, 50), u(-50, 50), u(-50, 50), u(-50, 50)}, false});
        cases.push_back({"dot_product_normalised", {u(-9, 9), u(-9, 9), u(-9, 9), u(-9, 9)}, false});
        cases.push_back({"dot_product_3d_normalised", {u(-9, 9), u(-9, 9), u(-9, 9), u(-9, 9), u(-9, 9), u(-9, 9)}, false});
        // The range spans several turns so that both remainders in the model matter: 350 and 10
        // give 340, then 880, then 160, and finally -20.
        cases.push_back({"angle_difference", {u(-1000, 1000), u(-1000, 1000)}, false});
        cases.push_back({"point_direction", {u(-300, 300), u(-300, 300), u(-300, 300), u(-300, 300)}, true});
        cases.push_back({"lengthdir_x", {u(0, 200), u(-720, 720)}, true});
        cases.push_back({"lengthdir_y", {u(0, 200), u(-720, 720)}, true});
    }
    // Whole lengths at whole angles, where snapping decides.
    for (int angle = -360; angle <= 360; angle += 15) {
        // The cosine of a float quarter turn is not quite zero, and near zero the ulp tolerance is
        // tiny, so a missing snap shows up here.
        cases.push_back({"lengthdir_x", {10, double(angle)}, true});
        cases.push_back({"lengthdir_y", {25, double(angle)}, true});
    }
    return cases;
}

// Within n float ulps of want.
bool WithinUlps(double got, double want, int n)
{
    // The ulp is the gap from |want| to the next float above, about 1.2e-7 at 1. For a want of
    // zero it is the smallest denormal, so got must be practically zero too; a NaN fails the
    // comparison.
    const float w = std::fabs(float(want));
    const double ulp = double(std::nextafter(w, INFINITY)) - double(w);
    return std::fabs(got - want) <= n * ulp;
}

TEST_F(MathFunctions, GeometryMatchesASinglePrecisionModelInPython)
{
    if (!mathtest::PythonAvailable()) GTEST_SKIP() << "python3 is not available";
    const std::vector<Case> cases = BuildCases();
    // The list comes before the reference text because the loop at the end of that text reads it.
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
    // Line i answers case i, so a different count would pair results with the wrong cases or index
    // past the end.
    ASSERT_EQ(lines.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const double want = FromPyHex(lines[i]);
        std::vector<RValue> args;
        for (double x : c.args) args.push_back(mathtest::Num(x));
        const double got = Real(c.name.c_str(), args);
        std::string shown = c.name + "(";
        for (double x : c.args) shown += std::to_string(x) + " ";
        if (c.trigonometry)
            EXPECT_TRUE(WithinUlps(got, want, 4)) << shown << ") = " << got << " model " << want;
        else
            EXPECT_TRUE(Same(got, want)) << shown << ") = " << got << " model " << want;
    }
    // Checked once after the loop: no case may have raised a script error, even if its number
    // matched.
    EXPECT_TRUE(Errors().empty());
}

} // namespace
