// A packed room's tilemap layers drawn on the software GL: every
// combination of mirror, flip and rotate, animated frames after each step,
// frame-table entries of 0 and tile indices beyond the table, the visible
// range, and the same cells through the cell-by-cell path of a trimmed
// page entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/TilemapDraw.h"

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

const uint32_t kBlack = Rgba(0, 0, 0), kMagenta = Rgba(255, 0, 255), kRed = Rgba(255, 0, 0),
               kGreen = Rgba(0, 255, 0), kBlue = Rgba(0, 0, 255), kWhite = Rgba(255, 255, 255),
               kYellow = Rgba(255, 255, 0), kCyan = Rgba(0, 255, 255);

// The tileset image, 20 x 20: tiles of 8 x 8 with a border of 1 (magenta),
// two columns. Tile 1 has red, green, blue and white quarters (top-left,
// top-right, bottom-left, bottom-right); tile 2 is yellow, tile 3 cyan.
uint32_t TilesetPixel(int x, int y)
{
    const int column = x / 10, row = y / 10, u = x % 10 - 1, v = y % 10 - 1;
    if (u < 0 || u > 7 || v < 0 || v > 7) return kMagenta;
    const int tile = row * 2 + column;
    if (tile == 1) return v < 4 ? (u < 4 ? kRed : kGreen) : (u < 4 ? kBlue : kWhite);
    if (tile == 2) return kYellow;
    if (tile == 3) return kCyan;
    return kMagenta;
}

// The page: the image at (0, 0), and at (20, 0) the same image trimmed of
// its outer pixel (an entry with offsets 1, 1), which is drawn cell by cell.
std::string PagePixels()
{
    std::string hex;
    char word[9];
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            uint32_t c = kBlack;
            if (x < 20) c = TilesetPixel(x, y);
            else if (x < 38 && y < 18) c = TilesetPixel(x - 20 + 1, y + 1);
            std::snprintf(word, sizeof word, "%02X%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
            hex += word;
        }
    return hex;
}

constexpr uint32_t M = kTileMirror, F = kTileFlip, R = kTileRotate;

// Row 0: tile index 1 in the eight orientations. Row 1: index 2 (yellow and
// cyan in turn), index 3 (nothing, then tile 1), index 5 (beyond the table),
// the largest index, empty, then index 2 again.
std::string Cells()
{
    const uint32_t cells[16] = {1, 1 | M, 1 | F, 1 | M | F, 1 | R, 1 | R | M, 1 | R | F, 1 | R | M | F,
                                2, 3,     5,     0x7FFFF,   0,     2,         2,         2};
    std::string out = "cells";
    for (uint32_t c : cells) out += " " + std::to_string(c);
    return out;
}

std::string Game()
{
    const std::string tiles = "size 8 8; border 1 1; columns 2; frame_length 16666\n"
                              "    tile 0 0; tile 1 1; tile 2 3; tile 0 1\n";
    return R"(
header { version 17; speed 60; room_order 0 }
texture_pages {
  page 0 0 0 20 20 label whole
  page 0 20 0 18 18 offset 1 1 crop 18 18 frame 20 20 label trimmed
}
textures { texture { png 40 20 )" + PagePixels() + R"( } }
backgrounds {
  tileset "ts_direct" { page whole; )" + tiles + R"( }
  tileset "ts_trimmed" { page trimmed; )" + tiles + R"( }
}
rooms { room "r" { size 64 48; speed 60
  layer "Direct" { id 1; depth 100; offset 0 3; tilemap 0 8 2 { )" + Cells() + R"( } }
  layer "General" { id 2; depth 200; offset 0 24; tilemap 1 8 2 { )" + Cells() + R"( } }
} }
)";
}

// The four quarters of the cell at (x, y), read at interior pixels:
// top-left, top-right, bottom-left, bottom-right.
std::vector<uint32_t> Quarters(int x, int y)
{
    std::vector<uint32_t> out;
    for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{2, 2}, {5, 2}, {2, 5}, {5, 5}}) {
        uint8_t p[4] = {};
        EXPECT_TRUE(Graphics::ReadPixels(x + dx, y + dy, 1, 1, p));
        out.push_back(Rgba(p[0], p[1], p[2], p[3]));
    }
    return out;
}

