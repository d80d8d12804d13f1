// The sequence functions in a running packed game: sequences found by name,
// index, reference and struct, made from code and destroyed while those of
// the game data stay, the objects a sequence's instance tracks create, the
// empty tracks, keyframes and keys made by type, and a playing sequence
// instance's instances of one object swapped for another object or a given
// instance; with the error texts of misuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/RValue.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/InstanceCommands.h"
#include "runner/LifeGame.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "support/BuiltinCaller.h"
#include "support/SeqPropertyAccess.h"

namespace {

using lifetest::Lines;
using testsupport::ArrayOf;
using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::PropertyAccess;
using testsupport::Ref;
using testsupport::Str;
using testsupport::Struct;
using testsupport::Undef;
using Errors = std::vector<std::string>;

constexpr uint32_t kSequenceRef = 1u << 24 | 9;
constexpr uint32_t kObjectRef = 1u << 24 | 0;
constexpr uint32_t kCurveRef = 1u << 24 | 10;

// Objects 0 "a" and 1 "b" say when they are made and destroyed. Sequence 0
// "walk" shows an "a" twice and nests 1 "held", which shows a "b" from a
// group; 2 "plain" has no tracks; slot 3 is empty.
const std::string kGame = "header { version 17; room_order 0 }\ncode {\n" +
                          lifetest::Entry("a_made", lifetest::Say("made a")) +
                          lifetest::Entry("a_gone", lifetest::Say("gone a")) +
                          lifetest::Entry("b_made", lifetest::Say("made b")) +
                          lifetest::Entry("b_gone", lifetest::Say("gone b")) + R"(}
objects {
  object "a" { event create 0 "a_made"; event destroy 0 "a_gone" }
  object "b" { event create 0 "b_made"; event destroy 0 "b_gone" }
}
sequences {
  sequence "walk" { length 10
    track instance "shows a" { key 0 10 { channel 0 0 } }
    track sequence "holds held" { key 0 10 { channel 0 1 } }
    track instance "shows a again" { key 0 10 { channel 0 0 } }
  }
  sequence "held" { length 10
    track group "box" { track instance "shows b" { key 0 10 { channel 0 1 } } }
  }
  sequence "plain" { length 5 }
  empty
}
rooms { room "rm" { size 16 16 } }
)";

solvane::harness::RunResult InGame(const std::function<void(BuiltinCaller&, PropertyAccess&)>& body)
{
    bool ran = false;
    auto run = lifetest::Run(kGame, 2, {}, [&](int64_t frame) {
        if (frame != 1) return;
        ran = true;
        BuiltinCaller calls;
        PropertyAccess access;
        body(calls, access);
    });
    EXPECT_TRUE(ran) << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    return run;
}

// A result shown as a game would print it: "-1" for the number, or the
// array's object references as "object N".
std::string ObjectList(BuiltinCaller& calls, std::vector<RValue> args)
{
    RValue r = calls.Call("sequence_get_objects", std::move(args));
    std::string shown;
    if (r.Kind() == VALUE_REAL) {
        shown = std::to_string(int(r.val));
    } else if (r.Kind() == VALUE_ARRAY) {
        shown = "[";
        for (int32_t i = 0; i < Array_GetLength(r.pRefArray); ++i) {
            const RValue* item = Array_GetEntry(r.pRefArray, i);
            const bool isObject = item->Kind() == VALUE_REF && uint32_t(uint64_t(item->v64) >> 32) == kObjectRef;
            shown += std::string(i ? " " : "") + (isObject ? "object " : "? ") + std::to_string(int32_t(item->v64));
        }
        shown += "]";
    }
    RELEASE_RValue(&r);
    return shown;
}

