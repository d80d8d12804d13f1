// The script properties of a sequence instance in a running packed game:
// the sequence it plays with its refusals on the console, the play head
// clamped to the sequence, direction, speed scale and volume, the read-only
// state and evaluation nodes, the layer element that plays it, and the maps
// of the event being run.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsTable.h"
#include "data/EventDataMap.h"
#include "harness/GameHarness.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/Room.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/TrackEval.h"
#include "support/BuiltinCaller.h"
#include "support/SeqPropertyAccess.h"

namespace {

using testsupport::Num;
using testsupport::PropertyAccess;
using testsupport::StructOf;
using Errors = std::vector<std::string>;
// Compared whole with what Taken() returns. It is expected exactly once for each indexed read or
// write of a property that holds a single value.
constexpr char kNotArray[] = "trying to index a property which is not an array";

// Sequences 0 "long" (60 frames), 1 "short" (10), 2 "gone" (freed by the
// tests). Sequence elements, in layer order: "near" (depth -100), "mid"
// (depth 0), "far" (depth 500). "Bare", first in the file, holds none.
const char* const kGame = R"(
header { version 17; room_order 0 }
sequences {
  sequence "long" { length 60
    track group "g" { }
  }
  sequence "short" { length 10 }
  sequence "gone" { length 5 }
}
rooms { room "rm" { size 16 16
  layer "Bare" { id 19; depth 900; assets }
  layer "Mid" { id 22; depth 0; sequence { name "mid"; sequence 0 } }
  layer "Deep" { id 20; depth 500; sequence { name "far"; sequence 1 } }
  layer "Near" { id 21; depth -100; sequence { name "near"; sequence 0 } }
} }
)";

// Runs kGame and hands the body a new instance from the manager's table during the tick numbered
// 1. The body works inside the live game, so the running room and the sequences exist. The
// instance is not freed here, and the run is returned for tests that read its log.
solvane::harness::RunResult WithInstance(const std::function<void(CSequenceInstance*, PropertyAccess&)>& body)
{
    solvane::harness::RunOptions options;
    options.frames = 2;
    // Set by the callback and checked after the run, so that a game ending before that tick fails
    // the test instead of passing with no expectation evaluated.
    bool ran = false;
    options.afterTick = [&](int64_t frame) {
        if (frame != 1) return;
        ran = true;
        CSequenceInstance* si = g_SequenceManager.GetNewInstance();
        // Returns from the callback only. The run goes on and the failure stays recorded.
        ASSERT_NE(si, nullptr);
        PropertyAccess access;
        body(si, access);
    };
    auto run = solvane::harness::RunDescription(kGame, options);
    EXPECT_TRUE(run.Contains("Entering main loop.")) << run.log;
    EXPECT_TRUE(ran);
    return run;
}

// The log's lines about the instance's sequence, in order.
std::vector<std::string> SequenceLines(const std::string& log)
{
    // Keeps both the lines of accepted writes and those of refusals, so that one comparison checks
    // their order against each other.
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("sequence property - ") != std::string::npos ||
            line.find("setting sequence ID") != std::string::npos)
            out.push_back(line);
    return out;
}

// Takes the first match in the running room's layer list, or null when no sequence element has the
// name. The type is tested before the cast, and m_name before a string is built from it, as an
// element may have no name. g_RunningRoom must not be null.
CLayerSequenceElement* ElementNamed(const char* name)
{
    for (CLayer* layer = g_RunningRoom->m_layers.m_pFirst; layer; layer = layer->m_next)
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
            if (e->m_type == kElementSequence && e->m_name && std::string(e->m_name) == name)
                return static_cast<CLayerSequenceElement*>(e);
    return nullptr;
}

