// texturegroup_add inside a running game: a group of two pages, one read
// from a file of the bundle and one from a buffer, with sprites built from
// a JSON definition; each frame draws its page's part once the page has
// loaded, the sprites report their box, messages and frame timing, a
// definition read back from sprite_get_info builds the same sprite, and
// deleting the group takes its sprites and frees its buffer. Then the
// refusals, the problems a definition can have, and the collision masks a
// definition describes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/ObjectBase.h"
#include "gamedata/ImageEncode.h"
#include "gfx/GfxFixture.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "support/BuiltinCaller.h"
#include "vm/StructRuntime.h"

namespace {

using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::Ref;
using testsupport::Str;

constexpr uint32_t kRed = Rgba(255, 0, 0), kGreen = Rgba(0, 255, 0), kBlue = Rgba(0, 0, 255), kBlack = Rgba(0, 0, 0);
constexpr uint32_t kRefBuffer = 0x8000001;

const char* kGame = R"(header { version 17; room_order 0 }
texture_groups { group "base" { load_type 0 } }
rooms { room "only" { size 64 64 } }
)";

std::string Png(int width, int height, uint32_t (*texel)(int x, int y))
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(texel(x, y));
    const auto png = solvane::gamedata::EncodePng(uint32_t(width), uint32_t(height),
                                                  reinterpret_cast<const uint8_t*>(pixels.data()));
    return std::string(png.begin(), png.end());
}

// Page 0: 32 x 16, red left half, green right half. Page 1: 16 x 16 blue.
std::string Page0() { return Png(32, 16, [](int x, int) { return x < 16 ? kRed : kGreen; }); }
std::string Page1() { return Png(16, 16, [](int, int) { return kBlue; }); }

uint32_t Pixel(int x, int y) { return GfxTest::Pixel(x, y); }

// Runs a game with both pages in its bundle; each frame calls tick with
// the frame number until it says it is done.
void InGame(const std::function<bool(int64_t frame, BuiltinCaller&)>& tick)
{
    solvane::harness::RunOptions options;
    options.frames = 300;
    options.bundleFiles = {{"games/page0.png", Page0()}, {"games/page1.png", Page1()}};
    bool done = false;
    BuiltinCaller calls;
    options.afterTick = [&](int64_t frame) {
        if (!done && Graphics::Initialised()) done = tick(frame, calls);
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    EXPECT_TRUE(done) << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.log;
}

int SpriteIndex(BuiltinCaller&, const char* name) { return Sprite_Find(name); }

// A key of the struct sprite_get_info gives for a sprite, copied out.
RValue InfoKey(BuiltinCaller& calls, int sprite, const char* key)
{
    RValue info = calls.Call("sprite_get_info", {Num(sprite)});
    RValue out;
    SetUndefined(&out);
    if (info.Kind() == VALUE_OBJECT)
        if (RValue* v = info.pObj->FindValue(key)) ASSIGN_RValue(&out, v);
    RELEASE_RValue(&info);
    return out;
}

// An array of structs as "a=b c=d" texts of the named members, one per
// element; the value's own text when it is no array.
std::vector<std::string> Rows(const RValue& array, const std::vector<const char*>& keys)
{
    std::vector<std::string> out;
    if (array.Kind() != VALUE_ARRAY) return {STRING_RValueText(&array)};
    for (int i = 0; i < array.pRefArray->m_length; ++i) {
        RValue& item = array.pRefArray->m_pItems[i];
        std::string row;
        for (const char* k : keys) {
            RValue* v = item.Kind() == VALUE_OBJECT ? item.pObj->FindValue(k) : nullptr;
            row += (row.empty() ? "" : " ") + std::string(k) + "=" + (v ? STRING_RValueText(v) : "?");
        }
        out.push_back(row);
    }
    return out;
}

std::vector<std::string> Rows(BuiltinCaller& calls, int sprite, const char* key, const std::vector<const char*>& keys)
{
    RValue v = InfoKey(calls, sprite, key);
    std::vector<std::string> rows = Rows(v, keys);
    RELEASE_RValue(&v);
    return rows;
}

// Frame `frame` of the sprite drawn untransformed at (x, y) on a cleared
// screen, read back at (px, py).
uint32_t Drawn(int sprite, int frame, float x, float y, int px, int py)
{
    GR_D3D_Set_View_Port(0, 0, 64, 64);
    GR_D3D_Set_View_Area(0, 0, 64, 64, 0);
    Graphics::Clear(kBlack, 1.0f, 0, 7);
    if (CSprite* s = Sprite_Data(sprite)) s->Draw(float(frame), x, y, 1, 1, 0, 0xFFFFFF, 1);
    Graphics::Flush();
    return Pixel(px, py);
}

const char* kDefinition = R"({"sprites": {
  "spr_a": {"width": 16, "height": 16, "xoffset": 1, "yoffset": 2, "bbox_left": 10, "bbox_right": 2,
            "frames": [{}, {"x": 16}, {"tp": 1}],
            "messages": [{"frame": 3, "message": "a"}, {"frame": 3, "message": "b"},
                         {"frame": 7, "message": "c"}, {"frame": 3, "message": "d"}],
            "nineslice": {"left": 3, "tilemode_centre": 1}},
  "spr_c": 5,
  "spr_d": {"width": 4, "height": 4, "frames": "no", "name": "x",
            "frame_info": [{"frame": 0, "duration": 2.5, "image_index": 1}, {"frame": 2.5, "duration": 1, "image_index": 0}]},
  "spr_e": {}
}})";

