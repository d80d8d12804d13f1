// The sprite element functions called on a running packed game: their
// answers, what they answer when nothing is found, their refusals, and the
// sprite elements of the room after every call.
#include <gtest/gtest.h>

#include "room/ElementCallTable.h"
#include "room/LayerManager.h"

namespace {

using elementcalls::Fmt;
using elementcalls::Row;

// Sprite 0 has four frames. Room "main" holds a sprite element "spr" and a
// background; no sprite animates (sprite speed 0).
constexpr const char* kGame = R"(
header { version 17; room_order 0 }
sprites { sprite "four" { size 4 4; frames 4; speed 0 per_frame } }
rooms {
  room "main" {
    layer "Bg" { id 1; depth 300; background { sprite 0; image_speed 0 } }
    layer "Assets" { id 2; depth 200; sprite { name "spr"; sprite 0; at 3 4; image_speed 0 } }
  }
}
)";

elementcalls::Family Sprites()
{
    elementcalls::Family f;
    f.kind = kElementSprite;
    f.fields = [](CLayerElementBase* base) {
        const auto* e = static_cast<CLayerSpriteElement*>(base);
        return elementcalls::Fields{
            {"sprite", Fmt(e->m_spriteIndex)}, {"index", Fmt(e->m_imageIndex)},
            {"speed", Fmt(e->m_imageSpeed)},   {"xscale", Fmt(e->m_xscale)},
            {"yscale", Fmt(e->m_yscale)},      {"angle", Fmt(e->m_angle)},
            {"blend", Fmt(uint32_t(e->m_blend))}, {"alpha", Fmt(e->m_alpha)},
            {"x", Fmt(e->m_x)},                {"y", Fmt(e->m_y)},
            {"seqpos", Fmt(e->m_sequencePos)}, {"named", e->m_name ? e->m_name : "-"},
        };
    };
    f.defaults = {{"sprite", "-1"}, {"index", "0"},  {"speed", "1"}, {"xscale", "1"}, {"yscale", "1"},
                  {"angle", "0"},   {"blend", "4294967295"}, {"alpha", "1"}, {"x", "0"}, {"y", "0"},
                  {"seqpos", "0"},  {"named", "-"}};
    return f;
}

std::string CountError(const char* name) { return std::string(name) + "() - wrong number of arguments"; }

TEST(LayerSpriteFunctions, CallsOnARunningRoom)
{
    const std::vector<Row> rows = {
        // Finding by name (ASCII case ignored) and by id.
        {"layer_sprite_get_id('Assets', 'SPR')", "number $spr"},
        {"layer_sprite_get_id(2, 'spr')", "number $spr"},
        {"layer_sprite_get_id('Bg', 'Bg')", "number -1"},
        {"layer_sprite_get_id('Assets', 'none')", "number -1"},
        {"layer_sprite_get_id('nothing', 'spr')", "number -1"},
        {"layer_sprite_get_id('Assets')", "number -1", CountError("layer_sprite_get_id")},
        {"layer_sprite_exists('Assets', $spr)", "number 1"},
        {"layer_sprite_exists('Bg', $spr)", "number 0"},
        {"layer_sprite_exists('Bg', $Bg)", "number 0"},

        // Creating: sprite, x and y as given, the rest the defaults.
        {"$a = layer_sprite_create('Assets', 10.5, -4, 9)", "number $a", "",
         "+$a $a.layer=Assets $a.sprite=9 $a.x=10.5 $a.y=-4"},
        {"layer_sprite_create('nothing', 0, 0, 0)", "number -1",
         "layer_sprite_create() - could not find specified layer in current room"},
        {"layer_sprite_create('Assets', 0, 0)", "number -1", CountError("layer_sprite_create")},
        {"layer_sprite_speed($a, 0)", "number -1", "", "$a.speed=0"},

        // Setters answer -1 (index, x and y: 0) and change one field.
        {"layer_sprite_change($a, 0)", "number -1", "", "$a.sprite=0"},
        {"layer_sprite_xscale($a, 2)", "number -1", "", "$a.xscale=2"},
        {"layer_sprite_yscale($a, -3)", "number -1", "", "$a.yscale=-3"},
        {"layer_sprite_angle($a, 45)", "number -1", "", "$a.angle=45"},
        {"layer_sprite_blend($a, -1)", "number -1", "", ""},
        {"layer_sprite_blend($a, 65280)", "number -1", "", "$a.blend=65280"},
        {"layer_sprite_alpha($a, -0.5)", "number -1", "", "$a.alpha=-0.5"},
        // Without a frames sequence the index is kept as given.
        {"layer_sprite_index($a, 7.5)", "number 0", "", "$a.index=7.5"},
        {"layer_sprite_index($a, -2)", "number 0", "", "$a.index=-2"},
        {"layer_sprite_x($a, 20)", "number 0", "", "$a.x=20"},
        {"layer_sprite_y($a, 30, 'ignored')", "number 0", "", "$a.y=30"},
        // x and y read no argument that was not passed.
        {"layer_sprite_x($a)", "number 0", CountError("layer_sprite_x")},
        {"layer_sprite_y()", "number 0", CountError("layer_sprite_y")},
        {"layer_sprite_angle($a, 1, 2)", "number -1", CountError("layer_sprite_angle")},
        {"layer_sprite_angle($Bg, 90)", "number -1"},
        {"layer_sprite_x(999, 1)", "number 0"},

        // Getters.
        {"layer_sprite_get_sprite($a)", "number 0"},
        {"layer_sprite_get_index($a)", "number -2"},
        {"layer_sprite_get_speed($a)", "number 0"},
        {"layer_sprite_get_xscale($a)", "number 2"},
        {"layer_sprite_get_yscale($a)", "number -3"},
        {"layer_sprite_get_angle($a)", "number 45"},
        {"layer_sprite_get_blend($a)", "number 65280"},
        {"layer_sprite_get_blend($spr)", "number 16777215"},
        {"layer_sprite_get_alpha($a)", "number -0.50"},
        {"layer_sprite_get_x($a)", "number 20"},
        {"layer_sprite_get_y($a)", "number 30"},
        // What they answer when nothing is found.
        {"layer_sprite_get_sprite(999)", "number -1"},
        {"layer_sprite_get_index(999)", "number -1"},
        {"layer_sprite_get_speed($Bg)", "number 0"},
        {"layer_sprite_get_xscale(999)", "number 1"},
        {"layer_sprite_get_yscale(999)", "number 1"},
        {"layer_sprite_get_angle(999)", "number 0"},
        {"layer_sprite_get_blend(999)", "number 0"},
        {"layer_sprite_get_alpha(999)", "number 0"},
        {"layer_sprite_get_x(999)", "number 0"},
        {"layer_sprite_get_y(999)", "number 0"},
        {"layer_sprite_get_x()", "number -1", CountError("layer_sprite_get_x")},

        // Removing: marked now, gone after the frame stage.
        {"layer_sprite_destroy($a)", "number -1", "", "$a.pending=1"},
        {"layer_sprite_get_x($a)", "number 0"},
        {"layer_sprite_exists('Assets', $a)", "number 0"},
        {"layer_sprite_destroy(1, 2)", "number -1", CountError("layer_sprite_destroy")},
    };
    elementcalls::TableRun table(Sprites());
    int frames = 0;
    const auto run = elementcalls::RunGame(kGame, 2, [&](int64_t) {
        if (++frames == 1) {
            table.Start();
            table.Run(rows);
            return;
        }
        table.Expect("-$a", "removed once the frame stage ended");
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(frames, 2);
}

} // namespace
