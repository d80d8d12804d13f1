// The skeleton functions that reach past the pose's own data: custom
// attachments made from sprites, skins built from skins, bones and slots
// exchanged through ds_maps and ds_lists, the slots under a point, and
// drawing another instance's pose. Expected values are worked out by hand
// from the walker's numbers (tests/sprite/skeleton/walker.json): hip 20 up
// from the root, leg bone turned -90 (down) with a 16 x 4 region centred 8
// along it, body 12 x 12 centred 6 above the hip, head bone 12 above the
// hip, a 12 x 40 bounding box from the root up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "SkeletonGameText.h"
#include "SkeletonModel.h"
#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"
#include "harness/GameHarness.h"
#include "runner/LifeGame.h"

namespace skeletonfn {

using namespace skeletontext;

// Sprite 0 the walker; sprite 1 "patch", a green 4 x 4 bitmap (the head's
// corner of the page) with its origin at its centre; sprite 2 "other", a
// second skeleton sprite read from the same texts (data of its own).
std::string Game(const std::string& code, const std::string& objects, const std::string& instances)
{
    return "header { version 17; room_order 0; speed 30 }\n"
           "texture_pages { page 0 0 0 16 8 label p0; page 0 12 0 4 4 label g }\n"
           "textures { texture { raw 16 8 " + WalkerPageHex() + " } }\n"
           "sprites {\n"
           "  sprite \"walker\" { size 64 64; kind skeleton; frame p0; speed 30 per_second; collision skeleton; "
           "skeleton_version 2; skeleton_json " + Quoted(skeletontest::ReadFixture("walker.json")) +
           "; skeleton_atlas " + Quoted(skeletontest::ReadFixture("walker.atlas")) + "; skeleton_textures 16 8 0 }\n"
           "  sprite \"patch\" { size 4 4; origin 2 2; frame g }\n"
           "  sprite \"other\" { size 64 64; kind skeleton; frame p0; speed 30 per_second; skeleton_version 2; "
           "skeleton_json " + Quoted(skeletontest::ReadFixture("walker.json")) + "; skeleton_atlas " +
           Quoted(skeletontest::ReadFixture("walker.atlas")) + "; skeleton_textures 16 8 0 }\n"
           "}\n"
           "code {\n" + code + "}\n"
           "objects {\n" + objects + "}\n"
           "rooms { room \"rm\" { size 64 48\n" + instances + "} }\n";
}

// "> ID LABEL VALUE" for the value a call leaves on the stack.
std::string Say(const std::string& label, const std::string& call)
{
    return "push.s \"> \"; conv.s.v; push.v self.id; call string, 1; add.v.v; push.s \" " + label +
           " \"; conv.s.v; add.v.v; " + call + "; call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}
std::string S(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v; "; }
std::string N(double v) { return "push.d " + std::to_string(v) + "; conv.d.v; "; }
std::string V(const std::string& name) { return "push.v self." + name + "; "; }
// ds_map_find_value(self.map, key)
std::string Key(const std::string& map, const std::string& key)
{
    return S(key) + V(map) + "call ds_map_find_value, 2";
}
// ds_map_find_value(ds_list_find_value(self.list, at), key)
std::string RowKey(const std::string& list, int at, const std::string& key)
{
    return S(key) + N(at) + V(list) + "call ds_list_find_value, 2; call ds_map_find_value, 2";
}

// "A,B" of two values.
std::string Pair(const std::string& a, const std::string& b)
{
    return a + "; call string, 1; " + S(",") + "add.v.v; " + b + "; call string, 1; add.v.v";
}

// Numbers within a hundredth of a whole one (float sines and cosines) are
// taken as it.
lifetest::Lines Rounded(const solvane::harness::RunResult& run)
{
    lifetest::Lines got = lifetest::Transcript(run);
    static const std::regex nearWhole(R"((-?\d+)\.(\d\d))");
    for (std::string& line : got) {
        std::string out;
        std::sregex_iterator it(line.begin(), line.end(), nearWhole), end;
        size_t at = 0;
        for (; it != end; ++it) {
            const double v = std::stod(it->str());
            out += line.substr(at, size_t(it->position()) - at);
            out += std::abs(v - std::round(v)) <= 0.01 ? std::to_string(long(std::lround(v))) : it->str();
            at = size_t(it->position() + it->length());
        }
        line = out + line.substr(at);
    }
    return got;
}

solvane::harness::RunResult RunFor(const std::string& game, int frames)
{
    solvane::harness::RunOptions options;
    options.frames = frames;
    return solvane::harness::RunDescription(game, options);
}

TEST(SkeletonFunctions, CustomAttachmentsAndBuiltSkins)
{
    std::string code;
    code += Say("create", N(0) + N(1) + N(1) + N(2) + N(2) + N(0) + N(1) + S("mine") +
                              "call skeleton_attachment_create, 8");
    code += Say("exists", S("mine") + "call skeleton_attachment_exists, 1");
    code += Say("show", S("mine") + S("body") + "call skeleton_attachment_set, 2");
    code += Say("body", S("body") + "call skeleton_attachment_get, 1");
    code += Say("tint", N(0.5) + N(255) + N(45) + N(2) + N(2) + N(0) + N(0) + N(0) + N(1) + S("tint") +
                            "call skeleton_attachment_create_colour, 10");
    code += Say("replace", N(0) + N(1) + N(1) + N(0) + N(0) + N(0) + N(1) + S("mine") +
                               "call skeleton_attachment_replace, 8");
    code += Say("body", S("body") + "call skeleton_attachment_get, 1");
    // Refused sprites: a skeleton, a negative image, one that does not exist.
    code += Say("of skeleton", N(0) + N(1) + N(1) + N(0) + N(0) + N(0) + N(0) + S("bad") +
                                   "call skeleton_attachment_create, 8");
    code += Say("negative image", N(0) + N(1) + N(1) + N(0) + N(0) + N(-1) + N(1) + S("bad") +
                                      "call skeleton_attachment_create, 8");
    code += Say("no sprite", N(0) + N(1) + N(1) + N(0) + N(0) + N(0) + N(77) + S("bad") +
                                 "call skeleton_attachment_create, 8");
    code += Say("bad exists", S("bad") + "call skeleton_attachment_exists, 1");
    code += Say("destroy", S("tint") + "call skeleton_attachment_destroy, 1");
    code += Say("tint exists", S("tint") + "call skeleton_attachment_exists, 1");
    code += Say("destroy unknown", S("nothing") + "call skeleton_attachment_destroy, 1");
    // A sprite shown by itself: made once, named after the sprite, reused.
    code += Say("leg sprite", N(1) + S("leg") + "call skeleton_attachment_set, 2");
    code += Say("leg", S("leg") + "call skeleton_attachment_get, 1");
    code += Say("leg again", N(1) + S("leg") + "call skeleton_attachment_set, 2");
    code += Say("leg cleared", N(-1) + S("leg") + "call skeleton_attachment_set, 2");
    code += Say("leg", S("leg") + "call skeleton_attachment_get, 1");
    // A skin built from the default skin and an unknown one.
    code += S("nope") + N(2) + "call array_create, 2; pop.v.v self.names\n" + S("default") + N(0) + V("names") +
            "call array_set, 3; popnull.v\n";
    code += V("names") + S("combo") + "call skeleton_skin_create, 2; pop.v.v self.combo\n";
    code += "push.v self.combo; pop.v.v global.combo\n";
    code += Say("skin set", N(0) + V("combo") + "call skeleton_skin_set, 2");
    code += Say("skin", N(0) + N(0) + "call skeleton_skin_get, 2");
    code += Say("head", S("head") + "call skeleton_attachment_get, 1");
    code += Say("named skin", N(0) + S("default") + "call skeleton_skin_set, 2");
    code += Say("skin", N(0) + N(0) + "call skeleton_skin_get, 2");
    // The built skin shown again after a named one.
    code += Say("skin again", N(0) + V("combo") + "call skeleton_skin_set, 2");
    code += Say("skin", N(0) + N(0) + "call skeleton_skin_get, 2");
    // Another skeleton sprite's instance refuses a skin built for the walker:
    // its slots are not the walker's.
    const std::string other = Say("foreign skin", N(0) + "push.v global.combo; call skeleton_skin_set, 2") +
                              Say("skin", N(0) + N(0) + "call skeleton_skin_get, 2");
    const std::string objects = "object \"w\" { sprite 0; event create 0 \"probe\" }\n"
                                "object \"o\" { sprite 2; event create 0 \"other\" }\n";
    const std::string instances = "instance { at 32 44; object 0; id 100001; image_speed 0 }\n"
                                  "instance { at 32 44; object 1; id 100002; image_speed 0 }\n"
                                  "creation_order 100001 100002\n";
    const auto run = RunFor(Game(lifetest::Entry("probe", code) + lifetest::Entry("other", other), objects, instances), 1);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    const lifetest::Lines expected = {
        "100001 create 1",        "100001 exists 1",       "100001 show 1",       "100001 body mine",
        "100001 tint 1",          "100001 replace 1",      "100001 body mine",   "100001 of skeleton -1",
        "100001 negative image -1", "100001 no sprite -1", "100001 bad exists 0", "100001 destroy undefined",
        "100001 tint exists 0",   "100001 destroy unknown undefined",             "100001 leg sprite 1",
        "100001 leg patch",       "100001 leg again 1",    "100001 leg cleared 1", "100001 leg ",
        "100001 skin set 1",      "100001 skin combo",     "100001 head head",    "100001 named skin 1",
        "100001 skin default",    "100001 skin again 1",   "100001 skin combo",
        "100002 foreign skin -1", "100002 skin default",
    };
    EXPECT_EQ(lifetest::Transcript(run), expected) << run.log;
    for (const char* line : {"ERROR: Sprite 'walker' is not valid for use as an attachment (must be a bitmap)",
                             "skeleton_attachment_destroy: Attempted to destroy non-existant attachment 'nothing'",
                             "Skin nope not found in skeleton"})
        EXPECT_TRUE(run.Contains(line)) << line << "\n" << run.log;
}

TEST(SkeletonFunctions, BonesAndSlotsThroughDataStructures)
{
    // 100001 stands at (32, 44); 100002 at (48, 20) turned 90 degrees, so its
    // skeleton lies to its left (as its bounding box does for collisions);
    // 100003 at (16, 44) mirrored.
    std::string code;
    code += "call ds_list_create, 0; pop.v.v self.l\ncall ds_map_create, 0; pop.v.v self.m\n";
    // Slots under a point, drawn last first: 14 up from the root the leg
    // and the box, 24 up the body and the box; 12 to the side nothing.
    // "Up" is the instance's own: screen left for the turned one.
    auto find = [](const std::string& label, const std::string& x, const std::string& y) {
        return Say(label, "push.v self.l; " + y + "; " + x + "; call skeleton_find_slot, 3; popnull.v; " + N(0) +
                              V("l") + "call ds_list_find_value, 2; " + N(1) + V("l") +
                              "call ds_list_find_value, 2; add.v.v; " + V("l") +
                              "call ds_list_size, 1; call string, 1; add.v.v");
    };
    // (x, y) = self + along x (right) + up, for the two instances' ways up.
    auto point = [](double side, double up) {
        return std::pair<std::string, std::string>{
            "push.v self.x; push.v self.ux; " + N(up) + "mul.v.v; add.v.v; push.v self.vx; " + N(side) +
                "mul.v.v; add.v.v",
            "push.v self.y; push.v self.uy; " + N(up) + "mul.v.v; add.v.v; push.v self.vy; " + N(side) +
                "mul.v.v; add.v.v"};
    };
    const auto p14 = point(0, 14), p24 = point(0, 24), beside = point(12, 14);
    code += find("at 14", p14.first, p14.second);
    code += find("at 24", p24.first, p24.second);
    code += Say("beside", "push.v self.l; " + beside.second + "; " + beside.first +
                              "; call skeleton_find_slot, 3; popnull.v; " + V("l") + "call ds_list_size, 1");
    // Slot rows: the instance's, then the sprite's setup.
    code += "call ds_list_create, 0; pop.v.v self.rows\n" + V("rows") + "call skeleton_slot_data_instance, 1; popnull.v\n";
    code += Say("rows", V("rows") + "call ds_list_size, 1");
    code += Say("row 3", RowKey("rows", 3, "name") + "; " + RowKey("rows", 3, "bone") + "; add.v.v; " +
                             RowKey("rows", 3, "attachment") + "; add.v.v");
    code += N(-1) + S("leg") + "call skeleton_attachment_set, 2; popnull.v\n";
    code += "call ds_list_create, 0; pop.v.v self.inst\n" + V("inst") + "call skeleton_slot_data_instance, 1; popnull.v\n";
    code += Say("leg shown", RowKey("inst", 0, "attachment"));
    code += "call ds_list_create, 0; pop.v.v self.setup\n";
    code += Say("sprite rows", V("setup") + N(0) + "call skeleton_slot_data, 2");
    code += Say("leg setup", RowKey("setup", 0, "attachment"));
    // Bone data: the leg's setup values.
    code += Say("leg data", V("m") + S("leg") + "call skeleton_bone_data_get, 2");
    for (const char* key : {"length", "x", "y", "angle", "xscale", "yscale", "parent"})
        code += Say(std::string("leg ") + key, Key("m", key));
    code += Say("unknown bone", V("m") + S("tail") + "call skeleton_bone_data_get, 2");
    code += Say("unknown map", N(9999) + S("leg") + "call skeleton_bone_data_get, 2");
    // Bone state in room coordinates.
    code += Say("head state", V("m") + S("head") + "call skeleton_bone_state_get, 2");
    for (const char* key : {"worldX", "worldY", "y", "parent"}) code += Say(std::string("head ") + key, Key("m", key));
    code += Say("root parent", V("m") + S("root") + "call skeleton_bone_state_get, 2; popnull.v; " + S("parent") +
                                   V("m") + "call ds_map_exists, 2");
    const std::string probe = code;

    // Moving the hip through its room position (the root stays at the
    // instance): 100001's hip at (32, 24) goes to (42, 24), local x 10;
    // "x" in the map is then ignored. An angle alone keeps x and y.
    std::string move;
    move += "call ds_map_create, 0; pop.v.v self.m\n";
    move += Say("hip set", V("m") + S("hip") + "call skeleton_bone_state_set, 2");
    move += N(99) + S("x") + V("m") + "call ds_map_add, 3; popnull.v\n";
    move += N(42) + S("worldX") + V("m") + "call ds_map_add, 3; popnull.v\n";
    move += Say("hip moved", V("m") + S("hip") + "call skeleton_bone_state_set, 2");
    move += "call ds_map_create, 0; pop.v.v self.n\n";
    move += Say("hip read", V("n") + S("hip") + "call skeleton_bone_state_get, 2; popnull.v; " + Pair(Key("n", "x"), Key("n", "y")));
    move += "call ds_map_create, 0; pop.v.v self.a\n" + N(30) + S("angle") + V("a") + "call ds_map_add, 3; popnull.v\n";
    move += Say("hip turned", V("a") + S("hip") + "call skeleton_bone_state_set, 2");
    move += Say("hip now", V("n") + S("hip") + "call skeleton_bone_state_get, 2; popnull.v; " + Pair(Key("n", "x"), Key("n", "angle")));
    // Setup data set from a map changes only the keys given.
    move += "call ds_map_create, 0; pop.v.v self.d\n" + N(24) + S("length") + V("d") + "call ds_map_add, 3; popnull.v\n";
    move += Say("data set", V("d") + S("leg") + "call skeleton_bone_data_set, 2");
    move += Say("data now", V("d") + S("leg") + "call skeleton_bone_data_get, 2; popnull.v; " + Pair(Key("d", "length"), Key("d", "angle")));

    // Up and right on screen: (0, -1) and (1, 0) upright; (-1, 0) and
    // (0, -1) turned 90 degrees.
    auto ways = [](int ux, int uy, int vx, int vy) {
        std::string s;
        for (const auto& [name, v] : {std::pair{"ux", ux}, {"uy", uy}, {"vx", vx}, {"vy", vy}})
            s += N(v) + "pop.v.v self." + std::string(name) + "\n";
        return s;
    };
    const std::string objects = "object \"w\" { sprite 0; event create 0 \"upright\"; event step 0 \"move\" }\n"
                                "object \"v\" { sprite 0; event create 0 \"turned\" }\n"
                                "object \"m\" { sprite 0; event create 0 \"upright\" }\n";
    const std::string instances = "instance { at 32 44; object 0; id 100001; image_speed 0 }\n"
                                  "instance { at 48 20; object 1; id 100002; image_speed 0; angle 90 }\n"
                                  "instance { at 16 44; object 2; id 100003; image_speed 0; scale -1 1 }\n"
                                  "creation_order 100001 100002 100003\n";
    const auto run = RunFor(Game(lifetest::Entry("upright", ways(0, -1, 1, 0) + probe) +
                                  lifetest::Entry("turned", ways(-1, 0, 0, -1) + probe) + lifetest::Entry("move", move),
                              objects, instances),
                         1);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    auto rows = [](const std::string& id, const std::string& head) {
        return lifetest::Lines{
            id + " at 14 boxleg2", id + " at 24 boxbody2", id + " beside 0", id + " rows 5",
            id + " row 3 headheadhead", id + " leg shown (none)", id + " sprite rows 1", id + " leg setup leg",
            id + " leg data 1", id + " leg length 16", id + " leg x 0", id + " leg y 0", id + " leg angle -90",
            id + " leg xscale 1", id + " leg yscale 1", id + " leg parent hip", id + " unknown bone 0",
            id + " unknown map 0", id + " head state 1", head, id + " head y 12", id + " head parent hip",
            id + " root parent 0"};
    };
    // The head bone is 32 up from the root: (32, 12) for 100001; turned 90
    // degrees, 32 left of 100002: (16, 20).
    lifetest::Lines expected = rows("100001", "100001 head worldX 32");
    expected.insert(expected.begin() + 20, "100001 head worldY 12");
    lifetest::Lines second = rows("100002", "100002 head worldX 16");
    second.insert(second.begin() + 20, "100002 head worldY 20");
    expected.insert(expected.end(), second.begin(), second.end());
    // Mirrored, 100003 still finds its slots where they show.
    lifetest::Lines third = rows("100003", "100003 head worldX 16");
    third.insert(third.begin() + 20, "100003 head worldY 12");
    expected.insert(expected.end(), third.begin(), third.end());
    for (const char* line : {"100001 hip set 1", "100001 hip moved 1", "100001 hip read 10,20", "100001 hip turned 1",
                             "100001 hip now 10,30", "100001 data set 1", "100001 data now 24,-90"})
        expected.push_back(line);
    EXPECT_EQ(Rounded(run), expected) << run.log;
}

// Bounds follow the slots as they are now, within the step that changed
// them: the walker's box (x -6..6, 0..40 up from (32, 44)) gone and back.
// An unknown animation's length is 0 with a warning, as its frame count is.
TEST(SkeletonFunctions, BoundsFollowTheShownSlotsAndUnknownAnimationsWarn)
{
    std::string code;
    code += Say("minmax", "call skeleton_get_minmax, 0");
    code += Say("cleared", N(-1) + S("box") + "call skeleton_attachment_set, 2");
    code += Say("minmax", "call skeleton_get_minmax, 0");
    code += Say("count", "call skeleton_get_num_bounds, 0");
    code += Say("shown", S("box") + S("box") + "call skeleton_attachment_set, 2");
    code += Say("minmax", "call skeleton_get_minmax, 0");
    code += Say("duration", S("leap") + "call skeleton_animation_get_duration, 1");
    code += Say("frames", S("hop") + "call skeleton_animation_get_frames, 1");
    code += Say("known", S("idle") + "call skeleton_animation_get_duration, 1");
    const std::string objects = "object \"w\" { sprite 0; event create 0 \"probe\" }\n";
    const std::string instances = "instance { at 32 44; object 0; id 100001; image_speed 0 }\ncreation_order 100001\n";
    const auto run = RunFor(Game(lifetest::Entry("probe", code), objects, instances), 1);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    const lifetest::Lines expected = {
        "100001 minmax [ 26,4,38,44 ]", "100001 cleared 1", "100001 minmax [ 0,0,0,0 ]", "100001 count 0",
        "100001 shown 1", "100001 minmax [ 26,4,38,44 ]", "100001 duration 0", "100001 frames 0", "100001 known 1",
    };
    EXPECT_EQ(Rounded(run), expected) << run.log;
    for (const char* line : {"WARNING: Could not find animation \"leap\"", "WARNING: Could not find animation \"hop\""})
        EXPECT_TRUE(run.Contains(line)) << line << "\n" << run.log;
    EXPECT_FALSE(run.Contains("Could not find animation \"idle\"")) << run.log;
}

// A script error a call raises: the message reaches the log and the run
// ends as a script error does, never by a signal.
TEST(SkeletonFunctions, BadArgumentsRaiseClearErrors)
{
    const struct {
        const char* what;
        std::string call;
        const char* message;
    } cases[] = {
        {"duplicate custom attachment",
         N(0) + N(1) + N(1) + N(0) + N(0) + N(0) + N(1) + S("p") + "call skeleton_attachment_create, 8; popnull.v; " +
             N(0) + N(1) + N(1) + N(0) + N(0) + N(0) + N(1) + S("p") + "call skeleton_attachment_create, 8",
         "Custom attachment with name 'p' already exists"},
        {"skin names not an array", N(3) + S("s") + "call skeleton_skin_create, 2",
         "skeleton_skin_create argument 2 incorrect type (number) expecting an Array"},
        {"skin name not a string", N(5) + N(1) + "call array_create, 2; " + S("s") + "call skeleton_skin_create, 2",
         "skeleton_skin_create argument 2 [array element 0] incorrect type (number) expecting a String"},
        {"find_slot without a list", N(9999) + N(0) + N(0) + "call skeleton_find_slot, 3",
         "Data structure with index does not exist."},
        {"slot_data_instance without a list", N(9999) + "call skeleton_slot_data_instance, 1",
         "Data structure with index does not exist."},
        {"slot_data of a bitmap sprite", N(0) + N(1) + "call skeleton_slot_data, 2",
         "skeleton_slot_map: Sprite is not a Skeleton"},
        {"slot_data without a list", N(9999) + N(0) + "call skeleton_slot_data, 2",
         "Data structure with index does not exist."},
    };
    for (const auto& c : cases) {
        const std::string code = c.call + "; popnull.v\n" + lifetest::SayPlain("after");
        const std::string objects = "object \"w\" { sprite 0; event create 0 \"probe\" }\n";
        const std::string instances = "instance { at 32 44; object 0; id 100001 }\ncreation_order 100001\n";
        const auto run = RunFor(Game(lifetest::Entry("probe", code), objects, instances), 1);
        EXPECT_TRUE(run.Contains(c.message)) << c.what << "\n" << run.log;
        EXPECT_FALSE(run.Contains("> after")) << c.what << ": the call went on";
        EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << c.what << ": exit " << run.exitStatus;
    }
}

// Another instance's pose drawn elsewhere: its custom attachment (the green
// patch shown on the body) and its cleared head come along; an id that
// names no instance, or one without a skeleton, only logs.
TEST(SkeletonFunctions, DrawSkeletonInstanceDrawsAnotherInstancesPose)
{
    std::string setup = N(1) + S("body") + "call skeleton_attachment_set, 2; popnull.v\n" + N(-1) + S("head") +
                        "call skeleton_attachment_set, 2; popnull.v\n";
    // A half-green copy of the patch on the leg: (2, 2) in the leg bone's
    // space, which points down, is 2 down and 2 right of the hip.
    setup += N(1) + N(0x008000) + N(0) + N(1) + N(1) + N(2) + N(2) + N(0) + N(1) + S("dim") +
             "call skeleton_attachment_create_colour, 10; popnull.v\n" + S("dim") + S("leg") +
             "call skeleton_attachment_set, 2; popnull.v\n";
    std::string draw = N(1) + N(0xFFFFFF) + N(0) + N(1) + N(1) + N(44) + N(40) + N(0) + S("") + S("") + N(100001) +
                       "call draw_skeleton_instance, 11; popnull.v\n" + S("") + S("") + N(99999) +
                       "call draw_skeleton_instance, 3; popnull.v\n" + N(100003) +
                       "call draw_skeleton_instance, 1; popnull.v\n";
    const std::string objects = "object \"w\" { sprite 0; visible off; event create 0 \"setup\" }\n"
                                "object \"d\" { event draw 0 \"draw\" }\n";
    const std::string instances = "instance { at 16 44; object 0; id 100001; image_speed 0 }\n"
                                  "instance { at 0 0; object 1; id 100003 }\ncreation_order 100001 100003\n";
    std::vector<uint32_t> pixels;
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [&](int64_t n) {
        if (n != 1 || !Graphics::Initialised() || !GR_Surface_Exists(g_Run.applicationSurface)) return;
        uint8_t* p = GR_Surface_Screenshot_Part(g_Run.applicationSurface, 0, 0, 64, 48);
        if (!p) return;
        for (int i = 0; i < 64 * 48; ++i) pixels.push_back(Rgba(p[4 * i], p[4 * i + 1], p[4 * i + 2], p[4 * i + 3]));
        MemoryManager::Free(p);
    };
    const auto run = solvane::harness::RunDescription(
        Game(lifetest::Entry("setup", setup) + lifetest::Entry("draw", draw), objects, instances), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(run.Contains("skeleton_draw_instance: could not find specified instance 99999")) << run.log;
    EXPECT_TRUE(run.Contains("skeleton_draw_instance: specified instance 100003 does not have skeleton data"))
        << run.log;
    ASSERT_EQ(pixels.size(), size_t(64 * 48)) << "no EGL device or no application surface";
    auto at = [&](int x, int y) { return pixels[size_t(y) * 64 + size_t(x)]; };
    // Drawn at (40, 44): the patch's centre sits (2, 2) along the hip from
    // it, 22 up: a 4 x 4 green square over x 40..44, y 20..24 on screen.
    // The leg slot shows the dim patch centred 18 up and 2 right: x 40..44,
    // y 24..28, green at half. Where the body, leg and head were is clear;
    // the invisible instance itself draws nothing at (16, 44).
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } probes[] = {
        {41, 21, kGreen, "patch"}, {43, 23, kGreen, "patch"}, {41, 25, Rgba(0, 128, 0), "dim patch"},
        {43, 27, Rgba(0, 128, 0), "dim patch"}, {40, 34, 0, "leg replaced"}, {35, 14, 0, "body gone"},
        {38, 8, 0, "head cleared"}, {45, 21, 0, "beside the patch"}, {16, 30, 0, "the instance itself"},
        {12, 18, 0, "the instance's body"},
    };
    for (const auto& p : probes) {
        char got[16];
        std::snprintf(got, sizeof got, "%08x", at(p.x, p.y));
        // Half of 255 may round either way.
        const uint32_t g = at(p.x, p.y) >> 8 & 0xFF, want = p.colour >> 8 & 0xFF;
        EXPECT_TRUE((at(p.x, p.y) & 0xFFFF00FFu) == (p.colour & 0xFFFF00FFu) && g + 1 >= want && g <= want + 1)
            << p.what << " at (" << p.x << ", " << p.y << "): " << got;
    }
}

}  // namespace skeletonfn
