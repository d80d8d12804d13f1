// Distances, directions, vector components, dot products and angle
// differences in room space. Angles are degrees and the room's y axis points
// down, so direction 90 points up the screen and directions turn
// counter-clockwise as seen on screen.
//
// Everything but the plain dot products reads and computes in single
// precision, with fused multiply-adds in a fixed order: games compare these
// results exactly (a direction of 0 against 360, a snapped component), so
// the float rounding is part of the behaviour.
#include <cmath>

#include "core/RValue.h"
#include "lib/MathArguments.h"
#include "lib/MathFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

constexpr float kPiF = 3.14159274f;

void F_PointDistance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[4];
    args = ArgsAtLeast(args, argc, 4, spare);
    const float x1 = ArgFloat(args, 0), y1 = ArgFloat(args, 1);
    const float x2 = ArgFloat(args, 2), y2 = ArgFloat(args, 3);
    const float dx = x2 - x1, dy = y2 - y1;
    SetReal(&result, std::sqrt(std::fma(dx, dx, dy * dy)));
}

void F_PointDistance_3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[6];
    args = ArgsAtLeast(args, argc, 6, spare);
    const float x1 = ArgFloat(args, 0), y1 = ArgFloat(args, 1), z1 = ArgFloat(args, 2);
    const float x2 = ArgFloat(args, 3), y2 = ArgFloat(args, 4), z2 = ArgFloat(args, 5);
    const float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    const float s = std::fma(dx, dx, dy * dy);
    SetReal(&result, std::sqrt(std::fma(dz, dz, s)));
}

void F_DotProduct(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[4];
    args = ArgsAtLeast(args, argc, 4, spare);
    const double x1 = ArgReal(args, 0), y1 = ArgReal(args, 1);
    const double x2 = ArgReal(args, 2), y2 = ArgReal(args, 3);
    SetReal(&result, std::fma(x1, x2, y1 * y2));
}

void F_DotProduct_3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[6];
    args = ArgsAtLeast(args, argc, 6, spare);
    const double x1 = ArgReal(args, 0), y1 = ArgReal(args, 1), z1 = ArgReal(args, 2);
    const double x2 = ArgReal(args, 3), y2 = ArgReal(args, 4), z2 = ArgReal(args, 5);
    SetReal(&result, std::fma(z1, z2, std::fma(x1, x2, y1 * y2)));
}

// A zero-length vector gives NaN: there is no direction to compare.
void F_DotProduct_Normalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[4];
    args = ArgsAtLeast(args, argc, 4, spare);
    const float x1 = ArgFloat(args, 0), y1 = ArgFloat(args, 1);
    const float x2 = ArgFloat(args, 2), y2 = ArgFloat(args, 3);
    const float dot = std::fma(x1, x2, y1 * y2);
    const float length1 = std::sqrt(std::fma(x1, x1, y1 * y1));
    const float length2 = std::sqrt(std::fma(x2, x2, y2 * y2));
    SetReal(&result, dot / (length1 * length2));
}

void F_DotProduct_3D_Normalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[6];
    args = ArgsAtLeast(args, argc, 6, spare);
    const float x1 = ArgFloat(args, 0), y1 = ArgFloat(args, 1), z1 = ArgFloat(args, 2);
    const float x2 = ArgFloat(args, 3), y2 = ArgFloat(args, 4), z2 = ArgFloat(args, 5);
    const float dot = std::fma(z1, z2, std::fma(x1, x2, y1 * y2));
    const float length1 = std::sqrt(std::fma(z1, z1, std::fma(x1, x1, y1 * y1)));
    const float length2 = std::sqrt(std::fma(z2, z2, std::fma(x2, x2, y2 * y2)));
    SetReal(&result, dot / (length1 * length2));
}

void F_PointDirection(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[4];
    args = ArgsAtLeast(args, argc, 4, spare);
    const float x1 = ArgFloat(args, 0), y1 = ArgFloat(args, 1);
    const float x2 = ArgFloat(args, 2), y2 = ArgFloat(args, 3);
    const float dx = x2 - x1, dy = y2 - y1;
    float direction;
    if (dx == 0.0f) {
        // Straight down the screen is 270, up is 90; no offset at all is 0.
        direction = dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
    } else {
        // atan2 measures with y up; negating turns it to screen directions.
        // Along +x this leaves -0, which games see as 0.
        const float a = std::atan2(dy, dx) * 180.0f / kPiF;
        direction = a > 0.0f ? 360.0f - a : -a;
    }
    SetReal(&result, direction);
}

// Whole lengths at multiples of 90 degrees should give whole components:
// the float cosine of 90 degrees is about -4.4e-8, not 0.
float SnapNearWhole(float v)
{
    const float whole = std::trunc(v);
    return std::fabs(v - whole) < 0.0001f ? whole : v;
}

void F_LengthDirX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[2];
    args = ArgsAtLeast(args, argc, 2, spare);
    const float length = ArgFloat(args, 0);
    const float direction = ArgFloat(args, 1);
    SetReal(&result, SnapNearWhole(length * std::cos(direction * kPiF / 180.0f)));
}

void F_LengthDirY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[2];
    args = ArgsAtLeast(args, argc, 2, spare);
    const float length = ArgFloat(args, 0);
    const float direction = ArgFloat(args, 1);
    // Negative angle: screen y grows downward.
    SetReal(&result, SnapNearWhole(length * std::sin(direction * -kPiF / 180.0f)));
}

void F_MathAngleDifference(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue spare[2];
    args = ArgsAtLeast(args, argc, 2, spare);
    const float a = ArgFloat(args, 0);
    const float b = ArgFloat(args, 1);
    const float d = a - b;
    SetReal(&result, std::fmod(std::fmod(d, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

} // namespace

void AddGeometryFunctions()
{
    Function_Add("point_distance", F_PointDistance, 4, true);
    Function_Add("point_distance_3d", F_PointDistance_3D, 6, true);
    Function_Add("dot_product", F_DotProduct, 4, true);
    Function_Add("dot_product_3d", F_DotProduct_3D, 6, true);
    Function_Add("dot_product_normalised", F_DotProduct_Normalised, 4, true);
    Function_Add("dot_product_normalized", F_DotProduct_Normalised, 4, true);
    Function_Add("dot_product_3d_normalised", F_DotProduct_3D_Normalised, 6, true);
    Function_Add("dot_product_3d_normalized", F_DotProduct_3D_Normalised, 6, true);
    Function_Add("point_direction", F_PointDirection, 4, true);
    Function_Add("lengthdir_x", F_LengthDirX, 2, true);
    Function_Add("lengthdir_y", F_LengthDirY, 2, true);
    Function_Add("angle_difference", F_MathAngleDifference, 2, true);
}
