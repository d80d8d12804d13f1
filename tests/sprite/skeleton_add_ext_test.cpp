// sprite_add_ext of skeleton files: the new sprite is empty when the call
// returns and becomes the skeleton sprite with the image-load event (the
// map's filename, id, status and http_status); files holding no skeleton end
// with status -4, a missing file at once with -3, a sprite deleted first
// with -2. The size is the setup pose's, from the posing model. Several
// skeletons read in the background at once each draw from their own page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../data/AsyncGame.h"
#include "WalkerGame.h"
#include "gamedata/ImageEncode.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/VertexBatch.h"
#include "object/EventDispatch.h"
#include "object/RoomLink.h"

namespace {

using namespace asyncgame;

// Builds tiny games from assembler text, runs them and checks what their image-load events report.
// In both games create makes four sprite_add_ext calls, the async entry prints a block of lines
// per event, and step ends the game once self.seen has reached 4 and five more steps have passed.
// The first test judges the printed transcript; the second also raises the draw event from the
// harness callback and probes pixels. AddExt passes zero for the four arguments after the name.
Asm AddExt(const std::string& name) { return Call("sprite_add_ext", {Str(name), Num(0), Num(0), Num(0), Num(0)}); }

TEST(SkeletonAddExt, ASkeletonArrivesWithItsImageLoadEvent)
{
    const std::vector<double> edges = walkergame::ModelSetupEdges();
    ASSERT_EQ(edges.size(), size_t(4)) << "the posing model did not run";
    // The order of the calls fixes the numbers checked below: the first walker.json gets sprite 0,
    // broken.json 1, the missing file takes none and answers -1, and the sprite deleted at once is
    // 2. The counters are set first because step reads them.
    const Asm create = Set("seen", Num(0)) + Set("after", Num(0)) + Set("spr", AddExt("walker.json")) +
                       Set("broken", AddExt("broken.json")) + Set("gone", AddExt("gone.json")) +
                       Say("gone", Var("gone")) + Set("del", AddExt("walker.json")) +
                       Do(Call("sprite_delete", {Var("del")})) +
                       Say("at once", Call("sprite_get_number", {Var("spr")}));
    const Asm id = MapValue("id");
    const Asm loaded = Say("width", Call("sprite_get_width", {id})) + Say("height", Call("sprite_get_height", {id})) +
                       Say("frames", Call("sprite_get_number", {id}));
    const Asm async = Seen() + Say("event file", MapValue("filename")) + Say("event id", id) +
                      Say("event status", MapValue("status")) + Say("event http", MapValue("http_status")) +
                      When(MapValue("status"), Num(0), loaded, "ok");
    // Jumps to wait until four events have been seen. The five further steps leave room for a
    // surplus event to print, which the count at the end would catch.
    const Asm step = "push.v self.seen; push.d 4; conv.d.v; cmp.ge.v.v; bf wait\n"
                     "push.v self.after; pushi 1; add.i.v; pop.v.v self.after\n" +
                     When(Var("after"), Num(5), Do(Call("game_end")), "end") + "wait:\n";
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" + Entry("create", create) +
                             Entry("async", async) + Entry("step", step) +
                             "}\nobjects { object \"o\" { event create 0 \"create\"; event step 0 \"step\"; "
                             "event other 60 \"async\" } }\n"
                             "rooms { room \"rm\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
    // broken.json comes with a good atlas, so its failure rests on the bone whose parent "nobody"
    // does not exist. gone.json is not bundled at all.
    const GameRun run = RunGame(game, 120,
                                {{"games/walker.json", skeletontest::ReadFixture("walker.json")},
                                 {"games/walker.atlas", skeletontest::ReadFixture("walker.atlas")},
                                 {"games/broken.json", "{ \"bones\": [ { \"name\": \"a\", \"parent\": \"nobody\" } ] }"},
                                 {"games/broken.atlas", skeletontest::ReadFixture("walker.atlas")}});
    EXPECT_EQ(run.result.exitStatus, 0) << run.result.log;
    const std::vector<std::string> said = run.Transcript();
    ASSERT_GE(said.size(), 2u) << run.result.log;
    // Create prints these two before the events do: the missing file has already answered -1, and
    // the skeleton sprite still has no frames.
    EXPECT_EQ(said[0], "gone ref sprite -1");
    EXPECT_EQ(said[1], "at once 0");
    // Looks for the lines next to each other and in the given order. Where a block stands in the
    // transcript is left open, so the loads may end in any order.
    auto block = [&](const std::vector<std::string>& lines) {
        return std::search(said.begin(), said.end(), lines.begin(), lines.end()) != said.end();
    };
    EXPECT_TRUE(block({"event file gone.json", "event id -1", "event status -3", "event http 0"})) << run.result.log;
    EXPECT_TRUE(block({"event file broken.json", "event id 1", "event status -4", "event http 0"})) << run.result.log;
    EXPECT_TRUE(block({"event file walker.json", "event id 2", "event status -2", "event http 0"})) << run.result.log;
    const auto arrived = std::find(said.begin(), said.end(), "event status 0");
    // The entries arrived[0] to arrived[4] are status, http, width, height and frames; the test
    // stops here if the transcript is too short to hold them.
    ASSERT_TRUE(arrived != said.end() && said.end() - arrived >= 5) << run.result.log;
    EXPECT_TRUE(block({"event file walker.json", "event id 0", "event status 0", "event http 0"})) << run.result.log;
    int width = 0, height = 0;
    EXPECT_EQ(std::sscanf(arrived[2].c_str(), "width %d", &width), 1) << arrived[2];
    EXPECT_EQ(std::sscanf(arrived[3].c_str(), "height %d", &height), 1) << arrived[3];
    EXPECT_TRUE(walkergame::SizeFits(edges, width, height)) << width << " x " << height;
    // A skeleton sprite reports the largest signed 32-bit integer as its frame count.
    EXPECT_EQ(arrived[4], "frames 2147483647");
    // rfind at position 0 is a prefix test. Four calls must give exactly four events, the failed
    // and deleted ones included.
    EXPECT_EQ(std::count_if(said.begin(), said.end(), [](const std::string& s) { return s.rfind("event file", 0) == 0; }),
              4)
        << run.result.log;
}

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | b << 16 | g << 8 | r; }
constexpr uint32_t kBlack = Rgba(0, 0, 0), kWhite = Rgba(255, 255, 255);

