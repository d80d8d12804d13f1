// The instance's motion setters (direction, speed and the components kept
// consistent, snapped near whole numbers), friction and gravity, alarms with
// their index rule, and the flag-backed variables.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "core/Array.h"
#include "core/RValue.h"
#include "object/Instance.h"
#include "object/InstanceDeferred.h"
#include "object/bindings/InstanceVariables.h"

namespace {

// State expected after a case, in the order the braces fill it: direction, speed, hspeed, vspeed.
// Angles are in degrees and y grows downwards, so moving up is direction 90 with a negative
// vspeed.
struct Motion {
    float direction, speed, hspeed, vspeed;
};

// The tests below rely on the start position (10, 20), and on the caller owning the instance, so
// that destroying it can be tested too.
std::unique_ptr<CInstance> NewInstance() { return std::make_unique<CInstance>(10.0f, 20.0f, 100001, -1, false); }

RValue Number(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

// The value is set to undefined first, so a number can only come from the getter. A getter that
// returns false fails the test here, but the read still goes on and returns whatever val holds.
double Read(bool (*getter)(CInstance*, int32_t, RValue*), CInstance* instance, int32_t index = ARRAY_INDEX_NO_INDEX)
{
    RValue out;
    SetUndefined(&out);
    EXPECT_TRUE(getter(instance, index, &out));
    return out.val;
}

TEST(InstanceSetters, MotionStaysConsistent)
{
    // Each case runs on its own new instance, so no motion carries over from the case before.
    const struct {
        const char* what;
        std::function<void(CInstance&)> act;
        Motion expected;
    } cases[] = {
        {"direction -90 wraps to 270", [](CInstance& i) { i.SetDirection(-90); }, {270, 0, 0, 0}},
        {"direction 725 wraps to 5", [](CInstance& i) { i.SetDirection(725); }, {5, 0, 0, 0}},
        {"speed 5 at 90 snaps hspeed to 0",
         [](CInstance& i) {
             // The direction is set while the speed is still 0, so it has to be remembered until
             // SetSpeed splits the speed. The cosine of 90 degrees is not exactly 0 in floating
             // point, which is why hspeed needs the snap.
             i.SetDirection(90);
             i.SetSpeed(5);
         },
         {90, 5, 0, -5}},
        {"speed 2 at 180", [](CInstance& i) {
             i.SetDirection(180);
             i.SetSpeed(2);
         },
         {180, 2, -2, 0}},
        {"components give direction and speed",
         [](CInstance& i) {
             // The speed is the length of (3, -4), which is 5. The direction is the arctangent of
             // 4 over 3, about 53.13, with vspeed negated because up is negative.
             i.SetHspeed(3);
             i.SetVspeed(-4);
         },
         {53.130100f, 5, 3, -4}},
        {"a standstill keeps the direction",
         [](CInstance& i) {
             // The first call makes the direction 90. The second leaves both components 0, which
             // define no angle, so the old 90 must stay instead of falling back to 0.
             i.SetVspeed(-2);
             i.SetVspeed(0);
         },
         {90, 0, 0, 0}},
        {"downwards is 270", [](CInstance& i) { i.SetVspeed(1); }, {270, 1, 0, 1}},
        {"friction never turns the instance round",
         [](CInstance& i) {
             // Plain subtraction would give 0.5 - 1 = -0.5 and send the instance backwards. The
             // result has to stop at 0.
             i.SetSpeed(0.5f);
             i.friction = 1;
             i.Adapt_Speed();
         },
         {0, 0, 0, 0}},
        {"friction slows",
         [](CInstance& i) {
             i.SetSpeed(1);
             i.friction = 0.25f;
             i.Adapt_Speed();
         },
         {0, 0.75f, 0.75f, 0}},
        {"negative speed slows towards 0",
         [](CInstance& i) {
             // Friction works on the size of the speed: -1 moves to -0.75, not to -1.25. The
             // direction stays 0 and the sign is carried by speed and hspeed.
             i.SetSpeed(-1);
             i.friction = 0.25f;
             i.Adapt_Speed();
         },
         {0, -0.75f, -0.75f, 0}},
        {"gravity accelerates along its direction",
         [](CInstance& i) {
             // Two steps of 0.5 along direction 0 add up to an hspeed of 1, and speed follows it.
             i.gravity = 0.5f;
             i.gravity_direction = 0;
             i.Adapt_Speed();
             i.Adapt_Speed();
         },
         {0, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        auto instance = NewInstance();
        c.act(*instance);
        // Direction and speed are compared with a tolerance, since they can come out of an
        // arctangent or a square root.
        EXPECT_NEAR(instance->direction, c.expected.direction, 1e-4) << c.what;
        EXPECT_NEAR(instance->speed, c.expected.speed, 1e-6) << c.what;
        // Snapped values are exact, not merely near.
        EXPECT_EQ(instance->hspeed, c.expected.hspeed) << c.what;
        EXPECT_EQ(instance->vspeed, c.expected.vspeed) << c.what;
        // EXPECT_EQ takes -0 and 0 as equal, so a negative zero in hspeed needs this check of its
        // own.
        EXPECT_FALSE(std::signbit(instance->hspeed) && instance->hspeed == 0) << c.what << ": -0";
    }
}

TEST(InstanceSetters, SettersMarkTheBoxAndSkipUnchangedValues)
{
    auto instance = NewInstance();
    // Cleared by hand, so that if the flag is found set later, a setter has set it.
    instance->m_InstanceFlags &= ~INSTANCE_BBOX_DIRTY;
    instance->SetPosition(10, 20);
    EXPECT_FALSE(instance->m_InstanceFlags & INSTANCE_BBOX_DIRTY) << "an unchanged position does nothing";
    instance->SetPosition(11, 20);
    EXPECT_TRUE(instance->m_InstanceFlags & INSTANCE_BBOX_DIRTY);
    // x is 11 by now while xprevious still holds the starting 10.
    EXPECT_EQ(instance->xprevious, 10) << "the previous position is the frame's business";

    EXPECT_TRUE(instance->m_InstanceFlags & INSTANCE_PLAIN_TRANSFORM);
    // The flag follows the current values and is not a one-way mark: a scale of 2 clears it, and
    // going back to 1 sets it again.
    instance->SetImageScaleX(2);
    EXPECT_FALSE(instance->m_InstanceFlags & INSTANCE_PLAIN_TRANSFORM);
    instance->SetImageScaleX(1);
    EXPECT_TRUE(instance->m_InstanceFlags & INSTANCE_PLAIN_TRANSFORM);
    instance->SetImageBlend(0xFF);
    EXPECT_FALSE(instance->m_InstanceFlags & INSTANCE_PLAIN_TRANSFORM);
    // The blend is put back before alpha changes, so the last check is about alpha and not about
    // the blend left from above.
    instance->SetImageBlend(0xFFFFFF);
    instance->SetImageAlpha(0.5f);
    EXPECT_FALSE(instance->m_InstanceFlags & INSTANCE_PLAIN_TRANSFORM);
}

TEST(InstanceSetters, AlarmIndicesOutsideTheTwelveMeanAlarmZeroForTheVariable)
{
    auto instance = NewInstance();
    // An alarm that was never set reads -1.
    for (int i = 0; i < kAlarmCount; ++i) EXPECT_EQ(instance->GetTimer(i), -1);
    RValue three = Number(3.9);
    EXPECT_TRUE(SV_Alarm(instance.get(), 15, &three));
    EXPECT_EQ(instance->GetTimer(0), 3) << "index 15 writes alarm 0, truncated";
    // Reading follows the same rule as writing: -1 and a missing index both lead to alarm 0.
    EXPECT_EQ(Read(GV_Alarm, instance.get(), -1), 3.0);
    EXPECT_EQ(Read(GV_Alarm, instance.get(), ARRAY_INDEX_NO_INDEX), 3.0);
    // Truncation goes towards zero, so -2.9 becomes -2 where rounding down would give -3. Index 11
    // is the last valid one.
    RValue minus = Number(-2.9);
    EXPECT_TRUE(SV_Alarm(instance.get(), 11, &minus));
    EXPECT_EQ(instance->GetTimer(11), -2);

    // The record's own accessors ignore indices outside the range.
    instance->SetTimer(12, 5);
    instance->SetTimer(-1, 5);
    EXPECT_EQ(instance->GetTimer(12), -1);
    // Still 3, so neither ignored write was redirected to alarm 0 the way SV_Alarm redirects index
    // 15.
    EXPECT_EQ(instance->GetTimer(0), 3);
}

TEST(InstanceSetters, FlagVariablesRoundHalvesToEven)
{
    // A flag is set when the rounded value is above 0: 0.5 rounds to 0 and 1.5 to 2. -0.7 rounds
    // to -1, which is not zero but still leaves the flag off.
    const struct {
        double value;
        bool set;
    } cases[] = {{0.4, false}, {0.5, false}, {0.6, true}, {1.5, true}, {2.5, true}, {-0.5, false}, {-0.7, true}};
    for (const auto& c : cases) {
        auto instance = NewInstance();
        RValue v = Number(c.value);
        EXPECT_TRUE(SV_Visible(instance.get(), ARRAY_INDEX_NO_INDEX, &v));
        EXPECT_TRUE(SV_Persistent(instance.get(), ARRAY_INDEX_NO_INDEX, &v));
        EXPECT_TRUE(SV_Solid(instance.get(), ARRAY_INDEX_NO_INDEX, &v));
        EXPECT_EQ(Read(GV_Visible, instance.get()), c.set ? 1.0 : 0.0) << c.value;
        EXPECT_EQ(Read(GV_Persistent, instance.get()), c.set ? 1.0 : 0.0) << c.value;
        EXPECT_EQ(Read(GV_Solid, instance.get()), c.set ? 1.0 : 0.0) << c.value;
    }
    // Timeline flags are set only above 0.
    auto instance = NewInstance();
    RValue minusOne = Number(-1);
    SV_TimelineRunning(instance.get(), ARRAY_INDEX_NO_INDEX, &minusOne);
    EXPECT_EQ(Read(GV_TimelineRunning, instance.get()), 0.0);
}

TEST(InstanceSetters, DepthChangesQueueOnceAndThePathRecordIsMadeByWrites)
{
    auto instance = NewInstance();
    // The list is global and may hold entries from elsewhere, so the count below needs an empty
    // start.
    g_InstanceChangeDepth.Clear();
    RValue depth = Number(-5);
    SV_Depth(instance.get(), ARRAY_INDEX_NO_INDEX, &depth);
    SV_Depth(instance.get(), ARRAY_INDEX_NO_INDEX, &depth);
    RValue other = Number(7);
    // A third write with a new value still adds no second entry, and the getter gives 7 at once,
    // before the queue has been worked through.
    SV_Depth(instance.get(), ARRAY_INDEX_NO_INDEX, &other);
    EXPECT_EQ(g_InstanceChangeDepth.Count(), 1);
    EXPECT_EQ(Read(GV_Depth, instance.get()), 7.0);

    // Reading gives the stand-in values and makes no record.
    EXPECT_EQ(Read(GV_PathScale, instance.get()), 1.0);
    EXPECT_EQ(Read(GV_TimelineSpeed, instance.get()), -1.0);
    EXPECT_EQ(instance->m_pPathAndTimeline, nullptr);
    RValue position = Number(1.5);
    SV_PathPosition(instance.get(), ARRAY_INDEX_NO_INDEX, &position);
    ASSERT_NE(instance->m_pPathAndTimeline, nullptr);
    EXPECT_EQ(Read(GV_PathPosition, instance.get()), 1.0) << "clamped to 0..1";
    EXPECT_EQ(Read(GV_PathScale, instance.get()), 0.0) << "a fresh record's scale";
    EXPECT_EQ(Read(GV_TimelineSpeed, instance.get()), 1.0);

    // The instance is still queued from the depth writes, so freeing it must take its entry out,
    // or the list would keep a pointer to freed memory.
    instance.reset();
    EXPECT_EQ(g_InstanceChangeDepth.Count(), 0) << "a freed instance leaves the deferred lists";
}

TEST(InstanceSetters, GettersWithoutAnInstanceLeaveTheValueAlone)
{
    RValue out = Number(42);
    // The false result is the only sign of failure; 42 stays in the value, so callers must check
    // the result before using it.
    EXPECT_FALSE(GV_X(nullptr, ARRAY_INDEX_NO_INDEX, &out));
    EXPECT_EQ(out.val, 42.0);
    EXPECT_FALSE(SV_X(nullptr, ARRAY_INDEX_NO_INDEX, &out));
}

} // namespace
