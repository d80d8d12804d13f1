// One frame of a packed room drawn by the runner through two views into the
// application surface: a tiled background, a sprite element, text, an
// instance drawing itself by default and one drawing a primitive from its
// draw event; and a room holding every kind of drawing at once. Interior
// pixels are read back from the application surface, and whole frames are
// compared with golden images kept beside this test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"
#include "harness/GameHarness.h"
#include "object/RoomLink.h"
#include "room/TilemapDraw.h"
#include "support/GoldenImage.h"

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

constexpr uint32_t kBlue = Rgba(0, 0, 255), kGreen = Rgba(0, 160, 0), kRed = Rgba(255, 0, 0);
constexpr uint32_t kWhite = Rgba(255, 255, 255), kYellow = Rgba(255, 255, 0);

// Frame "bg": a 4 x 4 tile, its top-left and bottom-right quarters blue,
// the rest green. Frame "spr": solid red. Frame "hero": solid yellow.
uint32_t BackgroundTexel(int x, int y) { return (x < 2) == (y < 2) ? kBlue : kGreen; }

// Pixels as the packer's raw image text: R, G, B, A bytes, rows from the top.
std::string PixelsHex(int width, int height, const std::function<uint32_t(int, int)>& texel)
{
    std::string hex;
    char buf[16];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = texel(x, y);
            std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
            hex += buf;
        }
    return hex;
}

std::string PageHex()
{
    return PixelsHex(12, 4, [](int x, int y) { return x < 4 ? BackgroundTexel(x, y) : x < 8 ? kRed : kYellow; });
}

// A 64 x 48 room seen through view 0 (room 0..32 at port 0..32) and view 1
// (room 16..48 at port 32..64).
std::string Game()
{
    return R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 4 4 label bg; page 0 4 0 4 4 label spr; page 0 8 0 4 4 label hero }
textures { texture { raw 12 4 )" +
           PageHex() + R"( } }
sprites {
  sprite "bg" { size 4 4; origin 3 3; frame bg }
  sprite "spr" { size 4 4; origin 0 0; frame spr }
  sprite "hero" { size 4 4; origin 2 2; frame hero }
}
code { entry "rect" { asm {
  push.d 0; conv.d.v; push.d 16777215; conv.d.v; push.d 16777215; conv.d.v; push.d 16777215; conv.d.v
  push.d 16777215; conv.d.v; push.d 7; conv.d.v; push.d 27; conv.d.v; push.d 4; conv.d.v; push.d 24; conv.d.v
  call draw_rectangle_colour, 9; popnull.v
  exit
} } }
objects { object "hero" { sprite 2 }; object "painter" { event draw 0 "rect" } }
rooms { room "rm" { size 64 48
  flags views
  view { visible on; view 0 0 32 48; port 0 0 32 48 }
  view { visible on; view 16 0 32 48; port 32 0 32 48 }
  instance { at 10 10; object 0; id 100001; colour 0xFFFFFFFF }
  instance { at 0 0; object 1; id 100002 }
  creation_order 100001 100002
  layer "Bg" { id 1; depth 300; background { sprite 0; tiled on on; colour 0xFFFFFFFF } }
  layer "Assets" { id 2; depth 200
    sprite { name "s"; sprite 1; at 20 20; colour 0xFFFFFFFF }
    text { name "t"; font 0; text "HI"; at 2 34; colour 0xFFFFFFFF }
  }
  layer "Instances" { id 3; depth 100; instances 100001 100002 }
} }
)";
}

struct Probe {
    int x, y;
    uint32_t colour;
    const char* what;
};

// Runs the game and reads its application surface (width x height) once
// the room has been drawn; `more` looks at the pixels too.
void CheckFrame(const std::string& game, int width, int height, const std::vector<Probe>& probes,
                const std::function<void(const std::function<uint32_t(int, int)>&)>& more = {})
{
    std::vector<std::string> failures;
    bool read = false;
    solvane::harness::RunOptions options;
    options.frames = 4;
    options.afterTick = [&](int64_t) {
        if (read || !Graphics::Initialised() || !RoomLink_HasRoom() || !GR_Surface_Exists(g_Run.applicationSurface))
            return;
        read = true;
        uint8_t* pixels = GR_Surface_Screenshot_Part(g_Run.applicationSurface, 0, 0, width, height);
        ASSERT_NE(pixels, nullptr);
        const std::function<uint32_t(int, int)> at = [&](int x, int y) {
            const uint8_t* p = pixels + 4 * (y * width + x);
            return Rgba(p[0], p[1], p[2], p[3]);
        };
        for (const Probe& p : probes)
            if (at(p.x, p.y) != p.colour) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "%s at (%d, %d): %08x, expected %08x", p.what, p.x, p.y, at(p.x, p.y),
                              p.colour);
                failures.emplace_back(buf);
            }
        if (more) more(at);
        MemoryManager::Free(pixels);
    };
    const auto run = solvane::harness::RunDescription(game, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_TRUE(read) << "no EGL device or no application surface\n" << run.log;
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_FALSE(run.Contains("ERROR")) << run.log;
}

