// The animation-curve functions in a running packed game: curves and their
// channels found by index, reference, struct and name, channels evaluated
// against a piecewise-linear model, curves made from code and destroyed
// while those of the game data stay, and the error texts of misuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/RValue.h"
#include "harness/GameHarness.h"
#include "sequence/AnimCurve.h"
#include "support/BuiltinCaller.h"
#include "support/SeqPropertyAccess.h"

namespace {

using testsupport::ArrayOf;
using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::PropertyAccess;
using testsupport::Ref;
using testsupport::Str;
using testsupport::Struct;
using testsupport::Undef;
using Errors = std::vector<std::string>;

// The shift binds tighter than the bar, so this is 0x0100000A. It is passed to Ref together with a
// slot number, and it marks that number as a curve's.
constexpr uint32_t kCurveRef = 1u << 24 | 10;
// Differs from the curve tag in the low bits alone. It is used with slot 0, which does hold a
// curve, so an answer of 0 can come only from the type of the reference.
constexpr uint32_t kSequenceRef = 1u << 24 | 9;

// Slot 0 "ramp": "alpha" twice (the first rises 0 -> 10), then "zigzag";
// slot 1 empty; slot 2 "flat".
const char* const kGame = R"(
header { version 17; room_order 0 }
rooms { room "rm" { size 16 16 } }
animcurves {
  curve "ramp" {
    channel "alpha" { point 0 0; point 1 10 }
    channel "alpha" { point 0 5; point 1 5 }
    channel "zigzag" { point 0 0; point 0.25 4; point 0.75 -2; point 1 1 }
  }
  empty
  curve "flat" { channel none { point 0 3; point 1 3 } }
}
)";