TEST(SequenceFunctions, SequencesFoundByNameIndexReferenceAndStruct)
{
    InGame([](BuiltinCaller& calls, PropertyAccess&) {
        CSequence* walk = g_SequenceManager.GetSequenceFromID(0);
        CSequence* held = g_SequenceManager.GetSequenceFromID(1);
        ASSERT_NE(walk, nullptr);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(calls.CallObject("sequence_get", {Str("held")}), held);
        EXPECT_EQ(calls.CallObject("sequence_get", {Num(0)}), walk);
        EXPECT_EQ(calls.CallObject("sequence_get", {Ref(kSequenceRef, 1)}), held);
        EXPECT_EQ(calls.CallObject("sequence_get", {Struct(walk)}), walk);

        // Existence never raises for numbers, references and structs.
        const struct {
            RValue arg;
            double expected;
        } exists[] = {
            {Num(0), 1}, {Num(2), 1}, {Num(3), 0}, {Num(-1), 0}, {Num(1e6), 0}, {Ref(kSequenceRef, 1), 1},
            {Ref(kCurveRef, 0), 0}, {Undef(), 0}, {Struct(walk), 1}, {Struct(walk->m_firstTrack), 0},
        };
        for (const auto& e : exists) EXPECT_EQ(calls.CallNumber("sequence_exists", {e.arg}), e.expected);
        EXPECT_EQ(calls.Errors(), Errors{});
        // A name is not looked up here: it is read as a number.
        calls.Call("sequence_exists", {Str("walk")});
        EXPECT_EQ(calls.Errors(), Errors{"sequence_exists argument 1 incorrect type (string) expecting a Number (QXGI32)"});
    });
}

TEST(SequenceFunctions, SequencesMadeFromCodeLiveUntilDestroyed)
{
    InGame([](BuiltinCaller& calls, PropertyAccess& a) {
        QXObjectBase* made = calls.CallObject("sequence_create", {});
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->m_kind, OBJECT_KIND_SEQUENCE);
        EXPECT_EQ(made, g_SequenceManager.GetSequenceFromID(3)) << "the empty slot is taken first";
        EXPECT_TRUE(a.Objects(made, "tracks").empty());
        EXPECT_EQ(calls.CallObject("sequence_get", {Num(3)}), made);
        EXPECT_EQ(calls.CallNumber("sequence_exists", {Struct(made)}), 1);
        a.Set(made, "name", Str("fresh"));
        EXPECT_EQ(calls.CallObject("sequence_get", {Str("fresh")}), made);

        EXPECT_EQ(calls.CallNumber("sequence_destroy", {Str("fresh")}), -1);
        EXPECT_EQ(calls.CallNumber("sequence_exists", {Struct(made)}), 0);
        EXPECT_EQ(calls.CallNumber("sequence_exists", {Num(3)}), 0);
        EXPECT_EQ(calls.Errors(), Errors{});
        // The game's sequences stay, however they are named.
        for (RValue arg : {Num(0), Str("held"), Struct(g_SequenceManager.GetSequenceFromID(2))}) {
            calls.Call("sequence_destroy", {arg});
            EXPECT_EQ(calls.Errors(), Errors{"sequence_destroy() - can't delete a sequence created in the IDE"});
        }
        for (int index : {0, 1, 2}) EXPECT_EQ(calls.CallNumber("sequence_exists", {Num(index)}), 1);
    });
}

TEST(SequenceFunctions, ObjectsOfASequenceAreThoseItsInstanceTracksCreate)
{
    InGame([](BuiltinCaller& calls, PropertyAccess&) {
        CSequence* walk = g_SequenceManager.GetSequenceFromID(0);
        const struct {
            RValue arg;
            const char* expected;
        } cases[] = {
            {Str("walk"), "[object 0 object 1]"},     // each object once, nested ones too
            {Num(1), "[object 1]"},                   // below a group track
            {Ref(kSequenceRef, 2), "[]"},             // no instance tracks
            {Struct(walk), "[object 0 object 1]"},
            {Str("nowhere"), "-1"},                   // no such name
            {Struct(walk->m_firstTrack), "-1"},       // a struct that is no sequence
            {Num(3), "-1"},                           // an empty slot
        };
        for (const auto& c : cases) EXPECT_EQ(ObjectList(calls, {c.arg}), c.expected);
        EXPECT_EQ(calls.Errors(), Errors{});
        EXPECT_EQ(ObjectList(calls, {Num(9)}), "-1");
        EXPECT_EQ(calls.Errors(), Errors{"sequence_get_objects argument 1 invalid reference to (sequence) - "
                                         "requested 9 max is 4"});
    });
}

