// Instance elements of UI layers take ids no live instance holds: a room
// instance numbered past the game's last instance id (the header says
// 100000, the room has 100001) keeps its id, its layer element and its own
// creation events, and the UI instances get other ids.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "harness/GameHarness.h"

namespace {

// Each instance prints its object and id when created and at each step.
const char* const kGame = R"(
header { version 17; room_order 0 }
code {
  entry "room_made" { asm { push.s "room made "; conv.s.v; push.v self.id; call real, 1; call string, 1; add.v.v
                             call show_debug_message, 1; popnull.v; exit } }
  entry "ui_made" { asm { push.s "ui made "; conv.s.v; push.v self.id; call real, 1; call string, 1; add.v.v
                           call show_debug_message, 1; popnull.v; exit } }
  entry "room_step" { asm { push.s "room step "; conv.s.v; push.v self.id; call real, 1; call string, 1; add.v.v
                             call show_debug_message, 1; popnull.v; exit } }
  entry "ui_step" { asm { push.s "ui step "; conv.s.v; push.v self.id; call real, 1; call string, 1; add.v.v
                           call show_debug_message, 1; popnull.v; exit } }
  entry "count" { asm {
    push.s "elements "; conv.s.v
    push.s "I"; conv.s.v; call layer_get_all_elements, 1; call array_length, 1; call string, 1; add.v.v
    push.s " "; conv.s.v; add.v.v
    push.s "hud"; conv.s.v; call layer_get_all_elements, 1; call array_length, 1; call string, 1; add.v.v
    call show_debug_message, 1; popnull.v; exit
  } }
}
objects {
  object "inroom" { event create 0 "room_made"; event step 0 "room_step"; event step 2 "count" }
  object "inui" { event create 0 "ui_made"; event step 0 "ui_step" }
}
rooms { room "rm" { size 200 100
  instance { object 0; id 100001 }; creation_order 100001
  layer "I" { id 1; depth 0; instances 100001 }
} }
ui_layers {
  layer "hud" { space gui; direction row
    instance 1 { }
    instance 1 { instance_id 100001 }
  }
}
)";

std::vector<std::string> With(const solvane::harness::RunResult& run, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : run.lines)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

TEST(UILayersInstanceIds, AUiInstanceNeverTakesTheIdOfARoomInstance)
{
    solvane::harness::RunOptions options;
    options.frames = 1;
    const auto run = solvane::harness::RunDescription(kGame, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The room instance's creation events ran on it, and on nothing else:
    // UI instances made at the first room start get no events.
    EXPECT_EQ(With(run, "room made "), std::vector<std::string>{"100001"}) << run.log;
    EXPECT_TRUE(With(run, "ui made ").empty()) << run.log;
    EXPECT_EQ(With(run, "room step "), std::vector<std::string>{"100001"}) << run.log;
    // Both UI instances live, each under an id of its own.
    const std::vector<std::string> ui = With(run, "ui step ");
    ASSERT_EQ(ui.size(), 2u) << run.log;
    std::set<std::string> ids(ui.begin(), ui.end());
    ids.insert("100001");
    EXPECT_EQ(ids.size(), 3u) << run.log;
    // Neither layer lost its element.
    EXPECT_EQ(With(run, "elements "), std::vector<std::string>{"1 2"}) << run.log;
}

} // namespace
