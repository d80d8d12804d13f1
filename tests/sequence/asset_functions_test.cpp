// Assets named by game code: every kind found by its name and by its
// reference in a packed game, the fixed order that settles a name two kinds
// share, the lists of each kind, unknown names and deleted assets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/Array.h"
#include "harness/GameHarness.h"
#include "lib/Handles.h"
#include "support/BuiltinCaller.h"
#include "support/GameCalls.h"
#include "vm/FunctionTable.h"

namespace {

using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::Ref;
using testsupport::Str;

constexpr uint32_t AssetRef(int32_t kind) { return 1u << 24 | uint32_t(kind); }

// One asset of every kind, each after an empty slot where the kind's table
// allows one, so that indices are not all 0. "twin" is a sprite and a room.
const char* kGame = R"(header { version 17; room_order 0 }
code { entry "qbl_Script_main" { asm { exit } }; entry "tick" { asm { exit } } }
scripts { empty; script "scr_main" code "qbl_Script_main" }
objects { empty; object "obj_hero" { } }
texture_pages { page 0 0 0 8 8 label px }
sprites {
  sprite "spr_box" { size 4 4; frames 1 }
  sprite "twin" { size 4 4; frames 1 }
}
audio_groups { group "audiogroup_default" }
sounds { empty; sound "snd_ping" { type wav; hex "524946462C00000057415645666D74201000000001000100401F0000401F00000100080064617461080000008080808080808080" } }
paths { empty; path "pth_line" { point 0 0; point 8 0 } }
fonts { empty; font "fnt_small" { page px } }
timelines { empty; timeline "tl_beat" { moment 0 "tick" } }
shaders { empty; shader "sh_plain" {
  vertex "attribute vec3 in_Position; void main() { gl_Position = vec4(in_Position, 1.0); }"
  fragment "precision mediump float; void main() { gl_FragColor = vec4(1.0); }"
  attributes "in_Position" } }
sequences { empty; sequence "seq_intro" { } }
animcurves { empty; curve "ac_ease" { channel "v" { point 0 0; point 1 1 } } }
particle_emitters { emitter "em_spark" { } }
particle_systems { empty; system "ps_spark" { emitters 0 } }
backgrounds { empty; tileset "ts_floor" { page px; size 8 8; columns 1; tile 0 } }
rooms { room "rm_main" { size 16 16 }; room "twin" { size 16 16 } }
)";

struct Named {
    const char* name;
    int32_t kind;
    int32_t index;
};

// What the description above holds, written from it.
const Named kAssets[] = {
    {"obj_hero", 0, 1}, {"spr_box", 1, 0},   {"snd_ping", 2, 1},  {"rm_main", 3, 0},  {"pth_line", 4, 1},
    {"scr_main", 5, 100001}, {"fnt_small", 6, 1}, {"tl_beat", 7, 1}, {"sh_plain", 8, 1}, {"seq_intro", 9, 1},
    {"ac_ease", 10, 1}, {"ps_spark", 11, 1}, {"ts_floor", 13, 1}, {"twin", 1, 1},
};

void InGame(const std::function<void(BuiltinCaller&)>& check)
{
    testsupport::CallsAfterFirstFrame(kGame, check);
}

// The reference a result holds: its type and index; type 0 for a non-reference.
struct Held {
    uint32_t type = 0;
    int32_t index = -1;
    bool operator==(const Held&) const = default;
};

Held HeldRef(const RValue& v)
{
    if (v.Kind() != VALUE_REF) return {};
    return {uint32_t(uint64_t(v.v64) >> 32), int32_t(uint32_t(uint64_t(v.v64)))};
}

Held CallRef(BuiltinCaller& calls, const char* name, std::vector<RValue> args)
{
    RValue r = calls.Call(name, std::move(args));
    const Held held = HeldRef(r);
    RELEASE_RValue(&r);
    return held;
}

// An array result's references, in order; {-1} marks a result that is no array.
std::vector<Held> CallRefs(BuiltinCaller& calls, const char* name, std::vector<RValue> args)
{
    RValue r = calls.Call(name, std::move(args));
    std::vector<Held> out;
    if (r.Kind() != VALUE_ARRAY) out.push_back({0, -1});
    else
        for (int32_t i = 0; i < r.pRefArray->m_length; ++i) out.push_back(HeldRef(r.pRefArray->m_pItems[i]));
    RELEASE_RValue(&r);
    return out;
}