TEST(SequenceFunctions, MisuseRaisesItsErrorText)
{
    InGame([](BuiltinCaller& calls, PropertyAccess&) {
        CSequence* walk = g_SequenceManager.GetSequenceFromID(0);
        RValue track = Struct(walk->m_firstTrack);
        const struct {
            const char* function;
            std::vector<RValue> args;
            const char* error;
        } cases[] = {
            {"sequence_destroy", {}, "sequence_destroy() - requires a sequence ID or object"},
            {"sequence_destroy", {Num(3)}, "sequence_destroy() - specified sequence not valid"},
            {"sequence_destroy", {Str("nowhere")}, "sequence_destroy() - specified sequence not valid"},
            {"sequence_get", {Num(0), Num(1)}, "sequence_get() - requires a sequence ID"},
            {"sequence_get", {track}, "sequence_get() - specified sequence not valid"},
            {"sequence_get", {Num(-1)}, "sequence_get argument 1 invalid reference to (sequence) - requested -1 max is 4"},
            {"sequence_get", {Ref(kCurveRef, 0)}, "sequence_get argument 1 incorrect type (animcurve) expecting a sequence"},
            {"sequence_exists", {}, "sequence_exists() - requires a sequence ID or struct"},
            {"sequence_track_new", {}, "sequencetrack_new() - requires a type parameter"},
            {"sequence_keyframe_new", {Num(1), Num(1)}, "sequencekeyframe_new() - requires a type parameter"},
            {"sequence_keyframedata_new", {}, "sequencekeyframedata_new() - requires a type parameter"},
            {"sequence_track_new", {track}, "sequence_track_new argument 1 incorrect type (struct) expecting a Number (QXGI32)"},
            {"sequence_get_objects", {}, "sequence_get_objects() - wrong number of arguments"},
        };
        for (const auto& c : cases) {
            RValue r = calls.Call(c.function, c.args);
            EXPECT_EQ(calls.Errors(), Errors{c.error}) << c.function;
            EXPECT_EQ(r.Kind(), VALUE_REAL) << c.function;
            EXPECT_EQ(r.val, -1) << c.function;
        }
        EXPECT_EQ(calls.CallNumber("sequence_exists", {Num(0)}), 1);
    });
}

