// The evaluation nodes a playing sequence element leaves: one per track
// position (parameter and disabled tracks take none, so the next track takes
// the node), each node's local transform turned about its parent's origin
// unless the parent keeps its children's pivot, colours, gain and image
// values taken over from the parent or combined with it, nothing combined
// twice when script makes the element walk again without the head moving;
// a sequence track playing its nested sequence at the local head its
// keyframe gives, with the nested origin as its pivot once, never a nested
// sequence already on the path; and the transform that places an element.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
#include "sequence/SequenceStep.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"

namespace {

CLayerSequenceElement* NodesElementNamed(const char* name)
{
    if (!g_RunningRoom) return nullptr;
    for (CLayer* layer = g_RunningRoom->m_layers.m_pFirst; layer; layer = layer->m_next)
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
            if (auto* s = ElementAs<CLayerSequenceElement>(e); s && s->m_name && std::string(s->m_name) == name)
                return s;
    return nullptr;
}

CSequenceInstance* NodesInstanceOf(const char* name)
{
    CLayerSequenceElement* element = NodesElementNamed(name);
    return element ? g_SequenceManager.GetInstanceFromID(element->m_instanceIndex) : nullptr;
}

std::string TrackName(const TrackEvalNode* node) { return node && node->m_track ? node->m_track->m_name : "-"; }

// Where a node's local matrix takes a point (row vectors, translation last).
struct Point {
    float x, y;
};
Point Apply(const qxMatrix& m, Point p)
{
    return {p.x * m.m[0] + p.y * m.m[4] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + m.m[13]};
}

// The geometric model: move by minus the origin, scale, turn by the angle
// (degrees; with y pointing down a positive angle turns counter-clockwise
// on screen), move to the position.
Point Model(Point p, Point origin, Point scale, float degrees, Point position)
{
    const double a = degrees * M_PI / 180.0;
    const double x = (p.x - origin.x) * scale.x, y = (p.y - origin.y) * scale.y;
    return {float(x * std::cos(a) + y * std::sin(a) + position.x),
            float(-x * std::sin(a) + y * std::cos(a) + position.y)};
}

void ExpectPoint(Point got, Point want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
}

// The loader puts each list in the reverse of the file's order: in memory
// the top level is "f", "loose", "a", and below "a" come "d", "c" (disabled),
// "b" and its parameter tracks. Colours are ARGB words, red in the low byte.
const char* const kTreeGame = R"(
header { version 17; room_order 0; speed 30 }
sequences {
  sequence "tree" { loop 1; speed 1; speed_type 1; length 20
    track graphic "a" { key 0 20 { channel 0 -1 }
      track real "position" { subtype 14; key 0 20 { channel 0 10 -1; channel 1 20 -1 } }
      track real "rotation" { subtype 8; key 0 20 { channel 0 90 -1 } }
      track real "origin" { subtype 16; key 0 20 { channel 0 2 -1; channel 1 3 -1 } }
      track colour "colour" { subtype 10; key 0 20 { channel 0 0x80FF8040 -1 } }
      track real "gain" { subtype 5; key 0 20 { channel 0 0.5 -1 } }
      track real "index" { subtype 18; key 0 20 { channel 0 1 -1 } }
      track graphic "b" { key 0 20 { channel 0 -1 }
        track real "position" { subtype 14; key 0 20 { channel 0 5 -1; channel 1 0 -1 } }
        track colour "colour" { subtype 10; key 0 20 { channel 0 0xFF808080 -1 } }
        track real "gain" { subtype 5; key 0 20 { channel 0 0.25 -1 } }
        track real "index" { subtype 18; key 0 20 { channel 0 2 -1 } }
      }
      track group "c" { disabled }
      track graphic "d" { key 0 20 { channel 0 -1 } }
    }
    track real "loose" { subtype 14; key 0 20 { channel 0 1 -1; channel 1 1 -1 } }
    track graphic "f" { traits 1; key 0 20 { channel 0 -1 }
      track real "origin" { subtype 16; key 0 20 { channel 0 4 -1; channel 1 4 -1 } }
      track graphic "g" { key 0 20 { channel 0 -1 } }
    }
  }
}
rooms { room "rm" { size 16 16
  layer "L" { id 5; depth 0; sequence { name "tree"; sequence 0 } }
} }
)";

float Byte(int b) { return float(b) / 255.0f; }

