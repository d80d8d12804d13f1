// The path resource functions on a packed game: every property a path has,
// read back as the description wrote it (lengths and positions from a
// polyline model here); making, copying, editing and deleting paths; and the
// argument checks: quiet existence tests, the range error for an index
// beyond the table, "missing" answers for a deleted path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "support/BuiltinCaller.h"
#include "support/GameCalls.h"

namespace {

using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::Ref;
using testsupport::Str;
using ::testing::HasSubstr;

// This is the upper half of a reference's 64 bits; the lower half holds the index. A path and a
// sprite reference with the same index therefore differ only here.
constexpr uint32_t kPathRef = 1u << 24 | 4;
constexpr uint32_t kSpriteRef = 1u << 24 | 1;

struct Point {
    double x, y, speed;
};

// The empty entry still takes slot 1, so "loop" is path 2 and 3 is the first index beyond the
// table. Two points of "loop" leave out the speed and are expected to read back as 100.
const char* kGame = R"(header { version 17; room_order 0 }
paths {
  path "route" { kind straight; closed off; precision 3; point 0 0 100; point 30 0 100; point 30 40 50 }
  empty
  path "loop" { kind smooth; closed on; precision 6; point 0 0; point 64 0 25; point 64 64 }
}
rooms { room "only" { size 64 64 } }
)";

// Length of the straight polyline through the points (closed: back to the first).
double PolylineLength(const std::vector<Point>& p, bool closed)
{
    // A closed polyline needs at least one point, because front() and back() are read. The open
    // route of the game is 30 + 40 = 70 long.
    double length = 0;
    for (size_t i = 1; i < p.size(); ++i) length += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
    if (closed) length += std::hypot(p.front().x - p.back().x, p.front().y - p.back().y);
    return length;
}

// Position and speed at fraction t along an open straight polyline.
Point Along(const std::vector<Point>& p, double t)
{
    double d = t * PolylineLength(p, false);
    for (size_t i = 1; i < p.size(); ++i) {
        const double seg = std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
        // Neighbouring points must lie apart: a first leg of length 0 at t 0 would divide 0 by 0.
        if (d <= seg) {
            const double w = d / seg;
            return {p[i - 1].x + (p[i].x - p[i - 1].x) * w, p[i - 1].y + (p[i].y - p[i - 1].y) * w,
                    p[i - 1].speed + (p[i].speed - p[i - 1].speed) * w};
        }
        d -= seg;
    }
    // Covers t 1 when rounding leaves d slightly above the last leg.
    return p.back();
}

// Runs the game and calls check once from inside it.
void InGame(const std::function<void(BuiltinCaller&)>& check)
{
    // An ASSERT that fails inside check leaves only that lambda, not the test that called InGame.
    testsupport::CallsAfterFirstFrame(kGame, check);
}

