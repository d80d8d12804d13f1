// Sequence instances in a running packed game: the instances their instance
// tracks create, one per path of nested sequences, replaced by script with an
// object (owned) or a borrowed instance, the in-sequence state they give and
// take back, a sequence that contains itself, the instance table, and the
// effect slots of an audio track's bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/front/AudioBusStructs.h"
#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "physics/particles/ParticleSystem.h"
#include "room/InstanceCommands.h"
#include "runner/LifeGame.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"

namespace {

using lifetest::Lines;

// Object 0 "a" and 1 "b" say when they are made and destroyed. Sequence
// "outer" shows an "a" and holds "inner" (one "b") in two keyframes of one
// sequence track; "self" holds itself; "ping" and "pong" hold each other.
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
  sequence "outer" { length 20
    track instance "shows a" { key 0 20 { channel 0 0 } }
    track sequence "nests inner" { key 0 10 { channel 0 1 }; key 10 10 { channel 0 1 } }
  }
  sequence "inner" { length 10
    track group "holder" { track instance "shows b" { key 0 10 { channel 0 1; channel 1 -1 } } }
  }
  sequence "self" { length 1
    track sequence "me" { key 0 1 { channel 0 2 } }
    track instance "shows a" { key 0 1 { channel 0 0 } }
  }
  sequence "ping" { length 1
    track sequence "to pong" { key 0 1 { channel 0 4 } }
    track instance "shows a" { key 0 1 { channel 0 0 } }
  }
  sequence "pong" { length 1
    track sequence "to ping" { key 0 1 { channel 0 3 } }
    track instance "shows b" { key 0 1 { channel 0 1 } }
  }
}
rooms { room "rm" { size 16 16 } }
)";

