// The instance script functions in a running game, called between frames
// while the instances' events print a transcript: creating at depths and on
// layers, copies, object changes, finding, counting and destroying, and
// deactivating and activating by object, by region and all at once, with
// the results of calls that fail.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LifeGame.h"
#include "ScriptCalls.h"
#include "core/GameOptions.h"
#include "object/CollisionHooks.h"
#include "object/Instance.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::Say;
using scriptcalls::Call;
using scriptcalls::Instance;
using scriptcalls::Num;
using scriptcalls::Number;
using scriptcalls::Ref;
using scriptcalls::Str;

constexpr int kNoone = -4;
constexpr int kMade = 0, kOther = 1, kBare = 2;
constexpr int kFirst = 100001, kSecond = 100002, kBareId = 100003;

// Two instances of "made" (16 x 16 boxes at (0, 0) and (40, 0)) and one of
// "bare" without a sprite at (100, 100), on the layer "Lower"; the layer
// "Upper" is empty. "made" and "other" report their events.
std::string Game()
{
    std::string code = "code {\n";
    for (const char* object : {"made", "other"})
        for (const char* event : {"pre", "create", "destroy", "cleanup"})
            code += Entry(std::string(object) + "_" + event, Say(std::string(object) + " " + event));
    code += "}\n";
    return R"(header { version 17; room_order 0; max_instance_id 100100 }
sprites { sprite "box" { size 16 16; origin 0 0; bbox 0 0 15 15; bbox_mode manual; collision box; frames 1 } }
)" + code + R"(objects {
  object "made" { sprite 0; event precreate 0 "made_pre"; event create 0 "made_create"
                  event destroy 0 "made_destroy"; event cleanup 0 "made_cleanup" }
  object "other" { sprite 0; event precreate 0 "other_pre"; event create 0 "other_create"
                   event destroy 0 "other_destroy"; event cleanup 0 "other_cleanup" }
  object "bare" { }
}
rooms { room "only" {
  instance { object 0; id 100001; at 0 0 }
  instance { object 0; id 100002; at 40 0 }
  instance { object 2; id 100003; at 100 100 }
  creation_order 100001 100002 100003
  layer "Lower" { id 5; depth 300; instances 100001 100002 100003 }
  layer "Upper" { id 7; depth -20 }
} }
)";
}