TEST(PathResourceFunctions, PackedPathsReadBackAsWritten)
{
    const std::vector<Point> route = {{0, 0, 100}, {30, 0, 100}, {30, 40, 50}};
    // Half of 70 is 35 units, 5 into the second leg: (30, 5), with the speed 5/40 of the way from
    // 100 to 50, which is 93.75.
    const Point half = Along(route, 0.5);
    InGame([&](BuiltinCaller& calls) {
        const struct {
            const char* function;
            std::vector<RValue> args;
            double expected;
        } numbers[] = {
            {"path_exists", {Num(0)}, 1},
            {"path_exists", {Num(1)}, 0},
            {"path_exists", {Ref(kPathRef, 2)}, 1},
            {"path_exists", {Num(3)}, 0},
            {"path_get_length", {Num(0)}, PolylineLength(route, false)},
            {"path_get_kind", {Num(0)}, 0},
            {"path_get_kind", {Num(2)}, 1},
            {"path_get_closed", {Num(0)}, 0},
            {"path_get_closed", {Num(2)}, 1},
            {"path_get_precision", {Num(0)}, 3},
            {"path_get_precision", {Num(2)}, 6},
            {"path_get_number", {Num(0)}, 3},
            {"path_get_number", {Num(2)}, 3},
            {"path_get_point_x", {Num(0), Num(1)}, 30},
            {"path_get_point_y", {Num(0), Num(2)}, 40},
            {"path_get_point_speed", {Num(0), Num(2)}, 50},
            {"path_get_point_speed", {Num(2), Num(0)}, 100},
            {"path_get_point_speed", {Num(2), Num(1)}, 25},
            {"path_get_point_x", {Num(2), Num(2)}, 64},
            {"path_get_x", {Num(0), Num(0.5)}, half.x},
            {"path_get_y", {Num(0), Num(0.5)}, half.y},
            {"path_get_speed", {Num(0), Num(0.5)}, half.speed},
            {"path_get_x", {Num(0), Num(1)}, 30},
            {"path_get_y", {Num(0), Num(1)}, 40},
            // A point the path does not have.
            {"path_get_point_x", {Num(0), Num(99)}, 0},
            {"path_get_point_speed", {Num(0), Num(99)}, 1},
            // The empty slot answers as a missing path.
            {"path_get_length", {Num(1)}, -1},
            {"path_get_kind", {Num(1)}, -1},
            {"path_get_closed", {Num(1)}, 0},
            {"path_get_precision", {Num(1)}, -1},
            {"path_get_number", {Num(1)}, -1},
            {"path_get_point_x", {Num(1), Num(0)}, -1},
            {"path_get_x", {Num(1), Num(0.5)}, -1},
        };
        // A missing path answers -1 to the number readers in the list except path_get_closed,
        // whose 0 looks the same as an open path. A script has to ask path_exists to tell them
        // apart.
        for (const auto& c : numbers) {
            EXPECT_NEAR(calls.CallNumber(c.function, c.args), c.expected, 1e-3) << c.function;
        }
        EXPECT_EQ(calls.CallText("path_get_name", {Num(0)}), "route");
        EXPECT_EQ(calls.CallText("path_get_name", {Num(2)}), "loop");
        EXPECT_EQ(calls.CallText("path_get_name", {Num(1)}), "<undefined>");
        // The name reader passes an index beyond the table on.
        EXPECT_EQ(calls.CallText("path_get_name", {Num(7)}), "<undefined>");
        // The empty slot, the absent point 99 and the name at index 7 have all been read by now,
        // and none of them may raise an error.
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
    });
}

TEST(PathResourceFunctions, ArgumentsOfTheWrongKindOrBeyondTheTable)
{
    InGame([](BuiltinCaller& calls) {
        // Existence tests are quiet.
        EXPECT_EQ(calls.CallNumber("path_exists", {Str("route")}), 0);
        // Path 0 does exist, so the answer 0 shows that the kind in the reference is checked and
        // not just its index.
        EXPECT_EQ(calls.CallNumber("path_exists", {Ref(kSpriteRef, 0)}), 0);
        EXPECT_EQ(calls.CallNumber("path_exists", {testsupport::Undef()}), 0);
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
        // Every other reader refuses an index beyond the table and a
        // reference of another kind, and reads nothing.
        const char* checked[] = {"path_get_length", "path_get_kind", "path_get_number", "path_clear_points",
                                 "path_reverse", "path_delete", "path_duplicate"};
        for (const char* f : checked) {
            // 3 equals the number of slots, the smallest index that is refused; slot 1 would pass
            // this check, being empty but inside the table.
            calls.Call(f, {Num(3)});
            calls.Call(f, {Num(-1)});
            calls.Call(f, {Ref(kSpriteRef, 0)});
            // Errors() hands over what was gathered and starts again from nothing, so each
            // function is counted alone: three calls, three errors.
            const auto errors = calls.Errors();
            // Stops here on a wrong count, because errors[0] to errors[2] are read next.
            ASSERT_EQ(errors.size(), 3u) << f;
            EXPECT_THAT(errors[0], HasSubstr("invalid reference to")) << f;
            EXPECT_THAT(errors[1], HasSubstr("invalid reference to")) << f;
            EXPECT_THAT(errors[2], HasSubstr("incorrect type")) << f;
        }
        // Two calls, two errors: each call reports the bad path index once, and the arguments
        // after it add nothing.
        calls.Call("path_get_point_x", {Num(1000000), Num(0)});
        calls.Call("path_change_point", {Num(3), Num(0), Num(1), Num(1), Num(1)});
        EXPECT_EQ(calls.Errors().size(), 2u);
    });
}