// A skeleton of one region, w x h, centred on its root; its page is twice
// as wide, the region's half in its colour and the rest white, so a page
// mixed up or sized wrong shows in the drawn pixels.
struct Card {
    std::string name;
    int w, h;
    uint32_t colour;
    bool prefetch;
    bool atlasSize;  // the atlas names the page's size (else the image gives it)
};

// The region has no offset and hangs on the root bone, which is why it is centred where the sprite
// is drawn.
std::string CardJson(const Card& c)
{
    const std::string w = std::to_string(c.w), h = std::to_string(c.h);
    return "{ \"skeleton\": { \"width\": " + w + ", \"height\": " + h + " }, \"bones\": [ { \"name\": \"root\" } ], "
           "\"slots\": [ { \"name\": \"s\", \"bone\": \"root\", \"attachment\": \"r\" } ], "
           "\"skins\": [ { \"name\": \"default\", \"attachments\": { \"s\": { \"r\": { \"width\": " + w +
           ", \"height\": " + h + " } } } } ], \"animations\": { \"still\": {} } }";
}

// The bounds name the left half of the page. Nearest filtering keeps the white half from blending
// into the region's right edge.
std::string CardAtlas(const Card& c)
{
    std::string text = c.name + ".png\n";
    if (c.atlasSize) text += "size: " + std::to_string(2 * c.w) + ", " + std::to_string(c.h) + "\n";
    return text + "filter: Nearest, Nearest\nr\n  bounds: 0, 0, " + std::to_string(c.w) + ", " + std::to_string(c.h) +
           "\n";
}

std::string CardPng(const Card& c)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < 2 * c.w; ++x) pixels.push_back(x < c.w ? c.colour : kWhite);
    // The pixels go in row by row, 2 * w to a row. On a little-endian machine the words lie in
    // memory as red, green, blue and alpha bytes.
    const std::vector<uint8_t> png =
        solvane::gamedata::EncodePng(2 * c.w, c.h, reinterpret_cast<const uint8_t*>(pixels.data()));
    return std::string(png.begin(), png.end());
}