// The "made"/"gone" lines of a run, ids replaced by the object's letter
// and a running number, so that lines name instances without fixing ids.
Lines Said(const solvane::harness::RunResult& run)
{
    Lines out;
    for (const std::string& line : lifetest::Transcript(run))
        if (line.rfind("frame ", 0) != 0) out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

// The set-up as the evaluation and the script functions start it: the
// sequence on the path first.
void SetupPass(CSequenceInstance* si, int32_t filterObject = -1, int32_t replacement = -1)
{
    CSequence* sequence = g_SequenceManager.GetSequenceFromID(si->m_sequence);
    SeqStackEntry root(sequence);
    si->SetupInstances(sequence->m_firstTrack, filterObject, replacement, -1);
}

CSequenceInstance* NewInstanceOf(int32_t sequence)
{
    CSequenceInstance* si = g_SequenceManager.GetNewInstance();
    si->m_sequence = sequence;
    return si;
}

// Each slot as "path length: object (owned|borrowed)", or "pending N" for an
// object still to be made, or "none"; sorted.
Lines Slots(CSequenceInstance* si)
{
    Lines out;
    for (auto& e : si->m_instanceMap) {
        std::string what = "none";
        if (CInstance* i = CInstance::ms_ID2Instance.Find(e.v.instanceId))
            what = std::string(i->m_ObjectIndex == 0 ? "a" : "b") + (e.v.owned ? " owned" : " borrowed");
        else if (e.v.objectIndex != -1)
            what = "pending " + std::to_string(e.v.objectIndex);
        out.push_back(std::to_string(e.k.count) + ": " + what);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What the built-in variables in_sequence and sequence_instance read.
std::string SequenceState(int32_t id, const CSequenceInstance* si)
{
    CInstance* i = CInstance::ms_ID2Instance.Find(id);
    if (!i) return "missing";
    const bool in = (i->m_InstanceFlags & INSTANCE_IN_SEQUENCE) != 0;
    const bool mark = (i->m_InstanceFlags & INSTANCE_SEQUENCE_MARK) != 0;
    const std::string owner = !i->m_pSequenceInstance ? "none" : i->m_pSequenceInstance == si ? "this" : "other";
    return std::string(in ? "in" : "out") + (mark ? " marked " : " unmarked ") + owner;
}

std::vector<int32_t> SlotIds(CSequenceInstance* si)
{
    std::vector<int32_t> ids;
    for (auto& e : si->m_instanceMap)
        if (e.v.instanceId != -1) ids.push_back(e.v.instanceId);
    return ids;
}

TEST(SequenceInstance, EachPathOfNestedSequencesGetsItsOwnInstancesOnce)
{
    Lines slotsAfterFirst, slotsAfterSecond, states;
    int32_t id = -2, freedSlot = -2, stackAfter = -1;
    const auto run = lifetest::Run(kGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        CSequenceInstance* si = NewInstanceOf(0);
        id = si->m_id;
        SetupPass(si);
        slotsAfterFirst = Slots(si);
        DebugConsoleOutput("> 0 second pass\n");
        SetupPass(si);
        slotsAfterSecond = Slots(si);
        stackAfter = SeqStack::Count();
        for (int32_t i : SlotIds(si)) states.push_back(SequenceState(i, si));
        const std::vector<int32_t> made = SlotIds(si);
        g_SequenceManager.FreeInstance(si);
        freedSlot = g_SequenceManager.GetInstanceFromID(id) ? 1 : 0;
        for (int32_t i : made) states.push_back(SequenceState(i, nullptr));
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // outer, track, keyframe, key = 4; then the nested sequence, its group,
    // the group's track, keyframe and key = 9. The key of object -1 shows
    // nothing.
    EXPECT_EQ(slotsAfterFirst, (Lines{"4: a owned", "9: b owned", "9: b owned"}));
    EXPECT_EQ(slotsAfterSecond, slotsAfterFirst);
    EXPECT_EQ(stackAfter, 0);
    // Tracks are walked in list order (the nesting track is first); the
    // order of destruction is the map's, so it is compared sorted.
    Lines said = Said(run);
    ASSERT_EQ(said.size(), 7u) << run.log;
    std::sort(said.begin() + 4, said.end());
    EXPECT_EQ(said, (Lines{"made b", "made b", "made a", "second pass", "gone a", "gone b", "gone b"}))
        << "a second pass makes nothing; freeing destroys what the sequence made";
    // Destroyed instances leave the sequence before the step's sweep
    // removes them.
    EXPECT_EQ(states, (Lines{"in marked this", "in marked this", "in marked this", "out unmarked none",
                             "out unmarked none", "out unmarked none"}));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(freedSlot, 0);
}

// A sequence on the path is not entered again: without that the walk of a
// sequence holding itself, directly or through another, never ends.
TEST(SequenceInstance, SequencesThatHoldThemselvesAreWalkedOnce)
{
    std::map<int32_t, Lines> slots;
    const auto run = lifetest::Run(kGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        for (int32_t s : {2, 3}) {
            CSequenceInstance* si = NewInstanceOf(s);
            SetupPass(si);
            slots[s] = Slots(si);
            g_SequenceManager.FreeInstance(si);
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(slots[2], (Lines{"4: a owned"}));
    // ping's own key, and pong's reached through ping's sequence track.
    EXPECT_EQ(slots[3], (Lines{"4: a owned", "8: b owned"}));
}

// Script replaces the instances of the keys of one object (or of every
// key): an object below 10000 is made and owned, anything from 10000 up is
// an instance borrowed, -1 is nothing. The replacement is made by the next
// pass that does not replace.
TEST(SequenceInstance, ReplacementsOwnObjectsAndBorrowInstances)
{
    struct Row {
        const char* what;
        int32_t filter;
        int32_t replacement;  // -2: the borrowed instance's id
        Lines afterReplace;
        Lines afterNextPass;
        Lines afterFree;  // the borrowed instance's state, when there is one
    };
    const std::vector<Row> rows = {
        {"every key by object b", kSeqReplaceAllObjects, 1, {"4: pending 1", "9: pending 1", "9: pending 1"},
         {"4: b owned", "9: b owned", "9: b owned"}, {}},
        {"the a keys by object b", 0, 1, {"4: pending 1", "9: b owned", "9: b owned"},
         {"4: b owned", "9: b owned", "9: b owned"}, {}},
        {"the b keys by nothing", 1, -1, {"4: a owned", "9: none", "9: none"}, {"4: a owned", "9: none", "9: none"}, {}},
        {"the a keys by a borrowed instance", 0, -2, {"4: b borrowed", "9: b owned", "9: b owned"},
         {"4: b borrowed", "9: b owned", "9: b owned"}, {"out unmarked none"}},
        {"a key of another object", 7, 1, {"4: a owned", "9: b owned", "9: b owned"},
         {"4: a owned", "9: b owned", "9: b owned"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Lines afterReplace, afterNextPass, afterFree;
        const auto run = lifetest::Run(kGame, 1, {}, [&](int64_t frame) {
            if (frame != 1) return;
            CSequenceInstance* si = NewInstanceOf(0);
            SetupPass(si);
            int32_t replacement = row.replacement;
            int32_t borrowed = -1;
            if (replacement == -2) {
                borrowed = replacement = Command_Create_Depth(1, 0, 0, 0, nullptr, nullptr)->m_ID;
            }
            SetupPass(si, row.filter, replacement);
            afterReplace = Slots(si);
            SetupPass(si);
            afterNextPass = Slots(si);
            g_SequenceManager.FreeInstance(si);
            if (borrowed != -1) afterFree.push_back(SequenceState(borrowed, si));
        });
        ASSERT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_EQ(afterReplace, row.afterReplace);
        EXPECT_EQ(afterNextPass, row.afterNextPass);
        EXPECT_EQ(afterFree, row.afterFree) << "a borrowed instance is released, never destroyed";
        // Every instance the sequence owned is gone once it is freed.
        const Lines said = Said(run);
        for (const char* letter : {"a", "b"}) {
            const auto count = [&](const std::string& verb) {
                return std::count(said.begin(), said.end(), verb + " " + letter);
            };
            EXPECT_EQ(count("made") - count("gone"), row.afterFree.empty() ? 0 : (letter[0] == 'b' ? 1 : 0))
                << letter;
        }
    }
}

TEST(SequenceInstance, PauseTakesInstancesOutOfTheSequenceOnce)
{
    Lines seen;
    bool pausedTwice = false, playedTwice = true;
    const auto run = lifetest::Run(kGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        CSequenceInstance* si = NewInstanceOf(1);
        SetupPass(si);
        const int32_t b = SlotIds(si).at(0);
        si->Pause();
        seen.push_back(SequenceState(b, si));
        si->SetInstanceInSequenceStatus(true);
        si->Pause();  // already paused: nothing changes
        pausedTwice = si->m_paused;
        seen.push_back(SequenceState(b, si));
        si->Play();
        si->Play();
        playedTwice = si->m_paused;
        seen.push_back(SequenceState(b, si));
        g_SequenceManager.FreeInstance(si);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Pausing clears only the in-sequence flag and the owner.
    EXPECT_EQ(seen, (Lines{"out marked none", "in marked this", "in marked this"}));
    EXPECT_TRUE(pausedTwice);
    EXPECT_FALSE(playedTwice);
}

// The table gives each new instance the first free slot as its id; a
// failed creation (an object that does not exist) reports the room's error
// and leaves its key without a slot.
TEST(SequenceInstance, TableReusesFreeSlotsAndFailedCreationsMakeNoSlot)
{
    std::vector<int32_t> ids;
    std::string error;
    Lines slots;
    const auto run = lifetest::Run(kGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        CSequenceInstance* first = NewInstanceOf(1);
        CSequenceInstance* second = NewInstanceOf(1);
        ids = {first->m_id, second->m_id};
        g_SequenceManager.FreeInstance(first);
        CSequenceInstance* third = NewInstanceOf(1);
        ids.push_back(third->m_id);
        ids.push_back(g_SequenceManager.GetInstanceFromID(third->m_id) == third ? 1 : 0);
        ids.push_back(g_SequenceManager.GetInstanceFromID(7) ? 1 : 0);
        // Key objects are indices into the object table: 9 names none.
        auto* track = static_cast<CSequenceInstanceTrack*>(SequenceTrack_Create(kSeqTrackInstance));
        auto channels = std::make_unique<KeyChannelMap<CInstanceTrackKey>>();
        auto* key = new CInstanceTrackKey();
        key->m_objectIndex = 9;
        channels->Insert(0, key);
        track->Keyframes()->AddKeyframe(false, false, std::move(channels), 0, 1);
        try {
            third->SetupInstances(track, -1, -1, -1);
        } catch (const QXQBLException& e) {
            error = e.Error() ? e.Error()->message : "thrown";
        }
        slots = Slots(third);
        g_SequenceManager.FreeInstance(second);
        g_SequenceManager.FreeInstance(third);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 0, 1, 0}));
    EXPECT_NE(error.find("Creating instance for non-existing object: 9"), std::string::npos) << error;
    EXPECT_EQ(slots, Lines{});
}

} // namespace

namespace {

// The particle systems of the slots go with the instance, through the
// destroyer the particle code installs at start-up; a slot without a
// system is skipped.
TEST(SequenceInstance, FreeingDestroysTheParticleSystemsOfItsSlots)
{
    std::vector<bool> before, after;
    int32_t slotsLeft = -1;
    const auto run = lifetest::Run(kGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        CSequenceInstance* si = NewInstanceOf(0);
        const std::vector<int32_t> systems = {ParticleSystem_Create(-1, false, -1), -1,
                                              ParticleSystem_Create(-1, false, -1)};
        // Distinct paths: one more entry on the stack for each slot.
        std::vector<std::unique_ptr<SeqStackEntry>> path;
        for (int32_t id : systems) {
            path.push_back(std::make_unique<SeqStackEntry>(&path));
            si->m_particleMap.Insert(SeqStack::Snapshot(), ParticleSlot{nullptr, id});
        }
        path.clear();
        for (int32_t id : systems)
            if (id != -1) before.push_back(ParticleSystem_Exists(id));
        g_SequenceManager.FreeInstance(si);
        for (int32_t id : systems)
            if (id != -1) after.push_back(ParticleSystem_Exists(id));
        slotsLeft = si->m_particleMap.GetCount();
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(before, (std::vector<bool>{true, true}));
    EXPECT_EQ(after, (std::vector<bool>{false, false}));
    EXPECT_EQ(slotsLeft, 0);
}

} // namespace
