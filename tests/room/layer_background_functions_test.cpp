// The background element functions called on a running packed game: their
// answers, what they answer when nothing is found, their refusals, and the
// backgrounds of the room after every call.
#include <gtest/gtest.h>

#include "room/ElementCallTable.h"
#include "room/LayerManager.h"
#include "room/RoomTable.h"

namespace {

using elementcalls::Fmt;
using elementcalls::Row;

// Sprite 0 has four frames, sprite 1 one; one font. Room "main" has a background
// loaded from the game data (named like its layer), a sprite element and a
// layer without elements; room "other" is not persistent.
constexpr const char* kGame = R"(
header { version 17; room_order 0 1 }
sprites { sprite "four" { size 4 4; frames 4 }; sprite "one" { size 4 4; frames 1 } }
fonts { font "f" { glyph "H" 0 0 4 4 5 0 0 } }
rooms {
  room "main" {
    layer "Bg" { id 1; depth 300; background { sprite 0; image_speed 0; colour 0xFFFFFFFF } }
    layer "Assets" { id 2; depth 200; sprite { name "spr"; sprite 1; at 3 4 } }
    layer "Empty" { id 3; depth 100; assets }
  }
  room "other" { layer "Far" { id 4; depth 0; assets } }
}
)";

elementcalls::Family Backgrounds()
{
    elementcalls::Family f;
    f.kind = kElementBackground;
    f.fields = [](CLayerElementBase* e) {
        const CLayerBackgroundData* b = static_cast<CLayerBackgroundElement*>(e)->m_pBackground;
        return elementcalls::Fields{
            {"visible", Fmt(b->m_visible)},     {"sprite", Fmt(b->m_spriteIndex)},   {"htiled", Fmt(b->m_htiled)},
            {"vtiled", Fmt(b->m_vtiled)},       {"stretch", Fmt(b->m_stretch)},      {"xscale", Fmt(b->m_xscale)},
            {"yscale", Fmt(b->m_yscale)},       {"blend", Fmt(uint32_t(b->m_blend))}, {"alpha", Fmt(b->m_alpha)},
            {"index", Fmt(b->m_imageIndex)},    {"speed", Fmt(b->m_imageSpeed)},     {"speedtype", Fmt(b->m_speedType)},
            {"foreground", Fmt(b->m_foreground)}, {"named", e->m_name ? e->m_name : "-"},
        };
    };
    f.defaults = {{"visible", "1"}, {"sprite", "0"},   {"htiled", "0"},        {"vtiled", "0"},     {"stretch", "0"},
                  {"xscale", "1"},  {"yscale", "1"},   {"blend", "4294967295"}, {"alpha", "1"},     {"index", "0"},
                  {"speed", "1"},   {"speedtype", "0"}, {"foreground", "0"},    {"named", "-"}};
    return f;
}

const char* kCountError = " - wrong number of arguments";