TEST(SequenceStepNodes, NodesFollowTheTracksAndTakeTheirParentsValues)
{
    struct Snapshot {
        std::vector<TrackEvalNode*> top, belowA;
        std::string topNames, belowANames, belowFirstNames;
        TrackEval a, b, d, f, g;
        TrackEvalNode *parentB = nullptr, *parentG = nullptr;
    };
    std::vector<Snapshot> seen;
    const auto run = lifetest::Run(kTreeGame, 7, {}, [&](int64_t frame) {
        CSequenceInstance* si = NodesInstanceOf("tree");
        CLayerSequenceElement* element = NodesElementNamed("tree");
        if (!si || !element) return;
        Snapshot s;
        for (TrackEvalNode* n = si->m_activeTracks; n; n = n->m_next) {
            s.top.push_back(n);
            s.topNames += TrackName(n) + " ";
        }
        if (s.top.size() == 2 && TrackName(s.top[1]) == "a") {
            TrackEvalNode* a = s.top[1];
            for (TrackEvalNode* n = a->m_activeTracks; n; n = n->m_next) {
                s.belowA.push_back(n);
                s.belowANames += TrackName(n) + " ";
            }
            s.a = a->m_eval;
            if (s.belowA.size() == 2) {
                s.d = s.belowA[0]->m_eval;
                s.b = s.belowA[1]->m_eval;
                s.parentB = s.belowA[1]->m_parent;
            }
            s.f = s.top[0]->m_eval;
            if (TrackEvalNode* g = s.top[0]->m_activeTracks) {
                s.g = g->m_eval;
                s.parentG = g->m_parent;
            }
        }
        if (!s.top.empty())
            for (TrackEvalNode* n = s.top[0]->m_activeTracks; n; n = n->m_next) s.belowFirstNames += TrackName(n) + " ";
        seen.push_back(s);

        // Frames 3 to 5: paused, and moved by script each time, so the
        // element walks again without its head moving.
        if (frame == 2) si->Pause();
        if (frame >= 2 && frame <= 4) element->m_dirtyFlags |= 0x4000;
        if (frame == 5) {
            si->Play();
            // The first track disabled: the tracks after it take the nodes
            // by their new positions.
            g_SequenceManager.GetSequenceFromID(0)->m_firstTrack->setEnabled(false);
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), 7u);

    const Snapshot& s = seen[0];
    EXPECT_EQ(s.topNames, "f a ") << "the parameter track takes no node";
    EXPECT_EQ(s.belowANames, "d b ") << "the disabled track takes no node";
    ASSERT_EQ(s.belowA.size(), 2u);
    EXPECT_EQ(s.parentB, s.top[1]);
    EXPECT_EQ(s.parentG, s.top[0]);

    // "a": its origin (2, 3) is its own pivot.
    ExpectPoint(Apply(s.a.matrix, {2, 3}), {10, 20}, "a's origin lands on its position");
    ExpectPoint(Apply(s.a.matrix, {7, -1}), Model({7, -1}, {2, 3}, {1, 1}, 90, {10, 20}), "a");
    // "b" and "d" turn about a's origin: their matrices end in a move by it.
    ExpectPoint(Apply(s.b.matrix, {1, 1}), {1 + 5 + 2, 1 + 0 + 3}, "b");
    ExpectPoint(Apply(s.d.matrix, {1, 1}), {1 + 2, 1 + 3}, "d");
    // "f" keeps its children's pivot (traits bit 0): "g" is not moved.
    ExpectPoint(Apply(s.g.matrix, {1, 1}), {1, 1}, "g");

    // Colours multiply, gains multiply, image indices add; "d" sets none of
    // them and takes a's.
    const float aColour[4] = {Byte(0x40), Byte(0x80), Byte(0xFF), Byte(0x80)};
    const float bOwn[4] = {Byte(0x80), Byte(0x80), Byte(0x80), Byte(0xFF)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(s.b.colormultiply[i], aColour[i] * bOwn[i]) << i;
        EXPECT_FLOAT_EQ(s.d.colormultiply[i], aColour[i]) << i;
    }
    EXPECT_FLOAT_EQ(s.b.gain, 0.125f);
    EXPECT_FLOAT_EQ(s.d.gain, 0.5f);
    EXPECT_EQ(s.b.imageindex, 3.0f);
    EXPECT_EQ(s.d.imageindex, 1.0f);
    const uint64_t aSet = (1u << 5) | (1u << 8) | (1u << 10) | (1u << 14) | (1u << 16) | (1u << 18);
    EXPECT_EQ(s.a.setMask, aSet);
    EXPECT_EQ(s.d.setMask, aSet);

    // The walks without a head move (frames 3 to 5) recompose nothing: the
    // same nodes, the same values.
    for (size_t f = 1; f < 5; ++f) {
        SCOPED_TRACE(f + 1);
        ASSERT_EQ(seen[f].top, s.top);
        ASSERT_EQ(seen[f].belowA, s.belowA);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(seen[f].b.colormultiply[i], aColour[i] * bOwn[i]) << i;
        EXPECT_FLOAT_EQ(seen[f].b.gain, 0.125f);
        EXPECT_EQ(seen[f].b.imageindex, 3.0f);
        ExpectPoint(Apply(seen[f].b.matrix, {1, 1}), {8, 4}, "b");
    }

    // "f" disabled: "a" takes the first node and "d", "b" the nodes that
    // served "g" and the one after it (made now).
    const Snapshot& after = seen[5];
    ASSERT_FALSE(after.top.empty());
    EXPECT_EQ(after.top[0], s.top[0]);
    EXPECT_EQ(TrackName(after.top[0]), "a");
    EXPECT_EQ(after.belowFirstNames, "d b ");
    EXPECT_EQ(after.top[0]->m_activeTracks, s.top[0]->m_activeTracks);
    EXPECT_EQ(after.top[0]->m_eval.posx, 10.0f);
}

// "outer" plays "inner" from 5 for 20 frames; the playing speeds make the
// nested head run at twice the outer one. "self" holds itself; "ping" and
// "pong" hold each other.
const char* const kNestedGame = R"(
header { version 17; room_order 0; speed 30 }
sprites { sprite "dot" { size 4 4; origin 3 2 } }
sequences {
  sequence "inner" { loop 1; speed 90; speed_type 0; length 10; origin 6 8
    track graphic "leaf" { key 0 10 { channel 0 0 } }
  }
  sequence "outer" { loop 1; speed 45; speed_type 0; length 40
    track sequence "s" { key 5 20 { channel 0 0 } }
  }
  sequence "self" { loop 1; speed 1; speed_type 1; length 10
    track sequence "again" { key 0 10 { channel 0 2 } }
  }
  sequence "ping" { loop 1; speed 1; speed_type 1; length 10
    track sequence "to pong" { key 0 10 { channel 0 4 } }
  }
  sequence "pong" { loop 1; speed 1; speed_type 1; length 10
    track sequence "to ping" { key 0 10 { channel 0 3 } }
  }
}
rooms { room "rm" { size 16 16
  layer "L" { id 5; depth 0
    sequence { name "outer"; sequence 1 }
    sequence { name "self"; sequence 2 }
    sequence { name "ping"; sequence 3 }
  }
} }
)";

