// The handlers that run before a track's transform is composed, on a packed
// game's tracks evaluated at chosen heads: a graphic track shows the sprite
// of the keyframe under the head with the sprite's origin added to the
// pivot, and a text track moves its pivot to the point of its box that the
// key's origin names, the box being the frame size for wrapped text, else
// the measured text; and the text effects that the evaluated values turn on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/LifeGame.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"

namespace {

// Sprite 0 has its origin at (7, 3). "A" of the font is 20 wide with a line
// height of 20, so "AAAAA" measures 100 by 20. Sequence "pivots": a graphic
// track with the sprite for 0..10, a sprite index that names nothing for
// 10..20 and no keyframe after 25, its own origin sub-track at (2, 1); a
// wrapped text track whose keyframe k (k..k+1) has origin k in a 60 x 40
// frame; a text track of "AAAAA" with origin 5.
const std::string kPivotGame = R"(header { version 17; room_order 0 }
sprites { sprite "spr" { size 16 16; origin 7 3; frames 1 } }
fonts { font "fnt" { size 20; line_height 20; glyph "A" 0 0 20 20 20 0 0 } }
sequences {
  sequence "pivots" { length 30
    track graphic "shows" { key 0 10 { channel 0 0 }; key 10 10 { channel 0 42 }
      track real "origin" { subtype 16; key 0 30 { channel 0 2 -1; channel 1 1 -1 } }
    }
    track text "boxed" {
      key 0 1 { channel 0 "x" 1 0 0 0 0 }; key 1 1 { channel 0 "x" 1 0 0 0 1 }; key 2 1 { channel 0 "x" 1 0 0 0 2 }
      key 3 1 { channel 0 "x" 1 0 0 0 3 }; key 4 1 { channel 0 "x" 1 0 0 0 4 }; key 5 1 { channel 0 "x" 1 0 0 0 5 }
      key 6 1 { channel 0 "x" 1 0 0 0 6 }; key 7 1 { channel 0 "x" 1 0 0 0 7 }; key 8 1 { channel 0 "x" 1 0 0 0 8 }
      track real "frameSize" { subtype 20; key 0 30 { channel 0 60 -1; channel 1 40 -1 } }
    }
    track text "measured" { key 0 30 { channel 0 "AAAAA" 0 0 0 0 5 } }
  }
}
rooms { room "rm" { size 16 16 } }
)";

CSequenceBaseTrack* TrackNamed(CSequence* sequence, const std::string& name)
{
    for (CSequenceBaseTrack* t = sequence->m_firstTrack; t; t = t->m_next)
        if (t->m_name == name) return t;
    return nullptr;
}

struct Pivot {
    int32_t sprite;
    float x, y;
};

TEST(TrackHandlerPivot, GraphicTrackShowsItsSpriteAboutTheSpritesOrigin)
{
    struct Row {
        float head;
        uint8_t scriptOrigin;  // animFlags bits: the origin script wrote stays
        Pivot want;
    };
    // The sub-track gives (2, 1); the sprite adds (7, 3) where it shows.
    const std::vector<Row> rows = {
        {5, 0, {0, 9, 4}},
        {0, 0, {0, 9, 4}},
        {5, kTrackEvalXOriginByScript, {0, 2, 4}},
        {5, kTrackEvalYOriginByScript, {0, 9, 1}},
        {15, 0, {-1, 2, 1}},  // no such sprite
        {27, 0, {-1, 2, 1}},  // no keyframe
    };
    std::vector<Pivot> seen;
    const auto run = lifetest::Run(kPivotGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        CSequence* sequence = g_SequenceManager.GetSequenceFromID(0);
        auto* track = static_cast<CSequenceGraphicTrack*>(TrackNamed(sequence, "shows"));
        CSequenceInstance* instance = g_SequenceManager.GetNewInstance();
        // The node the walk would hand over; only the sprite's own messages read it.
        auto* node = new TrackEvalNode();
        for (const Row& row : rows) {
            TrackEval& eval = node->m_eval;
            track->EvaluateTrack(row.head, sequence->m_length, eval, ~0u);
            eval.animFlags |= row.scriptOrigin;
            g_SequenceManager.HandleSpriteTrackUpdate(node, &eval, instance, track, 60.0f, 1.0f, row.head - 1,
                                                      row.head, sequence->m_length);
            seen.push_back({eval.results[0], eval.xorigin, eval.yorigin});
        }
        g_SequenceManager.FreeInstance(instance);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), rows.size()) << run.log;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].head);
        EXPECT_EQ(seen[i].sprite, rows[i].want.sprite);
        EXPECT_EQ(seen[i].x, rows[i].want.x);
        EXPECT_EQ(seen[i].y, rows[i].want.y);
    }
}

