// A packed game that adds sprites with sprite_add_ext: the image is read
// and decoded in the background and arrives frames later with its
// image-load event; each frame's page entry hugs its visible pixels, which
// is what the sprite then draws. A missing file, a file that is no image
// and a sprite deleted before its image came each end with their status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../data/AsyncGame.h"
#include "gamedata/ImageEncode.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/VertexBatch.h"
#include "object/EventDispatch.h"
#include "object/RoomLink.h"

namespace {

using namespace asyncgame;

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }
constexpr uint32_t kRed = Rgba(255, 0, 0), kGreen = Rgba(0, 255, 0), kBlue = Rgba(0, 0, 255), kBlack = Rgba(0, 0, 0);

// A 90 x 20 strip of three 30 x 20 frames on a transparent ground: frame 0
// red over columns 2-27, rows 3-15; frame 1 one green pixel at (40, 7);
// frame 2 blue over columns 65-84, every row.
uint32_t StripTexel(int x, int y)
{
    if (x >= 2 && x <= 27 && y >= 3 && y <= 15) return kRed;
    if (x == 40 && y == 7) return kGreen;
    if (x >= 65 && x <= 84) return kBlue;
    return 0;
}

std::string StripPng()
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 90; ++x) pixels.push_back(StripTexel(x, y));
    const std::vector<uint8_t> png = solvane::gamedata::EncodePng(90, 20, reinterpret_cast<const uint8_t*>(pixels.data()));
    return std::string(png.begin(), png.end());
}

Asm AddExt(const std::string& name, int frames, int xOrigin, int yOrigin, int prefetch)
{
    return Call("sprite_add_ext", {Str(name), Num(frames), Num(xOrigin), Num(yOrigin), Num(prefetch)});
}

// Every image-load event prints its map; a loaded sprite also prints what
// game code reads of it.
std::string Description()
{
    const Asm create = Set("seen", Num(0)) + Set("after", Num(0)) + Set("spr", AddExt("strip.png", 3, 1, 2, 1)) +
                       Set("gone", AddExt("gone.png", 1, 0, 0, 0)) + Say("gone", Var("gone")) +
                       Set("del", AddExt("strip.png", 3, 0, 0, 0)) + Do(Call("sprite_delete", {Var("del")})) +
                       Set("bad", AddExt("bad.png", 1, 0, 0, 0)) +
                       // Nothing has arrived yet: the slot is there, empty.
                       Say("at once", Call("sprite_get_number", {Var("spr")}));
    const Asm id = MapValue("id");
    const Asm loaded = Say("width", Call("sprite_get_width", {id})) + Say("height", Call("sprite_get_height", {id})) +
                       Say("frames", Call("sprite_get_number", {id})) +
                       Say("bbox left", Call("sprite_get_bbox_left", {id})) +
                       Say("bbox right", Call("sprite_get_bbox_right", {id})) +
                       Say("bbox top", Call("sprite_get_bbox_top", {id})) +
                       Say("bbox bottom", Call("sprite_get_bbox_bottom", {id})) +
                       Say("xoffset", Call("sprite_get_xoffset", {id}));
    const Asm async = Seen() + Say("event file", MapValue("filename")) +
                      Say("event id", id) + Say("event status", MapValue("status")) +
                      Say("event http", MapValue("http_status")) +
                      When(MapValue("status"), Num(0), loaded, "ok");
    const Asm step = "push.v self.seen; push.d 4; conv.d.v; cmp.ge.v.v; bf wait\n"
                     "push.v self.after; pushi 1; add.i.v; pop.v.v self.after\n" +
                     When(Var("after"), Num(5), Do(Call("game_end")), "end") + "wait:\n";
    const Asm draw = When(Call("sprite_get_number", {Var("spr")}), Num(3),
                          Do(Call("draw_sprite", {Var("spr"), Num(0), Num(10), Num(10)})) +
                              Do(Call("draw_sprite", {Var("spr"), Num(1), Num(100), Num(10)})) +
                              Do(Call("draw_sprite", {Var("spr"), Num(2), Num(10), Num(40)})),
                          "skip");
    return "header { version 17; room_order 0 }\ncode {\n" + Entry("create", create) + Entry("async", async) +
           Entry("step", step) + Entry("draw", draw) +
           "}\nobjects { object \"o\" { event create 0 \"create\"; event step 0 \"step\"; "
           "event draw 0 \"draw\"; event other 60 \"async\" } }\n"
           "rooms { room \"rm\" { size 160 80\n"
           "  instance { at 0 0; object 0; id 100001 }\n  creation_order 100001\n"
           "  layer \"Instances\" { id 1; depth 0; instances 100001 }\n} }\n";
}