// The whole frame against a golden image kept beside this test. Only on
// purpose, after a change meant to alter the picture, is it written again:
// SOLVANE_REGENERATE_GOLDEN=1 ctest --test-dir build/asan -R RoomDrawFrame
// Text edges may differ by a shade between software renderers; a bound of
// one per cent of the largest possible difference catches any shape drawn
// in the wrong place or colour.
void CompareWithGolden(const std::vector<uint32_t>& frame, int width, int height, const char* name)
{
    solvane::test::CompareWithGolden(frame, width, height, solvane::test::GoldenPath("runner", name));
}

TEST(RoomDrawFrame, TwoViewsIntoTheApplicationSurface)
{
    const std::vector<Probe> probes = {
        // The background is tiled from the layer's offset with the
        // sprite's origin ignored; view 1 shows it from room x 16.
        {1, 1, BackgroundTexel(1, 1), "view 0: background tile corner"},
        {2, 1, BackgroundTexel(2, 1), "view 0: background texel (2, 1)"},
        {6, 5, BackgroundTexel(2, 1), "view 0: next tile"},
        {33, 1, BackgroundTexel(1, 1), "view 1: background at room (17, 1)"},
        {35, 2, BackgroundTexel(3, 2), "view 1: background at room (19, 2)"},
        // The sprite element at (20, 20) in both views.
        {21, 21, kRed, "view 0: sprite element"},
        {37, 21, kRed, "view 1: sprite element"},
        {24, 24, BackgroundTexel(0, 0), "view 0: past the sprite element"},
        // The hero draws itself (no draw event) around its origin at (10, 10).
        {8, 8, kYellow, "view 0: hero, top-left"},
        {11, 11, kYellow, "view 0: hero, bottom-right"},
        {12, 12, BackgroundTexel(0, 0), "view 0: past the hero"},
        // The painter's draw event: a white rectangle over (24, 4)-(27, 7).
        {25, 5, kWhite, "view 0: rectangle"},
        {41, 5, kWhite, "view 1: rectangle"},
    };
    int textPixels = -1;
    std::vector<uint32_t> frame;
    CheckFrame(Game(), 64, 48, probes, [&](const std::function<uint32_t(int, int)>& at) {
        // The text "HI" at (2, 34): some pixels of its box differ from the
        // background beneath it.
        textPixels = 0;
        for (int y = 34; y < 48; ++y)
            for (int x = 2; x < 16; ++x)
                if (at(x, y) != BackgroundTexel(x % 4, y % 4)) ++textPixels;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) frame.push_back(at(x, y));
    });
    EXPECT_GT(textPixels, 0) << "no text drawn";
    CompareWithGolden(frame, 64, 48, "room_two_views.png");
}

// A background without a sprite fills each view whatever its camera; a
// legacy tile mirrored by a negative scale is drawn where its true extent
// meets a view, though its position lies outside it.
TEST(RoomDrawFrame, ColourBackgroundAndMirroredTile)
{
    const std::string game = R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 4 4 label bg; page 0 4 0 4 4 label spr; page 0 8 0 4 4 label hero }
textures { texture { raw 12 4 )" + PageHex() + R"( } }
sprites {
  sprite "bg" { size 4 4; origin 3 3; frame bg }
  sprite "spr" { size 4 4; origin 0 0; frame spr }
  sprite "hero" { size 4 4; origin 2 2; frame hero }
}
rooms { room "rm" { size 64 48
  flags views
  view { visible on; view 0 0 32 48; port 0 0 32 48 }
  view { visible on; view 20 0 32 48; port 32 0 32 48 }
  layer "Fill" { id 1; depth 300; background { sprite -1; colour 0xFF0000FF } }
  layer "Tiles" { id 2; depth 200
    tile { sprite 2; source 0 0 4 4; at 22 10; scale -1 1; colour 0xFFFFFFFF }
  }
} }
)";
    CheckFrame(game, 64, 48, {
                         {1, 1, kRed, "view 0: filled"},
                         {40, 40, kRed, "view 1: filled"},
                         {19, 11, kYellow, "view 0: the tile over room x 18..22"},
                         {33, 11, kYellow, "view 1: the tile's part at room x 21"},
                         {34, 11, kRed, "view 1: past the tile"},
                     });
}