TEST(LayerBackgroundFunctions, CallsOnARunningRoom)
{
    const std::vector<Row> rows = {
        // Finding: the loaded background by its layer's name; by id and by
        // layer reference; an unknown layer; the wrong count.
        {"layer_background_get_id('bg')", "number $Bg"},
        {"layer_background_get_id(1)", "number $Bg"},
        {"layer_background_get_id(ref:layer:1)", "number $Bg"},
        {"layer_background_get_id('Assets')", "number -1"},
        {"layer_background_get_id('nothing')", "number -1"},
        {"layer_background_get_id()", "number -1", std::string("layer_background_get_id()") + kCountError},
        {"layer_background_exists('Bg', $Bg)", "number 1"},
        {"layer_background_exists('Assets', $spr)", "number 0"},
        {"layer_background_exists('Assets', $Bg)", "number 0"},
        {"layer_background_exists('nothing', $Bg)", "number 0"},

        // Creating: the defaults with the sprite as given (not checked).
        {"$a = layer_background_create('Assets', 7)", "number $a", "", "+$a $a.layer=Assets $a.sprite=7"},
        {"layer_background_create('nothing', 0)", "number -1",
         "layer_background_create() - could not find specified layer in current room"},
        {"layer_background_create('Assets')", "number -1", std::string("layer_background_create()") + kCountError},
        // The background made last is found when none bears the layer's name.
        {"$b = layer_background_create('Empty', 0)", "number $b", "", "+$b $b.layer=Empty"},
        {"layer_background_get_id('Empty')", "number $b"},
        {"layer_background_speed($b, 0)", "number -1", "", "$b.speed=0"},
        // ... but the one named like its layer wins over a later one.
        {"$c = layer_background_create('Bg', 1)", "number $c", "", "+$c $c.layer=Bg $c.sprite=1"},
        {"layer_background_get_id('Bg')", "number $Bg"},
        {"layer_background_destroy($c)", "number -1", "", "$c.pending=1"},

        // Setters answer -1 and change one field.
        {"layer_background_speed($a, 0)", "number -1", "", "$a.speed=0"},
        {"layer_background_visible($a, false)", "number -1", "", "$a.visible=0"},
        {"layer_background_htiled($a, true)", "number -1", "", "$a.htiled=1"},
        {"layer_background_vtiled($a, 1)", "number -1", "", "$a.vtiled=1"},
        {"layer_background_stretch($a, true)", "number -1", "", "$a.stretch=1"},
        {"layer_background_xscale($a, 2.5)", "number -1", "", "$a.xscale=2.5"},
        {"layer_background_yscale($a, -0.5)", "number -1", "", "$a.yscale=-0.5"},
        {"layer_background_blend($a, -1)", "number -1", "", "$a.blend=4294967295"},
        {"layer_background_blend($a, 255)", "number -1", "", "$a.blend=255"},
        {"layer_background_alpha($a, 1.5)", "number -1", "", "$a.alpha=1.5"},
        // The index is wrapped into the sprite's frames; a sprite that does
        // not exist keeps it as given.
        {"layer_background_index($a, 9.5)", "number -1", "", "$a.index=9.5"},
        {"layer_background_sprite($a, ref:sprite:0)", "number -1", "", "$a.sprite=0"},
        {"layer_background_index($a, 9)", "number -1", "", "$a.index=1"},
        {"layer_background_index($a, -1)", "number -1", "", "$a.index=3"},
        {"layer_background_index($a, 2.5)", "number -1", "", "$a.index=2.5"},
        {"layer_background_change($a, 1)", "number -1", "", "$a.sprite=1"},
        {"layer_background_change($a)", "number -1", std::string("layer_background_sprite()") + kCountError},
        {"layer_background_alpha($a)", "number -1", std::string("layer_background_alpha()") + kCountError},
        // Another kind of element, or none: nothing changes.
        {"layer_background_alpha($spr, 0.25)", "number -1"},
        {"layer_background_alpha(999, 0.25)", "number -1"},

        // Getters read the fields back.
        {"layer_background_get_visible($a)", "number 0"},
        {"layer_background_get_sprite($a)", "ref ref sprite one"},
        {"layer_background_get_htiled($a)", "number 1"},
        {"layer_background_get_vtiled($a)", "number 1"},
        {"layer_background_get_stretch($a)", "number 1"},
        {"layer_background_get_xscale($a)", "number 2.50"},
        {"layer_background_get_yscale($a)", "number -0.50"},
        {"layer_background_get_blend($a)", "number 255"},
        {"layer_background_get_alpha($a)", "number 1.50"},
        {"layer_background_get_index($a)", "number 2.50"},
        {"layer_background_get_speed($a)", "number 0"},
        {"layer_background_get_blend($Bg)", "number 16777215"},
        // What they answer when nothing is found.
        {"layer_background_get_visible(999)", "number 1"},
        {"layer_background_get_sprite(999)", "ref ref sprite -1"},
        {"layer_background_get_htiled($spr)", "number 0"},
        {"layer_background_get_xscale(999)", "number 1"},
        {"layer_background_get_yscale(999)", "number 1"},
        {"layer_background_get_alpha(999)", "number 0"},
        {"layer_background_get_index(999)", "number -1"},
        {"layer_background_get_speed(999)", "number 0"},
        {"layer_background_get_blend(999)", "number 0"},
        {"layer_background_get_xscale()", "number -1", std::string("layer_background_get_xscale()") + kCountError},

        // Removing in the running room waits for the end of the frame stage;
        // meanwhile the element is marked and no longer found.
        {"layer_background_destroy($a)", "number -1", "", "$a.pending=1"},
        {"layer_background_destroy($a)", "number -1"},
        {"layer_background_get_visible($a)", "number 1"},
        {"layer_background_exists('Assets', $a)", "number 0"},
        {"layer_background_get_id('Assets')", "number -1"},
        {"layer_background_destroy(12345)", "number -1"},
        {"layer_background_destroy()", "number -1", std::string("layer_background_destroy()") + kCountError},
    };
    elementcalls::TableRun table(Backgrounds());
    int frames = 0;
    const auto run = elementcalls::RunGame(kGame, 2, [&](int64_t) {
        if (++frames == 1) {
            table.Start();
            table.Run(rows);
            return;
        }
        table.Expect("-$a -$c", "removed once the frame stage ended");
        // Any kind goes: a sprite element too.
        table.Run({{"layer_background_destroy($spr)", "number -1"}});
        EXPECT_EQ(CLayerManager::PendingElementRemovalCount(), 1);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(frames, 2);
}

// With another room as the target, each family's elements are made in
// that room's template (the running room is left alone) and removed from it
// at once, with nothing left waiting for the end of the frame stage.
TEST(LayerBackgroundFunctions, ElementsOfARoomThatIsNotRunning)
{
    struct Case {
        const char* create;
        std::vector<RValue> (*args)();
        const char* destroy;
    };
    using testsupport::Num;
    using testsupport::Str;
    const std::vector<Case> cases = {
        {"layer_background_create", [] { return std::vector<RValue>{Str("Far"), Num(0)}; }, "layer_background_destroy"},
        {"layer_sprite_create", [] { return std::vector<RValue>{Str("Far"), Num(1), Num(2), Num(0)}; },
         "layer_sprite_destroy"},
        {"layer_text_create", [] { return std::vector<RValue>{Str("Far"), Num(1), Num(2), Num(0), Str("x")}; },
         "layer_text_destroy"},
    };
    std::vector<std::string> seen;
    const auto run = elementcalls::RunGame(kGame, 1, [&](int64_t) {
        testsupport::BuiltinCaller caller;
        CRoom* other = Room_Data(1);
        CLayer* far = CLayerManager::GetLayerFromName(other, "Far");
        ASSERT_NE(far, nullptr);
        const auto elements = [] {
            int32_t n = 0;
            for (CLayer* l = g_RunningRoom->m_layers.m_pFirst; l; l = l->m_next) n += l->m_elements.m_count;
            return n;
        };
        const int32_t running = elements();
        CLayerManager::m_nTargetRoom = 1;
        for (const Case& c : cases) {
            const double id = caller.CallNumber(c.create, c.args());
            std::string line = std::string(c.create) + ": " + std::to_string(far->m_elements.m_count);
            CLayerElementBase* made = CLayerManager::GetElementFromID(other, int32_t(id));
            line += made && made->m_layer == far ? " on Far" : " not found";
            caller.CallNumber(c.destroy, {Num(id)});
            line += ", then " + std::to_string(far->m_elements.m_count) + " pending " +
                    std::to_string(CLayerManager::PendingElementRemovalCount());
            for (const std::string& e : caller.Errors()) line += " error " + e;
            seen.push_back(line);
        }
        CLayerManager::m_nTargetRoom = -1;
        EXPECT_EQ(elements(), running);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "layer_background_create: 1 on Far, then 0 pending 0",
                        "layer_sprite_create: 1 on Far, then 0 pending 0",
                        "layer_text_create: 1 on Far, then 0 pending 0",
                    }));
}

} // namespace
