// A packed game that asks for a sprite's nine-slice struct every frame,
// prints its left inset, writes the frame's number there and drops it, with
// the collector on every frame and whole collections forced midway. A
// collected struct lets go of the settings, which the sprite keeps; the
// next request makes a fresh struct showing them as the last one left them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../data/AsyncGame.h"
#include "core/CollectorState.h"
#include "core/RunGlobals.h"
#include "sprite/NineSlice.h"
#include "sprite/NineSliceObject.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

using namespace asyncgame;

std::string Description()
{
    const Asm step = "push.v self.serial; pushi 1; add.i.v; pop.v.v self.serial\n" +
                     Set("n", Call("sprite_get_nineslice", {Num(0)})) +
                     Say("left", "push.v self.n; push.v target.left\n") +
                     "push.v self.serial; push.v self.n; pop.v.v target.left\n" + Set("n", Num(0));
    return "header { version 17; room_order 0 }\n"
           "code {\n" +
           Entry("create", Set("serial", Num(0)) + Set("n", Num(0))) + Entry("step", step) +
           "}\n"
           "texture_pages { page 0 0 0 16 16 label a }\n"
           "sprites { sprite \"spr\" { size 16 16; origin 0 0; frame a; nine_slice 0 2 3 4 on stretch stretch "
           "stretch stretch stretch } }\n"
           "objects { object \"o\" { event create 0 \"create\"; event step 0 \"step\" } }\n"
           "rooms { room \"r\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
}

TEST(NineSliceGame, AFreshStructAfterACollectionShowsTheSettingsTheLastOneWrote)
{
    constexpr int kFrames = 300;
    constexpr int kForcedAt = 200;
    int collectedBy = 0;  // frames after which the dropped struct was gone
    solvane::harness::RunOptions options;
    options.frames = kFrames;
    options.runnerArgs = {};  // not headless: the collector runs every frame
    options.beforeTick = [](int64_t frame, HeadlessHost&) {
        g_AutomaticDraw = false;
        fDoGC = true;
        // Whole collections, twice, as gc_collect asks.
        if (frame == kForcedAt || frame == kForcedAt + 1) {
            fForceSingleGC = true;
            GenToCollect = 3;
        }
    };
    options.afterTick = [&](int64_t) {
        const CSprite* sprite = Sprite_Data(0);
        if (sprite && sprite->m_nineSlice && !sprite->m_nineSlice->m_script) ++collectedBy;
    };
    const auto run = solvane::harness::RunDescription(Description(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.log;

    // Structs were collected, so later frames read through fresh ones.
    EXPECT_GT(collectedBy, 0);
    // Frame k reads what frame k - 1 wrote, across every struct made again.
    std::vector<std::string> lefts;
    for (const std::string& line : run.lines)
        if (line.rfind("> left ", 0) == 0) lefts.push_back(line.substr(7));
    ASSERT_EQ(lefts.size(), size_t(kFrames)) << run.log;
    for (int k = 0; k < kFrames; ++k) EXPECT_EQ(lefts[size_t(k)], std::to_string(k)) << "frame " << k + 1;
}

} // namespace
