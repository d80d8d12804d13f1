// The instance-track handler on a packed game's sequence element, its
// tracks evaluated at chosen heads under transforms built here: the sequence
// holds every instance of the track, shows only the one of the keyframe
// under the head, and poses it: position, angle and scales taken from the
// transform (a mirror flips the axis that keeps the track's angle), colour
// and alpha from the track and the element, and the image from the track or
// from the frames of the sprite's own sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Timing.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/InstanceCommands.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/Room.h"
#include "runner/LifeGame.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "sequence/SpriteSequence.h"
#include "sequence/TrackEval.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

// "show": track "actors" shows an "a" over 0..10 and a "b" over 10..20, with
// sub-tracks for position, rotation 30, scale (2, 3), colour 0x80FF8040 and
// image index 2; track "plain" shows an "a" with nothing of its own.
// "still" (speed 0) shows an "a" whose image speed is 1.
const char* const kInstanceGame = R"(header { version 17; room_order 0 }
sprites { sprite "spr_walk" { size 8 8; frames 4 } }
objects { object "a" { sprite 0 }; object "b" { } }
sequences {
  sequence "show" { length 20
    track instance "actors" { key 0 10 { channel 0 0 }; key 10 10 { channel 0 1 }
      track real "position" { subtype 14; key 0 20 { channel 0 0 -1; channel 1 0 -1 } }
      track real "rotation" { subtype 8; key 0 20 { channel 0 30 -1 } }
      track real "scale" { subtype 15; key 0 20 { channel 0 2 -1; channel 1 3 -1 } }
      track colour "colormultiply" { subtype 10; key 0 20 { channel 0 0x80FF8040 -1 } }
      track real "imageindex" { subtype 18; key 0 20 { channel 0 2 -1 } }
    }
    track instance "plain" { key 0 20 { channel 0 0 } }
  }
  sequence "still" { speed 0; length 20
    track instance "runner" { key 0 20 { channel 0 0 }
      track real "imagespeed" { subtype 17; key 0 20 { channel 0 1 -1 } }
    }
  }
}
rooms { room "rm" { size 64 64
  layer "Show" { id 5; depth 0; sequence { name "show"; sequence 0 } }
  layer "Still" { id 6; depth 10; sequence { name "still"; sequence 1 } }
} }
)";

CLayerSequenceElement* ElementNamed(const std::string& name)
{
    for (CLayer* layer = g_RunningRoom->m_layers.m_pFirst; layer; layer = layer->m_next)
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
            if (e->m_type == kElementSequence && e->m_name && name == e->m_name)
                return static_cast<CLayerSequenceElement*>(e);
    return nullptr;
}

// A transform as the model sees it: a point p goes to p scaled, turned by
// `angle` degrees (anticlockwise on screen, y down) and moved.
qxMatrix Pose(float angle, float sx, float sy, float x, float y)
{
    const double a = double(angle) * M_PI / 180.0;
    qxMatrix m;
    qxMatrix::Identity(&m);
    m.m[0] = float(sx * std::cos(a));
    m.m[1] = float(-sx * std::sin(a));
    m.m[4] = float(sy * std::sin(a));
    m.m[5] = float(sy * std::cos(a));
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

// The sequence element's instance set up as its first evaluation does, and
// the handler run as the track walk runs it.
class InstanceRig {
public:
    explicit InstanceRig(const std::string& elementName)
    {
        element = ElementNamed(elementName);
        instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
        sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequence);
        SeqStackEntry root(sequence);
        instance->SetupInstances(sequence->m_firstTrack, -1, -1, element->m_layer->m_id);
    }
    CSequenceInstanceTrack* Track(const std::string& name)
    {
        for (CSequenceBaseTrack* t = sequence->m_firstTrack; t; t = t->m_next)
            if (t->m_name == name) return static_cast<CSequenceInstanceTrack*>(t);
        return nullptr;
    }
    // The instance the track's keyframe k shows.
    CInstance* Shown(CSequenceInstanceTrack* track, int32_t k)
    {
        SeqStackEntry root(sequence), trackEntry(track);
        auto* keyframe = track->Keyframes()->At(k);
        SeqStackEntry keyframeEntry(keyframe), keyEntry(*keyframe->m_channels->Find(0));
        InstanceSlot* slot = instance->m_instanceMap.Find(SeqStack::View());
        return slot ? CInstance::ms_ID2Instance.Find(slot->instanceId) : nullptr;
    }
    // The evaluation; `adjust` may change it before the handler runs.
    TrackEval Step(CSequenceInstanceTrack* track, float head, const qxMatrix& M,
                   const std::function<void(TrackEval&)>& adjust = {})
    {
        SeqStackEntry root(sequence), trackEntry(track);
        TrackEval eval;
        track->EvaluateTrack(head, sequence->m_length, eval, ~0u);
        if (adjust) adjust(eval);
        g_SequenceManager.HandleInstanceTrackUpdate(element, sequence, instance, &eval, M, track, head);
        return eval;
    }

    CLayerSequenceElement* element;
    CSequenceInstance* instance;
    CSequence* sequence;
};