TEST(PathResourceFunctions, MakingEditingAndDeletingPaths)
{
    InGame([](BuiltinCaller& calls) {
        RValue made = calls.Call("path_add", {});
        // v64 holds a kind and an index only if the value is a reference, so this must hold before
        // it is taken apart.
        ASSERT_EQ(made.Kind(), VALUE_REF);
        EXPECT_EQ(uint32_t(uint64_t(made.v64) >> 32), kPathRef);
        const int32_t p = int32_t(made.v64);
        // The new path goes to the end of the table although slot 1 is empty, and its name is made
        // from its index.
        EXPECT_EQ(p, 3);
        EXPECT_EQ(calls.CallText("path_get_name", {Num(p)}), "__newpath3");
        calls.Call("path_add_point", {Num(p), Num(0), Num(0), Num(100)});
        calls.Call("path_add_point", {Num(p), Num(10), Num(0), Num(100)});
        // Goes in between the other two, so (10,0) moves to index 2.
        calls.Call("path_insert_point", {Num(p), Num(1), Num(5), Num(5), Num(80)});
        // A new path starts closed; left that way, the length checked below would be 20, with the
        // leg back, and not 10.
        calls.Call("path_set_closed", {Num(p), Num(0)});
        EXPECT_EQ(calls.CallNumber("path_get_number", {Num(p)}), 3);
        EXPECT_EQ(calls.CallNumber("path_get_point_y", {Num(p), Num(1)}), 5);
        // Brings the middle point down onto the line from (0,0) to (10,0), so the length is 10
        // again.
        calls.Call("path_change_point", {Num(p), Num(1), Num(5), Num(0), Num(70)});
        EXPECT_EQ(calls.CallNumber("path_get_point_speed", {Num(p), Num(1)}), 70);
        EXPECT_NEAR(calls.CallNumber("path_get_length", {Num(p)}), 10, 1e-4);
        // Moves every point by (3,4): the last goes from (10,0) to (13,4).
        calls.Call("path_shift", {Num(p), Num(3), Num(4)});
        EXPECT_EQ(calls.CallNumber("path_get_point_x", {Num(p), Num(2)}), 13);
        EXPECT_EQ(calls.CallNumber("path_get_point_y", {Num(p), Num(2)}), 4);
        calls.Call("path_delete_point", {Num(p), Num(1)});
        EXPECT_EQ(calls.CallNumber("path_get_number", {Num(p)}), 2);
        // Appending a path to itself doubles its points.
        calls.Call("path_append", {Num(p), Num(p)});
        EXPECT_EQ(calls.CallNumber("path_get_number", {Num(p)}), 4);
        // A duplicate is a plain number; an assignment copies the points.
        RValue copy = calls.Call("path_duplicate", {Num(0)});
        // path_add answers a reference but path_duplicate a plain real, here 4, the slot after the
        // one just added.
        EXPECT_EQ(copy.Kind(), VALUE_REAL);
        EXPECT_EQ(copy.val, 4);
        // Replaces the 4 points path 3 had instead of adding to them: 3 points and length 70 are
        // those of path 0.
        calls.Call("path_assign", {Num(p), Num(0)});
        EXPECT_EQ(calls.CallNumber("path_get_number", {Num(p)}), 3);
        EXPECT_NEAR(calls.CallNumber("path_get_length", {Num(p)}), 70, 1e-4);
        // Deleted: missing from then on, and its slot is not reused.
        EXPECT_EQ(calls.CallNumber("path_delete", {Num(4)}), 1);
        EXPECT_EQ(calls.CallNumber("path_exists", {Num(4)}), 0);
        EXPECT_EQ(calls.CallNumber("path_get_length", {Num(4)}), -1);
        // Slot 4 is still inside the table, so adding to the deleted path passes the range check,
        // does nothing and raises no error. The number stays -1.
        calls.Call("path_add_point", {Num(4), Num(1), Num(1), Num(1)});
        EXPECT_EQ(calls.CallNumber("path_get_number", {Num(4)}), -1);
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
        // Slots 1 and 4 are in range but hold no path, so each of these calls gives its own
        // message and not the "invalid reference" one. The two appends tell a missing destination
        // from a missing source.
        calls.Call("path_delete", {Num(4)});
        calls.Call("path_duplicate", {Num(1)});
        calls.Call("path_append", {Num(1), Num(0)});
        calls.Call("path_append", {Num(0), Num(1)});
        calls.Call("path_assign", {Num(0), Num(1)});
        // The list is compared as a whole, so the order of the messages must match the order of
        // the calls.
        EXPECT_EQ(calls.Errors(), (std::vector<std::string>{
                                      "Trying to delete non-existing path.", "Trying to duplicate non-existing path.",
                                      "Appending to non-existing path.", "Appending a non-existing path.",
                                      "Error assigning a path.",
                                  }));
        // -999 is what the helper answers for a result that is not a number. The call still adds a
        // path, and it lands in slot 5 because the deleted slot 4 is not filled again.
        EXPECT_EQ(calls.CallNumber("path_add", {}), -999);  // a reference, not a number
        EXPECT_EQ(calls.CallText("path_get_name", {Num(5)}), "__newpath5");
    });
}

} // namespace
