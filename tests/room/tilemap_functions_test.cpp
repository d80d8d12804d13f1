// The tilemap, tile and tileset functions called from a packed game's code:
// each call's result, the warning it prints and the room's tilemaps after
// it; the errors that refuse a call; tile words built, stored in a cell and
// taken apart again; and tilemaps and tiles drawn from a draw event.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "core/ValueText.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"
#include "object/EventDispatch.h"
#include "object/RoomLink.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }
const uint32_t kBlack = Rgba(0, 0, 0), kRed = Rgba(255, 0, 0), kGreen = Rgba(0, 255, 0), kBlue = Rgba(0, 0, 255),
               kMagenta = Rgba(255, 0, 255);

// The page: four 8 x 8 tiles in a row, magenta (never shown), red, green, blue.
std::string PageHex()
{
    const uint32_t colours[4] = {kMagenta, kRed, kGreen, kBlue};
    std::string hex;
    char word[9];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t c = colours[x / 8];
            std::snprintf(word, sizeof word, "%02X%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
            hex += word;
        }
    return hex;
}

// Assembly that pushes a call's result; arguments are assembly that pushes one value each.
std::string Call(const std::string& name, const std::vector<std::string>& args = {})
{
    std::string out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it + "; ";
    return out + "call " + name + ", " + std::to_string(args.size());
}
std::string N(double d)
{
    char text[64];
    std::snprintf(text, sizeof text, "push.d %.17g; conv.d.v", d);
    return text;
}
std::string S(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v"; }
std::string V(const std::string& name) { return "push.v self." + name; }

// Ground (id 1, x offset 20) brings a 4 x 3 tilemap of tileset 0; Empty (id
// 2) has no elements; the controller stands on Things (id 3). Tileset 0 has
// four tiles and sprite 0 as its collision mask; tileset 1 animates tile 2
// and has no mask sprite. Room 1, "far", is never entered: its layer Far
// holds a 3 x 1 tilemap.
// The game has a variables chunk, as every real one has: the tables it sets
// up are what make a script error stop the running script, so the refusals
// must not lean on tables an earlier test of the program left behind.
std::string Game(const std::string& create, const std::string& draw = "")
{
    return R"(
header { version 17; speed 60; room_order 0; max_instance_id 100100 }
texture_pages { page 0 0 0 32 8 label whole }
textures { texture { png 32 8 )" +
           PageHex() + R"( } }
sprites {
  sprite "spr_mask" { size 32 8; frames 1 }
  sprite "spr_same" { size 32 8; frames 1 }
  sprite "spr_small" { size 8 8; frames 1 }
}
backgrounds {
  tileset "ts" { page whole; size 8 8; columns 4; sprite 0; frame_length 100000; tile 0; tile 1; tile 2; tile 3 }
  tileset "ts_anim" { page whole; size 8 8; columns 4; frame_length 100000; tile 0 0; tile 1 1; tile 2 3; tile 0 3 }
}
variables { instance "unused" }
code {
  entry "create" { asm {
)" + create + R"(exit
  } }
  entry "draw" { asm {
)" + draw + R"(exit
  } }
}
objects { object "ctl" { event create 0 "create"; event draw 0 "draw" } }
rooms { room "r" { size 64 48; speed 60
  instance { object 0; id 100001 }; creation_order 100001
  layer "Things" { id 3; depth 0; instances 100001 }
  layer "Ground" { id 1; depth 100; offset 20 0
    tilemap 0 4 3 { cells 1 2 3 0 268435457 536870914 1073741827 0 0 0 0 2147483649 } }
  layer "Empty" { id 2; depth 200 }
}
  room "far" { size 64 48; layer "Far" { id 10; depth 0; tilemap 0 3 1 { cells 1 2 3 } } }
}
)";
}

// The tilemaps of the running room by id: "#id WxH (x,y) ts T" with the
// mask and collision sprite when not their defaults, "removed" for one
// waiting for removal, and the cells in hex by rows; and the global mask
// under "global" when not its default.
using State = std::map<std::string, std::string>;

// Element ids go on counting from run to run: tilemaps are shown by the
// order in which the run first met them, from 1.
std::map<int32_t, int32_t>& Labels()
{
    static std::map<int32_t, int32_t> labels;
    return labels;
}
int32_t Label(int32_t id)
{
    auto [it, added] = Labels().emplace(id, int32_t(Labels().size()) + 1);
    return it->second;
}

State Tilemaps()
{
    State out;
    char text[96];
    for (CLayer* l = g_RunningRoom ? g_RunningRoom->m_layers.m_pFirst : nullptr; l; l = l->m_next)
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e; e = e->m_next) {
            if ((e->m_type & 0xFFFF) != kElementTilemap) continue;
            const auto* t = static_cast<CLayerTilemapElement*>(e);
            const int32_t label = Label(t->m_id);
            std::snprintf(text, sizeof text, "#%d %dx%d (%g,%g) ts %d", label, t->m_width, t->m_height,
                          double(t->m_x), double(t->m_y), t->m_tilesetIndex);
            std::string& line = out["#" + std::to_string(label)] = text;
            if (t->m_mask != 0x7FFFFFFF) line += " mask " + std::to_string(t->m_mask);
            if (t->m_collisionMaskSprite != -1) line += " cm " + std::to_string(t->m_collisionMaskSprite);
            if (e->m_type != kElementTilemap) line += " removed";
            line += " [";
            for (int y = 0; t->m_pCells && y < t->m_height; ++y)
                for (int x = 0; x < t->m_width; ++x) {
                    std::snprintf(text, sizeof text, "%s%x", x ? " " : y ? "/" : "", t->m_pCells[x + y * t->m_width]);
                    line += text;
                }
            line += "]";
        }
    if (CLayerManager::m_TiledataMask != 0x7FFFFFFF)
        out["global"] = "global " + std::to_string(CLayerManager::m_TiledataMask);
    return out;
}

