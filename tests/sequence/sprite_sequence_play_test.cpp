// Sprites that carry a sequence of their own play it by position, on layers
// and on instances: the position advances by the speed and the image speed,
// the sequence's mode wraps it (once stops, loop wraps, ping-pong turns
// back), the image shown is the frames key's that holds the position (-1 in
// a gap), a script's image index moves the position, and a play-once
// instance raises animation end at the end. Checked step by step against a
// model of the head written here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerMaps.h"
#include "room/Room.h"
#include "runner/LifeGame.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceKeys.h"
#include "sequence/SpriteSequence.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::Say;

// The frames keys: start, length, image. The gap [3, 4) holds no key.
struct FrameKey {
    float start, length;
    int32_t image;
};
constexpr FrameKey kKeys[] = {{0, 2, 0}, {2, 1, 1}, {4, 1, 2}, {5, 1, 3}};
constexpr float kLength = 6.0f;
constexpr float kSpeed = 0.75f;  // frames per game frame
// A looping sequence also carries the message "gap" at this position,
// which no image index ever reaches.
constexpr float kMessageAt = 3.5f;

CSpriteSequence* NewFramesSequence(int32_t loopMode)
{
    auto* seq = new CSpriteSequence();
    seq->loopMode = loopMode;
    seq->playbackSpeed = kSpeed;
    seq->playbackSpeedType = 1;
    seq->length = kLength;
    for (const FrameKey& k : kKeys) {
        auto* key = new CSpriteFramesTrackKey();
        key->m_imageIndex = k.image;
        auto channels = std::make_unique<KeyChannelMap<CSpriteFramesTrackKey>>();
        channels->Insert(0, key);
        seq->frames->AddKeyframe(false, false, std::move(channels), k.start, k.length);
    }
    if (loopMode == kSeqLoopRepeat) {
        auto* key = new CMessageEventKey();
        key->m_events.push_back("gap");
        auto channels = std::make_unique<KeyChannelMap<CMessageEventKey>>();
        channels->Insert(0, key);
        seq->messages->AddKeyframe(false, false, std::move(channels), kMessageAt, 0.0f);
    }
    return seq;
}

// The image the keys show at a position: the key whose span holds it (the
// last one also at the very end), else -1.
float ModelImageAt(double position)
{
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        const FrameKey& k = kKeys[i];
        const bool last = i + 1 == std::size(kKeys);
        if (position >= k.start && (position < k.start + k.length || (last && position == kLength)))
            return float(k.image);
    }
    return -1.0f;
}

// One play head, moved a step at a time; steps are shorter than the length.
struct ModelHead {
    int32_t mode;
    double position = 0.0, direction = 1.0;

    // True when a play-once head stopped at the end it travelled to.
    bool Step(double delta)
    {
        const double travel = direction * delta;
        const double raw = position + travel;
        bool finished = false;
        if (mode == kSeqLoopOnce) {
            position = raw <= 0.0 ? 0.0 : raw >= kLength ? kLength : raw;
            finished = (raw <= 0.0 && travel < 0.0) || (raw >= kLength && travel > 0.0);
        } else if (mode == kSeqLoopRepeat) {
            position = raw - kLength * std::floor(raw / kLength);
        } else if (raw >= kLength) {
            position = 2.0 * kLength - raw;
            direction = -direction;
        } else if (raw < 0.0) {
            position = -raw;
            direction = -direction;
        } else {
            position = raw;
        }
        return finished;
    }
};

// Prints "> heard MESSAGE ELEMENT_ID" from the broadcast's event data.
const std::string kSayHeard =
    "push.s \"> heard \"; conv.s.v; push.s \"message\"; conv.s.v; pushbuiltin event_data; "
    "call ds_map_find_value, 2; add.v.v; push.s \" \"; conv.s.v; add.v.v; push.s \"element_id\"; conv.s.v; "
    "pushbuiltin event_data; call ds_map_find_value, 2; call string, 1; add.v.v; "
    "call show_debug_message, 1; popnull.v\n";

const std::string kGame = R"(
header { version 17; room_order 0 }
code {
)" + Entry("walker_end", Say("end")) + Entry("listener_hear", kSayHeard) + R"(
}
sprites { sprite "spr" { size 4 4; frames 4; speed 0.75 per_frame } }
objects { object "walker" { sprite 0; visible off; event other 7 "walker_end" }; object "listener" { event other 76 "listener_hear" } }
rooms { room "rm" { size 16 16
  instance { object 0; id 100001 }; instance { object 1; id 100002 }; creation_order 100001 100002
  layer "Things" { id 3; depth 0; instances 100001 100002 }
  layer "Art" { id 4; depth 10; visible off; sprite { name "art"; sprite 0; image_speed 2 } }
} }
)";

CLayerSpriteElement* ArtElement()
{
    for (CLayer* layer = g_RunningRoom->m_layers.m_pFirst; layer; layer = layer->m_next)
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
            if (auto* s = ElementAs<CLayerSpriteElement>(e)) return s;
    return nullptr;
}

struct Seen {
    float elementPos, elementDir, elementImage;
    float instancePos, instanceImage;
};

