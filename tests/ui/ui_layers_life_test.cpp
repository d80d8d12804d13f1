// The UI layers' life over a game: created once at the first room start
// (first in the chunk at depth 1, the next at 2), carried into the next
// room without a second set, laid out only in their own space's pass,
// and after a restart rebuilt from the kept chunk and created again; a later
// game without UI layers rebuilds none at its restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/FrameState.h"
#include "core/RunGlobals.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "runner/LifeGame.h"
#include "ui/UILayers.h"

namespace {

std::string Game()
{
    using lifetest::Entry;
    // The controller goes on to the next room at its third step there and
    // restarts the game at its third step in the second room.
    return "header { version 17; room_order 0 1; max_instance_id 100100 }\ncode {\n" +
           Entry("zero", "push.d 0; pop.v.d self.count\n") +
           Entry("step0", std::string(lifetest::kCountUp) +
                              lifetest::WhenCount(3, "call room_goto_next, 0; popnull.v\n", "next")) +
           Entry("step1", std::string(lifetest::kCountUp) +
                              lifetest::WhenCount(3, "call game_restart, 0; popnull.v\n", "again")) +
           R"(}
objects {
  object "first" { event create 0 "zero"; event step 0 "step0" }
  object "second" { event create 0 "zero"; event step 0 "step1" }
}
rooms {
  room "a" { instance { object 0; id 100001 }; creation_order 100001; layer "I" { id 1; depth 0; instances 100001 } }
  room "b" { instance { object 1; id 100002 }; creation_order 100002; layer "I" { id 1; depth 0; instances 100002 } }
}
ui_layers {
  layer "dup" { space gui }
  layer "dup" { space view }
}
)";
}

struct Seen {
    int room;
    std::vector<std::string> uiLayers;  // "name type depth", in room order
    int guiLayouts, viewLayouts, viewLastSpace;
};

TEST(UILayersLife, CreatedOnceCarriedAcrossRoomsAndRebuiltAfterARestart)
{
    std::vector<Seen> seen;
    const auto run = lifetest::Run(Game(), 12, {}, [&](int64_t) {
        Seen s{g_CurrentRoomIndex, {}, 0, 0, 0};
        if (g_RunningRoom)
            for (CLayer* l = g_RunningRoom->m_layers.m_pFirst; l; l = l->m_next)
                if (l->IsUILayer())
                    s.uiLayers.push_back(std::string(l->m_name) + " " + std::to_string(l->m_type) + " " +
                                         std::to_string(l->m_depth));
        if (qb::uilayer::UILayer* first = UILayers_Get_By_Name("dup"); first && first->space() == 1)
            s.guiLayouts = first->layoutCount();
        for (CLayer* l = g_RunningRoom ? g_RunningRoom->m_layers.m_pFirst : nullptr; l; l = l->m_next)
            if (qb::uilayer::UILayer* ui = UILayers_Get_By_Layer(l); ui && ui->space() == 2)
                s.viewLayouts = ui->layoutCount(), s.viewLastSpace = ui->lastLayoutSpace();
        seen.push_back(s);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(seen.size(), 12u);
    const std::vector<std::string> both = {"dup 4 1", "dup 2 2"};
    std::vector<int> rooms;
    for (const Seen& s : seen) {
        rooms.push_back(s.room);
        EXPECT_EQ(s.uiLayers, both) << "room " << s.room;
        // The name finds the first layer of the chunk, the GUI one.
        EXPECT_GT(s.guiLayouts, 0);
        EXPECT_EQ(s.viewLastSpace, 2) << "a view-space layer was laid out by the GUI pass";
    }
    // Room a, then b, then a again after the restart.
    EXPECT_EQ(rooms.front(), 0);
    EXPECT_NE(std::find(rooms.begin(), rooms.end(), 1), rooms.end());
    EXPECT_EQ(rooms.back(), 0);
    // Each layer is laid out once a frame in its own pass (once at creation
    // too); the rebuilt layers count from the restart.
    EXPECT_EQ(seen[0].guiLayouts, 2);
    EXPECT_EQ(seen[0].viewLayouts, 2);
    bool rebuilt = false;
    for (size_t i = 1; i < seen.size(); ++i)
        if (seen[i - 1].room == 1 && seen[i].room == 0) {
            rebuilt = true;
            EXPECT_LT(seen[i].guiLayouts, seen[i - 1].guiLayouts) << "the layers were not made again";
        }
    EXPECT_TRUE(rebuilt) << run.log;
}

// The chunk kept for restarts lies in the game file, which goes when the
// game ends: a later game without UI layers has nothing to rebuild.
TEST(UILayersLife, ALaterGameWithoutLayersRebuildsNoneAtItsRestart)
{
    const auto first = lifetest::Run(Game(), 2);
    ASSERT_EQ(first.exitStatus, 0) << first.log;
    using lifetest::Entry;
    const std::string plain = "header { version 17; room_order 0; max_instance_id 100100 }\ncode {\n" +
                              Entry("zero", "push.d 0; pop.v.d self.count\n") +
                              Entry("step", std::string(lifetest::kCountUp) +
                                                lifetest::WhenCount(1, "call game_restart, 0; popnull.v\n", "again")) +
                              R"(}
objects { object "only" { event create 0 "zero"; event step 0 "step" } }
rooms { room "a" { instance { object 0; id 100001 }; creation_order 100001 } }
)";
    int uiLayers = 0;
    const auto run = lifetest::Run(plain, 4, {}, [&](int64_t) {
        if (UILayers_Get_By_Name("dup")) ++uiLayers;
        for (CLayer* l = g_RunningRoom ? g_RunningRoom->m_layers.m_pFirst : nullptr; l; l = l->m_next)
            uiLayers += l->IsUILayer();
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(uiLayers, 0) << run.log;
}

} // namespace