// The whole room at once: a tiled background; a tilemap whose cells are
// plain, mirrored, flipped, turned and animated; sprite elements scaled and
// tinted, turned about their origin, faded and showing their second
// sub-image; text; an instance drawing itself additively; a rectangle and a
// circle. Two views into an 80 x 48 application surface.
namespace whole {

constexpr uint32_t kGreenTile = Rgba(0, 255, 0), kCyan = Rgba(0, 255, 255), kOrange = Rgba(255, 128, 0), kBlack = Rgba(0, 0, 0);

// The page, 48 x 8: the tileset at x 0..31 (8 x 8 tiles: 0 black, 1 red,
// green, blue and white quarters, 2 yellow, 3 cyan); at y 0..3 the
// background tile (x 32), white (36) and a bar of red then yellow (40..47);
// at y 4..7 red (32) and orange (36).
uint32_t Texel(int x, int y)
{
    if (x < 32) {
        const int tile = x / 8, u = x % 8;
        if (tile == 1) return y < 4 ? (u < 4 ? kRed : kGreenTile) : (u < 4 ? kBlue : kWhite);
        return tile == 2 ? kYellow : tile == 3 ? kCyan : kBlack;
    }
    if (y < 4) return x < 36 ? BackgroundTexel(x - 32, y) : x < 40 ? kWhite : x < 44 ? kRed : kYellow;
    return x < 36 ? kRed : x < 40 ? kOrange : Rgba(0, 0, 0, 0);
}

std::string WholeGame()
{
    const uint32_t M = kTileMirror, F = kTileFlip, R = kTileRotate;
    const std::string cells = "cells 1 " + std::to_string(1 | M) + " " + std::to_string(1 | F) + " " +
                              std::to_string(1 | R) + " 2";
    return R"(
header { version 17; speed 60; room_order 0 }
texture_pages {
  page 0 0 0 32 8 label tiles; page 0 32 0 4 4 label bg; page 0 36 0 4 4 label white
  page 0 40 0 8 4 label bar; page 0 32 4 4 4 label red; page 0 36 4 4 4 label orange
}
textures { texture { raw 48 8 )" + PixelsHex(48, 8, Texel) + R"( } }
backgrounds { tileset "ts" { page tiles; size 8 8; border 0 0; columns 4; frame_length 16666
  tile 0 0 0; tile 1 1 1; tile 2 3 1 } }
sprites {
  sprite "bg" { size 4 4; frame bg }
  sprite "white" { size 4 4; frame white }
  sprite "bar" { size 8 4; origin 2 2; frame bar }
  sprite "multi" { size 4 4; frame red orange }
  sprite "hero" { size 4 4; origin 2 2; frame red }
}
code {
  entry "add" { asm {
    push.d 1; conv.d.v; call gpu_set_blendmode, 1; popnull.v
    call draw_self, 0; popnull.v
    push.d 0; conv.d.v; call gpu_set_blendmode, 1; popnull.v
    exit
  } }
  entry "shapes" { asm {
    push.d 0; conv.d.v; push.d 16777215; conv.d.v; push.d 16777215; conv.d.v; push.d 16777215; conv.d.v
    push.d 16777215; conv.d.v; push.d 7; conv.d.v; push.d 27; conv.d.v; push.d 4; conv.d.v; push.d 24; conv.d.v
    call draw_rectangle_colour, 9; popnull.v
    push.d 65535; conv.d.v; call draw_set_colour, 1; popnull.v
    push.d 0; conv.d.v; push.d 5; conv.d.v; push.d 28; conv.d.v; push.d 52; conv.d.v
    call draw_circle, 4; popnull.v
    exit
  } }
}
objects { object "hero" { sprite 4; event draw 0 "add" }; object "painter" { event draw 0 "shapes" } }
rooms { room "rm" { size 80 48; speed 60
  flags views
  view { visible on; view 0 0 40 48; port 0 0 40 48 }
  view { visible on; view 24 0 40 48; port 40 0 40 48 }
  instance { at 36 4; object 0; id 100001; scale 2 2; colour 0xFFFFFFFF }
  instance { at 0 0; object 1; id 100002 }
  creation_order 100001 100002
  layer "Bg" { id 1; depth 500; background { sprite 0; tiled on on; colour 0xFFFFFFFF } }
  layer "Tiles" { id 2; depth 400; offset 0 8; tilemap 0 5 1 { )" + cells + R"( } }
  layer "Assets" { id 3; depth 300
    sprite { name "scaled"; sprite 1; at 4 17; scale 2 2; colour 0xFF00FF00 }
    sprite { name "turned"; sprite 2; at 20 30; angle 90; colour 0xFFFFFFFF }
    sprite { name "faded"; sprite 1; at 28 36; colour 0x800000FF }
    sprite { name "second"; sprite 3; at 32 20; image_index 1; image_speed 0; colour 0xFFFFFFFF }
    text { name "t"; font 0; text "HI"; at 2 28; colour 0xFFFFFFFF }
  }
  layer "Instances" { id 4; depth 100; instances 100001 100002 }
} }
)";
}

} // namespace whole

