// Instances following packed paths over frames: each end action, relative
// and absolute starts, backwards speeds, point speed factors and path_end,
// with the end-of-path event; and misuse of path_start, path_end and
// draw_path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/RValue.h"
#include "object/Instance.h"
#include "object/ObjectModule.h"
#include "object/PathTable.h"
#include "runner/LifeGame.h"
#include "vm/FunctionTable.h"

namespace {

using lifetest::Entry;
using ::testing::HasSubstr;

// path_start (path, speed, end action, absolute) from a create event.
std::string Start(int path, double speed, int action, bool absolute)
{
    return "pushi " + std::to_string(absolute ? 1 : 0) + "; conv.i.v; pushi " + std::to_string(action) +
           "; conv.i.v; push.d " + std::to_string(speed) + "; conv.d.v; pushi " + std::to_string(path) +
           "; conv.i.v; call path_start, 4; popnull.v\n";
}

// Prints "> ID at X Y".
const char* kSayAt =
    "push.s \"> \"; conv.s.v; push.v self.id; call string, 1; add.v.v; push.s \" at \"; conv.s.v; add.v.v; "
    "push.v self.x; call string, 1; add.v.v; push.s \" \"; conv.s.v; add.v.v; push.v self.y; call string, 1; "
    "add.v.v; call show_debug_message, 1; popnull.v\n";

struct Follower {
    int id;
    int x, y;  // where the room puts it
    std::string create;
};

// Path 0 runs 40 units to the right; path 1 too, its point speeds falling
// from 100 to 50 over the first half and staying at 50.
std::string FollowGame(const std::vector<Follower>& followers)
{
    std::string code = "code {\n" + Entry("at", kSayAt) + Entry("ended", lifetest::Say("ended")) +
                       Entry("stopper_step", std::string(lifetest::kCountUp) +
                                                 lifetest::WhenCount(2, "call path_end, 0; popnull.v\n", "second"));
    std::string objects = "objects {\n", instances, ids;
    for (size_t i = 0; i < followers.size(); ++i) {
        const Follower& f = followers[i];
        const std::string name = "f" + std::to_string(i);
        code += Entry(name, "push.d 0; pop.v.d self.count\n" + f.create);
        objects += "  object \"" + name + "\" { event create 0 \"" + name + "\"; event step 2 \"at\"; event other 8 \"ended\"" +
                   (f.id == 100009 ? "; event step 0 \"stopper_step\"" : "") + " }\n";
        instances += "  instance { at " + std::to_string(f.x) + " " + std::to_string(f.y) + "; object " +
                     std::to_string(i) + "; id " + std::to_string(f.id) + " }\n";
        ids += " " + std::to_string(f.id);
    }
    return "header { version 17; room_order 0; max_instance_id 100100 }\n"
           "paths {\n"
           "  path \"line\" { point 0 0 100; point 40 0 100 }\n"
           "  path \"slowing\" { point 0 0 100; point 20 0 50; point 40 0 50 }\n"
           "}\n" +
           code + "}\n" + objects + "}\nrooms { room \"only\" {\n  size 640 480\n" + instances +
           "  creation_order" + ids + "\n  layer \"Things\" { id 1; depth 0; instances" + ids + " }\n} }\n";
}

const std::vector<Follower> kFollowers = {
    {100001, 100, 100, Start(0, 10, 0, false)},   // stop
    {100002, 100, 150, Start(0, 15, 1, false)},   // restart
    {100003, 100, 200, Start(0, 15, 2, false)},   // continue
    {100004, 100, 250, Start(0, 15, 3, false)},   // reverse
    {100005, 300, 300, Start(0, 10, 0, true)},    // absolute: moved to the start
    {100006, 300, 350, Start(0, -20, 0, true)},   // backwards: from the end
    {100007, 300, 400, Start(0, -20, 7, true)},   // unknown action: to the end
    {100008, 100, 400, Start(1, 10, 0, false)},   // point speeds
    {100009, 100, 450, Start(0, 10, 0, false)},   // path_end in its second step
};

TEST(PathFollow, EachEndActionOverFrames)
{
    const auto run = lifetest::Run(FollowGame(kFollowers), 7);
    ASSERT_EQ(run.exitStatus, 0) << run.log;

    // Per frame: where each instance is at its end step, and which reached
    // an end while moving.
    const std::map<int, std::vector<float>> expectedX = {
        {100001, {110, 120, 130, 140, 140, 140, 140}},
        {100002, {115, 130, 100, 115, 130, 100, 115}},
        {100003, {115, 130, 140, 155, 170, 180, 195}},
        {100004, {115, 130, 140, 125, 110, 100, 115}},
        {100005, {10, 20, 30, 40, 40, 40, 40}},
        {100006, {20, 0, 0, 0, 0, 0, 0}},
        {100007, {20, 40, 40, 40, 40, 40, 40}},
        {100008, {110, 117.5f, 123.125f, 128.125f, 133.125f, 138.125f, 140}},
        {100009, {110, 110, 110, 110, 110, 110, 110}},
    };
    const std::map<int, float> expectedY = {{100001, 100}, {100002, 150}, {100003, 200}, {100004, 250}, {100005, 0},
                                            {100006, 0},   {100007, 0},   {100008, 400}, {100009, 450}};
    const std::vector<std::vector<int>> expectedEnds = {
        {}, {100006, 100007}, {100002, 100003, 100004}, {100001, 100005}, {}, {100002, 100003, 100004}, {100008}};

    std::vector<std::vector<int>> ends;
    std::map<int, std::vector<std::pair<float, float>>> at;
    for (const std::string& line : lifetest::Transcript(run)) {
        std::istringstream in(line);
        std::string first, what;
        in >> first >> what;
        if (first == "frame") {
            ends.emplace_back();
        } else if (what == "ended") {
            ASSERT_FALSE(ends.empty()) << line;
            ends.back().push_back(std::stoi(first));
        } else {
            float x = 0, y = 0;
            in >> x >> y;
            at[std::stoi(first)].push_back({x, y});
        }
    }
    EXPECT_EQ(ends, expectedEnds);
    for (const auto& [id, xs] : expectedX) {
        ASSERT_EQ(at[id].size(), xs.size()) << id;
        for (size_t frame = 0; frame < xs.size(); ++frame) {
            EXPECT_NEAR(at[id][frame].first, xs[frame], 0.01) << id << " frame " << frame + 1;
            EXPECT_NEAR(at[id][frame].second, expectedY.at(id), 0.01) << id << " frame " << frame + 1;
        }
    }
}

// Calls a built-in directly; the error it raises ends the call and is
// answered ("" without one).
std::string Call(const char* name, CInstance* self, std::vector<RValue> args)
{
    const int index = Function_Find(name);
    EXPECT_GE(index, 0) << name;
    if (index < 0) return "";
    RValue result;
    SetUndefined(&result);
    std::string error;
    try {
        g_pFunctions[index].f_routine(result, self, nullptr, int(args.size()), args.data());
    } catch (const QXQBLException& e) {
        error = e.what();
    }
    RELEASE_RValue(&result);
    return error;
}

RValue Num(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

TEST(PathFollow, MisuseIsReportedAndChangesNothing)
{
    bool inspected = false;
    const auto run = lifetest::Run(FollowGame({kFollowers[0]}), 1, {}, [&](int64_t) {
        if (inspected) return;
        inspected = true;
        CInstance* follower = InstanceOf(Instance_Find(100001));
        ASSERT_NE(follower, nullptr);
        ASSERT_TRUE(Path_Exists(1));
        EXPECT_THAT(Call("path_start", nullptr, {Num(0), Num(1), Num(0), Num(0)}),
                    HasSubstr("path_start :: function cannot be called from outside the scope of an instance"));
        EXPECT_THAT(Call("path_end", nullptr, {}),
                    HasSubstr("path_end :: function cannot be called from outside the scope of an instance"));
        EXPECT_THAT(Call("draw_path", nullptr, {Num(7), Num(0), Num(0), Num(0)}),
                    HasSubstr("Trying to drawn non-existing path."));
        // A path outside the table is refused and the instance stays on its path.
        EXPECT_NE(Call("path_start", follower, {Num(2), Num(1), Num(0), Num(0)}), "");
        EXPECT_EQ(follower->m_pPathAndTimeline->m_pathIndex, 0);
        EXPECT_FLOAT_EQ(follower->m_pPathAndTimeline->m_pathSpeed, 10);
    });
    EXPECT_TRUE(inspected);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
}

} // namespace
