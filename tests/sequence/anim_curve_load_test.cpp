// Animation curves as a packed game loads them: the slots of the curve
// table with empty ones, names, channels, points and handles as written;
// the table's lookups, growth, reuse of the first empty slot and freeing;
// the embedded form that sequence data carries; and damaged chunks, which
// fail the load with the reason and build no curve.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "sequence/AnimCurve.h"

namespace {

// A std::string can't be built from a null pointer, so null becomes a marker that the expected
// lists can spell. An empty name would stay "" and still differ from no name.
std::string Text(const char* text) { return text ? text : "<null>"; }

// Keeps a channel without a name apart from one whose name is empty; the channel declared with
// none below has to come out as the marker.
std::string Name(const std::optional<std::string>& name) { return name ? *name : "<none>"; }

// The bytes of an embedded curve record, written from its layout: a word not
// read, the channel count, then per channel its name offset (0), type,
// iterations, point count and six floats a point.
std::vector<uint8_t> EmbeddedCurve(const std::vector<std::vector<std::vector<float>>>& channels, int32_t type,
                                   int32_t iterations)
{
    // The length works out as 8 bytes, plus 16 for each channel and 24 for each point. The record
    // used below has two channels and three points: 8 + 32 + 72 = 112 bytes.
    std::vector<uint8_t> bytes;
    // Shifts the low byte out first, so the record is little-endian whatever the host's byte
    // order: 0xDEADBEEF is stored as EF BE AD DE.
    auto word = [&bytes](uint32_t w) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
    };
    word(0xDEADBEEF);
    word(uint32_t(channels.size()));
    for (const auto& points : channels) {
        word(0);
        word(uint32_t(type));
        word(uint32_t(iterations));
        word(uint32_t(points.size()));
        for (const auto& p : points)
            for (float f : p) {
                uint32_t w;
                // Copies the bit pattern instead of converting the number: 1.0f becomes
                // 0x3F800000, where a cast would give 1.
                memcpy(&w, &f, 4);
                word(w);
            }
    }
    return bytes;
}