TEST(SequenceStepNodes, SequenceTracksPlayTheirNestedSequenceAtItsLocalHead)
{
    struct Seen {
        float head;
        int32_t index;
        const CSequenceBaseClass *nested, *inner;
        float xorigin, yorigin, leafAt;
        Point pivot;
        float leafXorigin, leafYorigin;
    };
    std::vector<Seen> seen;
    const auto run = lifetest::Run(kNestedGame, 16, {}, [&](int64_t frame) {
        CSequenceInstance* si = NodesInstanceOf("outer");
        if (!si || !si->m_activeTracks) return;
        const TrackEvalNode* s = si->m_activeTracks;
        const TrackEvalNode* leaf = s->m_activeTracks;
        seen.push_back({si->m_headPosition, s->m_eval.results[2], s->m_eval.NestedSequence(),
                        g_SequenceManager.GetSequenceFromID(0), s->m_eval.xorigin,
                        s->m_eval.yorigin, leaf ? leaf->m_eval.evaluatedAt : -100, Apply(s->m_eval.matrix, {6, 8}),
                        leaf ? leaf->m_eval.xorigin : -100, leaf ? leaf->m_eval.yorigin : -100});
        // Frames 11 to 13 walk again without moving (paused, moved by script).
        if (frame == 10) si->Pause();
        if (frame >= 10 && frame <= 12) NodesElementNamed("outer")->m_dirtyFlags |= 0x4000;
        if (frame == 13) si->Play();
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), 16u);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.head);
        // 1.5 frames a step; the keyframe holds whole frames 5 to 24.
        const bool playing = std::trunc(s.head) >= 5 && std::trunc(s.head) < 25;
        if (!playing) {
            EXPECT_EQ(s.index, -1);
            EXPECT_EQ(s.nested, nullptr);
            continue;
        }
        EXPECT_EQ(s.index, 0);
        EXPECT_EQ(s.nested, s.inner);
        EXPECT_EQ(s.leafAt, std::fmod((s.head - 5) * 2, 10.0f));
        // The nested origin is the track's pivot, added once however often
        // the element walks.
        EXPECT_EQ(s.xorigin, 6.0f);
        EXPECT_EQ(s.yorigin, 8.0f);
        ExpectPoint(s.pivot, {0, 0}, "the nested origin");
        // Likewise the sprite's origin is the graphic track's pivot once.
        EXPECT_EQ(s.leafXorigin, 3.0f);
        EXPECT_EQ(s.leafYorigin, 2.0f);
    }
    EXPECT_EQ(seen[12].head, seen[9].head) << "paused";

    // A sequence already on the path is not played again: "self" plays
    // nothing, "ping" plays "pong", whose track back to "ping" plays nothing.
    CSequenceInstance* self = nullptr;
    CSequenceInstance* ping = nullptr;
    const auto loops = lifetest::Run(kNestedGame, 3, {}, [&](int64_t frame) {
        if (frame != 3) return;
        self = NodesInstanceOf("self");
        ping = NodesInstanceOf("ping");
        ASSERT_TRUE(self && self->m_activeTracks && ping && ping->m_activeTracks);
        EXPECT_EQ(self->m_activeTracks->m_eval.NestedSequence(), nullptr);
        EXPECT_EQ(self->m_activeTracks->m_activeTracks, nullptr);
        const TrackEvalNode* toPong = ping->m_activeTracks;
        EXPECT_EQ(toPong->m_eval.NestedSequence(), g_SequenceManager.GetSequenceFromID(4));
        ASSERT_NE(toPong->m_activeTracks, nullptr);
        EXPECT_EQ(TrackName(toPong->m_activeTracks), "to ping");
        EXPECT_EQ(toPong->m_activeTracks->m_eval.NestedSequence(), nullptr);
        EXPECT_EQ(toPong->m_activeTracks->m_eval.results[2], -1);
    });
    ASSERT_EQ(loops.exitStatus, 0) << loops.log;
    EXPECT_TRUE(self && ping);
}