TEST(TextureGroupAdd, SpritesDrawTheirPagesAndGoWithTheGroup)
{
    int phase = 0, buffer = -1, a = -1, drawFrames = 0;
    InGame([&](int64_t, BuiltinCaller& calls) -> bool {
        if (phase == 0) {
            RValue b = calls.Call("buffer_load", {Str("page1.png")});
            buffer = int32_t(b.v64);
            RELEASE_RValue(&b);
            ConsoleLines log;
            RValue pages = testsupport::ArrayOf({Str("page0.png"), Ref(kRefBuffer, buffer)});
            calls.Call("texturegroup_add", {Str("grp"), pages, Str(kDefinition)});
            EXPECT_TRUE(calls.Errors().empty());
            for (const char* line : {"sprite definition for \"spr_c\" must be a struct",
                                     "sprite \"spr_d\" frames entry should be an array",
                                     "unknown sprite definition key \"name\" for sprite \"spr_d\""})
                EXPECT_TRUE(log.Has(line)) << line;

            // spr_c is no struct and spr_e is empty: two sprites are made.
            std::set<std::string> names;
            RValue list = calls.Call("texturegroup_get_sprites", {Str("grp")});
            for (int i = 0; list.Kind() == VALUE_ARRAY && i < list.pRefArray->m_length; ++i)
                names.insert(calls.CallText("sprite_get_name", {Num(double(int32_t(list.pRefArray->m_pItems[i].v64)))}));
            RELEASE_RValue(&list);
            EXPECT_EQ(names, (std::set<std::string>{"spr_a", "spr_d"}));

            a = SpriteIndex(calls, "spr_a");
            EXPECT_EQ(calls.CallNumber("sprite_get_number", {Num(a)}), 3);
            EXPECT_EQ(calls.CallNumber("sprite_get_xoffset", {Num(a)}), 1);
            // The box runs from the smaller given side to the larger; the
            // sides not given are the sprite's edges.
            EXPECT_EQ(calls.CallNumber("sprite_get_bbox_left", {Num(a)}), 2);
            EXPECT_EQ(calls.CallNumber("sprite_get_bbox_right", {Num(a)}), 10);
            EXPECT_EQ(calls.CallNumber("sprite_get_bbox_top", {Num(a)}), 0);
            EXPECT_EQ(calls.CallNumber("sprite_get_bbox_bottom", {Num(a)}), 15);
            // Runs of one frame make one keyframe; a later run at a frame
            // already keyed is dropped.
            EXPECT_EQ(Rows(calls, a, "messages", {"frame", "message"}),
                      (std::vector<std::string>{"frame=3 message=a", "frame=3 message=b", "frame=7 message=c"}));
            // Without timing every frame lasts one step.
            EXPECT_EQ(Rows(calls, a, "frame_info", {"frame", "duration", "image_index"}),
                      (std::vector<std::string>{"frame=0 duration=1 image_index=0", "frame=1 duration=1 image_index=1",
                                                "frame=2 duration=1 image_index=2"}));
            const CNineSliceData* n = Sprite_Data(a)->m_nineSlice;
            if (!n) {
                ADD_FAILURE() << "spr_a has no nine-slice settings";
                return true;
            }
            EXPECT_TRUE(n->m_enabled);
            EXPECT_EQ(n->m_left, 3);
            EXPECT_EQ(n->m_right, -1);
            EXPECT_EQ(n->m_tileMode[4], 1);

            const int d = SpriteIndex(calls, "spr_d");
            EXPECT_EQ(calls.CallNumber("sprite_get_number", {Num(d)}), 0);
            EXPECT_EQ(Rows(calls, d, "frame_info", {"frame", "duration", "image_index"}),
                      (std::vector<std::string>{"frame=0 duration=2.50 image_index=1",
                                                "frame=2.50 duration=1 image_index=0"}));
            EXPECT_EQ(Rows(calls, d, "messages", {}), std::vector<std::string>{"0"});

            // The struct sprite_get_info gives builds the same sprite again;
            // the keys only reported are skipped with a line each.
            RValue info = calls.Call("sprite_get_info", {Num(a)});
            RValue sprites, definition;
            JS_NewPlainStruct(&sprites)->Add("spr_copy", info, 0);
            JS_NewPlainStruct(&definition)->Add("sprites", sprites, 0);
            calls.Call("texturegroup_add", {Str("grp_copy"), Str("page0.png"), definition});
            RELEASE_RValue(&info);
            EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
            EXPECT_TRUE(log.Has("unknown sprite definition key \"name\" for sprite \"spr_copy\""));
            const int c = SpriteIndex(calls, "spr_copy");
            EXPECT_EQ(calls.CallNumber("sprite_get_number", {Num(c)}), 3);
            EXPECT_EQ(calls.CallNumber("sprite_get_bbox_left", {Num(c)}), 2);
            EXPECT_EQ(Rows(calls, c, "messages", {"frame", "message"}), Rows(calls, a, "messages", {"frame", "message"}));
            phase = 1;
            return false;
        }
        if (phase == 1) {
            // The pages load in the background: until then nothing shows.
            bool shown = true;
            for (int f = 0; f < 3; ++f) shown = Drawn(a, f, 20, 20, 25, 25) != kBlack && shown;
            shown = Drawn(SpriteIndex(calls, "spr_copy"), 0, 20, 20, 25, 25) != kBlack && shown;
            if (!shown && ++drawFrames < 200) return false;
            // Frame texel (fx, fy) lands at (x - 1 + fx, y - 2 + fy).
            EXPECT_EQ(Hex(Drawn(a, 0, 20, 20, 20 - 1 + 8, 20 - 2 + 8)), Hex(kRed)) << "frame 0: page 0's left half";
            EXPECT_EQ(Hex(Drawn(a, 1, 20, 20, 20 - 1 + 8, 20 - 2 + 8)), Hex(kGreen)) << "frame 1: its right half";
            EXPECT_EQ(Hex(Drawn(a, 2, 20, 20, 20 - 1 + 8, 20 - 2 + 8)), Hex(kBlue)) << "frame 2: the buffer's page";
            EXPECT_EQ(Hex(Drawn(a, 0, 20, 20, 20 - 1 + 17, 20 - 2 + 8)), Hex(kBlack)) << "a frame is 16 wide";
            const int copy = SpriteIndex(calls, "spr_copy");
            EXPECT_EQ(Hex(Drawn(copy, 1, 20, 20, 20 - 1 + 8, 20 - 2 + 8)), Hex(kGreen)) << "the copy's frame 1";

            // Unloaded, the pages load again when next drawn.
            EXPECT_EQ(calls.CallNumber("texturegroup_unload", {Str("grp")}), 0);
            EXPECT_EQ(Hex(Drawn(a, 2, 20, 20, 25, 25)), Hex(kBlack));
            drawFrames = 0;
            phase = 2;
            return false;
        }
        if (phase == 2) {
            const bool first = Drawn(a, 0, 20, 20, 25, 25) != kBlack, third = Drawn(a, 2, 20, 20, 25, 25) != kBlack;
            const bool shown = first && third;
            if (!shown && ++drawFrames < 200) return false;
            EXPECT_EQ(Hex(Drawn(a, 0, 20, 20, 20 - 1 + 8, 20 - 2 + 8)), Hex(kRed)) << "frame 0 after the unload";
            EXPECT_EQ(Hex(Drawn(a, 2, 20, 20, 20 - 1 + 8, 20 - 2 + 8)), Hex(kBlue)) << "frame 2 after the unload";

            // The group holds its buffer: deleting it waits.
            calls.Call("buffer_delete", {Ref(kRefBuffer, buffer)});
            EXPECT_EQ(calls.Errors(), std::vector<std::string>{"Cannot delete buffer, it's in use by 1 others"});
            EXPECT_EQ(calls.CallNumber("buffer_exists", {Ref(kRefBuffer, buffer)}), 1);
            EXPECT_EQ(calls.CallNumber("texturegroup_delete", {Str("grp")}), 1);
            EXPECT_EQ(calls.CallNumber("sprite_exists", {Num(a)}), 0);
            EXPECT_EQ(calls.CallNumber("texturegroup_exists", {Str("grp")}), 0);
            EXPECT_EQ(calls.CallNumber("texturegroup_delete", {Str("grp")}), 0);
            calls.Call("buffer_delete", {Ref(kRefBuffer, buffer)});
            EXPECT_EQ(calls.CallNumber("buffer_exists", {Ref(kRefBuffer, buffer)}), 0);
            EXPECT_TRUE(calls.Errors().empty());
            return true;
        }
        return true;
    });
}