// Runs the body inside a live game, because the curve table is filled by loading one. Pointers the
// body gets from the table are used only within it. Errors raised through calls are collected
// there and must leave the exit status at 0, even in the misuse test.
void InGame(const std::function<void(BuiltinCaller&, PropertyAccess&)>& body)
{
    solvane::harness::RunOptions options;
    options.frames = 2;
    // Without this flag a game that ended before tick 1 would skip the body, and with it all of
    // its checks, and could still pass.
    bool ran = false;
    options.afterTick = [&](int64_t frame) {
        if (frame != 1) return;
        ran = true;
        // Made anew for each run, so the error list starts empty. Reading Errors() also empties
        // it, which lets a test check its errors in stages.
        BuiltinCaller calls;
        PropertyAccess access;
        body(calls, access);
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    EXPECT_TRUE(ran) << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.log;
}

// Linear interpolation through (x, value) points sorted by x, with x
// clamped to [0, 1] first.
double PiecewiseLinear(const std::vector<std::pair<double, double>>& points, double x)
{
    // Does the clamping the evaluation is expected to do: -1 is treated as 0 and 2 as 1.
    x = std::clamp(x, 0.0, 1.0);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const auto [x0, y0] = points[i];
        const auto [x1, y1] = points[i + 1];
        // Takes the first segment whose right end reaches x. For the zigzag at 0.5 that is (0.25,
        // 4) to (0.75, -2), giving 4 - 6 * 0.25 / 0.5 = 1. Neighbouring points must differ in x,
        // or this divides by zero.
        if (x <= x1) return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
    // Reached when the last point lies left of x, and then holds that point's value. The list must
    // not be empty.
    return points.back().second;
}

// Compares pointers rather than contents, so each way of naming a curve or channel has to lead to
// the very object in the table and not to an equal copy.
TEST(AnimCurveFunctions, CurvesAndChannelsFoundByIndexReferenceStructAndName)
{
    InGame([](BuiltinCaller& calls, PropertyAccess&) {
        CAnimCurve* ramp = g_AnimCurveManager.GetCurveFromID(0);
        ASSERT_NE(ramp, nullptr);
        ASSERT_EQ(ramp->m_channels.size(), 3u);
        EXPECT_EQ(calls.CallObject("animcurve_get", {Num(0)}), ramp);
        EXPECT_EQ(calls.CallObject("animcurve_get", {Ref(kCurveRef, 0)}), ramp);
        EXPECT_EQ(calls.CallObject("animcurve_get", {Struct(ramp)}), ramp);
        EXPECT_EQ(calls.CallObject("animcurve_get", {Num(2)}), g_AnimCurveManager.GetCurveFromID(2));

        // Channels by name (the first of two with one name) and by position;
        // a curve index without a curve answers -1 quietly.
        const struct {
            // Position 1 reaches the second "alpha", which the name never does. "ALPHA" fails on
            // case, slot 1 is empty, 99 is past the table, and "" doesn't match the nameless
            // channel of slot 2.
            std::vector<RValue> args;
            int expected;  // channel position, -1 for the number -1
        } channels[] = {
            {{Num(0), Str("alpha")}, 0}, {{Ref(kCurveRef, 0), Str("zigzag")}, 2}, {{Struct(ramp), Num(1)}, 1},
            {{Num(0), Str("missing")}, -1}, {{Num(0), Str("ALPHA")}, -1}, {{Num(1), Num(0)}, -1},
            {{Num(99), Str("alpha")}, -1}, {{Num(2), Str("")}, -1},
        };
        for (const auto& c : channels) {
            RValue r = calls.Call("animcurve_get_channel", c.args);
            if (c.expected < 0) {
                // The kind is checked along with the value because a miss is the number -1, not
                // undefined or a null object. Callers have to tell a number from a struct.
                EXPECT_EQ(r.Kind(), VALUE_REAL);
                EXPECT_EQ(r.val, -1);
            } else {
                // An ASSERT, so that pObj isn't read from a value that holds a number.
                ASSERT_EQ(r.Kind(), VALUE_OBJECT);
                EXPECT_EQ(r.pObj, ramp->m_channels[size_t(c.expected)]);
            }
        }
        EXPECT_EQ(calls.CallNumber("animcurve_get_channel_index", {Num(0), Str("alpha")}), 0);
        EXPECT_EQ(calls.CallNumber("animcurve_get_channel_index", {Struct(ramp), Str("zigzag")}), 2);
        EXPECT_EQ(calls.CallNumber("animcurve_get_channel_index", {Num(0), Str("missing")}), -1);
        EXPECT_EQ(calls.CallNumber("animcurve_get_channel_index", {Num(2), Str("")}), -1);

        // Existence never raises: other reference types, far indices and
        // undefined are simply no curve.
        const struct {
            RValue arg;
            double expected;
        } exists[] = {
            {Num(0), 1}, {Num(1), 0}, {Num(2), 1}, {Num(-1), 0}, {Num(1e6), 0}, {Ref(kCurveRef, 2), 1},
            {Ref(kSequenceRef, 0), 0}, {Undef(), 0}, {Struct(ramp), 1}, {Struct(ramp->m_channels[0]), 0},
        };
        for (const auto& e : exists) EXPECT_EQ(calls.CallNumber("animcurve_exists", {e.arg}), e.expected);
        // Covers the whole body: the misses above answered -1 or 0 without raising an error.
        EXPECT_EQ(calls.Errors(), Errors{});
    });
}

// The channels in the game text give no type and are expected to run in straight lines between
// their points, which is what the model computes.
TEST(AnimCurveFunctions, ChannelsEvaluateAsTheirPointsDescribe)
{
    InGame([](BuiltinCaller& calls, PropertyAccess&) {
        CAnimCurve* ramp = g_AnimCurveManager.GetCurveFromID(0);
        const std::vector<std::pair<double, double>> rise{{0, 0}, {1, 10}};
        const std::vector<std::pair<double, double>> zigzag{{0, 0}, {0.25, 4}, {0.75, -2}, {1, 1}};
        // Beyond both ends, on the points and between them. At 0.8 the zigzag is on its last
        // segment: -2 + 3 * 0.05 / 0.25 = -1.4.
        for (double x : {-1.0, 0.0, 0.1, 0.25, 0.5, 0.8, 1.0, 2.0}) {
            // The model works in double while curve points are stored as float, so values are
            // compared within a tolerance and not for equality.
            EXPECT_NEAR(calls.CallNumber("animcurve_channel_evaluate", {Struct(ramp->m_channels[0]), Num(x)}),
                        PiecewiseLinear(rise, x), 1e-5)
                << x;
            EXPECT_NEAR(calls.CallNumber("animcurve_channel_evaluate", {Struct(ramp->m_channels[2]), Num(x)}),
                        PiecewiseLinear(zigzag, x), 1e-5)
                << x;
        }
        // x is read as a number, digit-led texts included.
        EXPECT_NEAR(calls.CallNumber("animcurve_channel_evaluate", {Struct(ramp->m_channels[2]), Str("0.5")}),
                    PiecewiseLinear(zigzag, 0.5), 1e-5);
        EXPECT_EQ(calls.Errors(), Errors{});
    });
}

// A curve made from code takes the first empty slot, is filled through its
// properties with a new channel and new points, and can be destroyed; the
// game's curves cannot.
TEST(AnimCurveFunctions, CurvesMadeFromCodeLiveUntilDestroyed)
{
    InGame([](BuiltinCaller& calls, PropertyAccess& a) {
        QXObjectBase* made = calls.CallObject("animcurve_create", {});
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made, g_AnimCurveManager.GetCurveFromID(1)) << "the empty slot is taken first";
        // The cast relies on the check above, which showed that the object is the curve in slot 1.
        EXPECT_FALSE(static_cast<CAnimCurve*>(made)->m_name.has_value());
        EXPECT_TRUE(a.Objects(made, "channels").empty());

        // The new channel belongs to no curve yet. It can already be read, changed and evaluated
        // on its own.
        QXObjectBase* channel = calls.CallObject("animcurve_channel_new", {});
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(a.Read(channel, "type"), "number 0");
        EXPECT_EQ(a.Read(channel, "iterations"), "number 16");
        EXPECT_TRUE(a.Objects(channel, "points").empty());
        // A channel without points answers 0 and raises nothing, as the empty error list further
        // down confirms.
        EXPECT_EQ(calls.CallNumber("animcurve_channel_evaluate", {Struct(channel), Num(0.5)}), 0) << "no points";
        std::vector<RValue> points;
        for (const auto& [x, value] : std::vector<std::pair<double, double>>{{0, 2}, {0.5, -6}, {1, 0}}) {
            QXObjectBase* point = calls.CallObject("animcurve_point_new", {});
            ASSERT_NE(point, nullptr);
            EXPECT_EQ(a.Read(point, "posx"), "number 0");
            EXPECT_EQ(a.Read(point, "value"), "number 0");
            a.Set(point, "posx", Num(x));
            a.Set(point, "value", Num(value));
            points.push_back(Struct(point));
        }
        // Built from the inside out: the points go into the channel and the channel into the
        // curve, each through an array that replaces the empty one.
        a.Set(channel, "points", ArrayOf(points));
        a.Set(channel, "name", Str("dip"));
        a.Set(made, "channels", ArrayOf({Struct(channel)}));
        // Errors from setting properties are collected by the property access, apart from those of
        // the function calls, so they need a check of their own.
        EXPECT_EQ(a.Taken(), Errors{});

        EXPECT_EQ(calls.CallNumber("animcurve_get_channel_index", {Num(1), Str("dip")}), 0);
        // The curve holds the same channel object that was put in, not a copy, so later changes to
        // either are changes to both.
        EXPECT_EQ(calls.CallObject("animcurve_get_channel", {Struct(made), Str("dip")}), channel);
        const std::vector<std::pair<double, double>> dip{{0, 2}, {0.5, -6}, {1, 0}};
        // At 0.3 the first segment gives 2 - 8 * 0.3 / 0.5 = -2.8, and at 0.9 the second gives -6
        // + 6 * 0.4 / 0.5 = -1.2.
        for (double x : {0.0, 0.3, 0.5, 0.9})
            EXPECT_NEAR(calls.CallNumber("animcurve_channel_evaluate", {Struct(channel), Num(x)}),
                        PiecewiseLinear(dip, x), 1e-5);
        EXPECT_EQ(calls.CallNumber("animcurve_exists", {Struct(made)}), 1);

        // A refused destroy returns -1 as well, so the result says nothing about success. The two
        // existence checks that follow do, by struct and by index.
        EXPECT_EQ(calls.CallNumber("animcurve_destroy", {Struct(made)}), -1);
        EXPECT_EQ(calls.CallNumber("animcurve_exists", {Struct(made)}), 0);
        EXPECT_EQ(calls.CallNumber("animcurve_exists", {Num(1)}), 0);
        // Also empties the list, so the comparison below sees just the errors of the three calls
        // in between.
        EXPECT_EQ(calls.Errors(), Errors{});
        calls.Call("animcurve_get", {Struct(made)});
        calls.Call("animcurve_destroy", {Num(0)});
        // Curves can't be destroyed by name: the text is refused as an argument of the wrong type,
        // although a curve called "ramp" exists.
        calls.Call("animcurve_destroy", {Str("ramp")});
        EXPECT_EQ(calls.Errors(), (Errors{"animcurve_get() - specified curve not valid",
                                          "animcurve_destroy() - can't delete a curve created in the IDE",
                                          "animcurve_destroy argument 1 incorrect type (string) expecting a Number (QXGI32)"}));
        // Slot 0 has to survive the refused destroy, as the other curves and the game itself may
        // still use it.
        EXPECT_EQ(calls.CallNumber("animcurve_exists", {Num(0)}), 1);
    });
}