// Every type number: the track, keyframe and key made for it (class names
// as game code reads them), and whether a keyframe of the type goes into
// the store of a track of the same type.
TEST(SequenceFunctions, EmptyPartsMadeByType)
{
    InGame([](BuiltinCaller& calls, PropertyAccess& a) {
        struct Row {
            int type;
            const char* track;     // class name, null: refused
            bool store;            // the track keeps keyframes
            const char* key;       // key class name, null: refused (and no keyframe)
        };
        const Row rows[] = {
            {0, nullptr, false, nullptr},
            {1, "SequenceTrack", true, "SequenceGraphicKeyframeData"},
            {2, "SequenceTrack", true, "SequenceAudioKeyframeData"},
            {3, "SequenceRealTrack", true, "SequenceRealKeyframeData"},
            {4, "SequenceColourTrack", true, "SequenceColourKeyframeData"},
            {5, "SequenceTrack", true, "SequenceBoolKeyframeData"},
            {6, "SequenceTrack", true, "SequenceStringKeyframeData"},
            {7, "SequenceTrack", true, "SequenceSequenceKeyframeData"},
            {8, "SequenceClipMaskTrack", false, nullptr},
            {9, "SequenceTrack", false, nullptr},
            {10, "SequenceTrack", false, nullptr},
            {11, "SequenceTrack", false, nullptr},
            {12, nullptr, false, nullptr},
            {13, "SequenceTrack", true, "SequenceSpriteFramesKeyframeData"},
            {14, "SequenceTrack", true, "SequenceInstanceKeyframeData"},
            {15, nullptr, false, "SequenceMessageEventKeyframeData"},
            {16, nullptr, false, "SequenceKeyframeData"},
            {17, "SequenceTrack", true, "SequenceTextKeyframeData"},
            {18, "SequenceTrack", true, "SequenceParticleKeyframeData"},
            {19, "SequenceAudioEffectTrack", true, nullptr},
            {20, nullptr, false, nullptr},
            {-1, nullptr, false, nullptr},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.type);
            QXObjectBase* track = calls.CallObject("sequence_track_new", {Num(row.type)});
            QXObjectBase* keyframe = calls.CallObject("sequence_keyframe_new", {Num(row.type)});
            QXObjectBase* key = calls.CallObject("sequence_keyframedata_new", {Num(row.type)});
            Errors expected;
            if (!row.track) expected.push_back("Unsupported track type");
            if (!row.key) expected.push_back("Unsupported keyframe type");
            if (!row.key) expected.push_back("Unsupported keyframe type");
            EXPECT_EQ(calls.Errors(), expected);
            EXPECT_EQ(track != nullptr, row.track != nullptr);
            EXPECT_EQ(keyframe != nullptr, row.key != nullptr);
            EXPECT_EQ(key != nullptr, row.key != nullptr);
            if (track) {
                auto* t = static_cast<CSequenceBaseTrack*>(track);
                EXPECT_STREQ(track->m_class, row.track);
                EXPECT_EQ(t->m_type, row.type);
                EXPECT_EQ(t->m_parent, nullptr);
                EXPECT_EQ(t->getKeyframeStore() != nullptr, row.store);
                if (t->getKeyframeStore()) {
                    EXPECT_EQ(t->getKeyframeCount(), 0);
                }
            }
            if (keyframe) {
                EXPECT_STREQ(keyframe->m_class, "SequenceKeyframe");
                EXPECT_EQ(static_cast<KeyframeBase*>(keyframe)->m_key, 0.0f);
            }
            if (key) {
                EXPECT_STREQ(key->m_class, row.key);
            }
            if (track && keyframe) {
                a.Set(track, "keyframes", ArrayOf({Struct(keyframe)}));
                EXPECT_EQ(a.Taken(), Errors{});
                EXPECT_EQ(a.Objects(track, "keyframes"), std::vector<QXObjectBase*>{keyframe});
            }
        }
        // A keyframe of another type's keys is refused by a track.
        QXObjectBase* instances = calls.CallObject("sequence_track_new", {Num(14)});
        QXObjectBase* graphic = calls.CallObject("sequence_keyframe_new", {Num(1)});
        a.Set(instances, "keyframes", ArrayOf({Struct(graphic)}));
        EXPECT_EQ(a.Taken(), Errors{"Invalid value found in keyframe array passed to keyframes property"});
        EXPECT_EQ(calls.Errors(), Errors{});
    });
}

// The set-up pass of the step: the sequence first on the path.
void SetupPass(CSequenceInstance* si)
{
    CSequence* sequence = g_SequenceManager.GetSequenceFromID(si->m_sequence);
    SeqStackEntry root(sequence);
    si->SetupInstances(sequence->m_firstTrack, -1, -1, -1);
}

