// A packed game's sequence evaluated: a graphic track's position, rotation
// and colour sub-tracks, as the game data gives their keys, interpolation
// and an owned curve, give the values a model of the keys predicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runner/LifeGame.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"

namespace {

const std::string kEvalGame = R"(
header { version 17; room_order 0 }
sequences {
  sequence "walk" { length 40
    track graphic "body" { key 0 40 { channel 0 0 }
      track real "position" { subtype 14; interpolation 1
        key 0 10 { channel 0 10 -1; channel 1 20 -1 }
        key 20 10 { channel 0 30 -1; channel 1 0 -1 }
      }
      track real "turn" { subtype 8; interpolation 1
        key 0 40 { channel 0 0 0 { channel "r" { type linear; point 0 0; point 1 90 } } }
      }
      track colour "tint" { subtype 10; interpolation 1; key 0 40 { channel 0 0xFF00FF00 -1 } }
    }
  }
}
rooms { room "rm" { size 16 16 } }
)";

struct Seen {
    float head, posx, posy, rotation;
    float multiply[4];
    uint64_t setMask;
};

// Position: 10, 20 held to 10, a blend to 30, 0 at 20, held after. Rotation:
// the curve's 0 to 90 over the 40 frames of its keyframe, held after.
float Lerp(float a, float b, float f) { return a + (b - a) * std::clamp(f, 0.0f, 1.0f); }

TEST(TrackEvalGame, PackedSubTracksGiveTheKeyedValues)
{
    const float heads[] = {0, 5, 15, 25, 45};
    std::vector<Seen> seen;
    const auto run = lifetest::Run(kEvalGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        CSequence* walk = g_SequenceManager.GetSequenceFromID(0);
        if (!walk || !walk->m_firstTrack) return;
        CSequenceBaseTrack* body = walk->m_firstTrack;
        TrackEval eval;
        for (float head : heads) {
            body->EvaluateTrack(head, walk->m_length, eval, 0xFFFFFFFFu);
            seen.push_back({head, eval.posx, eval.posy, eval.rotation,
                            {eval.colormultiply[0], eval.colormultiply[1], eval.colormultiply[2], eval.colormultiply[3]},
                            eval.setMask});
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), std::size(heads));
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.head);
        EXPECT_FLOAT_EQ(s.posx, Lerp(10, 30, (s.head - 10) / 10));
        EXPECT_FLOAT_EQ(s.posy, Lerp(20, 0, (s.head - 10) / 10));
        EXPECT_NEAR(s.rotation, Lerp(0, 90, s.head / 40), 1e-4);
        // 0xFF00FF00: alpha and green full, red and blue none.
        const float multiply[4] = {0, 1, 0, 1};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s.multiply[i], multiply[i]) << i;
        EXPECT_EQ(s.setMask, (uint64_t(1) << 8) | (uint64_t(1) << 10) | (uint64_t(1) << 14));
    }
}

} // namespace