// The state before with the row's changes: entries separated by " | ",
// each replacing the one of its key (its first word); a key alone removes it.
State Changed(State state, const std::string& changes)
{
    size_t at = 0;
    while (at < changes.size()) {
        size_t end = changes.find(" | ", at);
        if (end == std::string::npos) end = changes.size();
        const std::string entry = changes.substr(at, end - at);
        const std::string key = entry.substr(0, entry.find(' '));
        if (key == entry) state.erase(key);
        else state[key] = entry;
        at = end + 3;
    }
    return state;
}

// What the game reported at each probe: the value, the warnings printed
// since the last probe, and the tilemaps.
struct Seen {
    std::string value, warnings;
    State state;
};

std::vector<Seen>& Probes()
{
    static std::vector<Seen> probes;
    return probes;
}
std::string& PendingWarnings()
{
    static std::string text;
    return text;
}

void F_TestProbe(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetUndefined(&result);
    Seen s;
    s.state = Tilemaps();
    // Numbers and references as they print (a tilemap by its label); other
    // kinds after their kind's name.
    if (argc > 0 && args[0].Kind() == VALUE_REF && args[0].v64 >> 32 == 0x100000C && int32_t(args[0].v64) >= 0)
        s.value = "ref tilemap " + std::to_string(Label(int32_t(args[0].v64)));
    else if (argc > 0) {
        const bool plain = args[0].Kind() == VALUE_REAL || args[0].Kind() == VALUE_REF;
        s.value = (plain ? "" : std::string(KindName(&args[0])) + " ") + STRING_RValueText(&args[0]);
    }
    s.warnings.swap(PendingWarnings());
    Probes().push_back(s);
}

// Runs the game with test_probe registered, collecting warnings between probes.
solvane::harness::RunResult RunProbed(const std::string& game, int frames,
                                      std::function<void(int64_t)> afterTick = {})
{
    Function_Add("test_probe", F_TestProbe, 1, false);
    Probes().clear();
    PendingWarnings().clear();
    Labels().clear();
    // A target room set by an earlier game of this program would outlive it.
    CLayerManager::m_nTargetRoom = -1;
    solvane::harness::RunOptions options;
    options.frames = frames;
    options.onLine = [](const std::string& line) {
        const size_t at = line.find(" : ");
        if (line.rfind("Warning", 0) == 0 && at != std::string::npos) PendingWarnings() += line.substr(at + 3);
    };
    options.afterTick = std::move(afterTick);
    return solvane::harness::RunDescription(game, options);
}

std::string Probe(const std::string& value) { return value + "; call test_probe, 1; popnull.v\n"; }

// One call of the table: assembly pushing its result (kept in self.KEEP
// when keep is given), the value shown, the warning it prints and what it
// changes in the tilemaps (see Changed; "" for nothing).
struct Row {
    std::string call;
    const char* keep;
    const char* value;
    const char* warning;
    const char* state;
};