std::string Held(const CInstance* inst, const CSequenceInstance* owner)
{
    if (!inst) return "missing";
    const uint32_t f = inst->m_InstanceFlags;
    return std::string((f & INSTANCE_VISIBLE) ? "shown" : "hidden") +
           ((f & INSTANCE_IN_SEQUENCE) && (f & INSTANCE_SEQUENCE_MARK) ? " held" : " loose") +
           (inst->m_pSequenceInstance == owner ? " by this" : " by other");
}

TEST(TrackHandlerInstance, OnlyTheKeyframeUnderTheHeadShowsItsInstance)
{
    std::vector<std::string> seen;
    const auto run = lifetest::Run(kInstanceGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        InstanceRig rig("show");
        CSequenceInstanceTrack* actors = rig.Track("actors");
        CInstance* a = rig.Shown(actors, 0);
        CInstance* b = rig.Shown(actors, 1);
        qxMatrix M;
        qxMatrix::Identity(&M);
        for (float head : {5.0f, 15.0f, 25.0f}) {
            const TrackEval eval = rig.Step(actors, head, M);
            const std::string shown = eval.results[0] == a->m_ID ? "a" : eval.results[0] == b->m_ID ? "b"
                                                                                                  : std::to_string(eval.results[0]);
            seen.push_back(std::to_string(int(head)) + ": " + shown + "; a " + Held(a, rig.instance) + "; b " +
                           Held(b, rig.instance));
        }
        // An instance the game destroyed is passed over.
        Command_Destroy(b);
        seen.push_back("b gone: " + std::to_string(rig.Step(actors, 15, M).results[0]));
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "5: a; a shown held by this; b hidden held by this",
                        "15: b; a hidden held by this; b shown held by this",
                        "25: -4; a hidden held by this; b hidden held by this",
                        "b gone: -4",
                    }));
}

TEST(TrackHandlerInstance, TheTransformPosesTheInstanceAndAMirrorFlipsOneAxis)
{
    struct Row {
        float angle, sx, sy;   // the transform built
        float trackRotation;   // what the track's rotation evaluated to
        int negative;          // the axis whose scale comes out negative: 0 none, 1 x, 2 y
    };
    const std::vector<Row> rows = {
        {30, 2, 3, 30, 0},
        {-120, 0.5f, 1, 0, 0},
        {30, -2, 3, -150, 2},   // the track's angle is the decomposed one: y flips
        {30, -2, 3, 30, 1},     // else the angle turns half round and x flips
        {200, 1, -1, 0, 1},
    };
    struct Seen {
        float x, y, angle, sx, sy;
    };
    std::vector<Seen> seen;
    const auto run = lifetest::Run(kInstanceGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        InstanceRig rig("show");
        CSequenceInstanceTrack* actors = rig.Track("actors");
        CInstance* a = rig.Shown(actors, 0);
        for (const Row& row : rows) {
            rig.Step(actors, 5, Pose(row.angle, row.sx, row.sy, 40, -7),
                     [&](TrackEval& e) { e.rotation = row.trackRotation; });
            seen.push_back({a->x, a->y, a->m_ImageAngle, a->m_ImageScaleX, a->m_ImageScaleY});
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), rows.size()) << run.log;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const Seen& s = seen[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(s.x, 40.0f);
        EXPECT_EQ(s.y, -7.0f);
        // Drawn with its angle and scales, the instance covers what the
        // transform covers.
        const qxMatrix want = Pose(row.angle, row.sx, row.sy, 40, -7);
        const qxMatrix got = Pose(s.angle, s.sx, s.sy, 40, -7);
        for (int k : {0, 1, 4, 5}) EXPECT_NEAR(got.m[k], want.m[k], 1e-4) << k;
        EXPECT_EQ(s.sx < 0, row.negative == 1);
        EXPECT_EQ(s.sy < 0, row.negative == 2);
        EXPECT_NEAR(std::fabs(s.sx), std::fabs(row.sx), 1e-5);
        EXPECT_NEAR(std::fabs(s.sy), std::fabs(row.sy), 1e-5);
    }
}