TEST(SequenceStepNodes, ElementTransformPlacesTheSequence)
{
    CSequence* sequence = new CSequence();
    AddGlobalObject(sequence);
    CLayer layer;
    const struct {
        Point origin, at, scale;
        float angle;
        Point layerOffset;
    } cases[] = {
        {{0, 0}, {0, 0}, {1, 1}, 0, {0, 0}},
        {{8, -4}, {0, 0}, {1, 1}, 0, {0, 0}},
        {{0, 0}, {100, 50}, {2, 0.5f}, 0, {0, 0}},
        {{3, 4}, {100, 50}, {2, 3}, 30, {0, 0}},
        {{0, 0}, {0, 0}, {1, 1}, 0, {7, -9}},
        {{1, 2}, {-20, 15}, {-1, 1}, -135, {5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " at " << c.at.x << "," << c.at.y);
        sequence->m_xorigin = c.origin.x;
        sequence->m_yorigin = c.origin.y;
        layer.m_xOffset = c.layerOffset.x;
        layer.m_yOffset = c.layerOffset.y;
        CLayerSequenceElement element;
        element.m_layer = &layer;
        element.m_x = c.at.x;
        element.m_y = c.at.y;
        element.m_xscale = c.scale.x;
        element.m_yscale = c.scale.y;
        element.m_angle = c.angle;
        qxMatrix m;
        SequenceElementTransform(&element, sequence, m);
        const Point position = {c.at.x + c.layerOffset.x, c.at.y + c.layerOffset.y};
        for (Point p : {Point{0, 0}, Point{10, 0}, Point{-3, 7}})
            ExpectPoint(Apply(m, p), Model(p, c.origin, c.scale, c.angle, position), "point");
    }
    RemoveGlobalObject(sequence);
}

} // namespace