uint32_t Pixel(int x, int y)
{
    uint8_t p[4] = {};
    EXPECT_TRUE(Graphics::ReadPixels(x, y, 1, 1, p));
    // Alpha is forced to 0xFF so that colours compare with Rgba whatever alpha the surface holds.
    return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(SkeletonAddExt, SeveralSkeletonsInFlightEachDrawTheirOwnPage)
{
    // The rows cover the four combinations of prefetch and atlasSize, and no two cards share a
    // size or colour, so a result given to the wrong sprite shows.
    const std::vector<Card> cards = {
        {"red", 20, 10, Rgba(255, 0, 0), false, true},
        {"green", 12, 24, Rgba(0, 255, 0), true, true},
        {"blue", 30, 16, Rgba(0, 0, 255), true, false},
        {"yellow", 8, 8, Rgba(255, 255, 0), false, false},
    };
    // Card i is drawn centred at (30 + 50 i, 40).
    Asm create = Set("seen", Num(0)) + Set("after", Num(0)) + Set("ready", Num(0));
    Asm draw;
    std::vector<std::pair<std::string, std::string>> files;
    for (size_t i = 0; i < cards.size(); ++i) {
        const Card& c = cards[i];
        const std::string var = "s" + std::to_string(i);
        create += Set(var, Call("sprite_add_ext", {Str(c.name + ".json"), Num(0), Num(0), Num(0), Num(c.prefetch)}));
        // The centres are 30, 80, 130 and 180. Blue, the widest card, covers 115 to 145, so the
        // cards do not touch.
        draw += Do(Call("draw_sprite", {Var(var), Num(0), Num(30 + 50 * double(i)), Num(40)}));
        files.push_back({"games/" + c.name + ".json", CardJson(c)});
        files.push_back({"games/" + c.name + ".atlas", CardAtlas(c)});
        files.push_back({"games/" + c.name + ".png", CardPng(c)});
    }
    const Asm id = MapValue("id");
    // ready goes up on status 0, after the size has been printed, so a failed load leaves it below
    // 4 and nothing is drawn.
    const Asm async = Seen() + Say("event file", MapValue("filename")) + Say("event status", MapValue("status")) +
                      When(MapValue("status"), Num(0),
                           Say("size", Call("sprite_get_width", {id})) + Say("by", Call("sprite_get_height", {id})) +
                               "push.v self.ready; pushi 1; add.i.v; pop.v.v self.ready\n",
                           "ok");
    const Asm step = "push.v self.seen; push.d 4; conv.d.v; cmp.ge.v.v; bf wait\n"
                     "push.v self.after; pushi 1; add.i.v; pop.v.v self.after\n" +
                     When(Var("after"), Num(5), Do(Call("game_end")), "end") + "wait:\n";
    // The draw entry does nothing until ready equals the number of cards. Either all cards are
    // drawn or none, so one pixel is enough to tell.
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" + Entry("create", create) +
                             Entry("async", async) + Entry("step", step) +
                             Entry("draw", When(Var("ready"), Num(double(cards.size())), draw, "skip")) +
                             "}\nobjects { object \"o\" { event create 0 \"create\"; event step 0 \"step\"; "
                             "event draw 0 \"draw\"; event other 60 \"async\" } }\n"
                             "rooms { room \"rm\" { size 220 80\n"
                             "  instance { at 0 0; object 0; id 100001 }\n  creation_order 100001\n"
                             "  layer \"Instances\" { id 1; depth 0; instances 100001 }\n} }\n";
    std::vector<std::string> failures;
    bool drawn = false;
    solvane::harness::RunOptions options;
    options.frames = 600;
    options.bundleFiles = files;
    options.afterTick = [&](int64_t) {
        if (drawn || !Graphics::Initialised() || !RoomLink_HasRoom()) return;
        // View and port both have the room's 220 by 80, so draw positions are pixel positions.
        GR_D3D_Set_View_Port(0, 0, 220, 80);
        GR_D3D_Set_View_Area(0, 0, 220, 80, 0);
        Graphics::Clear(kBlack, 1.0f, 0, 7);
        Perform_Event_All(8, 0);
        Graphics::Flush();
        // The centre of the first card is black while loads are still under way; drawn then stays
        // false and a later tick tries again.
        if (Pixel(30, 40) == kBlack) return;
        drawn = true;
        for (size_t i = 0; i < cards.size(); ++i) {
            const Card& c = cards[i];
            const int cx = 30 + 50 * int(i), cy = 40;
            // Inside near each corner, and just outside each side.
            const std::vector<std::pair<std::pair<int, int>, uint32_t>> probes = {
                {{cx - c.w / 2 + 1, cy - c.h / 2 + 1}, c.colour}, {{cx + c.w / 2 - 2, cy + c.h / 2 - 2}, c.colour},
                {{cx - c.w / 2 - 2, cy}, kBlack},                  {{cx + c.w / 2 + 1, cy}, kBlack},
                {{cx, cy - c.h / 2 - 2}, kBlack},                  {{cx, cy + c.h / 2 + 1}, kBlack},
            };
            for (const auto& [at, want] : probes) {
                const uint32_t got = Pixel(at.first, at.second);
                if (got == want) continue;
                char buf[160];
                std::snprintf(buf, sizeof buf, "%s at (%d, %d): %08x, expected %08x", c.name.c_str(), at.first,
                              at.second, got, want);
                failures.emplace_back(buf);
            }
        }
    };
    const auto run = solvane::harness::RunDescription(game, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_TRUE(drawn) << "no EGL device, or the skeletons never arrived\n" << run.log;
    for (const std::string& f : failures) ADD_FAILURE() << f << "\n" << run.log;
    std::vector<std::string> said;
    for (std::string line : run.lines) {
        while (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.rfind("> ", 0) == 0) said.push_back(line.substr(2));
    }
    // A card needs its own four lines in a row, with its own size; the order between cards is left
    // open.
    for (const Card& c : cards) {
        const std::vector<std::string> lines = {"event file " + c.name + ".json", "event status 0",
                                                "size " + std::to_string(c.w), "by " + std::to_string(c.h)};
        EXPECT_TRUE(std::search(said.begin(), said.end(), lines.begin(), lines.end()) != said.end())
            << c.name << "\n" << run.log;
    }
}

}  // namespace