// The objects of the instances the sequence instance holds, sorted, as
// "a"/"b" with "owned" or "borrowed", or "pending" for one still to make.
Lines Held(CSequenceInstance* si)
{
    Lines out;
    for (auto& e : si->m_instanceMap) {
        std::string what = "none";
        if (CInstance* i = CInstance::ms_ID2Instance.Find(e.v.instanceId))
            what = std::string(i->m_ObjectIndex == 0 ? "a" : "b") + (e.v.owned ? " owned" : " borrowed");
        else if (e.v.objectIndex != -1)
            what = std::string("pending ") + (e.v.objectIndex == 0 ? "a" : "b");
        out.push_back(what);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SequenceFunctions, OverridingAnObjectSwapsTheInstancesASequenceInstanceHolds)
{
    Lines held;
    Lines said;
    const auto run = InGame([&](BuiltinCaller& calls, PropertyAccess&) {
        CSequenceInstance* si = g_SequenceManager.GetNewInstance();
        si->m_sequence = 0;
        SetupPass(si);
        held.push_back(testing::PrintToString(Held(si)));
        // The "a" keys take an instance of "b" made by the game.
        CInstance* borrowed = Command_Create_Depth(1, 0, 0, 0, nullptr, nullptr);
        ASSERT_NE(borrowed, nullptr);
        EXPECT_EQ(calls.CallNumber("sequence_instance_override_object",
                                   {Struct(si), Ref(kObjectRef, 0), Num(borrowed->m_ID)}),
                  -1);
        EXPECT_EQ(SeqStack::Count(), 0);
        held.push_back(testing::PrintToString(Held(si)));
        // The nested "b" key takes object "a", made by the next pass.
        calls.Call("sequence_instance_override_object", {Struct(si), Num(1), Num(0)});
        held.push_back(testing::PrintToString(Held(si)));
        SetupPass(si);
        held.push_back(testing::PrintToString(Held(si)));
        EXPECT_EQ(calls.Errors(), Errors{});

        // Misuse changes nothing.
        CSequenceInstance* unplayed = g_SequenceManager.GetNewInstance();
        unplayed->m_sequence = 3;
        // A freed instance that game code still holds makes nothing.
        CSequenceInstance* freed = g_SequenceManager.GetNewInstance();
        freed->m_sequence = 0;
        g_SequenceManager.FreeInstance(freed);
        const struct {
            std::vector<RValue> args;
            const char* error;  // null: none, and the result -1
        } cases[] = {
            {{Struct(si), Num(0)}, "sequence_instance_override_object() - wrong number of arguments"},
            {{Num(si->m_id), Num(0), Num(1)},
             "sequence_instance_override_object() - specified sequence instance is not valid"},
            {{Struct(g_SequenceManager.GetSequenceFromID(0)), Num(0), Num(1)},
             "sequence_instance_override_object() - specified sequence instance is not valid"},
            {{Struct(unplayed), Num(0), Num(1)}, nullptr},
            {{Struct(freed), Num(1), Num(0)},
             "sequence_instance_override_object() - specified sequence instance is not valid"},
            // The object table holds "a", "b" and the runner's internal object.
            {{Struct(si), Num(7), Num(1)},
             "sequence_instance_override_object argument 2 invalid reference to (object) - requested 7 max is 3"},
            {{Struct(si), Ref(kSequenceRef, 0), Num(1)},
             "sequence_instance_override_object argument 2 incorrect type (sequence) expecting a object"},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(calls.CallNumber("sequence_instance_override_object", c.args), -1);
            EXPECT_EQ(calls.Errors(), c.error ? Errors{c.error} : Errors{});
        }
        EXPECT_EQ(SeqStack::Count(), 0);
        EXPECT_EQ(freed->m_instanceMap.GetCount(), 0);
        held.push_back(testing::PrintToString(Held(si)));
        g_SequenceManager.FreeInstance(unplayed);
    });
    EXPECT_EQ(held, (Lines{
                        R"({ "a owned", "a owned", "b owned" })",
                        R"({ "b borrowed", "b borrowed", "b owned" })",
                        R"({ "b borrowed", "b borrowed", "pending a" })",
                        R"({ "a owned", "b borrowed", "b borrowed" })",
                        R"({ "a owned", "b borrowed", "b borrowed" })",
                    }));
    // What the objects' events said, in order, ids left out.
    for (const std::string& line : lifetest::Transcript(run))
        if (line.rfind("frame ", 0) != 0) said.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(said, (Lines{"made a", "made b", "made a", "made b", "gone a", "gone a", "gone b", "made a"}));
}

} // namespace