TEST(SequenceInstanceProperties, WritesClampAndReadsShowTheRecord)
{
    WithInstance([](CSequenceInstance* si, PropertyAccess& a) {
        // Sequence 0 has 60 frames, which is the upper bound the head writes below are clamped to.
        si->m_sequence = 0;
        const double nan = std::nan("");
        // Each write, then what a read gives; the fields are 32-bit floats.
        const struct {
            const char* property;
            double written;
            // Compared exactly, so the value must be one a float can hold: 0.1 comes back as
            // double(0.1f), which is not equal to 0.1.
            double read;
        } writes[] = {
            {"headPosition", 1000, 60},  {"headPosition", -3, 0},     {"headPosition", 12.5, 12.5},
            {"headPosition", nan, 0},    {"headDirection", -0.5, -1}, {"headDirection", 0, -1},
            {"headDirection", nan, -1},  {"headDirection", 7, 1},     {"speedScale", -2.5, -2.5},
            {"speedScale", 0.1, double(0.1f)}, {"volume", -2, 0},     {"volume", 0.75, 0.75},
            {"volume", nan, 0},
        };
        // The rows share one instance, so their order matters. NaN is written to the head when it
        // stands at 12.5 and to the volume when it is 0.75, and both must then read 0, which shows
        // that NaN is stored as 0 and not ignored. The direction is -1 until the 7 turns it to 1.
        for (const auto& w : writes) {
            a.Set(si, w.property, Num(w.written));
            RValue out = a.Get(si, w.property);
            EXPECT_EQ(out.val, w.read) << w.property << " = " << w.written;
        }
        // The last head follows every head write, so that nothing between fires.
        a.Set(si, "headPosition", Num(1000));
        EXPECT_EQ(si->m_headPosition, 60.0f);
        EXPECT_EQ(si->m_lastHeadPosition, 60.0f);
        // Out-of-range and NaN values are adjusted silently; none of these writes raises a script
        // error.
        EXPECT_TRUE(a.Taken().empty());

        // Read-only state, shown as 1 and 0.
        si->m_paused = true;
        EXPECT_EQ(a.Read(si, "paused"), "number 1");
        EXPECT_EQ(a.Read(si, "finished"), "number 0");
        // Each write is the opposite of the current state, so one that got through would show in
        // the two checks below.
        a.Set(si, "paused", Num(0));
        a.Set(si, "finished", Num(1));
        EXPECT_TRUE(si->m_paused);
        EXPECT_FALSE(si->m_finished);
        // One error for each of the two writes. Taken() also empties the list, which is why the
        // loops below can expect exactly one error per round.
        EXPECT_EQ(a.Taken(), Errors(2, "Unable to set property"));

        // An index on a single value is refused and changes nothing.
        for (const char* property : {"sequence", "headPosition", "volume", "paused", "elementID", "async_load"}) {
            const std::string before = a.Read(si, property);
            // Even index 0 is refused. The value returned is of no interest, only the error and
            // the unchanged property.
            a.Read(si, property, 0);
            EXPECT_EQ(a.Read(si, property), before) << property;
            EXPECT_EQ(a.Taken(), Errors(1, kNotArray)) << property;
        }
        // Only properties that accept a plain write are listed. By now the sequence is 0, the head
        // 60 and the volume 0, so a stored 1 would show there.
        for (const char* property : {"sequence", "headPosition", "headDirection", "speedScale", "volume"}) {
            const std::string before = a.Read(si, property);
            a.Set(si, property, Num(1), 1);
            EXPECT_EQ(a.Read(si, property), before) << property;
            EXPECT_EQ(a.Taken(), Errors(1, kNotArray)) << property;
        }
    });
}

