// sprite_add_ext of skeleton files: the new sprite is empty when the call
// returns and becomes the skeleton sprite with the image-load event (the
// map's filename, id, status and http_status); files holding no skeleton end
// with status -4, a missing file at once with -3, a sprite deleted first
// with -2. The size is the setup pose's, from the posing model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../data/AsyncGame.h"
#include "WalkerGame.h"

namespace {

using namespace asyncgame;

Asm AddExt(const std::string& name) { return Call("sprite_add_ext", {Str(name), Num(0), Num(0), Num(0), Num(0)}); }

TEST(SkeletonAddExt, ASkeletonArrivesWithItsImageLoadEvent)
{
    const std::vector<double> edges = walkergame::ModelSetupEdges();
    ASSERT_EQ(edges.size(), size_t(4)) << "the posing model did not run";
    const Asm create = Set("seen", Num(0)) + Set("after", Num(0)) + Set("spr", AddExt("walker.json")) +
                       Set("broken", AddExt("broken.json")) + Set("gone", AddExt("gone.json")) +
                       Say("gone", Var("gone")) + Set("del", AddExt("walker.json")) +
                       Do(Call("sprite_delete", {Var("del")})) +
                       Say("at once", Call("sprite_get_number", {Var("spr")}));
    const Asm id = MapValue("id");
    const Asm loaded = Say("width", Call("sprite_get_width", {id})) + Say("height", Call("sprite_get_height", {id})) +
                       Say("frames", Call("sprite_get_number", {id}));
    const Asm async = Seen() + Say("event file", MapValue("filename")) + Say("event id", id) +
                      Say("event status", MapValue("status")) + Say("event http", MapValue("http_status")) +
                      When(MapValue("status"), Num(0), loaded, "ok");
    const Asm step = "push.v self.seen; push.d 4; conv.d.v; cmp.ge.v.v; bf wait\n"
                     "push.v self.after; pushi 1; add.i.v; pop.v.v self.after\n" +
                     When(Var("after"), Num(5), Do(Call("game_end")), "end") + "wait:\n";
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" + Entry("create", create) +
                             Entry("async", async) + Entry("step", step) +
                             "}\nobjects { object \"o\" { event create 0 \"create\"; event step 0 \"step\"; "
                             "event other 60 \"async\" } }\n"
                             "rooms { room \"rm\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
    const GameRun run = RunGame(game, 120,
                                {{"games/walker.json", skeletontest::ReadFixture("walker.json")},
                                 {"games/walker.atlas", skeletontest::ReadFixture("walker.atlas")},
                                 {"games/broken.json", "{ \"bones\": [ { \"name\": \"a\", \"parent\": \"nobody\" } ] }"},
                                 {"games/broken.atlas", skeletontest::ReadFixture("walker.atlas")}});
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.log;
    const std::vector<std::string> said = run.Transcript();
    ASSERT_GE(said.size(), 2u) << run.result.log;
    EXPECT_EQ(said[0], "gone ref sprite -1");
    EXPECT_EQ(said[1], "at once 0");
    auto block = [&](const std::vector<std::string>& lines) {
        return std::search(said.begin(), said.end(), lines.begin(), lines.end()) != said.end();
    };
    EXPECT_TRUE(block({"event file gone.json", "event id -1", "event status -3", "event http 0"})) << run.result.log;
    EXPECT_TRUE(block({"event file broken.json", "event id 1", "event status -4", "event http 0"})) << run.result.log;
    EXPECT_TRUE(block({"event file walker.json", "event id 2", "event status -2", "event http 0"})) << run.result.log;
    const auto arrived = std::find(said.begin(), said.end(), "event status 0");
    ASSERT_TRUE(arrived != said.end() && said.end() - arrived >= 5) << run.result.log;
    EXPECT_TRUE(block({"event file walker.json", "event id 0", "event status 0", "event http 0"})) << run.result.log;
    int width = 0, height = 0;
    EXPECT_EQ(std::sscanf(arrived[2].c_str(), "width %d", &width), 1) << arrived[2];
    EXPECT_EQ(std::sscanf(arrived[3].c_str(), "height %d", &height), 1) << arrived[3];
    EXPECT_TRUE(walkergame::SizeFits(edges, width, height)) << width << " x " << height;
    EXPECT_EQ(arrived[4], "frames 2147483647");
    EXPECT_EQ(std::count_if(said.begin(), said.end(), [](const std::string& s) { return s.rfind("event file", 0) == 0; }),
              4)
        << run.result.log;
}

}  // namespace
