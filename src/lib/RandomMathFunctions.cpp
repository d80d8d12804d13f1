// Random numbers, rounding, powers and logarithms, trigonometry in radians
// and degrees, min/max/mean/median, clamping, interpolation and the math
// epsilon. Seeded sequences and the exact float behaviour are visible to
// games (replays, networked lockstep), so the formulas below keep their
// order of operations and their fused multiply-adds.
#include "lib/RandomMathFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/Random.h"
#include "core/Timing.h"
#include "lib/MathArguments.h"
#include "lib/MathFamilies.h"
#include "lib/StandIns.h"
#include "vm/ArgumentReaders.h"
#include "vm/ConvInstructions.h"
#include "vm/FunctionTable.h"

uint8_t g_randomSeedGuard = 0;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kLn2 = 0.6931471805599453;

// ---- random numbers ----------------------------------------------------

// A 63-bit draw: the first output gives the low word, the second (31 bits)
// the high word. Two statements, so the order of the draws is fixed.
uint64_t Draw63()
{
    const uint64_t low = QXRandom();
    const uint64_t high = QXRandom() & 0x7FFFFFFFu;
    return high << 32 | low;
}

bool SeedIsLocked()
{
    if (g_randomSeedGuard != 1) return false;
    QXError("The random number seed is set to be read-only");
    return true;
}

void F_Random(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[1];
    args = ArgsAtLeast(args, argc, 1, spare);
    const double n = ArgReal(args, 0);
    SetReal(&result, fQXRandom(1.0) * n);
}

void F_RandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[2];
    args = ArgsAtLeast(args, argc, 2, spare);
    const double a = ArgReal(args, 0);
    const double b = ArgReal(args, 1);
    SetReal(&result, std::fma(fQXRandom(1.0), std::fabs(b - a), std::min(a, b)));
}

void F_IRandom(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[1];
    args = ArgsAtLeast(args, argc, 1, spare);
    const int64_t n = QXGetInt64(args, 0);
    // |n| + 1 in unsigned arithmetic: the extremes of the 64-bit range
    // would overflow a signed n + sign.
    const bool negative = n < 0;
    const uint64_t magnitude = negative ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const uint64_t r = Draw63() % (magnitude + 1);   // r < 2^63, so it fits the sign below
    const int64_t value = static_cast<int64_t>(r);
    SetReal(&result, static_cast<double>(negative ? -value : value));
}

void F_IRandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[2];
    args = ArgsAtLeast(args, argc, 2, spare);
    const int64_t a = QXGetInt64(args, 0);
    const int64_t b = QXGetInt64(args, 1);
    const int64_t low = std::min(a, b);
    const uint64_t span = static_cast<uint64_t>(std::max(a, b)) - static_cast<uint64_t>(low) + 1;
    const uint64_t r = Draw63();
    // span 0: the range is all 2^64 values and every draw lies in it.
    const uint64_t offset = span == 0 ? r : r % span;
    SetReal(&result, static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(low) + offset)));
}

void F_RandomSetSeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (SeedIsLocked()) return;
    RValue spare[1];
    args = ArgsAtLeast(args, argc, 1, spare);
    const uint32_t seed = QXGetUint32(args, 0);
    // The one-argument form keeps the older, shifted seeding so that games
    // seeded that way draw the sequences they always drew.
    if (argc == 1)
        InitRandom(seed);
    else
        InitRandomExt(seed);
}

void F_RandomGetSeed(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, static_cast<double>(nRandSeed));
}

void F_Randomize(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (SeedIsLocked()) return;
    const uint64_t uptime = static_cast<uint64_t>(Timing_Time() + Timing_StartUptime());
    const uint32_t lo = static_cast<uint32_t>(uptime);
    const uint32_t hi = static_cast<uint32_t>(uptime >> 32);
    const uint32_t seed = (hi + lo) ^ (lo >> 16 | lo << 16);
    InitRandomExt(seed);
    SetReal(&result, static_cast<double>(seed));
}

