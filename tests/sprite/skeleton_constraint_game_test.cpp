// A rig with an IK arm in a running game: the bones game code reads back
// stand where the constraint bends them, in room coordinates.
#include <gtest/gtest.h>

#include <string>

#include "SkeletonGameText.h"
#include "harness/GameHarness.h"
#include "runner/LifeGame.h"

namespace {

using skeletontext::Quoted;

// An arm of two bones, 3 and 4 long, from the root along x, a hand at its
// tip, and an IK target 5 along x: a 3-4-5 triangle.
const char* const kArm = R"({ "skeleton": { "spine": "4.1.17" },
"bones": [ { "name": "root" }, { "name": "upper", "parent": "root", "length": 3 },
  { "name": "lower", "parent": "upper", "x": 3, "length": 4 }, { "name": "hand", "parent": "lower", "x": 4 },
  { "name": "target", "parent": "root", "x": 5 } ],
"ik": [ { "name": "arm", "bones": [ "upper", "lower" ], "target": "target" } ],
"animations": { "still": {} } })";

std::string S(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v; "; }

// "NAME X,Y" of a bone's room position, to a hundredth.
std::string BoneAt(const std::string& bone)
{
    auto key = [](const char* k) {
        return S(k) + "push.v self.m; call ds_map_find_value, 2; push.d 100; conv.d.v; mul.v.v; call round, 1; "
                      "push.d 100; conv.d.v; div.v.v; call string, 1";
    };
    return "push.v self.m; " + S(bone) + "call skeleton_bone_state_get, 2; popnull.v\n" +
           lifetest::SayValue(bone + " ", key("worldX") + "; " + S(",") + "add.v.v; " + key("worldY") + "; add.v.v");
}

TEST(SkeletonConstraintGame, BonesReadBackWhereTheIkConstraintBendsThem)
{
    // Reading the frame poses the instance first.
    const std::string code = "call ds_map_create, 0; pop.v.v self.m\n"
                             "push.d 0; conv.d.v; call skeleton_animation_get_frame, 1; popnull.v\n" +
                             BoneAt("lower") + BoneAt("hand");
    const std::string game =
        "header { version 17; room_order 0; speed 30 }\n"
        "texture_pages { page 0 0 0 16 8 label p0 }\n"
        "textures { texture { raw 16 8 " + std::string(16 * 8 * 8, '0') + " } }\n"
        "sprites { sprite \"arm\" { size 16 16; kind skeleton; frame p0; speed 30 per_second; skeleton_version 2; "
        "skeleton_json " + Quoted(kArm) + "; skeleton_atlas " + Quoted("page.png\nsize: 16,8\n") +
        "; skeleton_textures 16 8 0 } }\n"
        "code {\n" + lifetest::Entry("probe", code) + "}\n"
        "objects { object \"a\" { sprite 0; event create 0 \"probe\" } }\n"
        "rooms { room \"rm\" { size 64 48\ninstance { at 32 44; object 0; id 100001; image_speed 0 }\n"
        "creation_order 100001\n} }\n";
    solvane::harness::RunOptions options;
    options.frames = 1;
    const auto run = solvane::harness::RunDescription(game, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    // The elbow is 3 from the shoulder and 4 from the target: (1.8, ±2.4);
    // bending positive puts it below the arm in the skeleton's y-up space,
    // so 2.4 further down the room. The hand reaches the target.
    const lifetest::Lines expected = {"100001 lower 33.80,46.40", "100001 hand 37,44"};
    EXPECT_EQ(lifetest::Transcript(run), expected) << run.log;
}

}  // namespace