struct Layers {
    CLayer* layer[2] = {};
    CLayerTilemapElement* map[2] = {};
};

Layers RunningLayers()
{
    Layers out;
    const char* names[2] = {"Direct", "General"};
    for (int i = 0; i < 2; ++i) {
        out.layer[i] = CLayerManager::GetLayerFromName(g_RunningRoom, names[i]);
        if (out.layer[i]) out.map[i] = ElementAs<CLayerTilemapElement>(out.layer[i]->m_elements.m_pFirst);
    }
    return out;
}

void BeginDraw()
{
    const int w = Graphics_DisplayWidth(), h = Graphics_DisplayHeight();
    GR_D3D_Set_View_Port(0, 0, w, h);
    GR_D3D_Set_View_Area(0, 0, float(w), float(h), 0);
    Graphics::Clear(kBlack, 1.0f, 0, 7);
}

// What each step's frame shows: the quarters of every cell of both layers.
struct Frame {
    float counter = -1;
    std::vector<std::vector<uint32_t>> cells[2];
};

}  // namespace

TEST(TilemapDraw, CellsShowTheirOrientationAndAnimatedFrames)
{
    std::vector<Frame> frames;
    solvane::harness::RunOptions options;
    options.frames = 3;
    options.afterTick = [&](int64_t) {
        const Layers l = RunningLayers();
        if (!Graphics::Initialised() || !l.map[0] || !l.map[1]) return;
        BeginDraw();
        const tagQXRECT everything{0, 0, 64, 48};
        for (int i = 0; i < 2; ++i) DrawLayerTilemapElement(&everything, l.layer[i], l.map[i], 0, 0, 0);
        Graphics::Flush();
        Frame f;
        f.counter = l.map[0]->m_frame;
        const int top[2] = {3, 24};
        for (int i = 0; i < 2; ++i)
            for (int row = 0; row < 2; ++row)
                for (int column = 0; column < 8; ++column)
                    f.cells[i].push_back(Quarters(column * 8, top[i] + row * 8));
        frames.push_back(f);
    };
    const auto run = solvane::harness::RunDescription(Game(), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(frames.size(), 3u) << "no EGL device or no tilemap layers\n" << run.log;

    using Q = std::vector<uint32_t>;
    const Q r = {kRed, kGreen, kBlue, kWhite};
    const Q expectedRow0[8] = {
        r,                                  // as drawn
        {kGreen, kRed, kWhite, kBlue},      // mirrored
        {kBlue, kWhite, kRed, kGreen},      // flipped
        {kWhite, kBlue, kGreen, kRed},      // both
        {kBlue, kRed, kWhite, kGreen},      // a quarter turn clockwise
        {kWhite, kGreen, kBlue, kRed},      // mirrored, then turned
        {kRed, kBlue, kGreen, kWhite},      // flipped, then turned
        {kGreen, kWhite, kRed, kBlue},      // both, then turned
    };
    const Q yellow(4, kYellow), cyan(4, kCyan), none(4, kBlack);
    // Each step advances the counter by 1,000,000 / 16,666 / 60, just over
    // 1: frame 1, just past 0 again, frame 1. Index 3 shows nothing in frame 0.
    const Q atZero[8] = {yellow, none, none, none, none, yellow, yellow, yellow};
    const Q atOne[8] = {cyan, r, none, none, none, cyan, cyan, cyan};
    const Q* expectedRow1[3] = {atOne, atZero, atOne};
    const float counters[3] = {1.00004f, 0.00008f, 1.00012f};
    for (size_t step = 0; step < 3; ++step) {
        EXPECT_NEAR(frames[step].counter, counters[step], 1e-5) << "step " << step + 1;
        SCOPED_TRACE("step " + std::to_string(step + 1) + ", counter " + std::to_string(frames[step].counter));
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "direct" : "cell by cell");
            for (int column = 0; column < 8; ++column) {
                EXPECT_EQ(frames[step].cells[i][size_t(column)], expectedRow0[column]) << "orientation " << column;
                EXPECT_EQ(frames[step].cells[i][size_t(8 + column)], expectedRow1[step][column]) << "cell " << column;
            }
        }
    }
}