void F_Choose(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0) {
        SetReal(&result, 0.0);
        return;
    }
    uint32_t i = QXRandom(static_cast<int32_t>(argc));
    if (i > static_cast<uint32_t>(argc - 1)) i = static_cast<uint32_t>(argc - 1);
    ASSIGN_RValue(&result, &args[i]);
}

// ---- one-argument maths ------------------------------------------------

template <double (*F)(double)>
void UnaryReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[1];
    args = ArgsAtLeast(args, argc, 1, spare);
    SetReal(&result, F(ArgReal(args, 0)));
}

double Abs(double x) { return std::fabs(x); }

double Round(double x)
{
    if (!std::isfinite(x)) return x;
    const double r = std::nearbyint(x);   // the current mode: halves to even
    // Through a 64-bit integer, so -0.5 gives 0 rather than -0. Beyond that
    // range every double is already whole and must stay as it is.
    if (std::fabs(r) >= 9223372036854775808.0) return r;
    return static_cast<double>(static_cast<int64_t>(r));
}

double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Frac(double x) { return x - std::trunc(x); }
double Sqr(double x) { return x * x; }
double Exp(double x) { return std::exp(x); }
double Ln(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Log2(double x) { return std::log(x) / kLn2; }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
// Multiplication before division, and no special cases: dsin(180) is about
// 1.2e-16, as games have always seen it.
double DSin(double x) { return std::sin(x * kPi / 180.0); }
double DCos(double x) { return std::cos(x * kPi / 180.0); }
double DTan(double x) { return std::tan(x * kPi / 180.0); }
double ArcTan(double x) { return std::atan(x); }
double DArcTan(double x) { return std::atan(x) * 180.0 / kPi; }
double RadToDeg(double x) { return x * 180.0 / kPi; }

constexpr TRoutine F_Abs = UnaryReal<Abs>;
constexpr TRoutine F_Round = UnaryReal<Round>;
constexpr TRoutine F_Floor = UnaryReal<Floor>;
constexpr TRoutine F_Ceil = UnaryReal<Ceil>;
constexpr TRoutine F_Sign = UnaryReal<QXQBL_sign>;
constexpr TRoutine F_Frac = UnaryReal<Frac>;
constexpr TRoutine F_Sqr = UnaryReal<Sqr>;
constexpr TRoutine F_Exp = UnaryReal<Exp>;
constexpr TRoutine F_Ln = UnaryReal<Ln>;
constexpr TRoutine F_Log10 = UnaryReal<Log10>;
constexpr TRoutine F_Log2 = UnaryReal<Log2>;
constexpr TRoutine F_Sin = UnaryReal<Sin>;
constexpr TRoutine F_Cos = UnaryReal<Cos>;
constexpr TRoutine F_Tan = UnaryReal<Tan>;
constexpr TRoutine F_DSin = UnaryReal<DSin>;
constexpr TRoutine F_DCos = UnaryReal<DCos>;
constexpr TRoutine F_DTan = UnaryReal<DTan>;
constexpr TRoutine F_ArcTan = UnaryReal<ArcTan>;
constexpr TRoutine F_DArcTan = UnaryReal<DArcTan>;
constexpr TRoutine F_DegToRad = UnaryReal<QXQBL_degtorad>;
constexpr TRoutine F_RadToDeg = UnaryReal<RadToDeg>;

void F_Sqrt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[1];
    args = ArgsAtLeast(args, argc, 1, spare);
    const double x = ArgReal(args, 0);
    // Tiny negatives are rounding noise from the caller's arithmetic.
    if (x >= -QBLMathEpsilon) {
        SetReal(&result, std::sqrt(x > 0.0 ? x : 0.0));
        return;
    }
    if (std::isnan(x))
        QXError("Cannot apply sqrt to NaN");
    else
        QXError("Cannot apply sqrt to negative number.");
}

// Whether x lies in [-1 - epsilon, 1 + epsilon]; NaN does not.
bool InArcRange(double x)
{
    const double e = QBLMathEpsilon;
    return x >= -1.0 - e && x <= 1.0 + e;
}

double ClampUnit(double x) { return std::min(std::max(x, -1.0), 1.0); }

