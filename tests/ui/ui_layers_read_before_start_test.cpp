// A UI layer's panel read before the first room start: reading its layout
// lays out the layer that holds it first, a GUI-space layer in the GUI's
// size and a view-space layer in the size of the room the game starts in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "support/SquarePages.h"

namespace {

// Prints "<label> <width>x<height> at <left>,<top>" of the named child of
// the named layer's root.
std::string Print(const std::string& label, const std::string& layer, const std::string& panel)
{
    auto member = [](const char* name) {
        return std::string("push.s \"") + name +
               "\"; conv.s.v; push.v global.p; call variable_struct_get, 2; call string, 1; add.v.v\n";
    };
    return "push.s \"" + panel + "\"; conv.s.v; push.s \"" + layer +
           "\"; conv.s.v; call layer_get_flexpanel_node, 1; call flexpanel_node_get_child, 2\n"
           "call flexpanel_node_layout_get_position, 1; pop.v.v global.p\n"
           "push.s \"" + label + " \"; conv.s.v\n" + member("width") + "push.s \"x\"; conv.s.v; add.v.v\n" +
           member("height") + "push.s \" at \"; conv.s.v; add.v.v\n" + member("left") +
           "push.s \",\"; conv.s.v; add.v.v\n" + member("top") + "call show_debug_message, 1; popnull.v\n";
}

TEST(UILayersReadBeforeStart, APanelReadBeforeTheFirstRoomIsLaidOutInItsLayersSpace)
{
    const std::string game = R"(
header { version 17; room_order 0; window 200 100 }
global_init { code "init" }
code {
  entry "init" { asm {
)" + Print("gui", "hud", "g") + Print("view", "world", "v") +
                             R"(    exit
  } }
}
rooms { room "rm" { size 300 150 } }
ui_layers {
  layer "hud" { space gui; direction row; justify flex_end
    panel "g" { width 50%; height 20 }
  }
  layer "world" { space view; direction column
    panel "v" { width 50%; height 100% }
  }
}
)";
    solvane::harness::RunOptions options;
    options.frames = 1;
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The GUI is the 200 x 100 window: half its width, pushed to its end.
    EXPECT_TRUE(run.Contains("gui 100x20 at 100,0")) << run.log;
    // The room the game starts in is 300 x 150 without views.
    EXPECT_TRUE(run.Contains("view 150x150 at 0,0")) << run.log;
}

// The same read from a layer that starts invisible: the room start still
// places its elements (an invisible layer is laid out once, at its room
// start, and the layout before it placed nothing in the room).
TEST(UILayersReadBeforeStart, AnInvisibleLayerReadEarlyStillPlacesItsElementsAtTheRoomStart)
{
    const std::string game = R"(
header { version 17; room_order 0; window 200 100 }
texture_pages { page 0 0 0 8 8 label red }
textures { texture { raw 8 8 )" + testsupport::SquaresPageHex({testsupport::kRed}) +
                             R"( } }
sprites { sprite "red" { size 8 8; frame red } }
global_init { code "init" }
code {
  entry "init" { asm {
)" + Print("gui", "hud", "p") + R"(    exit
  } }
  entry "placed" { asm {
    push.s "sprite at "; conv.s.v
    push.s "spr"; conv.s.v; push.s "hud"; conv.s.v; call layer_sprite_get_id, 2; call layer_sprite_get_x, 1
    call string, 1; add.v.v; push.s ","; conv.s.v; add.v.v
    push.s "spr"; conv.s.v; push.s "hud"; conv.s.v; call layer_sprite_get_id, 2; call layer_sprite_get_y, 1
    call string, 1; add.v.v; call show_debug_message, 1; popnull.v
    exit
  } }
}
objects { object "ctl" { event create 0 "placed" } }
rooms { room "rm" { size 300 150
  instance { object 0; id 100001 }; creation_order 100001
  layer "I" { id 1; depth 0; instances 100001 }
} }
ui_layers {
  layer "hud" { space gui; visible off; direction row; align_items flex_start; padding 10
    panel "p" { width 20; height 20; sprite 0 { name "spr" } }
  }
}
)";
    solvane::harness::RunOptions options;
    options.frames = 1;
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(run.Contains("gui 20x20 at 10,10")) << run.log;
    // Inside the padding, at the panel's top left.
    EXPECT_TRUE(run.Contains("sprite at 10,10")) << run.log;
}

} // namespace
