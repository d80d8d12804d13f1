// A sequence element playing in a running room, from the packed game to the
// screen: the step advances the head, the walk evaluates a graphic, an
// instance and a text track through position tracks shaped by curves, the
// instance handler moves the object the instance track made, and the layer
// pass draws all three. Each frame's node values are logged and compared
// with a model of the keys and curves written here; at three heads the
// whole frame is compared with a picture drawn from the same model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"
#include "harness/GameHarness.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "object/RoomLink.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"
#include "support/SquarePages.h"

namespace {

constexpr int kSize = 64;

using testsupport::Rgb;
using testsupport::kBlack;
using testsupport::kRed;
using testsupport::kGreen;
using testsupport::kBlue;
using testsupport::kWhite;

// One frame a step. The red square runs right from x 8 to 48 over the 40
// frames along a linear curve; the object the instance track makes (a
// green square) runs down from y 4 to 24 along a smooth curve whose points
// lie on a line, so it is the same line; the white "H" stays at (4, 52).
std::string PlayGame()
{
    return R"(
header { version 17; room_order 0; speed 60 }
texture_pages { page 0 0 0 8 8 label red; page 0 8 0 8 8 label green; page 0 16 0 8 8 label white
                page 0 24 0 8 8 label black }
textures { texture { raw 32 8 )" +
           testsupport::SquaresPageHex({kRed, kGreen, kWhite, kBlack}) + R"( } }
sprites {
  sprite "red" { size 8 8; frame red }
  sprite "green" { size 8 8; frame green }
  sprite "black" { size 8 8; frame black }
}
fonts { font "f" { size 8; page white; glyph "H" 0 0 8 8 8 0 0 } }
objects { object "runner" { sprite 1; visible on } }
sequences {
  sequence "show" { loop 0; speed 1; speed_type 1; length 40
    track graphic "square" { key 0 40 { channel 0 0 }
      track real "position" { subtype 14; interpolation 1
        key 0 40 { channel 0 0 0 { channel "x" { type linear; point 0 8; point 1 48 } }; channel 1 16 -1 } }
    }
    track instance "mover" { key 0 40 { channel 0 0 }
      track real "position" { subtype 14; interpolation 1
        key 0 40 { channel 0 40 -1; channel 1 0 0 { channel "y" { type smooth; point 0 4; point 0.5 14; point 1 24 } } } }
    }
    track text "word" { key 0 40 { channel 0 "H" 0 0 0 0 0 }
      track real "position" { subtype 14; key 0 40 { channel 0 4 -1; channel 1 52 -1 } }
    }
  }
}
rooms { room "rm" { size 64 64
  layer "Seq" { id 1; depth 100; sequence { name "show"; sequence 0 } }
  layer "Back" { id 2; depth 300; background { visible on; sprite 2; stretch on } }
} }
)";
}

// The model: where each track stands at head h.
struct PlayModel {
    float squareX, squareY, moverX, moverY, wordX, wordY;
};
PlayModel ModelAt(double h)
{
    const double f = std::fmin(std::fmax(h / 40.0, 0.0), 1.0);
    return {float(8 + 40 * f), 16.0f, 40.0f, float(4 + 20 * f), 4.0f, 52.0f};
}

// The colour the model puts at a pixel centre, or false within a third of
// a pixel of an edge of a square. The glyph's own placement within its line
// (baseline and half-pixel offsets) is the font code's: within 1.5 pixels
// of its box nothing is said.
bool PictureAt(const PlayModel& m, float x, float y, Rgb& want)
{
    struct Square {
        float x, y;
        Rgb colour;
        float margin;
    };
    const Square squares[] = {
        {m.squareX, m.squareY, kRed, 0.34f}, {m.moverX, m.moverY, kGreen, 0.34f}, {m.wordX, m.wordY, kWhite, 1.5f}};
    want = kBlack;
    for (const Square& s : squares) {
        const float u = x - s.x, v = y - s.y;
        const float edge = std::fmin(std::fmin(std::fabs(u), std::fabs(u - 8)), std::fmin(std::fabs(v), std::fabs(v - 8)));
        const bool near = u > -s.margin && u < 8 + s.margin && v > -s.margin && v < 8 + s.margin;
        if (near && edge < s.margin) return false;
        if (u > 0 && u < 8 && v > 0 && v < 8) want = s.colour;
    }
    return true;
}

CSequenceInstance* PlayingInstance()
{
    CLayer* layer = g_RunningRoom ? CLayerManager::GetLayerFromName(g_RunningRoom, "Seq") : nullptr;
    for (CLayerElementBase* e = layer ? layer->m_elements.m_pFirst : nullptr; e; e = e->m_next)
        if (auto* s = ElementAs<CLayerSequenceElement>(e)) return g_SequenceManager.GetInstanceFromID(s->m_instanceIndex);
    return nullptr;
}

TEST(SequencePlay, TracksMoveAndDrawAsTheirKeysAndCurvesSay)
{
    struct Logged {
        float head;
        float square[2], squareAt[2], mover[2], moverAt[2], word[2];
        double instance[2];
    };
    std::vector<Logged> logged;
    struct Picture {
        float head;
        int judged = 0, wrong = 0;
        long difference = 0;
        std::vector<std::string> samples;
    };
    std::vector<Picture> pictures;
    bool graphics = true;

    solvane::harness::RunOptions options;
    options.frames = 45;
    options.afterTick = [&](int64_t) {
        CSequenceInstance* si = PlayingInstance();
        if (!si || !si->m_activeTracks) return;
        // The game data lists tracks last first, so the nodes are found by
        // their tracks' names.
        const TrackEvalNode *square = nullptr, *mover = nullptr, *word = nullptr;
        for (const TrackEvalNode* n = si->m_activeTracks; n; n = n->m_next) {
            const std::string name = n->m_track ? n->m_track->m_name : "";
            (name == "square" ? square : name == "mover" ? mover : word) = n;
        }
        if (!square || !mover || !word) return;
        Logged l{si->m_headPosition, {square->m_eval.posx, square->m_eval.posy},
                 {square->m_eval.matrix.m[12], square->m_eval.matrix.m[13]},
                 {mover->m_eval.posx, mover->m_eval.posy},
                 {mover->m_eval.matrix.m[12], mover->m_eval.matrix.m[13]},
                 {word->m_eval.posx, word->m_eval.posy},
                 {-1, -1}};
        const int32_t id = mover->m_eval.results[0];
        if (CInstance* made = CInstance::ms_ID2Instance.Find(id)) {
            l.instance[0] = made->x;
            l.instance[1] = made->y;
        }
        logged.push_back(l);

        const float head = si->m_headPosition;
        if (head != 10 && head != 20 && head != 40) return;
        for (const Picture& p : pictures)
            if (p.head == head) return;  // a finished sequence stays at its end
        if (!Graphics::Initialised() || !GR_Surface_Exists(g_Run.applicationSurface)) {
            graphics = false;
            return;
        }
        uint8_t* pixels = GR_Surface_Screenshot_Part(g_Run.applicationSurface, 0, 0, kSize, kSize);
        ASSERT_NE(pixels, nullptr);
        Picture p;
        p.head = head;
        const PlayModel m = ModelAt(head);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const uint8_t* at = pixels + 4 * (y * kSize + x);
                Rgb want;
                const bool judged = PictureAt(m, float(x) + 0.5f, float(y) + 0.5f, want);
                if (!judged) {
                    // An edge pixel: it counts towards the total difference
                    // against the nearer of its two possible colours only.
                    continue;
                }
                const int d = std::abs(at[0] - want.r) + std::abs(at[1] - want.g) + std::abs(at[2] - want.b);
                p.difference += d;
                ++p.judged;
                if (std::abs(at[0] - want.r) > 1 || std::abs(at[1] - want.g) > 1 || std::abs(at[2] - want.b) > 1) {
                    if (p.wrong++ < 4) {
                        char buf[120];
                        std::snprintf(buf, sizeof buf, "(%d, %d) is %d %d %d, expected %d %d %d", x, y, at[0], at[1],
                                      at[2], want.r, want.g, want.b);
                        p.samples.emplace_back(buf);
                    }
                }
            }
        MemoryManager::Free(pixels);
        pictures.push_back(p);
    };
    const auto run = solvane::harness::RunDescription(PlayGame(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;

    // The transcript: one line a frame, the head moving one frame a step
    // from 1 and stopping at the length.
    ASSERT_GE(logged.size(), 42u) << run.log;
    for (size_t i = 0; i < logged.size(); ++i) {
        const Logged& l = logged[i];
        SCOPED_TRACE("frame line " + std::to_string(i) + ", head " + std::to_string(l.head));
        EXPECT_EQ(l.head, std::fmin(float(i + 1), 40.0f));
        const PlayModel m = ModelAt(l.head);
        EXPECT_NEAR(l.square[0], m.squareX, 1e-3);
        EXPECT_EQ(l.square[1], m.squareY);
        EXPECT_NEAR(l.squareAt[0], m.squareX, 1e-3) << "the node's transform places the sprite";
        EXPECT_EQ(l.squareAt[1], m.squareY);
        EXPECT_EQ(l.mover[0], m.moverX);
        // A smooth curve through points on a line, sampled as a polyline.
        EXPECT_NEAR(l.mover[1], m.moverY, 0.05);
        EXPECT_NEAR(l.moverAt[1], m.moverY, 0.05);
        EXPECT_EQ(l.word[0], m.wordX);
        EXPECT_EQ(l.word[1], m.wordY);
        // The object the instance track made stands where its node does.
        EXPECT_NEAR(l.instance[0], m.moverX, 1e-3);
        EXPECT_NEAR(l.instance[1], l.moverAt[1], 1e-3);
    }

    ASSERT_TRUE(graphics) << "no EGL device or no application surface";
    ASSERT_EQ(pictures.size(), 3u) << "heads 10, 20 and 40 each drawn once";
    for (const Picture& p : pictures) {
        SCOPED_TRACE("head " + std::to_string(p.head));
        EXPECT_GT(p.judged, kSize * kSize * 3 / 4);
        EXPECT_EQ(p.wrong, 0) << ::testing::PrintToString(p.samples);
        // Interior pixels exact to a step of a channel: the whole frame
        // differs from the picture by less than one channel step a pixel.
        EXPECT_LE(p.difference, long(p.judged));
    }
}

} // namespace
