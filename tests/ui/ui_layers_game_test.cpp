// UI layers from the game data: a packed game with a GUI-space and a
// view-space layer. Captured frames are judged against positions worked
// out here by plain flexbox arithmetic for simple rows and columns (no
// Yoga): a row of icons justified to the end of the GUI width, laid out
// again when the GUI size changes; a panel that clips an oversized sprite;
// and a text element whose width a measure method in game code decides.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "support/BuiltinCaller.h"
#include "support/SquarePages.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Rgb;

constexpr int kW = 200, kH = 100;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Rgb At(int x, int y) const
    {
        const uint8_t* p = &rgba[size_t(4 * (y * width + x))];
        return {p[0], p[1], p[2]};
    }
};

Picture ReadPng(const fs::path& path)
{
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGBA;
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        p.rgba.clear();
        return p;
    }
    p.width = int(image.width), p.height = int(image.height);
    return p;
}

// Sprites 0 black, 1 red, 2 green, 3 blue (8 x 8); font 0 draws "H" as a
// solid white 8 x 8 square.
std::string Game(const std::string& uiLayers)
{
    return R"(
header { version 17; room_order 0; window 200 100 }
texture_pages { page 0 0 0 8 8 label black; page 0 8 0 8 8 label red; page 0 16 0 8 8 label green
                page 0 24 0 8 8 label blue; page 0 32 0 8 8 label white }
textures { texture { raw 40 8 )" +
           testsupport::SquaresPageHex(
               {testsupport::kBlack, testsupport::kRed, testsupport::kGreen, testsupport::kBlue, testsupport::kWhite}) +
           R"( } }
sprites {
  sprite "black" { size 8 8; frame black }
  sprite "red" { size 8 8; frame red }
  sprite "green" { size 8 8; frame green }
  sprite "blue" { size 8 8; frame blue }
}
fonts { font "f" { size 8; page white; glyph "H" 0 0 8 8 8 0 0 } }
global_init { code "init" }
scripts { script "measure" code "qbl_Script_measure" }
code {
  entry "qbl_Script_measure" { asm {
    push.s "{\"width\":24}"; conv.s.v; call json_parse, 1; ret.v
  } }
  entry "init" { asm {
    push.s "label"; conv.s.v
    push.s "world"; conv.s.v; call layer_get_flexpanel_node, 1
    call flexpanel_node_get_child, 2; pop.v.v global.label
    push.i 100000; conv.i.v; call "@@NewObject@@", 0; call method, 2
    push.v global.label; call flexpanel_node_set_measure_function, 2; popnull.v
    exit
  } }
}
rooms { room "rm" { size 200 100
  layer "Back" { id 2; depth 300; background { visible on; sprite 0; stretch on } }
} }
)" + uiLayers;
}

const char* const kLayers = R"(
ui_layers {
  layer "hud" { space gui
    direction row; justify flex_end; align_items flex_start; padding 10; gap 0 10
    panel "a" { sprite 1 { scale 2 2 } }
    panel "b" { sprite 2 { scale 2 2 } }
    panel "c" { sprite 3 { scale 2 2 } }
  }
  layer "world" { space view
    direction column; align_items flex_start
    panel "label" { text 0 "HHHHHHHH" { stretch width } }
    panel "clip" { position_type absolute; left 10; top 40; width 20; height 20; clip on
                   sprite 1 { scale 4 4 } }
  }
}
)";

struct Box {
    const char* what;
    int left, top, right, bottom;  // inclusive, in screen pixels
    Rgb colour;
};

// Interior pixels (one pixel in from each edge) must show the box's
// colour, and the pixels just outside its left and right edges must not.
void ExpectBoxes(const Picture& p, const std::vector<Box>& boxes, const char* frame)
{
    ASSERT_EQ(p.width, kW) << frame;
    ASSERT_EQ(p.height, kH) << frame;
    auto same = [](Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2; };
    for (const Box& b : boxes) {
        int wrong = 0;
        for (int y = b.top + 1; y < b.bottom; ++y)
            for (int x = b.left + 1; x < b.right; ++x)
                if (!same(p.At(x, y), b.colour)) ++wrong;
        EXPECT_EQ(wrong, 0) << frame << ": " << b.what << " has pixels of another colour inside";
        const int mid = (b.top + b.bottom) / 2;
        if (b.left - 2 >= 0) {
            EXPECT_FALSE(same(p.At(b.left - 2, mid), b.colour)) << frame << ": " << b.what << " starts early";
        }
        if (b.right + 2 < kW) {
            EXPECT_FALSE(same(p.At(b.right + 2, mid), b.colour)) << frame << ": " << b.what << " runs on";
        }
    }
}

// A row justified to the end: items of widths w, gap g, right padding pad,
// in a container of width total; the left edge of each item.
std::vector<int> EndJustifiedRow(int total, int pad, int gap, const std::vector<int>& widths)
{
    int x = total - pad;
    std::vector<int> lefts(widths.size());
    for (size_t i = widths.size(); i-- > 0;) {
        x -= widths[i];
        lefts[i] = x;
        x -= gap;
    }
    return lefts;
}

