// Texture groups of a packed game whose pages live in files beside it:
// with automatic loading off nothing loads until the game asks, drawing
// shows the placeholder sprite's image meanwhile, a load request walks its
// states frame by frame, a group whose file is missing fails; sprite image
// requests end in their asynchronous event.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../data/AsyncGame.h"
#include "core/GameFile.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/TextureGroup.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "gamedata/ImageEncode.h"

namespace {

using namespace asyncgame;

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }

std::string Hex(uint32_t colour, int count)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF,
                  colour >> 24);
    std::string out;
    for (int i = 0; i < count; ++i) out += buf;
    return out;
}

std::string RawFile(uint32_t colour, int w, int h)
{
    std::string f = "RAW ";
    for (uint32_t v : {uint32_t(w), uint32_t(h), 0u})
        for (int i = 0; i < 4; ++i) f += char(v >> (8 * i));
    for (int i = 0; i < w * h; ++i)
        for (int k = 0; k < 4; ++k) f += char(colour >> (8 * k));
    return f;
}

QXTPageEntry* PageEntry(int i)
{
    uint32_t at;
    std::memcpy(&at, g_pTPAGChunk + 4 + 4 * i, 4);
    return reinterpret_cast<QXTPageEntry*>(g_pWADBaseAddress + at);
}

uint32_t DrawAndRead(QXTPageEntry* e)
{
    const int w = Graphics_DisplayWidth(), h = Graphics_DisplayHeight();
    GR_D3D_Set_View_Port(0, 0, w, h);
    GR_D3D_Set_View_Area(0, 0, float(w), float(h), 0);
    Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
    GR_Texture_Draw_Simple(e, 2, 2);
    Graphics::Flush();
    uint8_t p[4] = {};
    EXPECT_TRUE(Graphics::ReadPixels(5, 5, 1, 1, p));
    return Rgba(p[0], p[1], p[2], p[3]);
}

int GroupIndex(const char* name)
{
    int index = -1;
    TextureGroupInfo_Find(name, &index);
    return index;
}

// States of the queued requests for a texture, in list order.
std::vector<int> RequestStates(int texture)
{
    std::vector<int> out;
    for (STextureLoadRequest* r = g_TextureLoadManager.texHead; r; r = r->next)
        if (r->texture == texture) out.push_back(r->state.load());
    return out;
}

const uint32_t kRed = Rgba(255, 0, 0), kYellow = Rgba(255, 255, 0);

std::string Description(const char* extension = ".raw")
{
    const Asm create =
        Do(Call("texturegroup_set_mode", {Num(1), Num(0), Num(0)})) + Do(Call("texture_debug_messages", {Num(1)})) +
        Say("load default", Call("texturegroup_load", {Str("base")})) +
        Say("unload default", Call("texturegroup_unload", {Str("base")})) +
        Say("status unknown", Call("texturegroup_get_status", {Str("nope")})) +
        Say("status grp", Call("texturegroup_get_status", {Str("grp")}));
    const Asm async = Say("image", Call("string", {MapValue("filename")})) + Say("id", MapValue("id")) +
                      Say("http", MapValue("http_status")) + Say("status", MapValue("status"));
    return "header { version 17; room_order 0 }\n"
           "texture_pages { page 0 0 0 8 8; page 1 0 0 8 8; page 2 0 0 8 8 label e_ph }\n"
           "texture_groups {\n"
           "  group \"grp\" { directory \"tex\"; extension \"" + std::string(extension) + "\"; load_type 1; textures 0 }\n"
           "  group \"missing\" { extension \".raw\"; load_type 1; textures 1 }\n"
           "  group \"base\" { load_type 0; textures 2 }\n"
           "  group \"broken\" { load_type 1; textures 99 }\n"
           "}\n"
           "textures { texture { size 8 8 }; texture { size 8 8 }; texture { raw 8 8 " +
           Hex(kYellow, 64) +
           " } }\n"
           "sprites { sprite \"spr_ph\" { size 8 8; frame e_ph }; sprite \"spr_b\" { size 8 8; frame e_ph } }\n"
           "code {\n" +
           Entry("create", create) + Entry("async", async) +
           "}\nobjects { object \"o\" { event create 0 \"create\"; event other 60 \"async\" } }\n"
           "rooms { room \"r\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
}

