// The script properties of a loaded curve, its channels and points, read and
// written as game code does through the objects' shared prototypes: scalar
// values and their conversions, the errors of indexing a scalar, and the
// "points" and "channels" lists with their copies, whole and indexed
// writes, appends and refusals, which change nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/RValue.h"
#include "core/ValueText.h"
#include "harness/GameHarness.h"
#include "sequence/AnimCurve.h"
#include "support/BuiltinCaller.h"
#include "support/SeqPropertyAccess.h"

namespace {

using testsupport::Num;
using testsupport::Shown;
using testsupport::Str;
constexpr int32_t kWhole = ARRAY_INDEX_NO_INDEX;

// The list test needs exactly two points in "alpha" and two channels in the curve, since the error
// texts it expects speak of 2 elements. This is the only curve, so it is looked up as id 0, and
// its bezier channel reads back as type number 2.
const char* const kGame = R"(
header { version 17; room_order 0 }
rooms { room "rm" { size 16 16 } }
animcurves {
  curve "path" {
    channel "alpha" { type bezier; iterations 4; point 0 1; point 1 3 }
    channel "beta" { point 0 0; point 1 1 }
  }
}
)";

using testsupport::PropertyAccess;
using testsupport::StructOf;

RValue ArrayOfValues(std::vector<RValue> items) { return testsupport::ArrayOf(std::move(items)); }