// Table and curves are first brought into a known state, since several of the error texts depend
// on which slots are empty and how long the table is.
TEST(AnimCurveFunctions, MisuseRaisesItsErrorText)
{
    InGame([](BuiltinCaller& calls, PropertyAccess&) {
        CAnimCurve* ramp = g_AnimCurveManager.GetCurveFromID(0);
        // A curve made from code with an empty channel entry (slot 1), and
        // one destroyed again, which leaves slot 3 of 6 empty.
        auto* holey = static_cast<CAnimCurve*>(calls.CallObject("animcurve_create", {}));
        ASSERT_NE(holey, nullptr);
        // Pushed straight into the list, which gives channel position 0 an entry that is in range
        // but null. That separates "channel is invalid" from "index out of range".
        holey->m_channels.push_back(nullptr);
        QXObjectBase* gone = calls.CallObject("animcurve_create", {});
        // The destroyed struct is kept and passed again in the cases, where it must be reported as
        // not valid.
        calls.Call("animcurve_destroy", {Struct(gone)});
        // The three slots of the game data have doubled to six. The expected text "requested 9 max
        // is 6" rests on this number, and the check below makes index 3 an empty slot within
        // range.
        ASSERT_EQ(g_AnimCurveManager.Length(), 6);
        ASSERT_EQ(g_AnimCurveManager.GetCurveFromID(3), nullptr);
        RValue channel = Struct(ramp->m_channels[0]);
        // Neighbouring cases differ by a small step. Index 3 is inside the table but empty, while
        // 9 is past its end and gets a different text. Channel 3 is one past the three of "ramp",
        // and -1 is one before the first.
        const struct {
            const char* function;
            std::vector<RValue> args;
            const char* error;
        } cases[] = {
            {"animcurve_get", {}, "animcurve_get() - requires a curve ID"},
            {"animcurve_get", {Num(3)}, "animcurve_get() - specified curve not valid"},
            {"animcurve_get", {channel}, "animcurve_get() - specified curve not valid"},
            {"animcurve_get", {Struct(gone)}, "animcurve_get() - specified curve not valid"},
            {"animcurve_get", {Num(9)}, "animcurve_get argument 1 invalid reference to (animcurve) - requested 9 max is 6"},
            {"animcurve_get_channel", {Num(0)}, "animcurve_get_channel() - wrong number of arguments"},
            {"animcurve_get_channel",
             {channel, Num(0)},
             "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"},
            {"animcurve_get_channel", {Num(0), Num(3)}, "animcurve_get_channel() - specified channel index out of range"},
            {"animcurve_get_channel", {Num(0), Num(-1)}, "animcurve_get_channel() - specified channel index out of range"},
            {"animcurve_get_channel", {Struct(holey), Num(0)}, "animcurve_get_channel() - specified channel is invalid"},
            {"animcurve_get_channel_index", {Num(0)}, "animcurve_get_channel_index() - wrong number of arguments"},
            {"animcurve_get_channel_index", {Num(3), Str("alpha")}, "animcurve_get_channel_index() - specified curve not valid"},
            {"animcurve_get_channel_index", {Num(0), Num(0)}, "animcurve_get_channel_index() - channel name must be a string"},
            {"animcurve_channel_evaluate", {channel}, "animcurve_channel_evaluate() - wrong number of arguments"},
            {"animcurve_channel_evaluate",
             {Struct(ramp), Num(0)},
             "animcurve_channel_evaluate() - first parameter is not valid animation curve channel"},
            {"animcurve_channel_evaluate",
             {Num(0), Num(0)},
             "animcurve_channel_evaluate() - first parameter is not valid animation curve channel"},
            {"animcurve_destroy", {Num(0), Num(0)}, "animcurve_destroy() - requires a curve ID or object"},
            {"animcurve_destroy", {Ref(kCurveRef, 3)}, "animcurve_destroy() - specified curve not valid"},
            {"animcurve_destroy", {Struct(gone)}, "animcurve_destroy() - specified curve not valid"},
            {"animcurve_exists", {}, "animcurve_exists() - requires an animcurve ID or struct"},
        };
        for (const auto& c : cases) {
            RValue r = calls.Call(c.function, c.args);
            // Expects exactly one error per call. Reading the list empties it, so an error from
            // one case can't carry over into the next.
            EXPECT_EQ(calls.Errors(), Errors{c.error}) << c.function;
            // The preset result stands: -1, or 0 for the evaluation.
            EXPECT_EQ(r.Kind(), VALUE_REAL) << c.function;
            EXPECT_EQ(r.val, std::string(c.function) == "animcurve_channel_evaluate" ? 0 : -1) << c.function;
        }
        // Takes the null entry out before the game ticks on and shuts down, so that nothing there
        // comes across it. This line must stay last in the body.
        holey->m_channels.clear();
    });
}

} // namespace