// The first error text raised, or "" when none.
std::string Raised(BuiltinCaller& calls)
{
    const std::vector<std::string> errors = calls.Errors();
    return errors.empty() ? "" : errors[0];
}

TEST(TextureGroupAdd, RefusalsLeaveNoGroupAndProblemsSkipTheirPart)
{
    InGame([](int64_t, BuiltinCaller& calls) -> bool {
        ConsoleLines log;
        calls.Call("texturegroup_add", {Str("grp"), Str("page0.png"), Str("{}")});
        EXPECT_EQ(Raised(calls), "");
        const struct {
            const char* name;
            RValue pages;
            const char* definition;
            const char* error;
        } refusals[] = {
            {"grp", Str("page0.png"), "{}", "texture group with name \"grp\" already exists"},
            {"g_missing", Str("nope.png"), "{}", "unable to find texture nope.png"},
            {"g_buffer", Ref(kRefBuffer, 999), "{}", "invalid buffer reference"},
            {"g_json", Str("page0.png"), "{\"sprites\": ", "json parsing error - "},
        };
        for (const auto& r : refusals) {
            SCOPED_TRACE(r.name);
            calls.Call("texturegroup_add", {Str(r.name), r.pages, Str(r.definition)});
            EXPECT_NE(Raised(calls).find(r.error), std::string::npos);
            // Nothing of the refused group stays behind to block a retry.
            if (std::string(r.name) != "grp") { EXPECT_EQ(calls.CallNumber("texturegroup_exists", {Str(r.name)}), 0); }
        }

        // A group of the game data is not for deleting.
        EXPECT_EQ(calls.CallNumber("texturegroup_delete", {Str("base")}), 0);
        EXPECT_EQ(calls.CallNumber("texturegroup_exists", {Str("base")}), 1);

        // An unknown top-level key is raised after the sprites are made.
        calls.Call("texturegroup_add",
                   {Str("g_key"), Str("page0.png"), Str(R"({"textures": 1, "sprites": {"s_key": {"width": 4}}})")});
        EXPECT_NE(Raised(calls).find("unknown texture group style key textures"), std::string::npos);
        EXPECT_TRUE(log.Has("unknown texture group style key textures"));
        EXPECT_EQ(calls.CallNumber("sprite_exists", {Num(double(SpriteIndex(calls, "s_key")))}), 1);

        // Masks: from arrays (one per frame, each row padded to bytes) and
        // the shapes; the bytes are worked out by hand from the box.
        calls.Call("texturegroup_add", {Str("g_masks"), Str("page0.png"), Str(R"({"sprites": {
            "m_ellipse": {"width": 8, "height": 8, "bbox_kind": 2, "frames": [{}]},
            "m_diamond": {"width": 5, "height": 5, "bbox_kind": 3, "frames": [{}]},
            "m_arrays": {"width": 10, "height": 2, "frames": [{}, {}], "collision_masks": [[1, 2, 3, 4], [5, 6, 7, 8], [9]]},
            "m_long": {"width": 8, "height": 1, "frames": [{}], "collision_mask": [255, 1, 2]},
            "m_spine": {"width": 8, "height": 8, "bbox_kind": 4, "frames": [{}]}}})")});
        EXPECT_EQ(Raised(calls), "");
        auto mask = [&](const char* name, int frame) {
            const CSprite* s = Sprite_Data(SpriteIndex(calls, name));
            std::vector<int> bytes;
            if (!s || !s->m_masks) return bytes;
            const int m = s->m_numMasks > 1 ? frame : 0;
            for (int i = 0; i < s->m_masks[m].m_size; ++i) bytes.push_back(s->m_masks[m].m_mask[i]);
            return bytes;
        };
        EXPECT_EQ(mask("m_ellipse", 0), (std::vector<int>{0x3C, 0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0x7E, 0x3C}));
        EXPECT_EQ(mask("m_diamond", 0), (std::vector<int>{0x20, 0x70, 0xF8, 0x70, 0x20}));
        EXPECT_EQ(mask("m_arrays", 0), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(mask("m_arrays", 1), (std::vector<int>{5, 6, 7, 8}));
        EXPECT_EQ(mask("m_long", 0), (std::vector<int>{255}));
        for (const char* line : {"error unexpected number of masks for sprite \"m_arrays\" expected 2 got 3",
                                 "error unexpected size of mask 0 for sprite \"m_long\" expected 1 got 3",
                                 "error unable to set a spine collision for sprite \"m_spine\""})
            EXPECT_TRUE(log.Has(line)) << line;
        EXPECT_EQ(mask("m_spine", 0), std::vector<int>(8, 0));
        return true;
    });
}

} // namespace