TEST(TrackHandlerPivot, TextOriginPicksThePointOfItsBox)
{
    std::vector<Pivot> boxed;
    Pivot measured{};
    const auto run = lifetest::Run(kPivotGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        CSequence* sequence = g_SequenceManager.GetSequenceFromID(0);
        TrackEval eval;
        auto* wrapped = static_cast<CSequenceTextTrack*>(TrackNamed(sequence, "boxed"));
        for (int origin = 0; origin <= 8; ++origin) {
            const float head = float(origin) + 0.5f;
            wrapped->EvaluateTrack(head, sequence->m_length, eval, ~0u);
            g_SequenceManager.HandleTextTrackUpdate(&eval, wrapped, head, sequence->m_length);
            boxed.push_back({origin, eval.xorigin, eval.yorigin});
        }
        auto* text = static_cast<CSequenceTextTrack*>(TrackNamed(sequence, "measured"));
        text->EvaluateTrack(3, sequence->m_length, eval, ~0u);
        g_SequenceManager.HandleTextTrackUpdate(&eval, text, 3, sequence->m_length);
        measured = {5, eval.xorigin, eval.yorigin};
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(boxed.size(), 9u) << run.log;
    // Origins count left to right, then top to bottom, in thirds of a box.
    for (const Pivot& p : boxed) {
        SCOPED_TRACE(p.sprite);
        const int column = p.sprite % 3, row = p.sprite / 3;
        EXPECT_EQ(p.x, 60.0f * float(column) / 2);
        EXPECT_EQ(p.y, 40.0f * float(row) / 2);
    }
    // Middle right of a 100 x 20 box.
    EXPECT_EQ(measured.x, 100.0f);
    EXPECT_EQ(measured.y, 10.0f);
}

TEST(TrackHandlerPivot, TextEffectsAreOnOnlyForValuesThatChangeTheText)
{
    struct Row {
        const char* what;
        std::vector<int> bits;
        std::function<void(TrackEvalTextEffects&)> values;
        // effects, glow, outline, shadow
        std::vector<int> want;
    };
    const auto none = [](TrackEvalTextEffects&) {};
    const std::vector<Row> rows = {
        {"nothing set", {}, none, {0, 1, 1, 1}},  // the earlier flags stay
        {"thickness 0", {24}, [](TrackEvalTextEffects& t) { t.thickness = 0; }, {0, 0, 0, 0}},
        {"thickness 2", {24}, [](TrackEvalTextEffects& t) { t.thickness = 2; }, {1, 0, 0, 0}},
        {"white core", {25}, none, {0, 0, 0, 0}},
        {"red core", {25}, [](TrackEvalTextEffects& t) { t.coreColour[1] = 0; }, {1, 0, 0, 0}},
        {"faded core", {25}, [](TrackEvalTextEffects& t) { t.coreAlpha = 0.5f; }, {1, 0, 0, 0}},
        {"glow end given", {27}, none, {1, 1, 0, 0}},
        {"glow 0 to 0", {26, 27}, [](TrackEvalTextEffects& t) { t.glowEnd = 0; }, {0, 0, 0, 0}},
        {"glow start only", {26}, [](TrackEvalTextEffects& t) { t.glowStart = 3; }, {1, 1, 0, 0}},
        {"outline", {29}, none, {1, 0, 1, 0}},
        {"outline 0", {29}, [](TrackEvalTextEffects& t) { t.outlineDist = 0; }, {0, 0, 0, 0}},
        {"shadow offset", {32}, [](TrackEvalTextEffects& t) { t.shadowOffsetY = -2; }, {1, 0, 0, 1}},
        {"still shadow", {32}, none, {0, 0, 0, 0}},
        {"soft shadow", {31}, [](TrackEvalTextEffects& t) { t.shadowSoftness = 4; }, {1, 0, 0, 1}},
        {"colours alone", {28, 30, 33}, none, {0, 0, 0, 0}},
    };
    std::vector<std::vector<int>> seen;
    const auto run = lifetest::Run(kPivotGame, 1, {}, [&](int64_t frame) {
        if (frame != 1) return;
        CSequence* sequence = g_SequenceManager.GetSequenceFromID(0);
        auto* text = static_cast<CSequenceTextTrack*>(TrackNamed(sequence, "measured"));
        for (const Row& row : rows) {
            TrackEval eval;
            text->EvaluateTrack(3, sequence->m_length, eval, ~0u);
            // Flags left from an earlier step.
            eval.text.effectsEnabled = eval.text.glowEnabled = eval.text.outlineEnabled = 1;
            eval.text.dropShadowEnabled = 1;
            for (int bit : row.bits) eval.setMask |= uint64_t(1) << bit;
            row.values(eval.text);
            g_SequenceManager.HandleTextTrackUpdate(&eval, text, 3, sequence->m_length);
            seen.push_back({eval.text.effectsEnabled, eval.text.glowEnabled, eval.text.outlineEnabled,
                            eval.text.dropShadowEnabled});
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), rows.size()) << run.log;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(seen[i], rows[i].want) << rows[i].what;
}

} // namespace