TEST(TextureGroupGame, LoadsOnRequestWithThePlaceholderMeanwhile)
{
    struct Frame {
        std::vector<int> grpRequest;
        int grpStatus, missingStatus;
        uint32_t grpPixel, missingPixel;
    };
    std::vector<Frame> frames;
    bool autoLoadOff = false, syncMissing = true, syncBroken = true;
    int grpTexture = -1, missingFailed = 0;
    solvane::harness::RunOptions options;
    options.frames = 10;
    options.bundleFiles = {{"games/tex/grp_0.raw", RawFile(kRed, 8, 8)}};
    options.afterTick = [&](int64_t frame) {
        if (!Graphics::Initialised()) return;
        const int grp = GroupIndex("grp"), missing = GroupIndex("missing");
        if (frame == 1) {
            autoLoadOff = g_TextureLoadManager.autoLoad == 0 && g_TextureLoadManager.placeholderSprite == 0;
            grpTexture = PageEntry(0)->tp;
            // Drawing a page of an unloaded group does not load it now.
            frames.push_back({RequestStates(grpTexture), TextureGroupInfo_GetStatus(grp),
                              TextureGroupInfo_GetStatus(missing), DrawAndRead(PageEntry(0)), DrawAndRead(PageEntry(1))});
            // Run to the end at once, a group that cannot load fails.
            syncMissing = g_TextureLoadManager.LoadGroup(missing, true, false);
            // So does one that lists a texture the game does not have.
            syncBroken = g_TextureLoadManager.LoadGroup(GroupIndex("broken"), true, false);
            g_TextureLoadManager.LoadGroup(grp, true, true);
            g_TextureLoadManager.LoadGroup(missing, true, true);
            // The sprite loader's own steps, as it leaves its requests.
            TextureLoadHooks hooks = TextureLoad_GetHooks();
            hooks.setupSpriteFromRequest = [](SSpriteLoadRequest*) { return true; };
            TextureLoad_SetHooks(hooks);
            const struct {
                const char* name;
                int sprite, state, http;
            } requests[] = {{"pic_a.png", 1, 6, 200}, {"pic_b.png", 77, 6, 200}, {"pic_c.png", 0, 6, 200},
                            {"pic_d.png", 1, 13, 404}};
            for (const auto& q : requests) {
                auto* r = new SSpriteLoadRequest(q.name, q.sprite, 1, 0, 0, false);
                g_TextureLoadManager.AddSpriteLoadRequest(r);
                r->state.store(q.state);
                r->httpStatus = q.http;
            }
            g_TextureLoadManager.CancelSpriteLoadRequests(0);
        }
        frames.push_back({RequestStates(grpTexture), TextureGroupInfo_GetStatus(grp),
                          TextureGroupInfo_GetStatus(missing), DrawAndRead(PageEntry(0)), DrawAndRead(PageEntry(1))});
        if (const STextureGroupInfo* g = TextureGroupInfo_Get(missing)) missingFailed = g->failed;
    };
    const auto run = solvane::harness::RunDescription(Description(), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_FALSE(frames.empty()) << "no EGL device\n" << run.log;
    EXPECT_TRUE(autoLoadOff);
    EXPECT_FALSE(syncMissing);
    EXPECT_FALSE(syncBroken);
    EXPECT_EQ(missingFailed, 1);
    // Frame by frame: the queued request reads the file (its callback comes
    // at once), goes to decoding, is made, uploaded and done; the group is
    // "loading" until its texture is on the GPU, and the placeholder shows
    // until then.
    std::vector<std::vector<int>> states;
    std::vector<int> statuses, missingStatuses;
    std::vector<uint32_t> pixels;
    for (const Frame& f : frames) {
        states.push_back(f.grpRequest);
        statuses.push_back(f.grpStatus);
        missingStatuses.push_back(f.missingStatus);
        pixels.push_back(f.grpPixel);
        EXPECT_EQ(f.missingPixel, kYellow);
    }
    const uint32_t Y = kYellow, R = kRed;
    EXPECT_EQ(states, (std::vector<std::vector<int>>{{}, {1}, {3}, {5}, {7}, {8}, {}, {}, {}, {}, {}}));
    // Its own image shows once the texture is made (state 7): the draw
    // uploads it; the group counts as fetched after the request's upload.
    EXPECT_EQ(pixels, (std::vector<uint32_t>{Y, Y, Y, Y, R, R, R, R, R, R, R}));
    EXPECT_EQ(statuses, (std::vector<int>{0, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3}));
    // The missing group is "loading" while its failed request is listed.
    EXPECT_EQ(missingStatuses, (std::vector<int>{0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(run.Contains("TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with "
                             "texturegroup_load() - \"base\" is of type Default"))
        << run.log;
    EXPECT_TRUE(run.Contains("TextureLoadManager::UnloadGroup(): Texture group base is in WAD and can't be unloaded"));
    EXPECT_TRUE(run.Contains("texturegroup_load(): Texture group nope not found"));
    // Level 1 reports the textures of groups only.
    EXPECT_TRUE(run.Contains("Loaded texture - tex/grp_0.raw - 272(00000110)")) << run.log;
    EXPECT_TRUE(run.Contains("Texture unpacked - Group: \"grp\", Texture ID: 0, Width: 8, Height 8")) << run.log;
    EXPECT_TRUE(run.Contains("Texture unpacked - Group: \"base\", Texture ID: 2, Width: 8, Height 8")) << run.log;
    GameRun transcript{run, {}};
    EXPECT_EQ(transcript.Transcript(),
              (std::vector<std::string>{"load default 0", "unload default -1", "status unknown -1", "status grp 0",
                                        // the failed read first: it needs no step before its event
                                        "image pic_d.png", "id 1", "http 404", "status -4",
                                        "image pic_a.png", "id 1", "http 200", "status 0",
                                        "image pic_b.png", "id 77", "http 200", "status -3",
                                        "image pic_c.png", "id 0", "http 200", "status -2"}));
}

// A PNG page is decoded on a worker: its request waits in state 4 until the
// job hands the pixels back (state 6), which are then uploaded as they are.
TEST(TextureGroupGame, ImagePagesDecodeOnTheJobManager)
{
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 64; ++i) rgba.insert(rgba.end(), {255, 0, 0, 255});
    const std::vector<uint8_t> png = solvane::gamedata::EncodePng(8, 8, rgba.data());
    std::vector<int> seen;
    int texture = -1;
    bool fromDecode = false;
    uint32_t pixel = 0;
    solvane::harness::RunOptions options;
    options.frames = 600;
    options.bundleFiles = {{"games/tex/grp_0.png", std::string(png.begin(), png.end())}};
    options.afterTick = [&](int64_t frame) {
        if (!Graphics::Initialised()) return;
        if (frame == 1) {
            texture = PageEntry(0)->tp;
            g_TextureLoadManager.LoadGroup(GroupIndex("grp"), true, true);
        }
        for (int state : RequestStates(texture))
            if (seen.empty() || seen.back() != state) seen.push_back(state);
        // Frames run flat out: give a worker on a busy machine time to decode.
        if (!seen.empty() && seen.back() == 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (const RTexture* s = GR_Texture_Get_NoLoad(texture); s && s->texture && !s->borrowed && pixel == 0) {
            fromDecode = (s->texture->flags & (kTexFromImage | kTexResident)) == (kTexFromImage | kTexResident);
            pixel = DrawAndRead(PageEntry(0));
        }
    };
    const auto run = solvane::harness::RunDescription(Description(".png"), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_FALSE(seen.empty()) << run.log;
    // In order, from the read through the decode to the upload.
    const std::vector<int> order = {1, 3, 4, 6, 8};
    size_t at = 0;
    for (int state : seen) {
        while (at < order.size() && order[at] != state) ++at;
        EXPECT_LT(at, order.size()) << "state " << state << " out of order";
    }
    EXPECT_EQ(seen.front(), 1);
    EXPECT_EQ(seen.back(), 8);
    EXPECT_TRUE(std::count(seen.begin(), seen.end(), 4) + std::count(seen.begin(), seen.end(), 6) > 0)
        << "no decode job seen";
    EXPECT_TRUE(fromDecode);
    EXPECT_EQ(pixel, kRed);
}

TEST(TextureGroupGame, NewerGroupRecordsLeaveTheGameWithoutGroups)
{
    std::string description = Description();
    description.replace(description.find("texture_groups {"), 16, "texture_groups { version 2;");
    bool checked = false;
    int count = -1;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        checked = true;
        count = TextureGroupInfo_Count();
    };
    const auto run = solvane::harness::RunDescription(description, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(checked);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(run.Contains("status grp -1"));
}

} // namespace