// Covers each kind of value the property can be given. Refusals appear only on the console, so the
// stored index is checked inside the run and the messages afterwards, from its log.
TEST(SequenceInstanceProperties, SequenceWritesStoreOrOnlyPrint)
{
    const auto run = WithInstance([](CSequenceInstance* si, PropertyAccess& a) {
        CSequence* longSeq = g_SequenceManager.GetSequenceFromID(0);
        CSequence* shortSeq = g_SequenceManager.GetSequenceFromID(1);
        EXPECT_EQ(a.Read(si, "sequence"), "number -1");
        // A value no write below produces, used to show that changing the sequence does not move
        // the head.
        si->m_headPosition = 7;
        RValue none;
        // An object value with a null pointer. It gets its own message, different from that of a
        // struct which is not a sequence.
        SetObject(&none, nullptr);
        const struct {
            RValue value;
            int32_t stored;
        } writes[] = {
            {StructOf(shortSeq), 1}, {Num(0), 0},   {Num(7), 0},  {Num(-1), 0},
            {StructOf(longSeq->m_firstTrack), 0}, {none, 0}, {Num(2), 2},
        };
        // A refused write leaves the index from the last accepted one: the struct stores 1, 0
        // stores 0, the next four are refused and stay at 0, and 2 stores 2.
        for (const auto& w : writes) {
            a.Set(si, "sequence", w.value);
            EXPECT_EQ(si->m_sequence, w.stored);
        }
        EXPECT_EQ(si->m_headPosition, 7.0f);  // nothing else of the instance changes
        RValue out = a.Get(si, "sequence");
        // Though the index was written as a number, the read gives the sequence struct itself
        // while that sequence exists.
        EXPECT_EQ(out.pObj, g_SequenceManager.GetSequenceFromID(2));
        // A sequence freed under the instance reads as its index; the head
        // is no longer bounded by it, and the slot takes no new writes.
        g_SequenceManager.FreeSequence(g_SequenceManager.GetSequenceFromID(2));
        EXPECT_EQ(a.Read(si, "sequence"), "number 2");
        a.Set(si, "headPosition", Num(1000));
        EXPECT_EQ(a.Read(si, "headPosition"), "number 1000");
        // Refused, because index 2 now names no sequence; the struct written next is accepted.
        a.Set(si, "sequence", Num(2));
        a.Set(si, "sequence", StructOf(shortSeq));
        EXPECT_EQ(a.Get(si, "sequence").pObj, shortSeq);
        EXPECT_TRUE(a.Taken().empty());
    });
    // Nine lines for nine writes: seven from the table, then the refused 2 and the accepted struct
    // after the sequence was freed.
    EXPECT_EQ(SequenceLines(run.log),
              (std::vector<std::string>{"setting sequence ID 1!!!", "setting sequence ID 0!!!",
                                        "sequence property - specified sequence does not exist",
                                        "sequence property - specified sequence does not exist",
                                        "sequence property - specified object is not a sequence",
                                        "sequence property - invalid sequence specified", "setting sequence ID 2!!!",
                                        "sequence property - specified sequence does not exist",
                                        "setting sequence ID 1!!!"}));
}

// The nodes form a linked list, but script sees them as a read-only array in list order; a null
// head reads as an empty array.
TEST(SequenceInstanceProperties, ActiveTracksListTheEvaluationNodes)
{
    WithInstance([](CSequenceInstance* si, PropertyAccess& a) {
        EXPECT_TRUE(a.Objects(si, "activeTracks").empty());
        auto* first = new TrackEvalNode();
        auto* second = new TrackEvalNode();
        si->m_activeTracks = first;
        first->m_next = second;
        EXPECT_EQ(a.Objects(si, "activeTracks"), (std::vector<QXObjectBase*>{first, second}));
        EXPECT_EQ(a.Get(si, "activeTracks", 1).pObj, second);
        // With two nodes the valid indices are 0 and 1, so 2 is the first one past the end.
        a.Read(si, "activeTracks", 2);
        a.Set(si, "activeTracks", Num(1));
        EXPECT_EQ(a.Taken(), (Errors{"trying to access index 2 from an array with 2 elements",
                                     "Unable to set property"}));
        EXPECT_EQ(si->m_activeTracks, first);
    });
}

