// The engine's own sprite files (".qxs", any case) hold SWF data: a game
// adds them with sprite_add and sprite_add_ext, both reading them at once;
// the box comes from the timeline, the origin from the call. Missing and
// damaged files add nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../data/AsyncGame.h"
#include "gamedata/description/SwfSpriteBlock.h"

namespace {

using namespace asyncgame;

std::string SpriteFile(const std::string& swf)
{
    const std::vector<uint8_t> bytes = solvane::gamedata::description::PackSwfFile("swf { " + swf + " }");
    return std::string(bytes.begin(), bytes.end());
}

// Two frames over a 40 x 30 pixel timeline box starting at (2, 1).
const char* kAnim = R"(
  version 8
  bounds 40 840 20 620
  shape 1 40 840 20 620 { subshape { fill solid 0xFF0000FF; record fill 0 { points 40 20 840 20 40 620; triangles 0 1 2 } } }
  frame { place 0 depth 1 }
  frame { place 0 depth 1 mul 0 256 0 256 }
)";

std::string Description()
{
    auto add = [](const std::string& name) {
        return Call("sprite_add", {Str(name), Num(0), Num(0), Num(0), Num(7), Num(9)});
    };
    auto addExt = [](const std::string& name) {
        return Call("sprite_add_ext", {Str(name), Num(1), Num(3), Num(4), Num(0)});
    };
    auto info = [](const std::string& var) {
        const Asm s = Var(var);
        return Say(var, s) + Say(var + " frames", Call("sprite_get_number", {s})) +
               Say(var + " bbox", Call("sprite_get_bbox_left", {s})) + Say(var + " bbox", Call("sprite_get_bbox_top", {s})) +
               Say(var + " bbox", Call("sprite_get_bbox_right", {s})) +
               Say(var + " bbox", Call("sprite_get_bbox_bottom", {s})) +
               Say(var + " origin", Call("sprite_get_xoffset", {s})) +
               Say(var + " origin", Call("sprite_get_yoffset", {s}));
    };
    const Asm create = Set("a", add("anim.qxs")) + info("a") + Set("b", addExt("anim2.QXS")) + info("b") +
                       Say("count", Call("sprite_exists", {Num(2)})) + Say("broken", add("broken.qxs")) +
                       Say("broken ext", addExt("broken.qxs")) + Say("missing", add("missing.qxs")) +
                       Say("missing ext", addExt("missing.qxs")) + Say("after", Call("sprite_exists", {Num(2)}));
    const Asm async = Say("event file", MapValue("filename")) + Say("event id", MapValue("id")) +
                      Say("event status", MapValue("status"));
    const Asm step = "push.v self.t; pushi 1; add.i.v; pop.v.v self.t\n" +
                     When(Var("t"), Num(5), Do(Call("game_end")), "end");
    return "header { version 17; room_order 0 }\ncode {\n" + Entry("create", Set("t", Num(0)) + create) +
           Entry("async", async) + Entry("step", step) +
           "}\nobjects { object \"o\" { event create 0 \"create\"; event step 0 \"step\"; "
           "event other 60 \"async\" } }\n"
           "rooms { room \"r\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
}

TEST(SpriteFileQxs, AddedAtOnceWithTheTimelineBoxAndTheCallersOrigin)
{
    // A file whose object names an item it does not have is damaged. Bundle
    // names are looked up in lower case: "anim2.QXS" is the file anim2.qxs.
    const std::string broken = SpriteFile("shape 1 0 1 0 1 { subshape { } }; frame { place 3 depth 1 }");
    const GameRun run = RunGame(Description(), 10,
                                {{"games/anim.qxs", SpriteFile(kAnim)},
                                 {"games/anim2.qxs", SpriteFile(kAnim)},
                                 {"games/broken.qxs", broken}});
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.log;
    const std::vector<std::string> said = run.Transcript();
    // The game data has no sprites: the two files are sprites 0 and 1.
    const std::vector<std::string> expected = {
        "a ref sprite __newsprite0", "a frames 2", "a bbox 2", "a bbox 1", "a bbox 42", "a bbox 31", "a origin 7", "a origin 9",
        "b ref sprite __newsprite1", "b frames 2", "b bbox 2", "b bbox 1", "b bbox 42", "b bbox 31", "b origin 3", "b origin 4",
        "count 0",        "broken ref sprite -1", "broken ext ref sprite -1", "missing ref sprite -1",
        "missing ext ref sprite -1", "after 0",
        // Events: the damaged file could not be loaded (-4), the missing
        // one was not found (-3); the loaded ones raise none.
        "event file broken.qxs", "event id -1", "event status -4", "event file missing.qxs", "event id -1",
        "event status -3"};
    EXPECT_EQ(said, expected) << run.result.log;
    EXPECT_NE(run.result.log.find("Sprite file broken.qxs: its SWF data is damaged: a placed object names item 3 of 1 "
                                  "items"),
              std::string::npos)
        << run.result.log;
}

} // namespace
