// The legacy tile functions called on a running packed game: their answers,
// what they answer when nothing (or no tile) is found, their refusals, the
// tiles of the room after every call, and the pixels the tiles they place
// draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"
#include "object/RoomLink.h"
#include "room/ElementCallTable.h"
#include "room/LayerManager.h"

namespace {

using elementcalls::Fmt;
using elementcalls::Row;

// Room "main": layer "Assets" holds the sprite element "spr" and a tile
// (sprite 0, region 0 0 4 4, at 1 2), which the rows call $t.
constexpr const char* kGame = R"(
header { version 17; room_order 0 }
sprites { sprite "four" { size 4 4; frames 4; speed 0 per_frame } }
rooms {
  room "main" {
    layer "Assets" { id 2; depth 200
      sprite { name "spr"; sprite 0; at 3 4; image_speed 0 }
      tile { sprite 0; source 0 0 4 4; at 1 2 }
    }
  }
}
)";

elementcalls::Family Tiles()
{
    elementcalls::Family f;
    f.kind = kElementTile;
    f.fields = [](CLayerElementBase* base) {
        const auto* e = static_cast<CLayerTileElement*>(base);
        return elementcalls::Fields{
            {"sprite", Fmt(e->m_spriteIndex)}, {"x", Fmt(e->m_x)},
            {"y", Fmt(e->m_y)},                {"left", Fmt(e->m_left)},
            {"top", Fmt(e->m_top)},            {"width", Fmt(e->m_width)},
            {"height", Fmt(e->m_height)},      {"xscale", Fmt(e->m_xscale)},
            {"yscale", Fmt(e->m_yscale)},      {"blend", Fmt(uint32_t(e->m_blend))},
            {"alpha", Fmt(e->m_alpha)},        {"visible", e->m_visible ? "1" : "0"},
        };
    };
    // A tile fresh from the pool.
    f.defaults = {{"sprite", "-1"}, {"x", "0"},      {"y", "0"},      {"left", "0"},
                  {"top", "0"},     {"width", "0"},  {"height", "0"}, {"xscale", "1"},
                  {"yscale", "1"},  {"blend", "4294967295"},         {"alpha", "1"},
                  {"visible", "0"}};
    return f;
}

// The element id of the running room's first tile; -1 when none.
int32_t FirstTileId()
{
    if (!g_RunningRoom) return -1;
    for (CLayer* l = g_RunningRoom->m_layers.m_pFirst; l; l = l->m_next)
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e; e = e->m_next)
            if (e->m_type == kElementTile) return e->m_id;
    return -1;
}

// The rows with $t replaced by the label of the room's tile.
std::vector<Row> WithRoomTile(std::vector<Row> rows)
{
    const std::string label = "$#" + std::to_string(FirstTileId());
    for (Row& row : rows)
        for (std::string* text : {&row.call, &row.result, &row.change})
            for (size_t at = text->find("$t"); at != std::string::npos; at = text->find("$t", at + label.size()))
                text->replace(at, 2, label);
    return rows;
}

std::string CountError(const char* name) { return std::string(name) + "() - wrong number of arguments"; }
// The one-field calls name themselves in double quotes.
std::string QuotedCountError(const char* name) { return "\"" + std::string(name) + "\"() - wrong number of arguments"; }

