// The per-step stage in a running packed game: every sequence element's
// head advanced by its speed (per second at the game's rate, or per step)
// and its speed scale, stopped, wrapped or turned at the ends by the
// playback mode; paused and finished elements left alone unless script
// changed them, a paused element still set up on its first step; and the
// playback modes at the ends as a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/CollectorHooks.h"
#include "core/RunGlobals.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/Room.h"
#include "runner/LifeGame.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceWrapping.h"

namespace {

CLayerSequenceElement* StepElementNamed(const char* name)
{
    if (!g_RunningRoom) return nullptr;
    for (CLayer* layer = g_RunningRoom->m_layers.m_pFirst; layer; layer = layer->m_next)
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
            if (auto* s = ElementAs<CLayerSequenceElement>(e); s && s->m_name && std::string(s->m_name) == name)
                return s;
    return nullptr;
}

CSequenceInstance* StepInstanceOf(const char* name)
{
    CLayerSequenceElement* element = StepElementNamed(name);
    return element ? g_SequenceManager.GetInstanceFromID(element->m_instanceIndex) : nullptr;
}

struct HeadState {
    float head, direction;
    bool finished, wrapped;
    bool operator==(const HeadState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const HeadState& s)
{
    return out << "{" << s.head << ", " << s.direction << (s.finished ? ", finished" : "")
               << (s.wrapped ? ", wrapped" : "") << "}";
}

// The game runs at 40 steps a second; every head below moves by a binary
// fraction a step, so the expected heads are exact.
const std::string kHeadsGame = R"(
header { version 17; room_order 0; speed 40 }
code {
)" + lifetest::Entry("shown_made", lifetest::SayPlain("made")) + R"(
}
objects { object "shown" { event create 0 "shown_made" } }
sequences {
  sequence "once" { loop 0; speed 45; speed_type 0; length 10 }
  sequence "loop" { loop 1; speed 3; speed_type 1; length 10 }
  sequence "pingpong" { loop 2; speed 4; speed_type 1; length 10 }
  sequence "back" { loop 1; speed 30; speed_type 0; length 10 }
  sequence "shows" { loop 1; speed 1; speed_type 1; length 10
    track instance "it" { key 0 10 { channel 0 0 } }
  }
}
rooms { room "rm" { size 16 16
  layer "L" { id 5; depth 0
    sequence { name "once"; sequence 0 }
    sequence { name "loop"; sequence 1; playback_speed 1.5 }
    sequence { name "pingpong"; sequence 2 }
    sequence { name "back"; sequence 3; head_position 1; playback_speed -0.5 }
    sequence { name "paused"; sequence 1 }
    sequence { name "early"; sequence 4 }
  }
} }
)";

constexpr uint64_t kHeadChanged = uint64_t(1) << 48;
constexpr uint64_t kPositionChanged = 0x4000;

TEST(SequenceStep, HeadsAdvanceAndMeetTheEndsByMode)
{
    const char* names[] = {"once", "loop", "pingpong", "back"};
    std::vector<std::vector<HeadState>> seen(std::size(names));
    const auto run = lifetest::Run(kHeadsGame, 12, {}, [&](int64_t frame) {
        for (size_t i = 0; i < std::size(names); ++i)
            if (CSequenceInstance* si = StepInstanceOf(names[i]))
                seen[i].push_back({si->m_headPosition, si->m_headDirection, si->m_finished, si->m_wrappedThisStep});
        // Script sets the finished sequence's head back, as the layer
        // function does: head and last head, and the element marked.
        if (frame == 10)
            if (CSequenceInstance* si = StepInstanceOf("once")) {
                si->m_headPosition = si->m_lastHeadPosition = 2;
                StepElementNamed("once")->m_dirtyFlags |= kHeadChanged;
            }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;

    const HeadState F = {10, 1, true, true};
    const std::vector<HeadState> expected[] = {
        // 45 frames a second at 40 steps a second: 1.125 a step; stops at
        // 10 on the ninth and stays; set back to 2 it plays again.
        {{1.125, 1}, {2.25, 1}, {3.375, 1}, {4.5, 1}, {5.625, 1}, {6.75, 1}, {7.875, 1}, {9, 1}, F, F, {2, 1},
         {3.125, 1}},
        // 3 frames a step times 1.5.
        {{4.5, 1}, {9, 1}, {3.5, 1, false, true}, {8, 1}, {2.5, 1, false, true}, {7, 1}, {1.5, 1, false, true},
         {6, 1}, {0.5, 1, false, true}, {5, 1}, {9.5, 1}, {4, 1, false, true}},
        // 4 frames a step, turning at both ends.
        {{4, 1}, {8, 1}, {8, -1, false, true}, {4, -1}, {0, -1}, {4, 1, false, true}, {8, 1},
         {8, -1, false, true}, {4, -1}, {0, -1}, {4, 1, false, true}, {8, 1}},
        // 30 frames a second at 40 steps is 0.75, times -0.5: back from 1.
        {{0.625, 1}, {0.25, 1}, {9.875, 1, false, true}, {9.5, 1}, {9.125, 1}, {8.75, 1}, {8.375, 1}, {8, 1},
         {7.625, 1}, {7.25, 1}, {6.875, 1}, {6.5, 1}},
    };
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(seen[i], expected[i]) << names[i];
}

TEST(SequenceStep, PausedElementsWaitUnlessScriptChangesThem)
{
    struct Seen {
        float head, lastHead;
        uint64_t dirty;
        bool setUp;
    };
    std::vector<Seen> paused, early, drawn;
    const auto run = lifetest::Run(
        kHeadsGame, 9,
        [](int64_t frame, HeadlessHost&) {
            // Paused before its first step.
            if (frame == 0)
                if (CSequenceInstance* si = StepInstanceOf("early")) si->Pause();
        },
        [&](int64_t frame) {
            CSequenceInstance* si = StepInstanceOf("paused");
            CLayerSequenceElement* element = StepElementNamed("paused");
            if (!si || !element) return;
            paused.push_back({si->m_headPosition, si->m_lastHeadPosition, element->m_dirtyFlags, si->m_instancesSetUp});
            if (CSequenceInstance* e = StepInstanceOf("early"))
                early.push_back({e->m_headPosition, e->m_lastHeadPosition, 0, e->m_instancesSetUp});
            if (frame == 2) si->Pause();
            if (frame == 5) {
                element->m_x = 3;
                element->m_dirtyFlags |= kPositionChanged;
            }
            if (frame == 7) si->Play();
            if (frame == 8) {
                // Drawing re-evaluates only an element that script changed,
                // and never moves its head.
                g_SequenceManager.EvaluateLayerSequenceElement(element, true);
                drawn.push_back({si->m_headPosition, si->m_lastHeadPosition, element->m_dirtyFlags, true});
                element->m_dirtyFlags |= kPositionChanged;
                g_SequenceManager.EvaluateLayerSequenceElement(element, true);
                drawn.push_back({si->m_headPosition, si->m_lastHeadPosition, element->m_dirtyFlags, true});
            }
        });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(paused.size(), 9u);
    // 3 frames a step; paused after the second step; moved by script after
    // the fifth, so the sixth evaluates it without moving the head and
    // clears the mark; playing again after the seventh.
    const float heads[] = {3, 6, 6, 6, 6, 6, 6, 9, 2};
    for (size_t f = 0; f < paused.size(); ++f) {
        SCOPED_TRACE(f + 1);
        EXPECT_EQ(paused[f].head, heads[f]);
        // The mark set after the fifth step is cleared by the sixth.
        EXPECT_EQ(paused[f].dirty, 0u);
    }
    EXPECT_EQ(paused[5].lastHead, 6.0f) << "the re-evaluation moved nothing";
    EXPECT_EQ(paused[7].lastHead, 6.0f);

    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].head, 9.0f);
    EXPECT_EQ(drawn[0].lastHead, 6.0f) << "an unchanged element is left alone";
    EXPECT_EQ(drawn[1].head, 9.0f);
    EXPECT_EQ(drawn[1].lastHead, 9.0f) << "a changed one is walked at its head";
    EXPECT_EQ(drawn[1].dirty, 0u);

    // The element paused from the start is still set up on its first step:
    // its instance track's instance made once; its head never moves.
    ASSERT_EQ(early.size(), 9u);
    for (const Seen& s : early) {
        EXPECT_EQ(s.head, 0.0f);
        EXPECT_TRUE(s.setUp);
    }
    const lifetest::Lines lines = lifetest::Transcript(run);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "made"), 1);
}

class SequenceWrappingTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (QXObjectBase* o : m_roots) RemoveGlobalObject(o);
    }
    CSequence* Sequence(int32_t mode, float length)
    {
        auto* s = new CSequence();
        AddGlobalObject(s);
        m_roots.push_back(s);
        s->m_loopMode = mode;
        s->m_length = length;
        return s;
    }
    std::vector<QXObjectBase*> m_roots;
};

TEST_F(SequenceWrappingTest, ModesAtTheEnds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int32_t mode;
        float head, direction;
        float wantHead, wantDirection;
        bool finished, wrapped;
    } cases[] = {
        // Play once: stops at the end it reaches, finished only when it was
        // heading there.
        {0, 10.5f, 1, 10, 1, true, true},
        {0, -1, -1, 0, -1, true, true},
        {0, -1, 1, 0, 1, false, false},
        {0, 12, -1, 10, -1, false, false},
        {0, 5, 1, 5, 1, false, false},
        // Loop: wraps into [0, 10).
        {1, 11.5f, 1, 1.5f, 1, false, true},
        {1, -0.5f, 1, 9.5f, 1, false, true},
        {1, 10, 1, 0, 1, false, true},
        {1, 37, -1, 7, -1, false, true},
        // Ping-pong: even passes forwards, odd ones back.
        {2, 11, 1, 9, -1, false, true},
        {2, -3, -1, 3, 1, false, true},
        {2, 25, -1, 5, 1, false, true},
        {2, 10, 1, 10, -1, false, true},
        // Other modes, and a head that is not a number, change nothing.
        {3, 12, 1, 12, 1, false, false},
        {1, nan, 1, nan, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " head " << c.head << " direction " << c.direction);
        CSequence* s = Sequence(c.mode, 10);
        float head = c.head, direction = c.direction;
        bool finished = true, wrapped = false;
        HandleSequenceWrapping(s, head, direction, finished, wrapped);
        if (std::isnan(c.wantHead)) EXPECT_TRUE(std::isnan(head));
        else EXPECT_EQ(head, c.wantHead);
        EXPECT_EQ(direction, c.wantDirection);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(wrapped, c.wrapped);
    }
}

} // namespace