const char* kGround = "#1 4x3 (0,0) ts 0 [1 2 3 0/10000001 20000002 40000003 0/0 0 0 80000001]";

// Runs the rows, after `setup`, from the controller's create event in one
// game and checks each against what the game reported.
void CheckRows(const std::vector<Row>& rows, const std::string& setup, std::function<void(int64_t)> afterTick = {})
{
    std::string create = setup;
    for (const Row& r : rows)
        create += r.keep ? Probe(r.call + "; pop.v.v self." + r.keep + "; " + V(r.keep)) : Probe(r.call);
    const auto run = RunProbed(Game(create), 1, std::move(afterTick));
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(Probes().size(), rows.size()) << run.log;
    State expected;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Seen& s = Probes()[i];
        SCOPED_TRACE("row " + std::to_string(i + 1) + ": " + rows[i].call);
        EXPECT_EQ(s.value, rows[i].value);
        EXPECT_EQ(s.warnings, rows[i].warning);
        expected = Changed(expected, rows[i].state);
        EXPECT_EQ(s.state, expected);
        expected = s.state;
    }
}

TEST(TilemapFunctions, EachCallsResultWarningAndTilemapsAfterIt)
{
    const std::string t = V("t"), n = V("n"), m = V("m"), z = V("z");
    const std::vector<Row> rows = {
        // Finding a layer's tilemap: by name in any case, by id; none on a
        // layer without one; a warning for a missing layer.
        {Call("layer_tilemap_get_id", {S("Ground")}), "t", "ref tilemap 1", "", kGround},
        {Call("layer_tilemap_get_id", {S("gROUND")}), nullptr, "ref tilemap 1", "", ""},
        {Call("layer_tilemap_get_id", {N(1)}), nullptr, "ref tilemap 1", "", ""},
        {Call("layer_tilemap_get_id", {S("Empty")}), nullptr, "ref tilemap -1", "", ""},
        {Call("layer_tilemap_get_id", {S("Nope")}), nullptr, "ref tilemap -1",
         "layer_tilemap_get_id() - specified tilemap not found\n", ""},
        {Call("layer_tilemap_exists", {S("Ground"), t}), nullptr, "1", "", ""},
        {Call("layer_tilemap_exists", {S("Ground"), N(-5)}), nullptr, "0", "", ""},
        {Call("layer_tilemap_exists", {S("Nope"), t}), nullptr, "0",
         "layer_tilemap_exists() - specified tilemap not found\n", ""},
        // Creating: zeroed cells; the last unnamed tilemap is the layer's.
        {Call("layer_tilemap_create", {S("Empty"), N(4), N(8), N(0), N(3), N(2)}), "n", "ref tilemap 2",
         "", "#2 3x2 (4,8) ts 0 [0 0 0/0 0 0]"},
        {Call("layer_tilemap_create", {N(2), N(0), N(0), N(1), N(1), N(1)}), "m", "ref tilemap 3",
         "", "#3 1x1 (0,0) ts 1 [0]"},
        // New elements go in front of a layer's others: the first made is last.
        {Call("layer_tilemap_get_id", {S("Empty")}), nullptr, "ref tilemap 2", "", ""},
        // Destroyed in the running room: marked now, gone after the stage.
        {Call("layer_tilemap_destroy", {m}), nullptr, "-1", "", "#3 1x1 (0,0) ts 1 removed [0]"},
        {Call("layer_tilemap_exists", {S("Empty"), m}), nullptr, "0", "", ""},
        {Call("tilemap_get_width", {m}), nullptr, "-1", "", ""},
        {Call("layer_tilemap_get_id", {S("Empty")}), nullptr, "ref tilemap 2", "", ""},
        // Tileset, position and size.
        {Call("tilemap_tileset", {n, N(1)}), nullptr, "-1", "", "#2 3x2 (4,8) ts 1 [0 0 0/0 0 0]"},
        {Call("tilemap_get_tileset", {n}), nullptr, "ref tileset ts_anim", "", ""},
        {Call("tilemap_get_tileset", {N(-5)}), nullptr, "ref tileset -1", "", ""},
        {Call("tilemap_x", {n, N(100)}), nullptr, "-1", "", "#2 3x2 (100,8) ts 1 [0 0 0/0 0 0]"},
        {Call("tilemap_y", {n, N(2.5)}), nullptr, "-1", "", "#2 3x2 (100,2.5) ts 1 [0 0 0/0 0 0]"},
        {Call("tilemap_get_x", {n}), nullptr, "100", "", ""},
        {Call("tilemap_get_y", {n}), nullptr, "2.50", "", ""},
        {Call("tilemap_get_width", {t}), nullptr, "4", "", ""},
        {Call("tilemap_get_height", {t}), nullptr, "3", "", ""},
        {Call("tilemap_get_tile_width", {t}), nullptr, "8", "", ""},
        {Call("tilemap_get_tile_height", {n}), nullptr, "8", "", ""},
        {Call("tilemap_get_x", {N(-5)}), nullptr, "-1", "", ""},
        // Reading cells: unsigned, bit 31 included; outside the map -1.
        {Call("tilemap_get", {t, N(0), N(1)}), nullptr, "268435457", "", ""},
        {Call("tilemap_get", {t, N(3), N(2)}), nullptr, "2147483649", "", ""},
        {Call("tilemap_get", {t, N(4), N(0)}), nullptr, "-1", "", ""},
        {Call("tilemap_get", {t, N(0), N(-1)}), nullptr, "-1", "", ""},
        {Call("tilemap_get", {N(-5), N(0), N(0)}), nullptr, "-1",
         "tilemap_get() - couldn't find specified tilemap\n", ""},
        // Writing cells: inside the map and the tileset only.
        {Call("tilemap_set", {t, N(2), N(3), N(0)}), nullptr, "bool 1",
         "", "#1 4x3 (0,0) ts 0 [1 2 3 2/10000001 20000002 40000003 0/0 0 0 80000001]"},
        {Call("tilemap_set", {t, N(1), N(4), N(0)}), nullptr, "bool 0", "", ""},
        {Call("tilemap_set", {t, N(4), N(0), N(0)}), nullptr, "bool 0",
         "tilemap_set() - tile index outside tile set size\n", ""},
        {Call("tilemap_set", {N(-5), N(1), N(0), N(0)}), nullptr, "bool 0",
         "tilemap_set() - couldn't find specified tilemap\n", ""},
        // The global mask hides the index from the count test, but the word
        // stored must still name a tile of the tileset.
        {Call("tilemap_set_global_mask", {N(0)}), nullptr, "-1", "", "global 0"},
        {Call("tilemap_get_global_mask"), nullptr, "0", "", ""},
        {Call("tilemap_set", {t, N(5), N(0), N(0)}), nullptr, "bool 0",
         "tilemap_set() - tile index outside tile set size\n", ""},
        {Call("tilemap_set", {t, N(268435459), N(0), N(0)}), nullptr, "bool 1",
         "", "#1 4x3 (0,0) ts 0 [10000003 2 3 2/10000001 20000002 40000003 0/0 0 0 80000001]"},
        {Call("tilemap_set_global_mask", {N(2147483647)}), nullptr, "-1", "", "global"},
        {Call("tilemap_get_global_mask"), nullptr, "2147483647", "", ""},
        // The tilemap's mask and frame.
        {Call("tilemap_set_mask", {t, N(3)}), nullptr, "-1",
         "", "#1 4x3 (0,0) ts 0 mask 3 [10000003 2 3 2/10000001 20000002 40000003 0/0 0 0 80000001]"},
        {Call("tilemap_get_mask", {t}), nullptr, "3", "", ""},
        {Call("tilemap_get_mask", {N(-5)}), nullptr, "-1",
         "tilemap_get_mask() - couldn't find specified tilemap\n", ""},
        {Call("tilemap_set_mask", {N(-5), N(1)}), nullptr, "-1",
         "tilemap_set_mask() - couldn't find specified tilemap\n", ""},
        {Call("tilemap_set_mask", {t, N(2147483647)}), nullptr, "-1",
         "", "#1 4x3 (0,0) ts 0 [10000003 2 3 2/10000001 20000002 40000003 0/0 0 0 80000001]"},
        {Call("tilemap_get_frame", {t}), nullptr, "0", "", ""},
        {Call("tilemap_get_frame", {N(-5)}), nullptr, "-1",
         "tilemap_get_frame() - couldn't find specified tilemap\n", ""},
        // Points to cells: the map at x 100 on a layer offset by 20, tiles of
        // 8: columns from 120, both axes tested by every function.
        {Call("tilemap_x", {t, N(100)}), nullptr, "-1",
         "", "#1 4x3 (100,0) ts 0 [10000003 2 3 2/10000001 20000002 40000003 0/0 0 0 80000001]"},
        {Call("tilemap_get_cell_x_at_pixel", {t, N(127.9), N(5)}), nullptr, "0", "", ""},
        {Call("tilemap_get_cell_x_at_pixel", {t, N(128), N(5)}), nullptr, "1", "", ""},
        {Call("tilemap_get_cell_x_at_pixel", {t, N(119.5), N(5)}), nullptr, "-1", "", ""},
        {Call("tilemap_get_cell_x_at_pixel", {t, N(130), N(-1)}), nullptr, "-1", "", ""},
        {Call("tilemap_get_cell_y_at_pixel", {t, N(130), N(23.9)}), nullptr, "2", "", ""},
        {Call("tilemap_get_cell_y_at_pixel", {t, N(130), N(24)}), nullptr, "-1", "", ""},
        {Call("tilemap_get_at_pixel", {t, N(121), N(9)}), nullptr, "268435457", "", ""},
        {Call("tilemap_get_at_pixel", {N(-5), N(0), N(0)}), nullptr, "-1",
         "tilemap_get_at_pixel() - couldn't find specified tilemap\n", ""},
        {Call("tilemap_set_at_pixel", {t, N(3), N(145), N(17)}), nullptr, "bool 1",
         "", "#1 4x3 (100,0) ts 0 [10000003 2 3 2/10000001 20000002 40000003 0/0 0 0 3]"},
        {Call("tilemap_set_at_pixel", {t, N(9), N(121), N(1)}), nullptr, "bool 0",
         "tilemap_set_at_pixel() - tile index outside tile set count\n", ""},
        {Call("tilemap_set_at_pixel", {t, N(1), N(0), N(0)}), nullptr, "bool 0", "", ""},
        // Clearing and resizing keep the tileset's tiles and the cells' places.
        {Call("tilemap_clear", {n, N(2)}), nullptr, "-1", "", "#2 3x2 (100,2.5) ts 1 [2 2 2/2 2 2]"},
        {Call("tilemap_clear", {n, N(7)}), nullptr, "-1", "tilemap_clear() - tile index outside tile set size\n", ""},
        {Call("tilemap_set", {n, N(1), N(2), N(1)}), nullptr, "bool 1", "", "#2 3x2 (100,2.5) ts 1 [2 2 2/2 2 1]"},
        {Call("tilemap_set_width", {n, N(5)}), nullptr, "-1", "", "#2 5x2 (100,2.5) ts 1 [2 2 2 0 0/2 2 1 0 0]"},
        {Call("tilemap_set_width", {n, N(5)}), nullptr, "-1", "", ""},
        {Call("tilemap_set_width", {n, N(0)}), nullptr, "-1", "", "#2 1x2 (100,2.5) ts 1 [2/2]"},
        {Call("tilemap_set_height", {n, N(3)}), nullptr, "-1", "", "#2 1x3 (100,2.5) ts 1 [2/2/0]"},
        {Call("tilemap_set_height", {n, N(-4)}), nullptr, "-1", "", "#2 1x1 (100,2.5) ts 1 [2]"},
        // A map of no cells takes nothing until it is given a size.
        {Call("layer_tilemap_create", {S("Empty"), N(0), N(0), N(0), N(0), N(0)}), "z", "ref tilemap 4", "",
         "#4 0x0 (0,0) ts 0 []"},
        {Call("tilemap_set", {z, N(1), N(0), N(0)}), nullptr, "bool 0",
         "tilemap_set() - tilemap is 0 by 0, not setting anything\n", ""},
        {Call("tilemap_set_width", {z, N(3)}), nullptr, "-1", "", "#4 3x1 (0,0) ts 0 [0 0 0]"},
        // The collision-mask sprite: the tileset's until one of its size is set.
        {Call("layer_tilemap_get_colmask", {t}), nullptr, "ref sprite spr_mask", "", ""},
        {Call("layer_tilemap_set_colmask", {t, N(1)}), nullptr, "0",
         "", "#1 4x3 (100,0) ts 0 cm 1 [10000003 2 3 2/10000001 20000002 40000003 0/0 0 0 3]"},
        {Call("layer_tilemap_get_colmask", {t}), nullptr, "ref sprite spr_same", "", ""},
        {Call("layer_tilemap_set_colmask", {n, N(1)}), nullptr, "-1", "", ""},
        {Call("layer_tilemap_get_colmask", {n}), nullptr, "ref sprite -1", "", ""},
        // Tilesets.
        {Call("tileset_get_name", {N(1)}), nullptr, "string ts_anim", "", ""},
        {Call("tileset_get_name", {N(9)}), nullptr, "string <undefined>", "", ""},
        {Call("typeof", {Call("tileset_get_texture", {N(0)})}), nullptr, "string ptr", "", ""},
        {Call("tileset_get_info", {N(1)}), nullptr,
         "struct { width : 32, height : 8, texture : 0, tile_width : 8, tile_height : 8, "
         "tile_horizontal_separator : 0, tile_vertical_separator : 0, tile_border_x : 0, tile_border_y : 0, "
         "tile_columns : 4, tile_count : 4, frame_count : 2, frame_length_ms : 100, frames : { 2 : [ 2,3 ] }, "
         "sprite_index : -1 }",
         "", ""},
        {Call("tileset_get_info", {N(9)}), nullptr, "undefined undefined", "", ""},
        // Tile words.
        {Call("tile_set_index", {N(0), N(524288)}), nullptr, "524288", "", ""},
        {Call("tile_get_index", {N(524288)}), nullptr, "0", "", ""},
        {Call("tile_set_index", {N(1879048197), N(-1)}), nullptr, "-1", "", ""},
        {Call("tile_set_flip", {N(5), N(0.5)}), nullptr, "5", "", ""},
        {Call("tile_set_flip", {N(5), N(0.51)}), nullptr, "536870917", "", ""},
        {Call("tile_set_empty", {N(1879048197)}), nullptr, "1879048192", "", ""},
        {Call("tile_get_empty", {N(1879048192)}), nullptr, "1", "", ""},
        {Call("tile_get_empty", {N(1879048197)}), nullptr, "0", "", ""},
        {Call("tile_set_mirror", {N(2147483649.0), N(0)}), nullptr, "-2147483647", "", ""},
        {Call("tile_set_rotate", {N(1), N(1)}), nullptr, "1073741825", "", ""},
    };
    State afterStage;
    CheckRows(rows, "", [&](int64_t) { afterStage = Tilemaps(); });
    EXPECT_EQ(afterStage.count("#3"), 0u) << "the destroyed tilemap outlived the frame stage";
    EXPECT_EQ(afterStage.count("#2"), 1u);
}