// Runs the game; after the first frame the sprite gets a sequence of the
// mode and both heads start at 0 (setup may change more); every later
// frame's values are recorded.
struct PlayRun {
    solvane::harness::RunResult run;
    int32_t artId = -1, walkerElementId = -1;
    std::vector<Seen> seen;  // seen[i]: after step i + 1 of the sequence
};

PlayRun Play(int32_t mode, int steps, const std::function<void(int step, CInstance*)>& beforeStep = {})
{
    PlayRun out;
    CInstance* walker = nullptr;
    CLayerSpriteElement* art = nullptr;
    out.run = lifetest::Run(kGame, steps + 1, [&](int64_t frame, HeadlessHost&) {
        if (frame >= 1 && beforeStep) beforeStep(int(frame), walker);
    }, [&](int64_t) {
        if (!walker) {
            CSprite* sprite = Sprite_Data(0);
            ASSERT_NE(sprite, nullptr);
            sprite->m_sequence = NewFramesSequence(mode);
            sprite->m_sequenceFree = SpriteSequence_Free;
            walker = CInstance::ms_ID2Instance.Find(100001);
            art = ArtElement();
            ASSERT_NE(walker, nullptr);
            ASSERT_NE(art, nullptr);
            out.artId = art->m_id;
            CLayerInstanceElement** placed = g_RunningRoom->m_instanceElementMap->Find(100001);
            ASSERT_TRUE(placed && *placed);
            out.walkerElementId = (*placed)->m_id;
            walker->SetImageIndex(0);
            walker->m_SequencePosition = 0;
            walker->m_SequenceDirection = 1;
            art->m_imageIndex = art->m_sequencePos = 0;
            art->m_sequenceDir = 1;
            return;
        }
        if (!walker || !art) return;
        out.seen.push_back({art->m_sequencePos, art->m_sequenceDir, art->m_imageIndex, walker->m_SequencePosition,
                            walker->m_ImageIndex});
    });
    return out;
}

TEST(SpriteSequencePlay, HeadsAdvanceWrapAndShowTheKeyedFrameByMode)
{
    // The element's image speed is 2, the instance's 1.
    constexpr int kSteps = 12;
    for (int32_t mode : {kSeqLoopOnce, kSeqLoopRepeat, kSeqLoopPingPong}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const PlayRun play = Play(mode, kSteps);
        ASSERT_EQ(play.seen.size(), size_t(kSteps)) << play.run.log;
        ModelHead element{mode}, instance{mode};
        Lines expected;
        bool gapSeen = false;
        // A looping head passes the message key when it lies in [from, to),
        // or across the wrap in [from, length] or [0, to).
        auto passes = [](double from, double to) {
            return to > from ? kMessageAt >= from && kMessageAt < to : kMessageAt >= from || kMessageAt < to;
        };
        for (int step = 1; step <= kSteps; ++step) {
            const double elementFrom = element.position, instanceFrom = instance.position;
            element.Step(kSpeed * 2.0);
            const bool ended = instance.Step(kSpeed);
            const Seen& s = play.seen[size_t(step - 1)];
            SCOPED_TRACE("step " + std::to_string(step));
            EXPECT_NEAR(s.elementPos, element.position, 1e-4);
            EXPECT_EQ(s.elementDir, float(element.direction));
            EXPECT_EQ(s.elementImage, ModelImageAt(element.position));
            EXPECT_NEAR(s.instancePos, instance.position, 1e-4);
            EXPECT_EQ(s.instanceImage, ModelImageAt(instance.position));
            gapSeen = gapSeen || s.elementImage == -1.0f || s.instanceImage == -1.0f;
            expected.push_back("frame " + std::to_string(step + 1));
            if (ended) expected.push_back("100001 end");
            // The instance animates before the layers move their elements.
            if (mode == kSeqLoopRepeat && passes(instanceFrom, instance.position))
                expected.push_back("heard gap " + std::to_string(play.walkerElementId));
            if (mode == kSeqLoopRepeat && passes(elementFrom, element.position))
                expected.push_back("heard gap " + std::to_string(play.artId));
        }
        EXPECT_TRUE(gapSeen);
        expected.insert(expected.begin(), "frame 1");
        EXPECT_EQ(lifetest::Transcript(play.run), expected) << play.run.log;
    }
}

TEST(SpriteSequencePlay, AnImageIndexSetByScriptMovesTheInstanceHead)
{
    // Before step 3 the index becomes v: the head moves to v's place among
    // the 4 images spread over the 4 keys (whole keys within the epsilon of
    // their end), then advances as usual.
    const struct {
        float index;
        double place;
    } cases[] = {{2.0f, 4.0}, {2.5f, 4.5}, {1.5f, 2.5}, {-1.0f, 5.0}, {5.0f, 2.0}, {0.9999999f, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const PlayRun play = Play(kSeqLoopRepeat, 3, [&](int step, CInstance* walker) {
            if (step == 3 && walker) walker->SetImageIndex(c.index);
        });
        ASSERT_EQ(play.seen.size(), 3u) << play.run.log;
        ModelHead head{kSeqLoopRepeat};
        head.position = c.place;
        head.Step(kSpeed);
        EXPECT_NEAR(play.seen[2].instancePos, head.position, 1e-4);
        EXPECT_EQ(play.seen[2].instanceImage, ModelImageAt(head.position));
    }
}

} // namespace
