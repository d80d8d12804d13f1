// Game code reaching into UI layers: moving a sprite or a text element that
// a UI layer placed, and reading a chunk instance element back as a struct.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "support/SquarePages.h"

namespace {

// Prints "NAME x,y" for the sprite "spr" and the text "txt" of layer "hud".
std::string PrintPlaces(const char* name)
{
    return std::string("push.s \"") + name + R"( "; conv.s.v
    push.s "spr"; conv.s.v; push.s "hud"; conv.s.v; call layer_sprite_get_id, 2; call layer_sprite_get_x, 1
    call string, 1; add.v.v; push.s ","; conv.s.v; add.v.v
    push.s "txt"; conv.s.v; push.s "hud"; conv.s.v; call layer_text_get_id, 2; call layer_text_get_y, 1
    call string, 1; add.v.v; call show_debug_message, 1; popnull.v
)";
}

// The controller prints the places at its first step; at its second it
// makes the layer's layout stale (the root's left and top padding go from
// 10 to 30),
// moves the sprite to x 50 and the text to y 45 and prints the places
// again; at its third step (the layer drawn once in between) it prints them
// a last time.
std::string MoveGame()
{
    return R"(
header { version 17; room_order 0; window 200 100; max_instance_id 100100 }
texture_pages { page 0 0 0 8 8 label red }
textures { texture { raw 8 8 )" +
           testsupport::SquaresPageHex({testsupport::kRed}) + R"( } }
sprites { sprite "red" { size 8 8; frame red } }
fonts { font "f" { size 8; page red; glyph "H" 0 0 8 8 8 0 0 } }
code {
  entry "zero" { asm { pushi 0; conv.i.v; pop.v.v self.count; exit } }
  entry "step" { asm {
    push.v self.count; pushi 1; add.i.v; pop.v.v self.count
    push.v self.count; pushi 1; cmp.eq.i.v; bf notfirst
)" + PrintPlaces("first") +
           R"(notfirst:
    push.v self.count; pushi 2; cmp.eq.i.v; bf notsecond
    push.d 30; conv.d.v; push.d 0; conv.d.v; push.s "hud"; conv.s.v; call layer_get_flexpanel_node, 1
    call flexpanel_node_style_set_padding, 3; popnull.v
    push.d 30; conv.d.v; push.d 1; conv.d.v; push.s "hud"; conv.s.v; call layer_get_flexpanel_node, 1
    call flexpanel_node_style_set_padding, 3; popnull.v
    push.d 50; conv.d.v
    push.s "spr"; conv.s.v; push.s "hud"; conv.s.v; call layer_sprite_get_id, 2; call layer_sprite_x, 2; popnull.v
    push.d 45; conv.d.v
    push.s "txt"; conv.s.v; push.s "hud"; conv.s.v; call layer_text_get_id, 2; call layer_text_y, 2; popnull.v
)" + PrintPlaces("moved") +
           R"(notsecond:
    push.v self.count; pushi 3; cmp.eq.i.v; bf done
)" + PrintPlaces("drawn") +
           R"(done:
    exit
  } }
}
objects { object "ctl" { event create 0 "zero"; event step 0 "step" } }
rooms { room "rm" { size 200 100
  instance { object 0; id 100001 }; creation_order 100001
  layer "I" { id 1; depth 0; instances 100001 }
} }
ui_layers {
  layer "hud" { space gui; direction row; align_items flex_start; padding 10
    panel "p" { sprite 0 { name "spr" }; text 0 "H" { name "txt" } }
  }
}
)";
}