uint32_t Pixel(int x, int y)
{
    uint8_t p[4] = {};
    EXPECT_TRUE(Graphics::ReadPixels(x, y, 1, 1, p));
    return Rgba(p[0], p[1], p[2], p[3]);
}

// The lines after "> " of one event, in the order printed.
std::vector<std::string> Said(const solvane::harness::RunResult& run)
{
    std::vector<std::string> out;
    for (const std::string& line : run.lines) {
        const size_t at = line.find("> ");
        if (at != std::string::npos) out.push_back(line.substr(at + 2));
    }
    return out;
}

TEST(SpriteAddExtGame, ImagesArriveInTheBackgroundAndDrawTheirFrames)
{
    struct Probe {
        int x, y;
        uint32_t colour;
        const char* what;
    };
    // Drawn at (10, 10), (100, 10) and (10, 40) with the origin (1, 2): a
    // frame texel (fx, fy) lands at (x - 1 + fx, y - 2 + fy).
    const std::vector<Probe> probes = {
        {10 - 1 + 12, 10 - 2 + 9, kRed, "frame 0 inside its red block"},
        {10 - 1 + 1, 10 - 2 + 9, kBlack, "frame 0 left of the block"},
        {10 - 1 + 12, 10 - 2 + 17, kBlack, "frame 0 below the block"},
        {100 - 1 + 10, 10 - 2 + 7, kGreen, "frame 1's one pixel"},
        {100 - 1 + 11, 10 - 2 + 7, kBlack, "frame 1 beside its pixel"},
        {10 - 1 + 12, 40 - 2 + 10, kBlue, "frame 2 inside its blue block"},
        {10 - 1 + 3, 40 - 2 + 10, kBlack, "frame 2 left of the block"},
    };
    std::vector<std::string> failures;
    bool drawn = false;
    solvane::harness::RunOptions options;
    options.frames = 600;
    options.bundleFiles = {{"games/strip.png", StripPng()}, {"games/bad.png", "not an image at all"}};
    options.afterTick = [&](int64_t) {
        if (drawn || !Graphics::Initialised() || !RoomLink_HasRoom()) return;
        GR_D3D_Set_View_Port(0, 0, 160, 80);
        GR_D3D_Set_View_Area(0, 0, 160, 80, 0);
        Graphics::Clear(kBlack, 1.0f, 0, 7);
        Perform_Event_All(8, 0);
        Graphics::Flush();
        // Until the image arrives the sprite draws nothing at all.
        if (Pixel(21, 17) == kBlack) return;
        drawn = true;
        for (const Probe& p : probes) {
            const uint32_t got = Pixel(p.x, p.y);
            if (got != p.colour) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "%s at (%d, %d): %08x, expected %08x", p.what, p.x, p.y, got, p.colour);
                failures.emplace_back(buf);
            }
        }
    };
    const auto run = solvane::harness::RunDescription(Description(), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_TRUE(drawn) << "no EGL device, or the image never arrived\n" << run.log;
    for (const std::string& f : failures) ADD_FAILURE() << f << "\n" << run.log;

    const std::vector<std::string> said = Said(run);
    ASSERT_GE(said.size(), 2u) << run.log;
    EXPECT_EQ(said[0], "gone ref sprite -1");
    EXPECT_EQ(said[1], "at once 0");
    // Events come in the order their decodes end: each is checked as a
    // block. The missing file's comes at once, in the create event.
    auto block = [&](const std::vector<std::string>& lines) {
        return std::search(said.begin(), said.end(), lines.begin(), lines.end()) != said.end();
    };
    // Local files have no HTTP status: 0.
    EXPECT_TRUE(block({"event file gone.png", "event id -1", "event status -3", "event http 0"})) << run.log;
    EXPECT_TRUE(block({"event file bad.png", "event id 2", "event status -5", "event http 0"})) << run.log;
    EXPECT_TRUE(block({"event file strip.png", "event id 1", "event status -2", "event http 0"})) << run.log;
    // Box: the union of every frame's visible columns (frame 0 from 2 to 27,
    // frame 1 its pixel at 10, frame 2 from 5 to 24) and rows (0 to 19).
    EXPECT_TRUE(block({"event file strip.png", "event id 0", "event status 0", "event http 0", "width 30", "height 20", "frames 3",
                       "bbox left 2", "bbox right 27", "bbox top 0", "bbox bottom 19", "xoffset 1"}))
        << run.log;
    EXPECT_EQ(std::count_if(said.begin(), said.end(), [](const std::string& s) { return s.rfind("event file", 0) == 0; }),
              4)
        << run.log;
}

} // namespace