void F_ArcSin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[1];
    args = ArgsAtLeast(args, argc, 1, spare);
    // This one reads single precision, and clamps the lower end there.
    const float x = QXGetFloat(args, 0);
    if (!InArcRange(x)) {
        QXError("Error in function arcsin().");
        return;
    }
    const float low = x < -1.0f ? -1.0f : x;
    const double clamped = std::min(static_cast<double>(low), 1.0);
    SetReal(&result, std::asin(clamped));
}

void F_DArcSin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[1];
    args = ArgsAtLeast(args, argc, 1, spare);
    const double x = ArgReal(args, 0);
    if (!InArcRange(x)) {
        QXError("Error in function arcsin().");
        return;
    }
    SetReal(&result, std::asin(ClampUnit(x)) * 180.0 / kPi);
}

void F_ArcCos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[1];
    args = ArgsAtLeast(args, argc, 1, spare);
    const double x = ArgReal(args, 0);
    if (!InArcRange(x)) {
        QXError("Error in function arccos().");
        return;
    }
    SetReal(&result, std::acos(ClampUnit(x)));
}

void F_DArcCos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[1];
    args = ArgsAtLeast(args, argc, 1, spare);
    const double x = ArgReal(args, 0);
    if (!InArcRange(x)) {
        QXError("Error in function arccos().");
        return;
    }
    SetReal(&result, std::acos(ClampUnit(x)) * 180.0 / kPi);
}

// ---- two- and three-argument maths -------------------------------------

template <double (*F)(double, double)>
void BinaryReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[2];
    args = ArgsAtLeast(args, argc, 2, spare);
    const double a = ArgReal(args, 0);
    const double b = ArgReal(args, 1);
    SetReal(&result, F(a, b));
}

double ArcTan2(double y, double x) { return std::atan2(y, x); }
double DArcTan2(double y, double x) { return std::atan2(y, x) * 180.0 / kPi; }
double Power(double x, double n) { return std::pow(x, n); }
double LogN(double n, double x) { return std::log(x) / std::log(n); }

constexpr TRoutine F_ArcTan2 = BinaryReal<ArcTan2>;
constexpr TRoutine F_DArcTan2 = BinaryReal<DArcTan2>;
constexpr TRoutine F_Power = BinaryReal<Power>;
constexpr TRoutine F_LogN = BinaryReal<LogN>;

void F_Clamp(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[3];
    args = ArgsAtLeast(args, argc, 3, spare);
    const double x = ArgReal(args, 0);
    const double lo = ArgReal(args, 1);
    const double hi = ArgReal(args, 2);
    SetReal(&result, std::min(std::max(x, lo), hi));
}

void F_Lerp(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[3];
    args = ArgsAtLeast(args, argc, 3, spare);
    const double a = ArgReal(args, 0);
    const double b = ArgReal(args, 1);
    const double t = ArgReal(args, 2);
    SetReal(&result, std::fma(b - a, t, a));
}

// ---- any number of arguments -------------------------------------------

// min and max answer the winning argument itself, kind and all; the first
// of equal values wins and a NaN never replaces the current one.
template <bool Largest>
void Extreme(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0) {
        SetReal(&result, 0.0);
        return;
    }
    int best = 0;
    double bestValue = ArgReal(args, 0);
    for (int i = 1; i < argc; ++i) {
        const double v = ArgReal(args, i);
        if (Largest ? v > bestValue : v < bestValue) {
            best = i;
            bestValue = v;
        }
    }
    ASSIGN_RValue(&result, &args[best]);
}

constexpr TRoutine F_Min = Extreme<false>;
constexpr TRoutine F_Max = Extreme<true>;

void F_Mean(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0) {
        SetReal(&result, 0.0);
        return;
    }
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += ArgReal(args, i);
    SetReal(&result, sum / argc);
}

void F_Median(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0) {
        SetReal(&result, 0.0);
        return;
    }
    double small[16];
    std::vector<double> large;
    double* values = small;
    if (argc > 16) {
        large.resize(static_cast<size_t>(argc));
        values = large.data();
    }
    for (int i = 0; i < argc; ++i) values[i] = ArgReal(args, i);
    // Ordered by the sign of the difference; NaN goes after every number,
    // consistently, so the selection never sees a contradictory order.
    auto less = [](double a, double b) { return !std::isnan(a) && (std::isnan(b) || a - b < 0.0); };
    double* middle = values + argc / 2;   // the upper middle for an even count
    std::nth_element(values, middle, values + argc, less);
    SetReal(&result, *middle);
}

