// A sprite's playback speed as game code sets and reads it: a sprite that
// carries its own sequence plays at the sequence's speed, so the speed
// functions go through the sequence; a plain sprite keeps its own.
#include <gtest/gtest.h>

#include <functional>

#include "harness/GameHarness.h"
#include "sequence/SpriteSequence.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "support/BuiltinCaller.h"

namespace {

using testsupport::BuiltinCaller;
using testsupport::Num;

const char* kGame = R"(header { version 17; room_order 0 }
sprites {
  sprite "spr_plain" { size 4 4; frames 1; speed 30 per_second }
  sprite "spr_sequenced" { size 4 4; frames 1; speed 30 per_second }
}
rooms { room "rm" { size 16 16 } }
)";

TEST(AssetFunctionsSpriteSpeed, ASpriteWithASequencePlaysAtTheSequencesSpeed)
{
    solvane::harness::RunOptions options;
    options.frames = 1;
    bool done = false;
    options.afterTick = [&](int64_t) {
        if (done) return;
        done = true;
        CSprite* sequenced = Sprite_Data(1);
        ASSERT_NE(sequenced, nullptr);
        // The sprite carries a sequence that plays at 12 frames a game frame.
        auto* seq = new CSpriteSequence();
        seq->playbackSpeed = 12;
        seq->playbackSpeedType = 1;
        sequenced->m_sequence = seq;
        sequenced->m_sequenceFree = SpriteSequence_Free;

        BuiltinCaller calls;
        EXPECT_EQ(calls.CallNumber("sprite_get_speed", {Num(1)}), 12);
        EXPECT_EQ(calls.CallNumber("sprite_get_speed_type", {Num(1)}), 1);
        EXPECT_EQ(calls.CallNumber("sprite_get_speed", {Num(0)}), 30);
        EXPECT_EQ(calls.CallNumber("sprite_get_speed_type", {Num(0)}), 0);

        // Setting reaches the sequence as well as the sprite.
        calls.Call("sprite_set_speed", {Num(1), Num(7.5), Num(0)});
        EXPECT_EQ(seq->playbackSpeed, 7.5f);
        EXPECT_EQ(seq->playbackSpeedType, 0);
        EXPECT_EQ(calls.CallNumber("sprite_get_speed", {Num(1)}), 7.5);
        EXPECT_EQ(calls.CallNumber("sprite_get_speed_type", {Num(1)}), 0);
        EXPECT_EQ(sequenced->m_playbackSpeed, 7.5f);

        calls.Call("sprite_set_speed", {Num(0), Num(4), Num(1)});
        EXPECT_EQ(calls.CallNumber("sprite_get_speed", {Num(0)}), 4);
        EXPECT_EQ(calls.CallNumber("sprite_get_speed_type", {Num(0)}), 1);
        EXPECT_TRUE(calls.Errors().empty());
    };
    auto run = solvane::harness::RunDescription(kGame, options);
    EXPECT_TRUE(done) << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.log;
}

} // namespace