TEST(RoomDrawFrame, WholeRoomThroughTwoViews)
{
    using namespace whole;
    // View 1 shows room x from 24 at port x 40: a room pixel x >= 24 is
    // also at x + 16.
    const uint32_t magenta = Rgba(255, 0, 255), added = Rgba(255, 160, 0);
    const std::vector<Probe> probes = {
        {45, 45, BackgroundTexel(1, 1), "view 1: background at room (29, 45)"},
        // The tile cells at y 8..15: plain, mirrored, flipped, turned a
        // quarter clockwise, each read at its top-left and bottom-right quarter.
        {2, 10, kRed, "plain cell, top-left"},
        {5, 13, kWhite, "plain cell, bottom-right"},
        {10, 10, kGreenTile, "mirrored cell, top-left"},
        {13, 13, kBlue, "mirrored cell, bottom-right"},
        {18, 10, kBlue, "flipped cell, top-left"},
        {21, 13, kGreenTile, "flipped cell, bottom-right"},
        {26, 10, kBlue, "turned cell, top-left"},
        {29, 13, kGreenTile, "turned cell, bottom-right"},
        {42, 10, kBlue, "view 1: turned cell, top-left"},
        // The animated tile after the first step: its second frame.
        {35, 12, kCyan, "animated cell"},
        {51, 12, kCyan, "view 1: animated cell"},
        // Scaled 2 and tinted green: (4, 17)..(11, 24).
        {5, 18, Rgba(0, 255, 0), "scaled sprite, top-left"},
        {10, 23, Rgba(0, 255, 0), "scaled sprite, bottom-right"},
        {12, 23, BackgroundTexel(0, 3), "past the scaled sprite"},
        // The bar (red then yellow) turned 90 degrees about its origin
        // (2, 2) at (20, 30): it points up, red nearest the origin.
        {19, 30, kRed, "turned sprite, red half"},
        {21, 26, kYellow, "turned sprite, yellow half"},
        {23, 26, BackgroundTexel(3, 2), "right of the turned sprite"},
        // The second sub-image of "multi", in both views.
        {33, 21, kOrange, "sub-image 1"},
        {49, 21, kOrange, "view 1: sub-image 1"},
        // Red added to the background by the hero's draw event:
        // (32, 0)..(39, 7), in both views.
        {33, 1, magenta, "additive over blue"},
        {34, 1, added, "additive over green"},
        {49, 1, magenta, "view 1: additive over blue"},
        // The rectangle, and the circle that only view 1 sees.
        {25, 5, kWhite, "rectangle"},
        {41, 5, kWhite, "view 1: rectangle"},
        {68, 28, kYellow, "view 1: circle, centre"},
        {71, 28, kYellow, "view 1: circle, inside"},
    };
    int textPixels = -1;
    uint32_t faded = 0;
    std::vector<uint32_t> frame;
    CheckFrame(WholeGame(), 80, 48, probes, [&](const std::function<uint32_t(int, int)>& at) {
        textPixels = 0;
        for (int y = 28; y < 48; ++y)
            for (int x = 2; x < 16; ++x)
                if (at(x, y) != BackgroundTexel(x % 4, y % 4)) ++textPixels;
        faded = at(29, 37);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 80; ++x) frame.push_back(at(x, y));
    });
    EXPECT_GT(textPixels, 0) << "no text drawn";
    // Red at alpha 128/255 over blue: half of each, as the rounding of the
    // blend allows.
    EXPECT_NEAR(int(faded & 0xFF), 128, 1);
    EXPECT_EQ(int((faded >> 8) & 0xFF), 0);
    EXPECT_NEAR(int((faded >> 16) & 0xFF), 127, 1);
    CompareWithGolden(frame, 80, 48, "room_whole.png");
}

} // namespace