// Through the target room, the template of room "far": its tilemap's cells,
// still encoded in the game data, are decoded when first reached; a
// destroyed tilemap goes at once; the running room stays as it was.
TEST(TilemapFunctions, ATargetRoomsTilemapIsEditedAndDestroyedThere)
{
    const std::string f = V("f");
    const std::vector<Row> rows = {
        {Call("layer_tilemap_get_id", {S("Far")}), "f", "ref tilemap 2", "", kGround},
        {Call("tilemap_get", {f, N(1), N(0)}), nullptr, "2", "", ""},
        {Call("tilemap_set", {f, N(3), N(0), N(0)}), nullptr, "bool 1", "", ""},
        {Call("tilemap_get", {f, N(0), N(0)}), nullptr, "3", "", ""},
        {Call("tilemap_set_width", {f, N(4)}), nullptr, "-1", "", ""},
        {Call("tilemap_get", {f, N(2), N(0)}), nullptr, "3", "", ""},
        {Call("tilemap_get", {f, N(3), N(0)}), nullptr, "0", "", ""},
        {Call("layer_tilemap_destroy", {f}), nullptr, "-1", "", ""},
        {Call("layer_tilemap_exists", {S("Far"), f}), nullptr, "0", "", ""},
        {Call("tilemap_get_width", {f}), nullptr, "-1", "", ""},
        {Call("layer_tilemap_get_id", {S("Far")}), nullptr, "ref tilemap -1", "", ""},
        {Call("layer_reset_target_room") + "; popnull.v; " + Call("layer_tilemap_get_id", {S("Far")}), nullptr,
         "ref tilemap -1", "layer_tilemap_get_id() - specified tilemap not found\n", ""},
    };
    CheckRows(rows, Call("layer_set_target_room", {N(1)}) + "; popnull.v\n");
}

} // namespace