TEST(AssetFunctions, EveryKindIsFoundByNameAndByReference)
{
    InGame([](BuiltinCaller& calls) {
        for (const Named& a : kAssets) {
            SCOPED_TRACE(a.name);
            const Held expected{AssetRef(a.kind), a.index};
            EXPECT_EQ(CallRef(calls, "asset_get_index", {Str(a.name)}), expected);
            EXPECT_EQ(calls.CallNumber("asset_get_type", {Str(a.name)}), a.kind);
            EXPECT_EQ(calls.CallNumber("asset_get_index", {Ref(AssetRef(a.kind), a.index)}), a.index);
            EXPECT_EQ(calls.CallNumber("asset_get_type", {Ref(AssetRef(a.kind), a.index)}), a.kind);
            // The reference names a live asset of its kind, the next index none.
            EXPECT_TRUE(ValidateHandle(AssetRef(a.kind), a.index));
            EXPECT_FALSE(ValidateHandle(AssetRef(a.kind), a.index + 1000));
            // Each kind lists it among its own.
            const std::vector<Held> ids = CallRefs(calls, "asset_get_ids", {Num(a.kind)});
            EXPECT_NE(std::find(ids.begin(), ids.end(), expected), ids.end());
        }
        // A built-in function is a script asset at its place in the table.
        const Held builtin = CallRef(calls, "asset_get_index", {Str("asset_get_ids")});
        EXPECT_EQ(builtin.type, AssetRef(5));
        ASSERT_TRUE(builtin.index >= 0 && builtin.index < g_FunctionCount);
        EXPECT_STREQ(g_pFunctions[builtin.index].f_name, "asset_get_ids");
        EXPECT_EQ(calls.CallNumber("asset_get_type", {Str("asset_get_ids")}), 5);
        EXPECT_TRUE(calls.Errors().empty());
    });
}

TEST(AssetFunctions, UnknownNamesAndOtherValuesGiveMinusOne)
{
    InGame([](BuiltinCaller& calls) {
        // Each call takes its argument over, so every call gets a new one.
        const struct {
            const char* what;
            RValue (*make)();
        } cases[] = {
            {"unknown name", [] { return Str("no_such_asset"); }},
            {"empty name", [] { return Str(""); }},
            {"interpreter helper", [] { return Str("@@NewGMLObject@@"); }},
            {"number", [] { return Num(3); }},
            {"data-structure reference", [] { return Ref(2u << 24 | 1, 0); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(calls.CallNumber("asset_get_index", {c.make()}), -1);
            EXPECT_EQ(calls.CallNumber("asset_get_type", {c.make()}), -1);
        }
        EXPECT_TRUE(calls.Errors().empty());
    });
}

TEST(AssetFunctions, ListsHoldEachKindAscendingAndNothingElse)
{
    InGame([](BuiltinCaller& calls) {
        const struct {
            int32_t kind;
            std::vector<int32_t> indices;
        } lists[] = {
            {0, {1}}, {1, {0, 1}}, {2, {1}}, {3, {0, 1}}, {4, {1}}, {5, {100001}}, {6, {1}}, {7, {1}},
            {8, {1}}, {9, {1}}, {10, {1}}, {11, {1}}, {12, {}}, {13, {1}}, {14, {}}, {-1, {}},
        };
        for (const auto& l : lists) {
            SCOPED_TRACE(l.kind);
            std::vector<Held> expected;
            for (const int32_t i : l.indices) expected.push_back({AssetRef(l.kind), i});
            EXPECT_EQ(CallRefs(calls, "asset_get_ids", {Num(l.kind)}), expected);
        }
    });
}

TEST(AssetFunctions, DeletedAssetsAreNoLongerFoundOrListed)
{
    InGame([](BuiltinCaller& calls) {
        // Sprites of the game data stay: a copy made at run time goes.
        const Held copy = CallRef(calls, "sprite_duplicate", {Num(0)});
        ASSERT_EQ(copy.type, AssetRef(1));
        const std::vector<Held> sprites = CallRefs(calls, "asset_get_ids", {Num(1)});
        EXPECT_NE(std::find(sprites.begin(), sprites.end(), copy), sprites.end());
        const std::string copyName = calls.CallText("sprite_get_name", {Num(copy.index)});
        EXPECT_EQ(CallRef(calls, "asset_get_index", {Str(copyName)}), copy);
        calls.Call("sprite_delete", {Num(copy.index)});
        calls.Call("path_delete", {Num(1)});
        calls.Call("timeline_delete", {Num(1)});
        const struct {
            const char* name;
            int32_t kind, index;
        } gone[] = {{copyName.c_str(), 1, copy.index}, {"pth_line", 4, 1}, {"tl_beat", 7, 1}};
        for (const auto& g : gone) {
            SCOPED_TRACE(g.name);
            EXPECT_EQ(calls.CallNumber("asset_get_index", {Str(g.name)}), -1);
            EXPECT_EQ(calls.CallNumber("asset_get_type", {Str(g.name)}), -1);
            EXPECT_FALSE(ValidateHandle(AssetRef(g.kind), g.index));
            const std::vector<Held> ids = CallRefs(calls, "asset_get_ids", {Num(g.kind)});
            EXPECT_EQ(std::find(ids.begin(), ids.end(), Held{AssetRef(g.kind), g.index}), ids.end());
            // A reference keeps its type and index whether or not its asset lives.
            EXPECT_EQ(calls.CallNumber("asset_get_index", {Ref(AssetRef(g.kind), g.index)}), g.index);
            EXPECT_EQ(calls.CallNumber("asset_get_type", {Ref(AssetRef(g.kind), g.index)}), g.kind);
        }
    });
}

} // namespace