// The link is stored on the element, as the id of the instance it plays, so the property has to
// search the room's layers. The steps below depend on order, since the element found by one read
// affects the next.
TEST(SequenceInstanceProperties, ElementIdNamesTheElementPlayingTheInstance)
{
    WithInstance([](CSequenceInstance* si, PropertyAccess& a) {
        CLayerSequenceElement* near = ElementNamed("near");
        CLayerSequenceElement* far = ElementNamed("far");
        ASSERT_TRUE(near && far);
        auto id = [&] { return a.Get(si, "elementID").val; };
        EXPECT_EQ(id(), -1);
        far->m_instanceIndex = si->m_id;
        EXPECT_EQ(id(), far->m_id);
        // Two elements now name the instance. A new search would meet "near" first, so getting
        // "far" shows that the earlier result is reused.
        near->m_instanceIndex = si->m_id;
        EXPECT_EQ(id(), far->m_id);  // the element found stays while it plays the instance
        // The remembered element no longer plays the instance, which forces a new search.
        far->m_instanceIndex = -1;
        EXPECT_EQ(id(), near->m_id);  // the first layer's
        CRoom* room = g_RunningRoom;
        // Without a running room there are no layers to look in. The pointer is put back at once
        // because the game goes on after the body.
        g_RunningRoom = nullptr;
        EXPECT_EQ(id(), -1);
        g_RunningRoom = room;
        EXPECT_EQ(id(), near->m_id);
        // An instance outside the table is played by no element, though
        // "mid" plays none (-1).
        auto* loose = new CSequenceInstance();
        EXPECT_EQ(a.Get(loose, "elementID").val, -1);
        EXPECT_TRUE(a.Taken().empty());
    });
}

// The event being run, seen from inside it.
std::string g_SeenInEvent;
// The callback takes only an int, so the accessor and the instance reach it through these globals.
PropertyAccess* g_EventAccess = nullptr;
CSequenceInstance* g_EventInstance = nullptr;
// Keeps the value as text, which can still be compared once the event is over.
void ReadAsyncLoadInEvent(int) { g_SeenInEvent = g_EventAccess->Read(g_EventInstance, "async_load"); }

TEST(SequenceInstanceProperties, EventMapsAreTheRunningEventsOnly)
{
    WithInstance([](CSequenceInstance* si, PropertyAccess& a) {
        testsupport::BuiltinCaller calls;
        RValue map = calls.Call("ds_map_create", {});
        const int32_t index = int32_t(map.val);
        g_EventAccess = &a;
        g_EventInstance = si;
        // The callback runs while the map belongs to the current event. The same property read
        // after this call must give -1 again.
        RunAsyncMapEvent(index, 62, ReadAsyncLoadInEvent);
        RValue expected = testsupport::Ref(REF_DS_MAP, index);
        EXPECT_EQ(g_SeenInEvent, testsupport::Shown(expected));
        EXPECT_EQ(a.Read(si, "async_load"), "number -1");
        EXPECT_EQ(a.Read(si, "event_data"), "number -1");
        // Set directly, with no event running. Only the form of the reference is checked, so 5
        // need not be the index of an existing map.
        g_EventDataMap = 5;
        RValue out = a.Get(si, "event_data");
        // Reset before the expectations, so that the rest of the run does not see the made-up
        // index.
        g_EventDataMap = -1;
        EXPECT_EQ(out.Kind(), VALUE_REF);
        // A reference packs its kind into the upper 32 bits and the index into the lower 32, here
        // 5.
        EXPECT_EQ(uint64_t(out.v64), (uint64_t(REF_DS_MAP) << 32) | 5u);
        EXPECT_TRUE(a.Taken().empty());
        // Both point to things that belong to this run, and the accessor is gone when the callback
        // in WithInstance returns.
        g_EventAccess = nullptr;
        g_EventInstance = nullptr;
    });
}

} // namespace