// The callback copies what it sees into a struct while the game runs, and the checks follow once
// the run has ended. An ASSERT inside the callback leaves just the callback, not the test.
TEST(AnimCurveLoad, SlotsNamesChannelsAndPointsAsWritten)
{
    // Slots 0 and 3 share a name, slot 2 differs from them in case alone, slot 1 is empty and slot
    // 4 holds a curve without a name. Together they tell a missing curve from a nameless one, and
    // the first match from a later one.
    const std::string game = R"(
header { version 17; room_order 0 }
rooms { room "rm" { size 16 16 } }
animcurves {
  curve "fade" {
    channel "alpha" { type bezier; iterations 5; point 0 1 -0.25 0.5 0.125 -2; point 1 0 }
    channel none { type 7; iterations -3 }
  }
  empty
  curve "Fade" { channel "x" { type smooth; point 0.5 2 } }
  curve "fade" { }
  curve none { }
}
)";
    // Starting values such as newIndex -2 and liveAfterFree true differ from the expected ones, so
    // a callback that never ran, or returned early, still fails the checks.
    struct Seen {
        std::vector<int32_t> listed, afterNew, afterFree;
        std::vector<bool> exists;
        std::vector<std::string> names;
        std::vector<int32_t> found;
        std::string channelNames;
        std::vector<int32_t> types, iterations;
        std::vector<float> firstPoint;
        size_t points[3] = {};
        bool fromGameData = false, liveBeforeFree = false, liveAfterFree = true;
        int32_t newIndex = -2, lengthBefore = -1, lengthAfter = -1, secondNew = -2;
        CAnimCurve* slot0 = nullptr;
    } seen;
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [&seen](int64_t frame) {
        // The body must run once: it appends to the lists and also makes and frees curves, so a
        // second pass would see a changed table and double the lists.
        if (frame != 1) return;
        AnimCurve_List(seen.listed);
        // Runs one step past both ends of the five slots, giving seven entries: -1, the slots 0 to
        // 4, and 5.
        for (int32_t i = -1; i <= 5; ++i) {
            seen.exists.push_back(AnimCurve_Exists(i));
            seen.names.push_back(Text(AnimCurve_Name(i)));
        }
        for (const char* name : {"fade", "Fade", "FADE", ""}) seen.found.push_back(AnimCurve_Find(name));
        CAnimCurve* fade = g_AnimCurveManager.GetCurveFromID(0);
        ASSERT_NE(fade, nullptr);
        seen.fromGameData = fade->m_fromGameData;
        for (CAnimCurveChannel* c : fade->m_channels) {
            seen.channelNames += Name(c->m_name) + ";";
            seen.types.push_back(c->m_type);
            seen.iterations.push_back(c->m_iterations);
        }
        const CCurvePoint* p = fade->m_channels[0]->m_points[0];
        // The fields are taken in the order the description writes them. The six values all
        // differ, so two swapped fields would show.
        seen.firstPoint = {p->m_x, p->m_value, p->m_inDX, p->m_inDY, p->m_outDX, p->m_outDY};
        seen.points[0] = fade->m_channels[0]->m_points.size();
        seen.points[1] = fade->m_channels[1]->m_points.size();
        seen.points[2] = g_AnimCurveManager.GetCurveFromID(2)->m_channels[0]->m_points.size();

        // Five slots, one empty, counted live: a new curve grows the table
        // and still takes the empty slot.
        seen.lengthBefore = g_AnimCurveManager.Length();
        CAnimCurve* made = g_AnimCurveManager.GetNewCurve();
        seen.newIndex = made->m_index;
        seen.lengthAfter = g_AnimCurveManager.Length();
        AnimCurve_List(seen.afterNew);
        seen.slot0 = fade;
        seen.liveBeforeFree = g_AnimCurveManager.IsLiveCurve(fade);
        g_AnimCurveManager.FreeCurve(fade);
        // The second call gets a curve that has already left the table and the third gets none.
        // The list taken afterwards shows that neither disturbs another slot.
        g_AnimCurveManager.FreeCurve(fade);
        g_AnimCurveManager.FreeCurve(nullptr);
        // From here on the test may pass this pointer but not read through it, since the curve has
        // been freed.
        seen.liveAfterFree = g_AnimCurveManager.IsLiveCurve(fade);
        AnimCurve_List(seen.afterFree);
        // Slot 1 was filled by the first new curve, so the slot just freed, 0, is now the lowest
        // empty one.
        seen.secondNew = g_AnimCurveManager.GetNewCurve()->m_index;
    };
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_TRUE(run.Contains("Entering main loop.")) << run.log;
    EXPECT_FALSE(run.Contains("Error on load"));
    // The nameless curve in slot 4 is listed; just the empty slot 1 is left out.
    EXPECT_EQ(seen.listed, (std::vector<int32_t>{0, 2, 3, 4}));
    EXPECT_EQ(seen.exists, (std::vector<bool>{false, true, false, true, true, true, false}));
    // The null at slot 4 belongs to a curve that exists, so a null name doesn't prove that a slot
    // is empty. Existence has to be asked separately.
    EXPECT_EQ(seen.names, (std::vector<std::string>{"<null>", "fade", "<null>", "Fade", "fade", "<null>", "<null>"}));
    // The duplicate in slot 3 is never reached because the lowest slot wins. Case counts, so
    // "FADE" finds nothing, and the empty string doesn't match the nameless curve.
    EXPECT_EQ(seen.found, (std::vector<int32_t>{0, 2, -1, -1}));
    EXPECT_TRUE(seen.fromGameData);
    EXPECT_EQ(seen.channelNames, "alpha;<none>;");
    // The word bezier is stored as 2. The 7, and the -3 iterations below, come through unchanged,
    // so loading neither clamps nor rejects them.
    EXPECT_EQ(seen.types, (std::vector<int32_t>{2, 7}));
    EXPECT_EQ(seen.iterations, (std::vector<int32_t>{5, -3}));
    EXPECT_EQ(seen.firstPoint, (std::vector<float>{0, 1, -0.25f, 0.5f, 0.125f, -2}));
    EXPECT_EQ(seen.points[0], 2u);
    EXPECT_EQ(seen.points[1], 0u);
    EXPECT_EQ(seen.points[2], 1u);
    EXPECT_EQ(seen.lengthBefore, 5);
    EXPECT_EQ(seen.newIndex, 1);
    // Five slots doubled. The length therefore isn't the number of curves, and code that walks the
    // table by length must expect empty slots.
    EXPECT_EQ(seen.lengthAfter, 10);
    EXPECT_EQ(seen.afterNew, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(seen.liveBeforeFree);
    EXPECT_FALSE(seen.liveAfterFree);
    EXPECT_EQ(seen.afterFree, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(seen.secondNew, 0);
}

// A table made only by GetNewCurve starts at one slot and doubles.
TEST(AnimCurveLoad, NewCurvesFillAGrowingTable)
{
    std::vector<int32_t> indices, lengths;
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [&](int64_t frame) {
        if (frame != 1) return;
        // The first three calls and the fifth each find the table full and enlarge it: 0 to 1, 1
        // to 2, 2 to 4 and 4 to 8. The fourth still fits into four slots, hence the repeated 4 in
        // the expected lengths.
        for (int i = 0; i < 5; ++i) {
            indices.push_back(g_AnimCurveManager.GetNewCurve()->m_index);
            lengths.push_back(g_AnimCurveManager.Length());
        }
    };
    // The description has no animcurves block, so the table holds nothing before the first call.
    const auto run = solvane::harness::RunDescription("header { version 17; room_order 0 }\n"
                                                      "rooms { room \"rm\" { size 16 16 } }\n",
                                                      options);
    ASSERT_TRUE(run.Contains("Entering main loop.")) << run.log;
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(lengths, (std::vector<int32_t>{1, 2, 4, 4, 8}));
}

// The last argument of the loader decides whether the curve joins the table. The same bytes are
// loaded once each way, then once more with their end cut off.
TEST(AnimCurveLoad, EmbeddedCurvesInAndOutOfTheTable)
{
    // An index of -1 is a real answer here, that of a curve outside the table, so the unset value
    // is -9.
    struct Seen {
        ptrdiff_t advanced[2] = {-1, -1};
        int32_t index[2] = {-9, -9};
        std::vector<int32_t> listed;
        size_t channels = 0, points = 0;
        int32_t type = -1, iterations = -1;
        float value = -1;
        bool cutRefused = false, cursorKept = false;
    } seen;
    // Channel 0 goes from value 1 at x 0 to value 3 at x 1, and channel 1 has a single point. Both
    // channels get type 1 and 4 iterations.
    const std::vector<uint8_t> record =
        EmbeddedCurve({{{0, 1, 0, 0, 0, 0}, {1, 3, 0, 0, 0, 0}}, {{0.5f, 9, 1, 2, 3, 4}}}, 1, 4);
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [&](int64_t frame) {
        if (frame != 1) return;
        // Two records back to back: the cursor stops after each.
        std::vector<uint8_t> data = record;
        // The copy has to be appended before the cursor is taken, because growing the vector can
        // move its bytes and leave earlier pointers dangling.
        data.insert(data.end(), record.begin(), record.end());
        const uint8_t* cursor = data.data();
        for (int i = 0; i < 2; ++i) {
            const uint8_t* before = cursor;
            // The first pass asks for a place in the table and gets index 0. The second doesn't,
            // gets -1 and never shows up in the list.
            CAnimCurve* curve = SequenceRealCurve_Load(&cursor, data.data() + data.size(), data.data(), i == 0);
            ASSERT_NE(curve, nullptr);
            seen.advanced[i] = cursor - before;
            seen.index[i] = curve->m_index;
            if (i == 1) {
                seen.channels = curve->m_channels.size();
                seen.points = curve->m_channels[0]->m_points.size();
                seen.type = curve->m_channels[1]->m_type;
                seen.iterations = curve->m_channels[1]->m_iterations;
                // At x 1 the evaluation lands on the last point of channel 0, so the result is
                // that point's value, 3, exactly.
                seen.value = curve->m_channels[0]->Evaluate(1.0f);
            }
        }
        AnimCurve_List(seen.listed);
        // Cut short by one byte: refused, cursor unmoved.
        const uint8_t* cut = data.data();
        // The given end leaves the final point 23 of its 24 bytes. Everything before it is
        // complete, so the refusal comes from the point check of channel 1, as the logged reason
        // confirms.
        seen.cutRefused = SequenceRealCurve_Load(&cut, data.data() + record.size() - 1, data.data(), true) == nullptr;
        seen.cursorKept = cut == data.data();
    };
    const auto run = solvane::harness::RunDescription("header { version 17; room_order 0 }\n"
                                                      "rooms { room \"rm\" { size 16 16 } }\n",
                                                      options);
    // The refused record returns null and logs its reason, yet the game has started. A damaged
    // chunk, by contrast, stops the load in the next test.
    ASSERT_TRUE(run.Contains("Entering main loop.")) << run.log;
    EXPECT_EQ(seen.advanced[0], ptrdiff_t(record.size()));
    EXPECT_EQ(seen.advanced[1], ptrdiff_t(record.size()));
    EXPECT_EQ(seen.index[0], 0);
    EXPECT_EQ(seen.index[1], -1);
    EXPECT_EQ(seen.listed, (std::vector<int32_t>{0}));
    EXPECT_EQ(seen.channels, 2u);
    EXPECT_EQ(seen.points, 2u);
    EXPECT_EQ(seen.type, 1);
    EXPECT_EQ(seen.iterations, 4);
    EXPECT_EQ(seen.value, 3.0f);
    EXPECT_TRUE(seen.cutRefused);
    EXPECT_TRUE(seen.cursorKept);
    EXPECT_TRUE(run.Contains("the 1 points of channel 1 run past the end of its data")) << run.log;
}

// Each case breaks one field and keeps those before it valid, so the load gets as far as the check
// under test. The reason text then names the curve or channel, both counted from 0.
TEST(AnimCurveLoad, DamagedChunksFailTheLoad)
{
    // A chunk holds one word, the curve count and an offset per curve, where 0 means an empty
    // slot. A record is a name offset, a word, the channel count, then four words per channel and
    // 24 bytes per point. So "zeros 24" has room for one of the two points claimed, and four words
    // for one of two channels. Counts are read as signed: 0x80000000 gives -2147483648.
    const struct {
        const char* what;
        std::string body;
        const char* reason;
    } cases[] = {
        {"no count", "chunk ACRV { u32 1 }", "The ACRV chunk is too short to hold its count"},
        {"count beyond the chunk", "chunk ACRV { u32 1; u32 3; u32 0 0 }", "The ACRV chunk claims 3 curves beyond its end"},
        {"negative count", "chunk ACRV { u32 1; u32 0xFFFFFFFF }", "The ACRV chunk claims -1 curves beyond its end"},
        {"record before the chunk", "chunk ACRV { u32 1; u32 1; u32 8 }",
         "Animation curve 0: its record at offset 8 lies outside the ACRV chunk"},
        {"record past the file", "chunk ACRV { u32 1; u32 2; u32 0; u32 0xFFFFFFF0 }",
         "Animation curve 1: its record at offset 4294967280 lies outside the ACRV chunk"},
        {"record cut by the chunk's end", "chunk ACRV { u32 1; u32 1; offset r; label r; u32 0 0 }",
         "Animation curve 0: its record at offset"},
        {"name outside the file", "chunk ACRV { u32 1; u32 1; offset r; label r; u32 0xFFFFFF00; u32 0; u32 0 }",
         "Animation curve 0: its name at offset 4294967040 lies outside the game file"},
        {"channels beyond the chunk", "chunk ACRV { u32 1; u32 1; offset r; label r; u32 0 0; u32 2; u32 0 0 0 0 }",
         "Animation curve 0: channel 1 of its 2 runs past the end of its data"},
        {"negative channel count", "chunk ACRV { u32 1; u32 1; offset r; label r; u32 0 0; u32 0x80000000 }",
         "Animation curve 0: its channel count -2147483648 is negative"},
        {"channel name outside the file",
         "chunk ACRV { u32 1; u32 1; offset r; label r; u32 0 0; u32 1; u32 0x7FFFFFFF 0 16 0 }",
         "Animation curve 0: the name of channel 0 at offset 2147483647 lies outside the game file"},
        {"points beyond the chunk", "chunk ACRV { u32 1; u32 1; offset r; label r; u32 0 0; u32 1; u32 0 0 16 2; zeros 24 }",
         "Animation curve 0: the 2 points of channel 0 run past the end of its data"},
        {"negative point count", "chunk ACRV { u32 1; u32 1; offset r; label r; u32 0 0; u32 1; u32 0 0 16 0xFFFFFFFF }",
         "Animation curve 0: the -1 points of channel 0 run past the end of its data"},
    };
    for (const auto& c : cases) {
        // This header and the chunk are the whole description. A failed exit alone could have
        // another cause, so the reason text is what ties the failure to the damaged field.
        const auto run = solvane::harness::RunDescription("header { version 17 }\n" + c.body, {});
        EXPECT_NE(run.exitStatus, 0) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains("Error on load")) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains(c.reason)) << c.what << "\n" << run.log;
        EXPECT_FALSE(run.Contains("Entering main loop.")) << c.what;
    }
}

} // namespace