TEST(UILayersGame, ElementsSitAtTheirLaidOutPlacesAndFollowAGuiSizeChange)
{
    solvane::harness::TempFolder out("solvane-uilayers");
    solvane::harness::RunOptions options;
    options.frames = 8;
    options.captureFrames = {3, 7};
    options.captureDir = out.path.string();
    options.afterTick = [](int64_t frame) {
        if (frame != 4) return;
        testsupport::BuiltinCaller calls;
        RValue r = calls.Call("display_set_gui_size", {testsupport::Num(100), testsupport::Num(50)});
        RELEASE_RValue(&r);
    };
    const auto run = solvane::harness::RunDescription(Game(kLayers), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const Picture before = ReadPng(out.path / "frame-3.png");
    const Picture after = ReadPng(out.path / "frame-7.png");

    // The GUI row: three 16-pixel icons, gap 10, padding 10, at the end of
    // the GUI width; after the GUI becomes 100 x 50 the row is laid out in
    // 100 units and drawn at twice the scale.
    const std::vector<int> wide = EndJustifiedRow(kW, 10, 10, {16, 16, 16});
    const std::vector<int> narrow = EndJustifiedRow(100, 10, 10, {16, 16, 16});
    const Rgb colours[3] = {testsupport::kRed, testsupport::kGreen, testsupport::kBlue};
    const char* names[3] = {"red icon", "green icon", "blue icon"};
    std::vector<Box> hudBefore, hudAfter;
    for (int i = 0; i < 3; ++i) {
        hudBefore.push_back({names[i], wide[i], 10, wide[i] + 15, 25, colours[i]});
        hudAfter.push_back({names[i], 2 * narrow[i], 20, 2 * narrow[i] + 31, 51, colours[i]});
    }
    // The view layer: the text's node is as wide as the measure method says
    // (24, not the text's 64), and the stretched text fills it; the clip
    // panel at (10, 40), 20 square, cuts the 32-pixel sprite to itself.
    const std::vector<Box> world = {
        {"measured text", 0, 0, 23, 7, testsupport::kWhite},
        {"clipped sprite", 10, 40, 29, 59, testsupport::kRed},
    };
    std::vector<Box> first = hudBefore, second = hudAfter;
    first.insert(first.end(), world.begin(), world.end());
    second.insert(second.end(), world.begin(), world.end());
    ExpectBoxes(before, first, "before");
    ExpectBoxes(after, second, "after");
    // Below the clip panel the sprite (which would reach y 71) is cut off.
    EXPECT_EQ(before.At(15, 65).r, 0) << "the clip panel let the sprite through";
}

// A panel described by game code and inserted into a live GUI layer at the
// room start: its sprite and instance elements are made there at once (the
// instance with its create event) and laid out with the layer. (An instance
// entry's colour defaults to 0, alpha 0: this one asks for opaque white.)
TEST(UILayersGame, APanelInsertedIntoALiveLayerShowsItsElements)
{
    const std::string json =
        R"({\"flexDirection\":\"row\",\"nodes\":[{\"layerElements\":[{\"type\":\"Sprite\",\"spriteIndex\":1,)"
        R"(\"spriteScaleX\":2,\"spriteScaleY\":2}]},{\"layerElements\":[{\"type\":\"Instance\",)"
        R"(\"instanceObjectIndex\":1,\"instanceColour\":-1}]}]})";
    const std::string game = R"(
header { version 17; room_order 0; window 200 100; max_instance_id 100100 }
texture_pages { page 0 0 0 8 8 label black; page 0 8 0 8 8 label red; page 0 16 0 8 8 label green }
textures { texture { raw 24 8 )" +
                             testsupport::SquaresPageHex({testsupport::kBlack, testsupport::kRed, testsupport::kGreen}) +
                             R"( } }
sprites {
  sprite "black" { size 8 8; frame black }
  sprite "red" { size 8 8; frame red }
  sprite "green" { size 8 8; frame green }
}
code {
  entry "insert" { asm {
    push.d 0; conv.d.v
    push.s ")" + json + R"("; conv.s.v; call flexpanel_create_node, 1
    push.s "hud"; conv.s.v; call layer_get_flexpanel_node, 1
    call flexpanel_node_insert_child, 3; popnull.v
    exit
  } }
  entry "made" { asm { push.s "mark made"; conv.s.v; call show_debug_message, 1; popnull.v; exit } }
}
objects {
  object "ctl" { event create 0 "insert" }
  object "mark" { sprite 2; visible on; event create 0 "made" }
}
rooms { room "rm" { size 200 100
  instance { object 0; id 100001 }; creation_order 100001
  layer "I" { id 1; depth 0; instances 100001 }
  layer "Back" { id 2; depth 300; background { visible on; sprite 0; stretch on } }
} }
ui_layers { layer "hud" { space gui; direction row; align_items flex_start; padding 10 } }
)";
    solvane::harness::TempFolder out("solvane-uiinsert");
    solvane::harness::RunOptions options;
    options.frames = 3;
    options.captureFrames = {3};
    options.captureDir = out.path.string();
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(run.Contains("mark made")) << run.log;
    // The inserted row sits inside the padding: the 16-pixel sprite, then
    // the instance's 8-pixel sprite right after it.
    ExpectBoxes(ReadPng(out.path / "frame-3.png"),
                {{"inserted sprite", 10, 10, 25, 25, testsupport::kRed},
                 {"inserted instance", 26, 10, 33, 17, testsupport::kGreen}},
                "inserted");
}

} // namespace