// Runs the game for `frames` frames, calling step(frame) after each. The
// transcript runs from the first call to the end of the last one (room
// creation before and shut-down after are left out).
Lines RunGame(int frames, const std::function<void(int64_t)>& step)
{
    // Trees start empty with each game: no query has put every object in them.
    g_fast_collision_add_all_objects = false;
    const auto run = lifetest::Run(Game(), frames, {}, [&](int64_t frame) {
        // Called with the number of frames run so far.
        DebugConsoleOutput("> after %d\n", int(frame));
        step(frame - 1);
        DebugConsoleOutput("> done\n");
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    Lines all = lifetest::Transcript(run);
    Lines lines;
    bool inside = false;
    size_t end = 0;
    for (const std::string& line : all) {
        if (line == "after 1") inside = true;
        if (!inside) continue;
        if (line == "done") {
            end = lines.size();
            continue;
        }
        lines.push_back(line);
    }
    lines.resize(end);
    return lines;
}

double Exists(int id) { return Number(Call("instance_exists", nullptr, {Num(id)})); }
double Count(int target) { return Number(Call("instance_number", nullptr, {Num(target)})); }

TEST(InstanceFunctions, CreateCopyAndTheirFailures)
{
    int atDepth = 0, onLayer = 0, quietCopy = 0, fullCopy = 0;
    const Lines lines = RunGame(1, [&](int64_t) {
        atDepth = int(Number(Call("instance_create_depth", nullptr, {Num(10), Num(20), Num(5.7), Num(kMade)})));
        onLayer = int(Number(Call("instance_create_layer", nullptr, {Num(1), Num(2), Str("upper"), Num(kOther)})));
        {
            scriptcalls::SuppressedErrors errors;
            EXPECT_EQ(Number(Call("instance_create_depth", nullptr, {Num(0), Num(0), Num(0), Num(99)})), -1);
            EXPECT_EQ(Number(Call("instance_create_layer", nullptr, {Num(0), Num(0), Str("Nope"), Num(kMade)})), kNoone);
            EXPECT_EQ(Number(Call("instance_create_layer", nullptr, {Num(0), Num(0), Num(99), Num(kMade)})), kNoone);
            EXPECT_EQ(Number(Call("instance_create_layer", nullptr, {Num(0), Num(0), Num(5)})), kNoone);
            EXPECT_TRUE(errors.Raised());
        }
        CInstance* source = Instance(kFirst);
        source->SetPosition(3, 4);
        quietCopy = int(Number(Call("instance_copy", source, {Num(0)})));
        fullCopy = int(Number(Call("instance_copy", source, {Num(1)})));
    });
    // The depth is truncated; the layer is found whatever the name's case.
    EXPECT_EQ(atDepth, 100101);
    EXPECT_EQ(onLayer, 100102);
    EXPECT_EQ(quietCopy, 100103);
    EXPECT_EQ(fullCopy, 100104);
    EXPECT_EQ(lines, (Lines{"after 1", "100101 made pre", "100101 made create", "100102 other pre",
                            "100102 other create", "100104 made pre", "100104 made create"}));
}

TEST(InstanceFunctions, CopiesTakeTheSourceStateWithANewId)
{
    RunGame(1, [](int64_t) {
        CInstance* source = Instance(kFirst);
        source->SetPosition(3, 4);
        CInstance* copy = Instance(int(Number(Call("instance_copy", source, {Num(0)}))));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->m_ID, source->m_ID);
        EXPECT_EQ(copy->x, 3);
        EXPECT_EQ(copy->y, 4);
        // On the source's layer, at the layer's depth.
        EXPECT_EQ(copy->m_LayerID, source->m_LayerID);
        EXPECT_EQ(copy->m_depth, 300);
        EXPECT_EQ(copy->m_ObjectIndex, kMade);
        // Created without events, yet flagged created as its source is.
        EXPECT_TRUE(copy->m_InstanceFlags & INSTANCE_CREATED);
        EXPECT_EQ(Count(kMade), 3);
        EXPECT_EQ(Number(Call("instance_position", nullptr, {Num(5), Num(5), Num(copy->m_ID)})), copy->m_ID);
        scriptcalls::SuppressedErrors errors;
        EXPECT_EQ(Number(Call("instance_copy", nullptr, {Num(0)})), -1);
        EXPECT_TRUE(errors.Raised());
    });
}

TEST(InstanceFunctions, ChangeDestroyFindAndCount)
{
    const Lines lines = RunGame(2, [](int64_t frame) {
        if (frame == 0) {
            {
                scriptcalls::SuppressedErrors errors;
                g_AllowInstanceChange = false;
                Call("instance_change", Instance(kFirst), {Num(kOther), Num(1)});
                EXPECT_TRUE(errors.Raised());
            }
            g_AllowInstanceChange = true;
            Call("instance_change", Instance(kFirst), {Num(kOther), Num(1)});
            Call("instance_change", Instance(kSecond), {Num(kOther), Num(0)});
            // Counted under the new object before the lists follow.
            EXPECT_EQ(Count(kOther), 2);
            EXPECT_EQ(Count(kMade), 0);
            EXPECT_EQ(Number(Call("instance_find", nullptr, {Num(kOther), Num(1)})), kSecond);
            return;
        }
        EXPECT_EQ(Count(kOther), 2);
        Call("instance_destroy", Instance(kFirst), {});
        // Destroyed instances stay linked but are no longer found.
        EXPECT_EQ(Exists(kFirst), 0);
        EXPECT_EQ(Number(Call("instance_number", Instance(kFirst), {Num(-1)})), 0);
        EXPECT_EQ(Count(kOther), 1);
        EXPECT_EQ(Number(Call("instance_find", nullptr, {Num(kOther), Num(0)})), kSecond);
        EXPECT_EQ(Number(Call("instance_find", nullptr, {Num(kOther), Num(1)})), kNoone);
        Call("instance_destroy", Instance(kFirst), {});
        Call("instance_destroy", nullptr, {Num(kSecond), Num(0)});
        EXPECT_EQ(Count(-3), 1);
        EXPECT_EQ(Exists(kBareId), 1);
        EXPECT_EQ(Number(Call("instance_exists", nullptr, {Ref(REF_OBJECT, kBare)})), 1);
        g_AllowInstanceChange = false;
    });
    // With events: destroy and clean-up as the old object, creation as the new.
    EXPECT_EQ(lines, (Lines{"after 1", "100001 made destroy", "100001 made cleanup", "100001 other pre",
                            "100001 other create", "frame 2", "after 2", "100001 other destroy",
                            "100001 other cleanup", "100002 other cleanup"}));
}

TEST(InstanceFunctions, PositionDestroyAndChangeActOnTheInstancesAtThePoint)
{
    const Lines lines = RunGame(1, [](int64_t) {
        g_AllowInstanceChange = true;
        // Moved over the first: (10, 10) lies in both boxes, (20, 20) in the second's only.
        Instance(kSecond)->SetPosition(8, 8);
        Call("position_change", nullptr, {Num(10), Num(10), Num(kOther), Num(0)});
        EXPECT_EQ(Count(kOther), 2);
        Call("position_destroy", nullptr, {Num(20), Num(20)});
        EXPECT_EQ(Exists(kFirst), 1);
        EXPECT_EQ(Exists(kSecond), 0);
        Call("position_destroy", nullptr, {Num(15), Num(15)});
        EXPECT_EQ(Exists(kFirst), 0);
        EXPECT_EQ(Exists(kBareId), 1);
        // An instance made now is counted at once.
        Call("instance_create_depth", nullptr, {Num(0), Num(0), Num(0), Num(kMade)});
        EXPECT_EQ(Count(kMade), 1);
        scriptcalls::SuppressedErrors errors;
        g_AllowInstanceChange = false;
        Call("position_change", nullptr, {Num(0), Num(0), Num(kOther), Num(0)});
        EXPECT_TRUE(errors.Raised());
        EXPECT_EQ(Count(kMade), 1);
    });
    // Changed without events, so the destroy events are the new object's.
    EXPECT_EQ(lines, (Lines{"after 1", "100002 other destroy", "100002 other cleanup", "100001 other destroy",
                            "100001 other cleanup", "100101 made pre", "100101 made create"}));
}

TEST(InstanceFunctions, DeactivateAndActivateByObjectAllAndRegion)
{
    RunGame(6, [](int64_t frame) {
        CInstance* first = Instance(kFirst);
        switch (frame) {
        case 0:
            Call("instance_deactivate_object", nullptr, {Num(kMade)});
            EXPECT_EQ(Count(kMade), 0);
            EXPECT_EQ(Exists(kSecond), 0);
            // A domain argument past the registered count: domain 1 holds none of them.
            Call("instance_deactivate_object", nullptr, {Num(kBare), Num(1)});
            EXPECT_EQ(Exists(kBareId), 1);
            break;
        case 1:
            EXPECT_EQ(Count(kMade), 0);
            EXPECT_TRUE(first->m_InstanceFlags & INSTANCE_ON_DEACTIVE_LIST);
            Call("instance_activate_object", nullptr, {Num(kSecond)});
            EXPECT_EQ(Count(kMade), 1);
            break;
        case 2:
            EXPECT_EQ(Number(Call("instance_find", nullptr, {Num(kMade), Num(0)})), kSecond);
            Call("instance_activate_all", nullptr, {});
            // Active at once; on the room's active list after the next stage.
            EXPECT_EQ(Exists(kFirst), 1);
            EXPECT_EQ(Count(kMade), 2);
            EXPECT_EQ(Count(-3), 2);
            break;
        case 3:
            // Inside: boxes that touch the region go (the second box's left
            // edge is 40); the caller stays with notme.
            Call("instance_deactivate_region", Instance(kBareId),
                 {Num(20), Num(0), Num(20), Num(80), Num(1), Num(1)});
            EXPECT_EQ(Exists(kFirst), 1);
            EXPECT_EQ(Exists(kSecond), 0);
            EXPECT_EQ(Exists(kBareId), 1);
            Call("instance_deactivate_region", nullptr, {Num(-10), Num(-10), Num(30), Num(30), Num(0), Num(0)});
            EXPECT_EQ(Count(-3), 1);
            EXPECT_EQ(Exists(kFirst), 1);
            break;
        case 4:
            // No sprite: the position must lie in the region; with a sprite the box.
            Call("instance_activate_region", nullptr, {Num(90), Num(90), Num(9), Num(9), Num(1)});
            EXPECT_EQ(Exists(kBareId), 0);
            Call("instance_activate_region", nullptr, {Num(90), Num(90), Num(10), Num(10), Num(1)});
            EXPECT_EQ(Exists(kBareId), 1);
            Call("instance_activate_region", nullptr, {Num(56), Num(0), Num(1), Num(1), Num(1)});
            EXPECT_EQ(Exists(kSecond), 1);
            Call("instance_deactivate_all", first, {Num(1)});
            EXPECT_EQ(Count(-3), 1);
            EXPECT_EQ(Exists(kFirst), 1);
            break;
        case 5:
            EXPECT_EQ(Count(-3), 1);
            Call("instance_activate_object", nullptr, {Num(-3)});
            EXPECT_EQ(Exists(kSecond), 1);
            EXPECT_EQ(Exists(kBareId), 1);
            EXPECT_EQ(Count(kMade), 2);
            break;
        }
    });
}

} // namespace