// Runs body on the loaded curve during the game's first frame.
void WithCurve(const std::function<void(CAnimCurve*, PropertyAccess&)>& body)
{
    solvane::harness::RunOptions options;
    options.frames = 2;
    // The callback holds body by reference and runs it inside RunDescription. The frame check
    // makes body run once although two frames are asked for. A failed ASSERT in here leaves this
    // callback only, and the game run goes on.
    options.afterTick = [&](int64_t frame) {
        if (frame != 1) return;
        CAnimCurve* curve = g_AnimCurveManager.GetCurveFromID(0);
        ASSERT_NE(curve, nullptr);
        PropertyAccess access;
        body(curve, access);
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    ASSERT_TRUE(run.Contains("Entering main loop.")) << run.log;
}

TEST(CurveProperties, ScalarValuesConversionsAndIndexing)
{
    WithCurve([](CAnimCurve* curve, PropertyAccess& a) {
        CAnimCurveChannel* alpha = curve->m_channels[0];
        CCurvePoint* point = alpha->m_points[1];
        EXPECT_EQ(a.Read(curve, "name"), "string path");
        EXPECT_EQ(a.Read(alpha, "name"), "string alpha");
        EXPECT_EQ(a.Read(alpha, "type"), "number 2");
        EXPECT_EQ(a.Read(alpha, "iterations"), "number 4");
        EXPECT_EQ(a.Read(point, "posx"), "number 1");
        EXPECT_EQ(a.Read(point, "value"), "number 3");

        // Stored in single precision; integers truncated toward zero.
        a.Set(point, "posx", Num(0.1));
        // 0.1 has no exact binary form, so the stored float is compared with 0.1f and not with the
        // double 0.1. The 2.5 below is exact, and shows a numeric string being converted on the
        // way in.
        EXPECT_EQ(point->m_x, 0.1f);
        a.Set(point, "value", Str("2.5"));
        EXPECT_EQ(point->m_value, 2.5f);
        alpha->Evaluate(0.5f);
        // Evaluate must have filled the cache first, or finding it empty after the type write
        // would prove nothing.
        ASSERT_FALSE(alpha->m_cachedPoints.empty());
        a.Set(alpha, "type", Num(1.9));
        // 1.9 becomes 1, where rounding would have given 2.
        EXPECT_EQ(alpha->m_type, 1);
        EXPECT_TRUE(alpha->m_cachedPoints.empty()) << "a new type discards the cached form";
        // The type write emptied the cache, so it is filled again before checking that an
        // iterations write empties it too.
        alpha->Evaluate(0.5f);
        a.Set(alpha, "iterations", Num(3));
        EXPECT_EQ(alpha->m_iterations, 3);
        EXPECT_TRUE(alpha->m_cachedPoints.empty());
        a.Set(alpha, "name", Num(12));
        EXPECT_EQ(a.Read(alpha, "name"), "string 12");
        // The iterations write left the cache empty and nothing has evaluated the channel since,
        // so the rename itself must have filled it.
        EXPECT_FALSE(alpha->m_cachedPoints.empty()) << "renaming brings the cached form up to date";
        a.Set(curve, "name", Str("renamed"));
        // The lookup by name follows the write at once: the new name leads to id 0, the same
        // curve.
        EXPECT_EQ(AnimCurve_Find("renamed"), 0);
        // Taken hands over the errors gathered so far and leaves none behind, so each check covers
        // only the calls since the last one.
        EXPECT_TRUE(a.Taken().empty());

        // An index on a scalar property is refused and changes nothing.
        const struct {
            QXObjectBase* object;
            const char* name;
        } indexed[] = {{point, "posx"}, {point, "value"}, {alpha, "name"}, {alpha, "type"}, {alpha, "iterations"},
                       {curve, "name"}};
        // Each round makes one indexed read and one indexed write, hence two equal errors. The
        // plain reads around them must add none, or the count would be off. Reading uses index 0
        // and writing index 1, so even the first index is refused.
        for (const auto& [object, name] : indexed) {
            const std::string before = a.Read(object, name);
            a.Read(object, name, 0);
            a.Set(object, name, Num(7), 1);
            EXPECT_EQ(a.Read(object, name), before) << name;
            EXPECT_EQ(a.Taken(), (std::vector<std::string>(2, "trying to index a property which is not an array")))
                << name;
        }
    });
}

TEST(CurveProperties, PointAndChannelLists)
{
    WithCurve([](CAnimCurve* curve, PropertyAccess& a) {
        CAnimCurveChannel* alpha = curve->m_channels[0];
        CAnimCurveChannel* beta = curve->m_channels[1];
        // One row per list property, so both go through the same steps. The object pointers are
        // taken before any write, because the first round rearranges the points of alpha that the
        // second row uses as its wrong kind.
        struct List {
            QXObjectBase* owner;
            const char* property;
            // Called anew for each comparison, because the writes change the member vector; a
            // vector stored here would keep showing the old contents.
            std::function<std::vector<QXObjectBase*>()> items;
            QXObjectBase* first;
            QXObjectBase* second;
            QXObjectBase* wrongKind;
            // entryNot and badIndex carry a %d for the index and go through format; valueNot has
            // none and is compared as it stands.
            std::string entryNot, valueNot, badIndex;
        } lists[] = {
            {alpha, "points",
             [alpha] { return std::vector<QXObjectBase*>(alpha->m_points.begin(), alpha->m_points.end()); },
             alpha->m_points[0], alpha->m_points[1], beta, "Entry %d in array passed to points property is not a point",
             "Parameter passed to points property is not a point",
             "Array index %d passed to points property is invalid\nYou can only overwrite an existing entry or add a "
             "new one just following the existing entries"},
            {curve, "channels",
             [curve] { return std::vector<QXObjectBase*>(curve->m_channels.begin(), curve->m_channels.end()); }, alpha,
             beta, alpha->m_points[0],
             "Entry %d in array passed to channels property is not an animation curve channel",
             "Parameter passed to channels property is not an animation curve channel",
             "Array index %d passed to channels property is invalid\nYou can only overwrite an existing entry or add a "
             "new one just following the existing entries"},
        };
        auto format = [](const std::string& f, int n) {
            char text[256];
            snprintf(text, sizeof text, f.c_str(), n);
            return std::string(text);
        };
        for (List& l : lists) {
            SCOPED_TRACE(l.property);
            const std::vector<QXObjectBase*> original = l.items();

            // A whole read is a copy: growing it leaves the list alone.
            RValue copy = a.Get(l.owner, l.property);
            ASSERT_EQ(copy.Kind(), uint32_t(VALUE_ARRAY));
            ASSERT_EQ(Array_GetLength(copy.pRefArray), 2);
            EXPECT_EQ(Array_GetEntry(copy.pRefArray, 0)->pObj, l.first);
            EXPECT_EQ(Array_GetEntry(copy.pRefArray, 1)->pObj, l.second);
            // Index 2 is one past the end of the two-entry copy, so this write grows the copy to
            // three entries. If the read had handed out the live list, the owner would now show
            // three as well.
            RValue extra = StructOf(l.second);
            SET_RValue_Array(&copy, &extra, nullptr, 2);
            EXPECT_EQ(l.items(), original);
            RELEASE_RValue(&copy);

            RValue one = a.Get(l.owner, l.property, 1);
            EXPECT_EQ(one.pObj, l.second);
            // Index 2 equals the count: reading there is an error, although writing there appends.
            for (int32_t bad : {5, 2, -1}) a.Read(l.owner, l.property, bad);
            EXPECT_EQ(a.Taken(), (std::vector<std::string>{"Trying to access entry 5 in an array with 2 elements",
                                                             "Trying to access entry 2 in an array with 2 elements",
                                                             "Trying to access entry -1 in an array with 2 elements"}));

            // Refused writes change nothing.
            a.Set(l.owner, l.property, Num(3));
            EXPECT_TRUE(a.Taken().empty()) << "a number for the whole list is ignored";
            // Entry 0 is valid and entry 1 is not, so the error names 1. The valid entry must not
            // be stored either, which the comparison with the original list shows.
            a.Set(l.owner, l.property, ArrayOfValues({StructOf(l.second), Num(7)}));
            a.Set(l.owner, l.property, ArrayOfValues({StructOf(l.wrongKind)}));
            a.Set(l.owner, l.property, Num(1), 0);
            a.Set(l.owner, l.property, StructOf(l.wrongKind), 0);
            // With two entries, index 3 would leave a gap at 2, so it is refused just as -1 is.
            a.Set(l.owner, l.property, StructOf(l.first), 3);
            a.Set(l.owner, l.property, StructOf(l.first), -1);
            EXPECT_EQ(a.Taken(), (std::vector<std::string>{format(l.entryNot, 1), format(l.entryNot, 0), l.valueNot,
                                                             l.valueNot, format(l.badIndex, 3),
                                                             format(l.badIndex, -1)}));
            EXPECT_EQ(l.items(), original);

            // Whole and indexed writes; index == count appends one.
            a.Set(l.owner, l.property, ArrayOfValues({StructOf(l.second), StructOf(l.first), StructOf(l.second)}));
            EXPECT_EQ(l.items(), (std::vector<QXObjectBase*>{l.second, l.first, l.second}));
            // The count is now 3, so index 2 overwrites the last entry and index 3, equal to the
            // count, appends a fourth.
            a.Set(l.owner, l.property, StructOf(l.first), 2);
            a.Set(l.owner, l.property, StructOf(l.first), 3);
            EXPECT_EQ(l.items(), (std::vector<QXObjectBase*>{l.second, l.first, l.first, l.first}));
            EXPECT_TRUE(a.Taken().empty());
        }
    });
}

// A curve's dirtiness gathers its channels' and their points' changes: a
// point changed after a cache was filled reaches the curve above it. The
// cache takes a counter value of its own, so that the next change is newer.
TEST(CurveProperties, ChangesReachTheCurve)
{
    WithCurve([](CAnimCurve* curve, PropertyAccess& a) {
        CAnimCurveChannel* beta = curve->m_channels[1];
        // Evaluating first gives beta a result from its old points, so the last check also shows
        // that the new value is not hidden by earlier work.
        beta->Evaluate(0.5f);
        curve->IsDirty(0);
        // The counter value is taken after the evaluation. IsDirty compares against it, so it is
        // false until something changes later than this moment.
        const int32_t filled = GetNextSeqObjChangeIndex();
        EXPECT_FALSE(curve->IsDirty(filled));
        a.Set(beta->m_points[1], "value", Num(4));
        EXPECT_TRUE(curve->IsDirty(filled));
        // Position 1 is where the changed point lies, so the curve's value there is the point's
        // own new value, 4, in place of 1.
        EXPECT_FLOAT_EQ(beta->Evaluate(1.0f), 4.0f);
        EXPECT_TRUE(a.Taken().empty());
    });
}

} // namespace
