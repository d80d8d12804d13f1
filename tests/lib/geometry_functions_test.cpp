// Geometry built-ins: the screen conventions (y down, directions turning
// counter-clockwise on screen), the exact single-precision results games
// compare against, the snapping of near-whole components, and the double
// precision of the plain dot products.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "MathCall.h"

namespace {

using mathtest::MathFunctions;
using mathtest::Same;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using GeometryFunctions = MathFunctions;

TEST_F(GeometryFunctions, DirectionsFollowTheScreen)
{
    struct Case {
        double x2, y2;
        double want;   // from (0, 0); bit for bit
    };
    const Case cases[] = {
        {1, 0, -0.0},   // along +x: negative zero
        {0, -1, 90},    // up the screen
        {-1, 0, 180},
        {0, 1, 270},    // down the screen
        {0, 0, 0},
        {1, -1, 45},
        {-1, -1, 135},
        {-1, 1, 225},
        {1, 1, 315},
    };
    for (const Case& c : cases) {
        const double got = Real("point_direction", {0, 0, c.x2, c.y2});
        EXPECT_TRUE(Same(got, c.want)) << "(" << c.x2 << ", " << c.y2 << ") gives " << got;
    }
    // Offsets count, not positions.
    EXPECT_EQ(Real("point_direction", {10, 10, 10, 5}), 90);
}

TEST_F(GeometryFunctions, ComponentsOfALength)
{
    struct Case {
        const char* name;
        double length, direction;
        double want;
    };
    const Case cases[] = {
        {"lengthdir_x", 10, 90, -0.0},   // cos(90 deg) in float is -4.4e-8, snapped toward zero
        {"lengthdir_y", 10, 90, -10},
        {"lengthdir_y", 10, 270, 10},
        {"lengthdir_x", 10, 180, -10},
        {"lengthdir_y", 10, 30, -5},
        {"lengthdir_x", 10, 60, double(4.9999995f)},   // single precision, too far from 5 to snap
        {"lengthdir_x", 7, 0, 7},
        {"lengthdir_y", 7, 0, -0.0},
    };
    for (const Case& c : cases) {
        const double got = Real(c.name, {c.length, c.direction});
        EXPECT_TRUE(Same(got, c.want)) << c.name << "(" << c.length << ", " << c.direction << ") gives " << got;
    }
}

TEST_F(GeometryFunctions, LengthAndDirectionRoundTripToTheOffset)
{
    // For offsets in every quadrant, the components of the distance along
    // the direction lead back to the offset (screen y down throughout).
    for (int dx = -6; dx <= 6; dx += 3) {
        for (int dy = -6; dy <= 6; dy += 4) {
            if (dx == 0 && dy == 0) continue;
            const double direction = Real("point_direction", {100, 50, 100.0 + dx, 50.0 + dy});
            EXPECT_TRUE(direction >= 0 && direction < 360) << direction;
            const double distance = Real("point_distance", {100, 50, 100.0 + dx, 50.0 + dy});
            EXPECT_NEAR(Real("lengthdir_x", {distance, direction}), dx, 1e-4) << dx << "," << dy;
            EXPECT_NEAR(Real("lengthdir_y", {distance, direction}), dy, 1e-4) << dx << "," << dy;
        }
    }
}

TEST_F(GeometryFunctions, AngleDifferenceFoldsIntoHalfOpenRange)
{
    struct Case {
        double a, b, want;
    };
    const Case cases[] = {{350, 10, -20}, {10, 350, 20}, {180, 0, -180}, {0, 180, -180}, {0, 1000, 80},
                          {-720, 0, 0},   {90, -90, -180}, {45.5, 0, 45.5}, {0, -179, 179}};
    for (const Case& c : cases) EXPECT_EQ(Real("angle_difference", {c.a, c.b}), c.want) << c.a << " - " << c.b;
}

TEST_F(GeometryFunctions, DistancesAndDotProducts)
{
    EXPECT_EQ(Real("point_distance", {0, 0, 3, 4}), 5);
    EXPECT_EQ(Real("point_distance_3d", {1, 1, 1, 3, 4, 7}), 7);
    // Single precision: 0.1 arrives as 0.1f.
    EXPECT_EQ(Real("point_distance", {0, 0, 0.1, 0}), double(0.1f));
    // The plain dot products stay in double precision.
    EXPECT_EQ(Real("dot_product", {0.1, 0, 1, 0}), 0.1);
    EXPECT_EQ(Real("dot_product", {1, 2, 3, 4}), 11);
    EXPECT_EQ(Real("dot_product_3d", {1, 2, 3, 4, 5, 6}), 32);
    EXPECT_EQ(Real("dot_product_3d", {0.1, 0, 0, 1, 0, 0}), 0.1);

    for (const char* name : {"dot_product_normalised", "dot_product_normalized"}) {
        EXPECT_EQ(Real(name, {3, 0, 5, 0}), 1) << name;
        EXPECT_EQ(Real(name, {0, 2, 0, -9}), -1) << name;
        EXPECT_EQ(Real(name, {1, 0, 0, 1}), 0) << name;
        EXPECT_TRUE(std::isnan(Real(name, {1, 0, 0, 0}))) << "a zero-length vector has no direction";
    }
    for (const char* name : {"dot_product_3d_normalised", "dot_product_3d_normalized"}) {
        EXPECT_EQ(Real(name, {0, 0, 2, 0, 0, 5}), 1) << name;
        EXPECT_TRUE(std::isnan(Real(name, {0, 0, 0, 1, 2, 3}))) << name;
    }
    EXPECT_TRUE(Errors().empty());
}

} // namespace
