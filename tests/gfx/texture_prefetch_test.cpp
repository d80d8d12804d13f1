// Prefetching and flushing textures, texture groups and sprites from game
// code: what texture_is_ready and the group status report after each call,
// the console lines of sprites that cannot be handled, and the texture
// reports at each debug level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../data/AsyncGame.h"
#include "core/GameFile.h"
#include "core/PageEntry.h"
#include "core/RunSwitches.h"
#include "debug/GraphicsPerf.h"

namespace {

using namespace asyncgame;

// The texture id the runner gave page entry i of the game file.
int PageTexture(int i)
{
    uint32_t at;
    std::memcpy(&at, g_pTPAGChunk + 4 + 4 * i, 4);
    return reinterpret_cast<const QXTPageEntry*>(g_pWADBaseAddress + at)->tp;
}

std::string Pixels(int count)
{
    std::string hex;
    for (int i = 0; i < count; ++i) hex += "FF8000FF";
    return hex;
}

// Pages 0 and 1 form group "grp", page 2 group "other", page 3 belongs to
// no group; "empty" has no textures. Sprites: 0 shows pages 0 and 1, 1 and
// 2 are vector sprites of both kinds, 3 shows page 2, 4 page 3. Nothing is drawn, so only the calls below upload anything.
std::string Game(const Asm& create, bool groups = true)
{
    std::string d = "header { version 17; room_order 0 }\n"
                    "texture_pages { page 0 0 0 8 8 label e0; page 1 0 0 8 8 label e1; page 2 0 0 8 8 label e2; "
                    "page 3 0 0 8 8 label e3 }\n";
    if (groups)
        d += "texture_groups {\n"
             "  group \"grp\" { load_type 0; textures 0 1 }\n"
             "  group \"empty\" { load_type 0 }\n"
             "  group \"other\" { load_type 0; textures 2 }\n"
             "}\n";
    d += "textures {";
    for (int i = 0; i < 4; ++i) d += " texture { raw 8 8 " + Pixels(64) + " };";
    d += " }\n"
         "sprites {\n"
         "  sprite \"spr_a\" { size 8 8; preload off; frame e0 e1 }\n"
         "  sprite \"spr_v\" { size 8 8; kind vector }\n"
         "  sprite \"spr_w\" { size 8 8; kind swf }\n"
         "  sprite \"spr_c\" { size 8 8; preload off; frame e2 }\n"
         "  sprite \"spr_d\" { size 8 8; preload off; frame e3 }\n"
         "}\n"
         "code {\n" +
         Entry("create", create) +
         "}\nobjects { object \"o\" { event create 0 \"create\" } }\n"
         "rooms { room \"r\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
    return d;
}

// The transcript lines and the console lines of these functions, in order.
std::vector<std::string> Seen(const solvane::harness::RunResult& run)
{
    std::vector<std::string> out;
    for (std::string line : run.lines) {
        while (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.rfind("> ", 0) == 0) out.push_back(line.substr(2));
        else if (line.rfind("sprite_", 0) == 0 || line.rfind("texture", 0) == 0 || line.rfind("Texture ", 0) == 0)
            out.push_back(line);
    }
    return out;
}

solvane::harness::RunResult RunOneFrame(const std::string& description,
                                        std::function<void(int64_t)> afterTick = {})
{
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = std::move(afterTick);
    return solvane::harness::RunDescription(description, options);
}

Asm Texture(int sprite, int frame) { return Call("sprite_get_texture", {Num(sprite), Num(frame)}); }
Asm List(const std::vector<int>& sprites)
{
    Asm out = Set("list", Call("array_create", {Num(0)}));
    for (int s : sprites) out += Do(Call("array_push", {Var("list"), Num(s)}));
    return out;
}

TEST(TexturePrefetchGame, PrefetchAndFlushShowInReadinessAndGroupStatus)
{
    const Asm readyGrp = Say("ready grp", Call("texture_is_ready", {Str("grp")}));
    const Asm statusGrp = Say("status grp", Call("texturegroup_get_status", {Str("grp")}));
    const Asm create =
        Do(Call("texture_debug_messages", {Num(0)})) + readyGrp +
        Say("ready empty", Call("texture_is_ready", {Str("empty")})) + statusGrp +
        Say("prefetch grp", Call("texture_prefetch", {Str("grp")})) + readyGrp + statusGrp +
        // A frame's texture-page entry names its texture.
        Say("ready frame 1", Call("texture_is_ready", {Texture(0, 1)})) +
        Say("ready other", Call("texture_is_ready", {Str("other")})) +
        Say("flush frame 1", Call("texture_flush", {Texture(0, 1)})) + readyGrp +
        Say("ready frame 1", Call("texture_is_ready", {Texture(0, 1)})) +
        Say("ready frame 0", Call("texture_is_ready", {Texture(0, 0)})) + statusGrp +
        Say("sprite prefetch", Call("sprite_prefetch", {Num(0)})) + readyGrp + statusGrp +
        Say("sprite flush", Call("sprite_flush", {Num(0)})) + readyGrp + statusGrp +
        // A sprite that cannot be handled does not stop the walk.
        List({1, 0, 99}) + Say("prefetch multi", Call("sprite_prefetch_multi", {Var("list")})) + readyGrp +
        List({0, 2}) + Say("flush multi", Call("sprite_flush_multi", {Var("list")})) + readyGrp +
        List({}) + Say("prefetch none", Call("sprite_prefetch_multi", {Var("list")})) +
        List({0}) + Say("flush one", Call("sprite_flush_multi", {Var("list")})) +
        Say("prefetch missing", Call("sprite_prefetch", {Num(99)})) +
        Say("flush missing", Call("sprite_flush", {Num(99)})) +
        Say("prefetch vector", Call("sprite_prefetch", {Num(1)})) +
        Say("ready nope", Call("texture_is_ready", {Str("nope")})) +
        // A number past the textures that no entry was handed out for.
        Say("ready bogus", Call("texture_is_ready", {Num(1000000)})) +
        Say("names", Call("texturegroup_get_names"));
    const auto run = RunOneFrame(Game(create));
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(Seen(run), (std::vector<std::string>{
                             "ready grp 0", "ready empty 1", "status grp 2",
                             "prefetch grp -1", "ready grp 1", "status grp 3",
                             "ready frame 1 1", "ready other 0",
                             "flush frame 1 -1", "ready grp 0", "ready frame 1 0", "ready frame 0 1", "status grp 2",
                             "sprite prefetch 0", "ready grp 1", "status grp 3",
                             "sprite flush 0", "ready grp 0", "status grp 2",
                             "sprite_prefetch_multi: not supported for vector sprites (sprite id 1)",
                             "sprite_prefetch_multi: Sprite id 99 not found",
                             "prefetch multi -1", "ready grp 1",
                             "sprite_flush_multi: not supported for vector sprites (sprite id 2)",
                             "flush multi -1", "ready grp 0",
                             "prefetch none 0", "flush one 0",
                             "sprite_prefetch: Sprite id 99 not found", "prefetch missing -1",
                             "sprite_flush: Sprite id 99 not found", "flush missing -1",
                             "sprite_prefetch: not supported for vector sprites (sprite id 1)", "prefetch vector -1",
                             "texture_is_ready(): Texture group nope not found", "ready nope 0",
                             "texture_is_ready: 1000000 is neither a texture nor a texture-page entry", "ready bogus 0",
                             "names [ \"grp\",\"empty\",\"other\" ]"}))
        << run.log;
}

// Level 1 reports the textures of groups, level 2 also the others; each
// report names the texture's group, id and size. The next game starts with
// the reports off.
TEST(TexturePrefetchGame, DebugReportsFollowTheLevel)
{
    const Asm create = Do(Call("texture_debug_messages", {Num(1)})) + Say("level 1") +
                       Do(Call("texture_prefetch", {Texture(4, 0)})) + Do(Call("texture_prefetch", {Str("other")})) +
                       Do(Call("texture_debug_messages", {Num(2)})) + Say("level 2") +
                       Do(Call("texture_flush", {Texture(4, 0)})) + Do(Call("texture_flush", {Str("other")})) +
                       Do(Call("texture_debug_messages", {Num(0)})) + Say("level 0") +
                       Do(Call("texture_prefetch", {Str("other")})) +
                       Do(Call("texture_debug_messages", {Num(2)})) +
                       // The debug window of the overlay opens and closes with the mode.
                       Do(Call("texturegroup_set_mode", {Num(0), Num(1)})) +
                       Say("overlay", Call("is_debug_overlay_open")) +
                       Do(Call("texturegroup_set_mode", {Num(0), Num(0), Num(99)})) + Say("end");
    int other = -1, loose = -1;
    unsigned overlay = 0;
    const auto run = RunOneFrame(Game(create), [&](int64_t) {
        other = PageTexture(2), loose = PageTexture(3);
        overlay = GraphicsPerf::ms_DisplayFlags;
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const auto report = [](const char* what, const char* group, int id) {
        return "Texture " + std::string(what) + " - Group: " + group + ", Texture ID: " + std::to_string(id) +
               ", Width: 8, Height 8";
    };
    // The textures freed as the game ends are reported after it, at level 2.
    std::vector<std::string> seen = Seen(run);
    seen.erase(std::find(seen.begin(), seen.end(), "end"), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{
                             "level 1", report("unpacked", "\"other\"", other), "level 2",
                             report("flushed", "None", loose), report("flushed", "\"other\"", other), "level 0",
                             "overlay 1",
                             "texturegroup_mode: Specified sprite 99 does not exist, switching back to default"}))
        << run.log;
    // Debug off closes the texture window only.
    EXPECT_EQ(overlay & 0x40000080u, 0x40000000u);

    const auto next = RunOneFrame(Game(Do(Call("texture_prefetch", {Texture(4, 0)})) + Say("quiet")));
    ASSERT_EQ(next.exitStatus, 0) << next.log;
    EXPECT_EQ(Seen(next), std::vector<std::string>{"quiet"}) << next.log;
}

TEST(TexturePrefetchGame, GroupNamesOfAGameWithoutGroupsAreAnEmptyArray)
{
    const Asm create = Say("is array", Call("is_array", {Call("texturegroup_get_names")})) +
                       Say("length", Call("array_length", {Call("texturegroup_get_names")}));
    const auto run = RunOneFrame(Game(create, false));
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(Seen(run), (std::vector<std::string>{"is array 1", "length 0"})) << run.log;
}

} // namespace