TEST(LayerTileFunctions, CallsOnARunningRoom)
{
    const std::vector<Row> rows = {
        // One argument: any element with the id; two: a tile of that layer.
        {"layer_tile_exists($t)", "number 1"},
        {"layer_tile_exists($spr)", "number 1"},
        {"layer_tile_exists(999)", "number 0"},
        {"layer_tile_exists('Assets', $t)", "number 1"},
        {"layer_tile_exists('Assets', $spr)", "number 0"},
        {"layer_tile_exists('nothing', $t)", "number 0"},
        {"layer_tile_exists()", "number 0", "layer_tile_exists() - takes one or two parameters"},
        {"layer_tile_exists('Assets', $t, 1)", "number 0", "layer_tile_exists() - takes one or two parameters"},

        // Creating: a visible tile with the sprite, place and region given.
        {"$a = layer_tile_create('Assets', 10.5, -4, 0, 16, 32, 8, 8)", "number $a", "",
         "+$a $a.layer=Assets $a.sprite=0 $a.x=10.5 $a.y=-4 $a.left=16 $a.top=32 $a.width=8 $a.height=8 "
         "$a.visible=1"},
        {"layer_get_element_type($a)", "number 7"},
        {"layer_tile_get_region($a)", "array [ 16,32,8,8 ]"},
        // A missing layer is a warning (checked in the log below), not an error.
        {"layer_tile_create('nothing', 0, 0, 0, 0, 0, 1, 1)", "number -1"},
        {"layer_tile_create('Assets', 0, 0, 0, 0, 0, 1)", "number -1", CountError("layer_tile_create")},

        // Setters answer -1 and store what they are given, unchecked.
        {"layer_tile_change($a, 3)", "number -1", "", "$a.sprite=3"},
        {"layer_tile_change($a, -7)", "number -1", "", "$a.sprite=-7"},
        {"layer_tile_xscale($a, 2)", "number -1", "", "$a.xscale=2"},
        {"layer_tile_yscale($a, -3)", "number -1", "", "$a.yscale=-3"},
        {"layer_tile_blend($a, 65280)", "number -1", "", "$a.blend=65280"},
        {"layer_tile_blend($a, -1)", "number -1", "", "$a.blend=4294967295"},
        {"layer_tile_alpha($a, 1.5)", "number -1", "", "$a.alpha=1.5"},
        {"layer_tile_x($a, 20)", "number -1", "", "$a.x=20"},
        {"layer_tile_y($a, 30.25)", "number -1", "", "$a.y=30.25"},
        {"layer_tile_region($a, 1, 2, -3, 4)", "number -1", "", "$a.left=1 $a.top=2 $a.width=-3 $a.height=4"},
        {"layer_tile_visible($a, 0)", "number -1", "", "$a.visible=0"},
        {"layer_tile_visible($a, 0.3)", "number -1", "", "$a.visible=1"},
        // Not a tile, or no element: nothing changes.
        {"layer_tile_x($spr, 5)", "number -1"},
        {"layer_tile_region($spr, 1, 2, 3, 4)", "number -1"},
        {"layer_tile_visible(999, 1)", "number -1"},
        {"layer_tile_change($a)", "number -1", QuotedCountError("layer_tile_change")},
        {"layer_tile_xscale($a, 1, 2)", "number -1", QuotedCountError("layer_tile_xscale")},
        {"layer_tile_visible($a)", "number -1", QuotedCountError("layer_tile_visible")},
        {"layer_tile_region($a, 1, 2, 3)", "number -1", CountError("layer_tile_region")},

        // Getters.
        {"layer_tile_get_sprite($a)", "number -7"},
        {"layer_tile_get_xscale($a)", "number 2"},
        {"layer_tile_get_yscale($a)", "number -3"},
        {"layer_tile_get_blend($a)", "number 4294967295"},
        {"layer_tile_get_alpha($a)", "number 1.50"},
        {"layer_tile_get_x($a)", "number 20"},
        {"layer_tile_get_y($a)", "number 30.25"},
        {"layer_tile_get_visible($a)", "number 1"},
        {"layer_tile_get_region($a)", "array [ 1,2,-3,4 ]"},
        {"layer_tile_get_region($t)", "array [ 0,0,4,4 ]"},
        {"layer_tile_get_x($t)", "number 1"},
        // What they answer for an element that is not a tile.
        {"layer_tile_get_sprite($spr)", "number -1"},
        {"layer_tile_get_xscale($spr)", "number 1"},
        {"layer_tile_get_yscale(999)", "number 1"},
        {"layer_tile_get_blend($spr)", "number 0"},
        {"layer_tile_get_alpha($spr)", "number 0"},
        {"layer_tile_get_x(999)", "number 0"},
        {"layer_tile_get_y($spr)", "number 0"},
        {"layer_tile_get_visible($spr)", "number 0"},
        {"layer_tile_get_region($spr)", "number -1"},
        {"layer_tile_get_x()", "number -1", QuotedCountError("layer_tile_get_x")},
        {"layer_tile_get_region()", "number -1", CountError("layer_tile_get_region")},

        // Removing: marked now, gone after the frame stage; meanwhile the
        // id no longer names a tile, though the room still maps it.
        {"layer_tile_destroy($a)", "number -1", "", "$a.pending=1"},
        {"layer_tile_get_x($a)", "number 0"},
        {"layer_tile_exists('Assets', $a)", "number 0"},
        {"layer_tile_exists($a)", "number 1"},
        {"layer_tile_destroy($a, 1)", "number -1", CountError("layer_tile_destroy")},
        // Any kind of element goes.
        {"layer_tile_destroy($spr)", "number -1"},
    };
    elementcalls::TableRun table(Tiles());
    int frames = 0;
    const auto run = elementcalls::RunGame(kGame, 2, [&](int64_t) {
        if (++frames == 1) {
            table.Start();
            table.Run(WithRoomTile(rows));
            return;
        }
        table.Expect("-$a", "removed once the frame stage ended");
        testsupport::BuiltinCaller caller;
        EXPECT_EQ(caller.CallNumber("layer_tile_exists", {testsupport::Num(table.Id("$a"))}), 0);
        EXPECT_EQ(caller.CallNumber("layer_get_element_type", {testsupport::Num(table.Id("$spr"))}), -1)
            << "the sprite element is gone as well";
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(frames, 2);
    EXPECT_TRUE(run.Contains("layer_tile_create() - could not find specified layer in current room")) << run.log;
}

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }
constexpr uint32_t kBlue = Rgba(0, 0, 255), kRed = Rgba(255, 0, 0), kYellow = Rgba(255, 255, 0), kBlack = Rgba(0, 0, 0);

// A 12 x 4 page: a blue, a red and a yellow 4 x 4 square, side by side.
std::string StripHex()
{
    std::string hex;
    char buf[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) {
            const uint32_t p = x < 4 ? kBlue : x < 8 ? kRed : kYellow;
            std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
            hex += buf;
        }
    return hex;
}

// The room's own tile cuts the red square of the strip and sits at
// (0, 0) over a black background; the test adds and changes tiles through
// the functions.
std::string StripGame()
{
    return R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 12 4 label strip }
textures { texture { raw 12 4 )" +
           StripHex() + R"( } }
sprites { sprite "strip" { size 12 4; frame strip } }
rooms { room "rm" { size 32 32
  layer "Tiles" { id 1; depth 100; tile { sprite 0; source 4 0 4 4; at 0 0 } }
  layer "Back" { id 2; depth 300; background { sprite -1; colour 0xFF000000 } }
} }
)";
}