// Layout positions and offsets are whole pixels here, so the printed
// numbers are exact.
TEST(UILayerElementCalls, MovingAPlacedElementLaysTheLayerOutFirstAndMovesItAtTheNextLayout)
{
    solvane::harness::RunOptions options;
    options.frames = 4;
    const auto run = solvane::harness::RunDescription(MoveGame(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const std::vector<std::pair<const char*, const char*>> want = {
        // Both elements at the panel's corner, inside the padding of 10.
        {"first ", "first 10,10"},
        // Each call lays the layer out again (the corner is now at 30) and
        // leaves its own element's place to the next layout: the text's
        // call is that layout for the sprite, moved 50 - 30 from the corner.
        {"moved ", "moved 50,30"},
        // The text moved 45 - 30 from the corner: both at the asked places,
        // not 20 beyond them as a change taken from the stale layout puts them.
        {"drawn ", "drawn 50,45"},
    };
    for (const auto& [prefix, line] : want) {
        const int at = run.LineOf(prefix);
        ASSERT_GE(at, 0) << prefix << "\n" << run.log;
        EXPECT_EQ(run.lines[size_t(at)], line) << run.log;
    }
}

// A chunk instance element read back as a struct: its "instanceVariables"
// are the variables its pre-create code defines (run on the new struct, not
// on the instance), or an empty struct when it has none.
TEST(UILayerElementCalls, AChunkInstanceWritesTheVariablesItsPreCreateCodeDefines)
{
    const std::string game = R"(
header { version 17; room_order 0; window 200 100; max_instance_id 100100 }
code {
  entry "vars" { asm { push.d 10; conv.d.v; pop.v.v self.hp; push.s "ten"; conv.s.v; pop.v.v self.name; exit } }
  entry "show" { asm {
    push.s "hud"; conv.s.v; call layer_get_flexpanel_node, 1; call flexpanel_node_get_struct, 1
    pop.v.v global.s
    push.s "layerElements"; conv.s.v; push.v global.s; call variable_struct_get, 2; pop.v.v global.list
    push.d 0; conv.d.v; push.v global.list; call array_get, 2; pop.v.v global.e0
    push.d 1; conv.d.v; push.v global.list; call array_get, 2; pop.v.v global.e1
    push.s "with "; conv.s.v
    push.s "instanceVariables"; conv.s.v; push.v global.e0; call variable_struct_get, 2; call json_stringify, 1
    add.v.v; call show_debug_message, 1; popnull.v
    push.s "without "; conv.s.v
    push.s "instanceVariables"; conv.s.v; push.v global.e1; call variable_struct_get, 2; call json_stringify, 1
    add.v.v; call show_debug_message, 1; popnull.v
    push.s "instance hp "; conv.s.v
    push.s "hp"; conv.s.v; push.s "instanceId"; conv.s.v; push.v global.e0; call variable_struct_get, 2
    call variable_instance_exists, 2; call string, 1; add.v.v; call show_debug_message, 1; popnull.v
    exit
  } }
}
objects {
  object "ctl" { event step 0 "show" }
  object "thing" { }
}
rooms { room "rm" { size 200 100
  instance { object 0; id 100001 }; creation_order 100001
  layer "I" { id 1; depth 0; instances 100001 }
} }
ui_layers {
  layer "hud" { space gui
    instance 1 { pre_create_code 0 }
    instance 1 { }
  }
}
)";
    solvane::harness::RunOptions options;
    options.frames = 1;
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int with = run.LineOf("with ");
    const int without = run.LineOf("without ");
    const int hp = run.LineOf("instance hp ");
    ASSERT_GE(with, 0) << run.log;
    ASSERT_GE(without, 0) << run.log;
    ASSERT_GE(hp, 0) << run.log;
    // The members, read as JSON by their names.
    const std::string& w = run.lines[size_t(with)];
    EXPECT_NE(w.find("\"hp\":10"), std::string::npos) << w;
    EXPECT_NE(w.find("\"name\":\"ten\""), std::string::npos) << w;
    EXPECT_EQ(run.lines[size_t(without)], "without {}");
    // Writing the struct ran nothing on the instance the layer made.
    EXPECT_EQ(run.lines[size_t(hp)], "instance hp 0");
}

} // namespace