namespace {

// Refusals end the game with their error: each is called in a game of its own.
TEST(TilemapFunctions, RefusalsRaiseTheirErrors)
{
    const std::string t = Call("layer_tilemap_get_id", {S("Ground")});
    const std::string noTileset = Call("tilemap_tileset", {t, N(9)}) + "; popnull.v\n";
    const struct {
        std::string code;
        const char* error;
    } cases[] = {
        {Call("tilemap_set", {t, N(1), N(0)}), "tilemap_set() - wrong number of arguments\n"},
        {Call("tilemap_get_width", {t, N(1)}), "tilemap_get_width() - wrong number of arguments"},
        {Call("tile_get_index", {N(1), N(2)}), "tilemap_tile_get_index() - wrong number of arguments"},
        {Call("tile_set_index", {N(1)}), "tile_set_index() - wrong number of arguments"},
        // Registered with one argument, these need two and say so.
        {Call("tilemap_set_width", {t}), "tilemap_set_width() - wrong number of arguments"},
        {Call("tilemap_set_height", {t}), "tilemap_set_height() - wrong number of arguments"},
        {Call("layer_tilemap_get_colmask"), "layer_tilemap_get_colmask() - wrong number of arguments"},
        {Call("layer_tilemap_set_colmask", {t}), "layer_tilemap_set_colmask() - wrong number of arguments"},
        {Call("layer_tilemap_create", {S("Nope"), N(0), N(0), N(0), N(2), N(2)}),
         "layer_tilemap_create() - could not find specified layer in current room\n"},
        // Sizes that cannot be allocated as given.
        {Call("layer_tilemap_create", {S("Empty"), N(0), N(0), N(0), N(-1), N(5)}),
         "layer_tilemap_create() - tilemap size -1 by 5 is out of range\n"},
        {Call("layer_tilemap_create", {S("Empty"), N(0), N(0), N(0), N(100000), N(100000)}),
         "layer_tilemap_create() - tilemap size 100000 by 100000 is out of range\n"},
        {Call("tilemap_set_width", {t, N(100000000)}), "tilemap_set_width() - tilemap size 100000000 by 3 is out of range\n"},
        {Call("layer_tilemap_set_colmask", {t, N(2)}),
         "layer_tilemap_set_colmask size mismatch, expecting 32 by 8 and received 8 by 8\n"},
        {Call("layer_tilemap_set_colmask", {t, N(7)}),
         "layer_tilemap_set_colmask argument 2 invalid reference to (sprite) - requested 7 max is 3"},
        {noTileset + Call("tilemap_get_tile_width", {t}), "tilemap_get_tile_width() - could not find tileset for this map"},
        {noTileset + Call("tilemap_get_tile_height", {t}), "tilemap_get_tile_height() - could not find tileset for this map"},
        {noTileset + Call("tilemap_get_cell_x_at_pixel", {t, N(0), N(0)}),
         "tilemap_get_cell_x_at_pixel() - could not find tileset for this map"},
        {noTileset + Call("tilemap_set_at_pixel", {t, N(1), N(0), N(0)}),
         "tilemap_set_at_pixel() - could not find tileset for this map\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const auto run = RunProbed(Game(Probe(c.code)), 1);
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_TRUE(run.Contains(c.error)) << run.log;
        EXPECT_TRUE(Probes().empty()) << "the call returned\n" << run.log;
    }
}

// Every mirror, flip and rotate combination with two indices: the word built
// by the setters, stored in a cell and read back whole and bit by bit.
TEST(TilemapFunctions, TileBitsRoundTripThroughACell)
{
    const std::string cell = Call("tilemap_get", {V("n"), N(0), N(0)});
    std::string create = Call("layer_tilemap_create", {S("Empty"), N(0), N(0), N(0), N(1), N(1)}) + "; pop.v.v self.n\n";
    std::vector<std::string> expected;
    for (uint32_t index : {1u, 3u})
        for (uint32_t bits = 0; bits < 8; ++bits) {
            const bool mirror = bits & 1, flip = bits & 2, rotate = bits & 4;
            std::string word = Call("tile_set_index", {N(0), N(index)});
            word = Call("tile_set_mirror", {word, N(mirror)});
            word = Call("tile_set_flip", {word, N(flip)});
            word = Call("tile_set_rotate", {word, N(rotate)});
            create += Probe(Call("tilemap_set", {V("n"), word, N(0), N(0)}));
            create += Probe(cell);
            for (const char* getter : {"tile_get_index", "tile_get_mirror", "tile_get_flip", "tile_get_rotate"})
                create += Probe(Call(getter, {cell}));
            const uint32_t packed = index | (mirror ? 0x10000000u : 0) | (flip ? 0x20000000u : 0) | (rotate ? 0x40000000u : 0);
            for (const std::string& v : {std::string("bool 1"), std::to_string(packed), std::to_string(index),
                                         std::to_string(int(mirror)), std::to_string(int(flip)), std::to_string(int(rotate))})
                expected.push_back(v);
        }
    // The widest index survives the word functions, though no tileset has it.
    create += Probe(Call("tile_get_index", {Call("tile_set_index", {N(0x7FFFF | 0x40000000), N(0x7FFFF)})}));
    expected.push_back("524287");
    const auto run = RunProbed(Game(create), 1);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    std::vector<std::string> seen;
    for (const Seen& s : Probes()) seen.push_back(s.value);
    EXPECT_EQ(seen, expected);
}

uint32_t Pixel(int x, int y)
{
    uint8_t p[4] = {};
    EXPECT_TRUE(Graphics::ReadPixels(x, y, 1, 1, p));
    return Rgba(p[0], p[1], p[2], p[3]);
}

// A draw event draws Ground's tilemap at (0, 24), whatever its position and
// layer offset, and single tiles: from tileset 0 mirrored, and tile 2 of the
// animated tileset in frames 1 and 0; an index beyond the tileset, a
// missing tileset and a missing tilemap draw nothing and warn.
TEST(TilemapFunctions, DrawTilemapAndDrawTileFromADrawEvent)
{
    const std::string t = Call("layer_tilemap_get_id", {S("Ground")});
    const std::string create = Call("tilemap_x", {t, N(30)}) + "; popnull.v\n";
    std::string draw = Call("draw_tilemap", {t, N(0), N(24)}) + "; popnull.v\n" +
                       Call("draw_tilemap", {N(-5), N(0), N(0)}) + "; popnull.v\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{N(0), N(268435459), N(0), N(40), N(0)}, {N(1), N(2), N(1), N(48), N(0)},
          {N(1), N(2), N(0), N(48), N(8)}, {N(0), N(9), N(0), N(56), N(0)}, {N(7), N(1), N(0), N(56), N(8)}})
        draw += Call("draw_tile", args) + "; popnull.v\n";
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } probes[] = {
        {3, 27, kRed, "cell (0, 0)"},
        {11, 27, kGreen, "cell (1, 0)"},
        {19, 27, kBlue, "cell (2, 0)"},
        {27, 27, kBlack, "cell (3, 0), empty"},
        {4, 36, kRed, "cell (0, 1), mirrored"},
        {12, 36, kGreen, "cell (1, 1), flipped"},
        {20, 36, kBlue, "cell (2, 1), rotated"},
        {28, 44, kRed, "cell (3, 2), bit 31 masked off by the global mask"},
        {35, 27, kBlack, "nothing beyond the map"},
        {43, 3, kBlue, "tile 3 mirrored"},
        {51, 3, kBlue, "animated tile 2, frame 1"},
        {51, 11, kGreen, "animated tile 2, frame 0"},
        {59, 3, kBlack, "index beyond the tileset"},
        {59, 11, kBlack, "missing tileset"},
    };
    std::vector<std::string> failures;
    bool drawn = false;
    const auto run = RunProbed(Game(create, draw), 3, [&](int64_t) {
        if (drawn || !Graphics::Initialised() || !RoomLink_HasRoom()) return;
        drawn = true;
        GR_D3D_Set_View_Port(0, 0, 64, 48);
        GR_D3D_Set_View_Area(0, 0, 64, 48, 0);
        Graphics::Clear(kBlack, 1.0f, 0, 7);
        Perform_Event_All(8, 0);
        Graphics::Flush();
        for (const auto& p : probes) {
            const uint32_t got = Pixel(p.x, p.y);
            if (got != p.colour) {
                char text[160];
                std::snprintf(text, sizeof text, "%s at (%d, %d): %08x, expected %08x", p.what, p.x, p.y, got, p.colour);
                failures.emplace_back(text);
            }
        }
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_TRUE(drawn) << "no EGL device\n" << run.log;
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_TRUE(run.Contains("draw_tile() - tile index outside tile set size\n")) << run.log;
    EXPECT_TRUE(run.Contains("draw_tile() - couldn't find specified tilemap\n")) << run.log;
    EXPECT_TRUE(run.Contains("draw_tilemap() - couldn't find specified tilemap\n")) << run.log;
}

} // namespace