TEST(TrackHandlerInstance, PositionAngleAndScaleMoveOnlyWhenGivenOrChanged)
{
    struct Row {
        const char* what;
        uint64_t elementChanges;
        float layerOffset;
        bool uiSpace;
        const char* want;  // what moved: position, angle, scale
    };
    const std::vector<Row> rows = {
        {"nothing given", 0, 0, false, "- - -"},
        {"element moved", uint64_t(1) << 14, 0, false, "p - -"},
        {"element turned", uint64_t(1) << 8, 0, false, "- a -"},
        {"element scaled", uint64_t(1) << 15, 0, false, "- - s"},
        {"layer offset", 0, 12, false, "p - -"},
        {"view space", 0, 0, true, "p - -"},
    };
    std::vector<std::string> seen;
    const auto run = lifetest::Run(kInstanceGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        InstanceRig rig("show");
        CSequenceInstanceTrack* plain = rig.Track("plain");
        CInstance* a = rig.Shown(plain, 0);
        for (const Row& row : rows) {
            a->SetPosition(1, 1);
            a->SetImageAngle(0);
            a->SetImageScaleX(1);
            a->SetImageScaleY(1);
            rig.element->m_dirtyFlags = row.elementChanges;
            rig.element->m_layer->m_xOffset = row.layerOffset;
            if (row.uiSpace) a->m_InstanceFlags |= INSTANCE_DOMAIN_1;
            rig.Step(plain, 5, Pose(90, 2, 2, 30, 20));
            a->m_InstanceFlags &= ~INSTANCE_DOMAIN_1;
            const auto near = [](float v, float want) { return std::fabs(v - want) < 1e-4f; };
            seen.push_back(std::string(a->x == 30 && a->y == 20 ? "p" : a->x == 1 && a->y == 1 ? "-" : "?") + " " +
                           (near(a->m_ImageAngle, 90) ? "a" : a->m_ImageAngle == 0 ? "-" : "?") + " " +
                           (near(a->m_ImageScaleX, 2) && near(a->m_ImageScaleY, 2) ? "s"
                            : a->m_ImageScaleX == 1 && a->m_ImageScaleY == 1 ? "-"
                                                                               : "?"));
        }
        rig.element->m_dirtyFlags = 0;
        rig.element->m_layer->m_xOffset = 0;
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), rows.size()) << run.log;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(seen[i], rows[i].want) << rows[i].what;
}

// The blend byte of one channel: the element's colour, when not white,
// scales the track's.
uint32_t ModelByte(uint32_t elementBlend, int channel, double multiply)
{
    const bool white = (elementBlend & 0xFFFFFF) == 0xFFFFFF;
    const double element = white ? 1.0 : double((elementBlend >> (8 * channel)) & 0xFF) / 255.0;
    return uint32_t(element * multiply * 255.0);
}

TEST(TrackHandlerInstance, ColourAndAlphaComeFromTheTrackAndTheElement)
{
    struct Row {
        const char* track;
        uint32_t elementBlend;
        float elementAlpha;
    };
    const std::vector<Row> rows = {
        {"actors", 0xFFFFFF, 1}, {"actors", 0x2060A0, 0.5f}, {"plain", 0xFFFFFF, 0.25f},
        {"plain", 0x2060A0, 1}, {"plain", 0xFFFFFF, 1},
    };
    struct Seen {
        uint32_t blend;
        float alpha;
        bool plainDraw;
    };
    std::vector<Seen> seen;
    uint32_t outOfRange = 0;
    const auto run = lifetest::Run(kInstanceGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        InstanceRig rig("show");
        qxMatrix M;
        qxMatrix::Identity(&M);
        for (const Row& row : rows) {
            CSequenceInstanceTrack* track = rig.Track(row.track);
            CInstance* a = rig.Shown(track, 0);
            a->SetImageBlend(0xFFFFFF);
            a->SetImageAlpha(1);
            rig.element->m_blend = int32_t(0xFF000000u | row.elementBlend);
            rig.element->m_alpha = row.elementAlpha;
            rig.Step(track, 5, M);
            seen.push_back({a->m_ImageBlend, a->m_ImageAlpha, (a->m_InstanceFlags & INSTANCE_PLAIN_TRANSFORM) != 0});
        }
        // Script may write a node's colour outside 0..1: each byte saturates.
        rig.element->m_blend = int32_t(0xFFFFFFFFu);
        rig.element->m_alpha = 1;
        CSequenceInstanceTrack* plain = rig.Track("plain");
        rig.Step(plain, 5, M, [](TrackEval& e) {
            e.setMask |= uint64_t(1) << kSeqParamColourMultiply;
            e.colormultiply[0] = 2.0f;
            e.colormultiply[1] = -0.5f;
            e.colormultiply[2] = 0.5f;
        });
        outOfRange = rig.Shown(plain, 0)->m_ImageBlend;
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), rows.size()) << run.log;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        // "actors" multiplies by 0x80FF8040: red 0x40, green 0x80, blue 0xFF,
        // alpha 0x80, each over 255; "plain" by white.
        const bool tinted = std::string(row.track) == "actors";
        const double multiply[4] = {tinted ? 0x40 / 255.0 : 1, tinted ? 0x80 / 255.0 : 1, 1,
                                    tinted ? 0x80 / 255.0 : 1};
        uint32_t blend = 0;
        for (int c = 0; c < 3; ++c) blend |= ModelByte(row.elementBlend, c, multiply[c]) << (8 * c);
        EXPECT_EQ(seen[i].blend, blend);
        EXPECT_NEAR(seen[i].alpha, multiply[3] * row.elementAlpha, 1e-6);
        // The instance's own scale, angle and colour are plain only untouched.
        EXPECT_EQ(seen[i].plainDraw, blend == 0xFFFFFF && multiply[3] * row.elementAlpha == 1.0);
    }
    EXPECT_EQ(outOfRange, 0x7F00FFu);  // red 255, green 0, blue 127
}