// Layer effects from the game data's definitions: a single-layer filter
// tints one layer (its stored colour property replacing the definition's
// default), and an effect layer inverts everything drawn beneath it; a layer
// above the effect layer is drawn untouched.
namespace effects {

constexpr const char* kVertex =
    "attribute vec3 in_Position; attribute vec4 in_Colour; attribute vec2 in_TextureCoord;"
    " uniform mat4 qb_Matrices[5]; varying vec2 v_uv;"
    " void main() { gl_Position = qb_Matrices[4] * vec4(in_Position, 1.0); v_uv = in_TextureCoord; }";
constexpr const char* kTint =
    "precision mediump float; varying vec2 v_uv; uniform sampler2D qb_BaseTexture; uniform vec4 g_Tint;"
    " void main() { gl_FragColor = texture2D(qb_BaseTexture, v_uv) * g_Tint; }";
constexpr const char* kInvert =
    "precision mediump float; varying vec2 v_uv; uniform sampler2D qb_BaseTexture;"
    " void main() { vec4 c = texture2D(qb_BaseTexture, v_uv); gl_FragColor = vec4(1.0 - c.rgb, c.a); }";

std::string Escaped(const std::string& json)
{
    std::string out;
    for (char c : json) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out;
}

std::string EffectsGame()
{
    const std::string tint = Escaped(
        R"({"name":"fx_tint","type":"filter","parameters":[{"name":"g_Tint","type":"float","elements":4,"defaults":[1,1,1,1]}]})");
    const std::string invert = Escaped(R"({"name":"fx_invert","type":"filter","parameters":[]})");
    const std::string attributes = R"(attributes "in_Position" "in_Colour" "in_TextureCoord")";
    return R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 4 4 label bg; page 0 4 0 4 4 label spr; page 0 8 0 4 4 label hero }
textures { texture { raw 12 4 )" +
           PageHex() + R"( } }
sprites {
  sprite "bg" { size 4 4; origin 0 0; frame bg }
  sprite "spr" { size 4 4; origin 0 0; frame spr }
  sprite "hero" { size 4 4; origin 0 0; frame hero }
}
shaders {
  shader "fx_tint_shader" { vertex ")" + kVertex + R"("; fragment ")" + kTint + R"("; )" + attributes + R"( }
  shader "fx_invert_shader" { vertex ")" + kVertex + R"("; fragment ")" + kInvert + R"("; )" + attributes + R"( }
}
effects { effect "fx_tint" ")" + tint + R"("; effect "fx_invert" ")" + invert + R"(" }
rooms { room "rm" { size 64 48
  layer "Top" { id 4; depth 50; sprite { name "top"; sprite 2; at 40 30; scale 2 2; colour 0xFFFFFFFF } }
  layer "Invert" { id 3; depth 100; effect "fx_invert"; effect_layer }
  layer "Tinted" { id 2; depth 200; effect "fx_tint"; property colour "g_Tint" "#FFFFFF66"
    sprite { name "s"; sprite 1; at 20 20; scale 2 2; colour 0xFFFFFFFF }
  }
  layer "Bg" { id 1; depth 300; background { sprite 0; tiled on on; colour 0xFFFFFFFF } }
} }
)";
}

// The colour with its red, green and blue turned over.
constexpr uint32_t Inverted(uint32_t c) { return (c & 0xFF000000u) | (~c & 0xFFFFFFu); }

} // namespace effects

TEST(RoomDrawFrame, LayerEffectsFromTheGameData)
{
    using namespace effects;
    // Red times the stored tint (0.4, 1, 1, 1): red 102.
    const uint32_t tinted = Rgba(102, 0, 0);
    std::vector<uint32_t> frame;
    CheckFrame(EffectsGame(), 64, 48,
               {
                   {1, 1, Inverted(BackgroundTexel(1, 1)), "inverted background"},
                   {6, 5, Inverted(BackgroundTexel(2, 1)), "inverted background, next tile"},
                   {21, 21, Inverted(tinted), "tinted sprite, inverted"},
                   {26, 26, Inverted(tinted), "tinted sprite's far corner, inverted"},
                   {29, 21, Inverted(BackgroundTexel(1, 1)), "beside the tinted sprite: only inverted"},
                   {41, 31, kYellow, "above the effect layer: untouched"},
                   {47, 37, kYellow, "above the effect layer, far corner"},
               },
               [&](const std::function<uint32_t(int, int)>& at) {
                   for (int y = 0; y < 48; ++y)
                       for (int x = 0; x < 64; ++x) frame.push_back(at(x, y));
               });
    CompareWithGolden(frame, 64, 48, "room_layer_effects.png");
}