TEST(TilemapDraw, OnlyCellsTouchingTheDrawnAreaAreDrawn)
{
    std::vector<uint32_t> culled, unculled;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        const Layers l = RunningLayers();
        if (!Graphics::Initialised() || !l.map[0] || !culled.empty()) return;
        const bool savedCull = g_IgnoreSpriteCull;
        // Right edge 20: cells 0 to 2 (the third reaches past it), not 3.
        const tagQXRECT area{0, 0, 20, 12};
        for (bool ignore : {false, true}) {
            g_IgnoreSpriteCull = ignore;
            BeginDraw();
            DrawLayerTilemapElement(&area, l.layer[0], l.map[0], 0, 0, 0);
            Graphics::Flush();
            std::vector<uint32_t>& out = ignore ? unculled : culled;
            for (int column : {0, 2, 3, 7}) out.push_back(Quarters(column * 8, 3)[0]);
            out.push_back(Quarters(0, 11)[0]);  // the second row starts inside the area
        }
        g_IgnoreSpriteCull = savedCull;
    };
    const auto run = solvane::harness::RunDescription(Game(), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_FALSE(culled.empty()) << run.log;
    // Columns 0 (red), 2 (flipped: blue), 3 and 7 outside; row 1 column 0 cyan.
    EXPECT_EQ(culled, (std::vector<uint32_t>{kRed, kBlue, kBlack, kBlack, kCyan}));
    // With culling off the whole grid is drawn whatever the area.
    EXPECT_EQ(unculled, (std::vector<uint32_t>{kRed, kBlue, kWhite, kGreen, kCyan}));
}

TEST(TilemapDraw, OneTileInTheDrawColourWithItsFrameWrapped)
{
    struct Drawn {
        const char* what;
        std::vector<uint32_t> quarters;
    };
    std::vector<Drawn> drawn;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        if (!Graphics::Initialised() || !drawn.empty()) return;
        const tagQXRECT area{0, 0, 64, 48};
        const struct {
            const char* what;
            const tagQXRECT* rect;
            int tileset;
            uint32_t cell;
            int frame;
            uint32_t colour;
        } cases[] = {
            {"turned, white", &area, 0, 1 | R, 0, 0xFFFFFF},
            {"tinted red: green and blue quarters go dark", &area, 0, 1, 0, 0x0000FF},
            {"frame 3 of 2 is frame 1", &area, 0, 2, 3, 0xFFFFFF},
            {"a negative frame draws nothing", &area, 0, 2, -1, 0xFFFFFF},
            {"an index beyond the table draws nothing", &area, 0, 9, 0, 0xFFFFFF},
            {"no area draws nothing", nullptr, 0, 2, 0, 0xFFFFFF},
            {"cell by cell, mirrored", &area, 1, 1 | M, 0, 0xFFFFFF},
        };
        for (const auto& c : cases) {
            BeginDraw();
            QXQBL_draw_set_colour(int(c.colour));
            DrawTile(c.rect, c.tileset, c.cell, c.frame, 40, 30, 0);
            Graphics::Flush();
            drawn.push_back({c.what, Quarters(40, 30)});
        }
        QXQBL_draw_set_colour(0xFFFFFF);
    };
    const auto run = solvane::harness::RunDescription(Game(), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(drawn.size(), 7u) << run.log;
    using Q = std::vector<uint32_t>;
    const Q expected[7] = {
        {kBlue, kRed, kWhite, kGreen}, {kRed, kBlack, kBlack, kRed}, Q(4, kCyan), Q(4, kBlack),
        Q(4, kBlack),                  Q(4, kBlack),                 {kGreen, kRed, kWhite, kBlue},
    };
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i].quarters, expected[i]) << drawn[i].what;
}