TEST(TrackHandlerInstance, ImageComesFromTheTrackOrFromTheSpritesOwnFrames)
{
    struct Row {
        float playingSpeed;     // of "still"; 0: it stands still
        float spriteSpeed;
        int32_t spriteSpeedType;  // 0 frames a second, 1 frames a step
        int32_t loopMode;
        float head;             // = the frames the image speed of 1 travelled
    };
    const std::vector<Row> rows = {
        {30, 60, 0, kSeqLoopRepeat, 1.2f},
        {30, 60, 0, kSeqLoopRepeat, 3.5f},   // 7 frames wrap to 3
        {30, 15, 0, kSeqLoopPingPong, 5},    // 2.5 frames of 4, on the way out
        {30, 60, 0, kSeqLoopPingPong, 2.75f},  // 5.5 frames: on the way back
        {60, 1, 1, kSeqLoopPingPong, 10},    // a frame a step, at the game's rate
        {30, 30, 0, kSeqLoopOnce, 9},        // held at the end
        {0, 30, 0, kSeqLoopRepeat, 6.5f},    // the sequence stands still: frames follow the distance
    };
    std::vector<float> seen;
    float fromTrack = -1, speedSet = -1;
    double fps = 0;
    const auto run = lifetest::Run(kInstanceGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        fps = g_GameTimer.GetFPS();
        // The sprite's own sequence: frames 0..4 show images 3, 2, 1, 0.
        CSprite* sprite = Sprite_Data(0);
        auto* own = new CSpriteSequence();
        own->length = 4;
        for (int k = 0; k < 4; ++k) {
            auto channels = std::make_unique<KeyChannelMap<CSpriteFramesTrackKey>>();
            auto* key = new CSpriteFramesTrackKey();
            key->m_imageIndex = 3 - k;
            channels->Insert(0, key);
            own->frames->AddKeyframe(false, false, std::move(channels), float(k), 1);
        }
        sprite->m_sequence = own;
        sprite->m_sequenceFree = SpriteSequence_Free;

        InstanceRig still("still");
        CSequenceInstanceTrack* runner = still.Track("runner");
        CInstance* a = still.Shown(runner, 0);
        qxMatrix M;
        qxMatrix::Identity(&M);
        for (const Row& row : rows) {
            still.sequence->m_playbackSpeed = row.playingSpeed;
            own->playbackSpeed = row.spriteSpeed;
            own->playbackSpeedType = row.spriteSpeedType;
            own->loopMode = row.loopMode;
            a->SetImageIndex(-7);
            still.Step(runner, row.head, M);
            seen.push_back(a->m_ImageIndex);
            speedSet = a->m_ImageSpeed;
        }
        // An image index of the track's own wins.
        InstanceRig show("show");
        CSequenceInstanceTrack* actors = show.Track("actors");
        show.Step(actors, 5, M);
        fromTrack = show.Shown(actors, 0)->m_ImageIndex;
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), rows.size()) << run.log;
    EXPECT_EQ(fromTrack, 2.0f);
    EXPECT_EQ(speedSet, 1.0f);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        double rate = 1;
        if (row.playingSpeed != 0)
            rate = row.spriteSpeedType == 1 ? fps / row.playingSpeed * row.spriteSpeed : row.spriteSpeed / row.playingSpeed;
        double pos = rate * row.head;
        if (row.loopMode == kSeqLoopOnce) pos = std::min(pos, 4.0);
        if (row.loopMode == kSeqLoopRepeat) pos = std::fmod(pos, 4.0);
        if (row.loopMode == kSeqLoopPingPong) {
            const double r = std::fmod(pos, 4.0);
            pos = int(pos / 4) % 2 == 0 ? r : 4 - r;
        }
        // Frame k of the sprite's sequence shows image 3 - k; the end shows the last.
        const int k = std::min(int(pos), 3);
        EXPECT_EQ(seen[i], float(3 - k)) << "position " << pos;
    }
}

} // namespace