TEST(LayerTileFunctions, TilesDrawTheirRegion)
{
    struct Probe {
        int x, y;
        uint32_t colour;
        const char* what;
    };
    // The room's tile, moved to (0, 16) and cut to the yellow square; a new
    // tile of the blue square at (20, 4) scaled by 2; a hidden one at (4, 4).
    const std::vector<Probe> probes = {
        {1, 17, kYellow, "the room's tile after layer_tile_region and layer_tile_y"},
        {3, 19, kYellow, "its last texel"},
        {1, 1, kBlack, "where the room's tile was"},
        {5, 21, kBlack, "past the moved tile"},
        {21, 5, kBlue, "the created tile's first texel"},
        {27, 11, kBlue, "the created tile scaled by 2, last texel"},
        {29, 13, kBlack, "past the scaled tile"},
        {5, 5, kBlack, "the hidden tile"},
    };
    std::vector<std::string> failures;
    std::vector<std::string> callErrors;
    bool made = false, read = false;
    solvane::harness::RunOptions options;
    options.frames = 4;
    options.afterTick = [&](int64_t) {
        if (!Graphics::Initialised() || !RoomLink_HasRoom() || !GR_Surface_Exists(g_Run.applicationSurface)) return;
        using testsupport::Num;
        using testsupport::Str;
        if (!made) {
            made = true;
            testsupport::BuiltinCaller c;
            const int32_t roomTile = FirstTileId();
            c.CallNumber("layer_tile_region", {Num(roomTile), Num(8), Num(0), Num(4), Num(4)});
            c.CallNumber("layer_tile_y", {Num(roomTile), Num(16)});
            const double id =
                c.CallNumber("layer_tile_create", {Str("Tiles"), Num(20), Num(4), Num(0), Num(0), Num(0), Num(4), Num(4)});
            c.CallNumber("layer_tile_xscale", {Num(id), Num(2)});
            c.CallNumber("layer_tile_yscale", {Num(id), Num(2)});
            const double hidden =
                c.CallNumber("layer_tile_create", {Str("Tiles"), Num(4), Num(4), Num(0), Num(4), Num(0), Num(4), Num(4)});
            c.CallNumber("layer_tile_visible", {Num(hidden), Num(0)});
            callErrors = c.Errors();
            return;
        }
        if (read) return;
        read = true;
        uint8_t* pixels = GR_Surface_Screenshot_Part(g_Run.applicationSurface, 0, 0, 32, 32);
        ASSERT_NE(pixels, nullptr);
        for (const Probe& p : probes) {
            const uint8_t* at = pixels + 4 * (p.y * 32 + p.x);
            const uint32_t got = Rgba(at[0], at[1], at[2], at[3]);
            if (got != p.colour) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "%s at (%d, %d): %08x, expected %08x", p.what, p.x, p.y, got, p.colour);
                failures.emplace_back(buf);
            }
        }
        MemoryManager::Free(pixels);
    };
    const auto run = solvane::harness::RunDescription(StripGame(), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_TRUE(read) << "no EGL device or no application surface\n" << run.log;
    for (const std::string& e : callErrors) ADD_FAILURE() << "call error: " << e;
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

} // namespace