// ---- the epsilon --------------------------------------------------------

void F_MathSetEpsilon(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[1];
    args = ArgsAtLeast(args, argc, 1, spare);
    const double e = ArgReal(args, 0);
    if (!(e >= 0.0 && e < 1.0)) return;   // NaN included: ignored without a message
    // Zero would make every comparison exact; the smallest tolerance is 1e-11.
    QBLMathEpsilon = e == 0.0 ? 1e-11 : e;
    if (g_pSetLLVMVar) g_pSetLLVMVar(1, &QBLMathEpsilon);
}

void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, QBLMathEpsilon);
}

} // namespace

double QXQBL_sign(double x)
{
    if (x > 0.0) return 1.0;
    if (x == 0.0) return 0.0;
    return -1.0;
}

double QXQBL_degtorad(double x) { return x * kPi / 180.0; }

void AddRandomMathFunctions()
{
    Function_Add("random", F_Random, 1, true);
    Function_Add("random_range", F_RandomRange, 2, true);
    Function_Add("irandom", F_IRandom, 1, true);
    Function_Add("irandom_range", F_IRandomRange, 2, true);
    Function_Add("random_set_seed", F_RandomSetSeed, 1, true);
    Function_Add("random_get_seed", F_RandomGetSeed, 0, true);
    Function_Add("randomize", F_Randomize, 0, true);
    Function_Add("randomise", F_Randomize, 0, true);
    Function_Add("choose", F_Choose, -1, true);

    Function_Add("abs", F_Abs, 1, true);
    Function_Add("round", F_Round, 1, true);
    Function_Add("floor", F_Floor, 1, true);
    Function_Add("ceil", F_Ceil, 1, true);
    Function_Add("sign", F_Sign, 1, true);
    Function_Add("frac", F_Frac, 1, true);
    Function_Add("sqrt", F_Sqrt, 1, true);
    Function_Add("sqr", F_Sqr, 1, true);
    Function_Add("exp", F_Exp, 1, true);
    Function_Add("ln", F_Ln, 1, true);
    Function_Add("log10", F_Log10, 1, true);
    Function_Add("log2", F_Log2, 1, true);
    Function_Add("sin", F_Sin, 1, true);
    Function_Add("cos", F_Cos, 1, true);
    Function_Add("tan", F_Tan, 1, true);
    Function_Add("dsin", F_DSin, 1, true);
    Function_Add("dcos", F_DCos, 1, true);
    Function_Add("dtan", F_DTan, 1, true);
    Function_Add("arcsin", F_ArcSin, 1, true);
    Function_Add("arccos", F_ArcCos, 1, true);
    Function_Add("arctan", F_ArcTan, 1, true);
    Function_Add("darcsin", F_DArcSin, 1, true);
    Function_Add("darccos", F_DArcCos, 1, true);
    Function_Add("darctan", F_DArcTan, 1, true);
    Function_Add("arctan2", F_ArcTan2, 2, true);
    Function_Add("darctan2", F_DArcTan2, 2, true);
    Function_Add("degtorad", F_DegToRad, 1, true);
    Function_Add("radtodeg", F_RadToDeg, 1, true);
    Function_Add("power", F_Power, 2, true);
    Function_Add("logn", F_LogN, 2, true);
    Function_Add("min", F_Min, -1, true);
    Function_Add("max", F_Max, -1, true);
    Function_Add("mean", F_Mean, -1, true);
    Function_Add("median", F_Median, -1, true);
    Function_Add("clamp", F_Clamp, 3, true);
    Function_Add("lerp", F_Lerp, 3, true);
    Function_Add("math_set_epsilon", F_MathSetEpsilon, 1, true);
    Function_Add("math_get_epsilon", F_MathGetEpsilon, 0, true);
}
