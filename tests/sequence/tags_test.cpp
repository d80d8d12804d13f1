// Asset tags read from a packed game's "TAGS" chunk and changed from code:
// assets found by tag, an asset's tags read, added, tested and removed, the
// errors and console lines of misused arguments, and the reader's handling
// of unknown versions and damaged chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "harness/GameHarness.h"
#include "support/BuiltinCaller.h"
#include "support/GameCalls.h"

namespace {

using testsupport::ArrayOf;
using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::Ref;
using testsupport::Str;

// References pack the type into the upper 32 bits and the index into the lower 32. These constants
// are that upper half: bit 24 marks an asset, and the low bits hold the same type number that the
// tag functions take as an argument (0 object, 1 sprite, 5 script).
constexpr uint32_t kTagAssetCategory = 1u << 24;
constexpr uint32_t kTagSpriteRef = kTagAssetCategory | 1;
constexpr uint32_t kTagObjectRef = kTagAssetCategory | 0;
constexpr uint32_t kTagScriptRef = kTagAssetCategory | 5;

// Sprites 0 and 1, object 0 and script 0, tagged by the chunk.
const std::string kTagAssets = R"(header { version 17; room_order 0 }
code { entry "scr_tool" { asm { exit } } }
scripts { script "scr_tool" code "scr_tool" }
sprites { sprite "spr_hero" { size 4 4 }; sprite "spr_bat" { size 4 4 }; sprite "spr_plain" { size 4 4 } }
objects { object "obj_door" { } }
rooms { room "only" { size 64 64 } }
)";

// The tag line lists "enemy" and "boss" but not "tool", which appears on the script's record alone
// and must still be found. Sprite 2 has no record, so it stands for an asset without tags.
const std::string kTaggedGame = kTagAssets + R"(tags {
  tag "enemy" "boss"
  asset sprite 0 "enemy" "boss"
  asset sprite 1 "enemy"
  asset object 0 "boss"
  asset script 0 "tool"
}
)";

// The check runs inside the live game. The returned result holds the console log, which can be
// searched after the run.
solvane::harness::RunResult TagsInGame(const std::string& game, const std::function<void(BuiltinCaller&)>& check)
{
    return testsupport::CallsAfterFirstFrame(game, check);
}

// An array result's elements as text ("<kind>" for what is no string); the
// result is released.
std::vector<std::string> TagTexts(RValue r)
{
    std::vector<std::string> out;
    // The marker element keeps a wrong result kind from passing as an empty list: compared with {}
    // it fails and shows why.
    if (r.Kind() != VALUE_ARRAY) return {"<not an array>"};
    for (int32_t i = 0; i < r.pRefArray->m_length; ++i) {
        const RValue& e = r.pRefArray->m_pItems[i];
        out.push_back(e.Kind() == VALUE_STRING ? e.pRefString->m_thing : "<kind " + std::to_string(e.Kind()) + ">");
    }
    // The texts were copied into std::string above, so the array can go now. The caller hands its
    // result over and must not use it afterwards.
    RELEASE_RValue(&r);
    return out;
}

// For results whose order is not promised. A multiset still keeps duplicates, so an asset returned
// twice fails the comparison where a plain set would hide it.
std::multiset<std::string> TagTextSet(RValue r)
{
    const auto texts = TagTexts(r);
    return {texts.begin(), texts.end()};
}

// An array of references as (reference type, index) pairs, in any order.
std::multiset<std::pair<uint32_t, int32_t>> TagRefSet(RValue r)
{
    std::multiset<std::pair<uint32_t, int32_t>> out;
    EXPECT_EQ(r.Kind(), VALUE_ARRAY);
    // GoogleTest's ASSERT macros need a function returning void, so the failure is recorded above
    // and the function leaves by hand before touching the array.
    if (r.Kind() != VALUE_ARRAY) return out;
    for (int32_t i = 0; i < r.pRefArray->m_length; ++i) {
        const RValue& e = r.pRefArray->m_pItems[i];
        EXPECT_EQ(e.Kind(), VALUE_REF);
        // Sprite 1 arrives as 0x0100000100000001 and splits into 0x01000001, which is
        // kTagSpriteRef, and index 1.
        out.insert({uint32_t(uint64_t(e.v64) >> 32), int32_t(e.v64)});
    }
    RELEASE_RValue(&r);
    return out;
}

TEST(AssetTags, PackedTagsFindTheirAssets)
{
    TagsInGame(kTaggedGame, [](BuiltinCaller& calls) {
        // Each asset once, however many of the tags it carries.
        EXPECT_EQ(TagTextSet(calls.Call("tag_get_assets", {ArrayOf({Str("enemy"), Str("boss"), Str("nope")})})),
                  (std::multiset<std::string>{"spr_hero", "spr_bat", "obj_door"}));
        EXPECT_EQ(TagTextSet(calls.Call("tag_get_assets", {Str("tool")})), (std::multiset<std::string>{"scr_tool"}));
        EXPECT_EQ(TagTexts(calls.Call("tag_get_assets", {Str("nope")})), std::vector<std::string>{});
        using Refs = std::multiset<std::pair<uint32_t, int32_t>>;
        // The second argument filters by asset type: 1 keeps the sprites.
        EXPECT_EQ(TagRefSet(calls.Call("tag_get_asset_ids", {Str("enemy"), Num(1)})), (Refs{{kTagSpriteRef, 0}, {kTagSpriteRef, 1}}));
        // Object 0 carries "boss" but not "enemy", so the type filter leaves an empty array, not
        // an error.
        EXPECT_EQ(TagRefSet(calls.Call("tag_get_asset_ids", {Str("enemy"), Num(0)})), Refs{});
        // Scripts come back by their call index, which names them.
        const Refs scripts = TagRefSet(calls.Call("tag_get_asset_ids", {Str("tool"), Num(5)}));
        // The lines below dereference begin(), which is undefined on an empty set. ASSERT returns
        // from this lambda only, not from the whole test.
        ASSERT_EQ(scripts.size(), 1u);
        EXPECT_EQ(scripts.begin()->first, kTagScriptRef);
        // The chunk tagged script 0, yet the index handed out is at least 100000, and the next
        // line feeds it back to prove it names the same script.
        EXPECT_GE(scripts.begin()->second, 100000);
        EXPECT_EQ(calls.CallText("script_get_name", {Num(scripts.begin()->second)}), "scr_tool");
        // Across all types each reference names its own asset.
        EXPECT_EQ(TagRefSet(calls.Call("tag_get_asset_ids", {Str("boss"), Num(-1)})), (Refs{{kTagSpriteRef, 0}, {kTagObjectRef, 0}}));
        // Compared as a vector because the order counts: tags come back as the chunk lists them.
        EXPECT_EQ(TagTexts(calls.Call("asset_get_tags", {Str("spr_hero")})), (std::vector<std::string>{"enemy", "boss"}));
        // Index 0 with type 0 is obj_door. With type 1 the same index would be spr_hero.
        EXPECT_EQ(TagTexts(calls.Call("asset_get_tags", {Num(0), Num(0)})), (std::vector<std::string>{"boss"}));
        EXPECT_EQ(TagTexts(calls.Call("asset_get_tags", {Ref(kTagSpriteRef, 2)})), std::vector<std::string>{});
        // The chunk names the script by its table index, code by name or call index.
        EXPECT_EQ(TagTexts(calls.Call("asset_get_tags", {Str("scr_tool")})), std::vector<std::string>{"tool"});
        EXPECT_EQ(calls.CallNumber("asset_has_any_tag", {Ref(kTagScriptRef, scripts.begin()->second), Str("tool")}), 1);
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
    });
}

TEST(AssetTags, TagsChangedFromCode)
{
    // Without a "TAGS" chunk the tags start empty and still work.
    TagsInGame(kTagAssets, [](BuiltinCaller& calls) {
        auto tags = [&](const char* asset) { return TagTexts(calls.Call("asset_get_tags", {Str(asset)})); };
        auto number = [&](const char* f, std::vector<RValue> args) { return calls.CallNumber(f, std::move(args)); };
        // "a" is given twice but stored once. The result is 1 because something was added.
        EXPECT_EQ(number("asset_add_tags", {Str("spr_hero"), ArrayOf({Str("a"), Str("b"), Str("a")})}), 1);
        EXPECT_EQ(tags("spr_hero"), (std::vector<std::string>{"a", "b"}));
        // The result reports a change, so adding a tag that the asset already has gives 0.
        EXPECT_EQ(number("asset_add_tags", {Str("spr_hero"), Str("a")}), 0);
        EXPECT_EQ(number("asset_add_tags", {Str("spr_hero"), Str("")}), 0);
        // A bare number needs the type as third argument. Index 0 of type 1 is spr_hero, so "c"
        // lands behind "a" and "b".
        EXPECT_EQ(number("asset_add_tags", {Num(0), Str("c"), Num(1)}), 1);
        EXPECT_EQ(tags("spr_hero"), (std::vector<std::string>{"a", "b", "c"}));
        // zzz is a tag nothing ever had; [7] holds no string.
        const struct {
            const char* function;
            // A factory rather than a value: each row is called for two assets, and each call gets
            // a freshly built argument.
            std::function<RValue()> tagsArg;
            double expected;
        } tests[] = {
            {"asset_has_tags", [] { return ArrayOf({Str("a"), Str("c")}); }, 1},
            {"asset_has_tags", [] { return ArrayOf({Str("a"), Str("zzz")}); }, 0},
            {"asset_has_any_tag", [] { return ArrayOf({Str("a"), Str("zzz")}); }, 1},
            {"asset_has_any_tag", [] { return Str("zzz"); }, 0},
            {"asset_has_tags", [] { return ArrayOf({Num(7)}); }, 1},
            {"asset_has_any_tag", [] { return ArrayOf({Num(7)}); }, 0},
        };
        // With [7] there is no string to look for, so has_tags finds nothing missing (1) while
        // has_any_tag finds nothing present (0). For spr_bat even has_tags gives 0, because it has
        // no tag list at all.
        for (const auto& t : tests) {
            EXPECT_EQ(number(t.function, {Str("spr_hero"), t.tagsArg()}), t.expected) << t.function;
            // An asset that never had tags has none of them.
            EXPECT_EQ(number(t.function, {Str("spr_bat"), t.tagsArg()}), 0) << t.function;
        }
        // The last tag moves into the hole.
        EXPECT_EQ(number("asset_remove_tags", {Str("spr_hero"), ArrayOf({Str("a"), Str("zzz")})}), 1);
        // Removing "a" from a, b, c empties slot 0 and "c" fills it, giving c, b. The unknown
        // "zzz" is passed over and does not spoil the result of 1.
        EXPECT_EQ(tags("spr_hero"), (std::vector<std::string>{"c", "b"}));
        EXPECT_EQ(number("asset_remove_tags", {Str("spr_hero"), Str("a")}), 0);
        EXPECT_EQ(number("asset_remove_tags", {Str("spr_bat"), Str("b")}), 0);
        // Found by the tags added at run time.
        EXPECT_EQ(TagTexts(calls.Call("tag_get_assets", {Str("b")})), std::vector<std::string>{"spr_hero"});
        EXPECT_EQ(number("asset_clear_tags", {Str("spr_hero")}), 1);
        EXPECT_EQ(tags("spr_hero"), std::vector<std::string>{});
        EXPECT_EQ(number("asset_has_tags", {Str("spr_hero"), ArrayOf({Num(7)})}), 1);  // the empty list stays
        // Clearing reports whether the asset has a list, not whether it held tags: the emptied
        // list of spr_hero still gives 1, while spr_bat, which never had one, gives 0.
        EXPECT_EQ(number("asset_clear_tags", {Str("spr_hero")}), 1);
        EXPECT_EQ(number("asset_clear_tags", {Str("spr_bat")}), 0);
        // Unknown names and other references find nothing and change nothing.
        EXPECT_EQ(number("asset_add_tags", {Str("no_such_asset"), Str("x")}), 0);
        // The upper half is 3 << 24, a different category from assets, so index 0 must not be
        // taken for an existing asset.
        EXPECT_EQ(number("asset_add_tags", {Ref(3u << 24, 0), Str("x")}), 0);
        EXPECT_EQ(TagTexts(calls.Call("tag_get_assets", {Str("x")})), std::vector<std::string>{});
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
    });
}

TEST(AssetTags, MisusedArgumentsRaiseOrLog)
{
    // The result is kept here because bad tag arguments show up in the console log and not among
    // the errors.
    const auto run = TagsInGame(kTaggedGame, [](BuiltinCaller& calls) {
        const struct {
            const char* function;
            std::function<std::vector<RValue>()> args;
            const char* error;
        } errors[] = {
            {"tag_get_asset_ids", [] { return std::vector<RValue>{Str("a")}; }, "tag_get_asset_ids() - wrong number of arguments"},
            {"tag_get_assets", [] { return std::vector<RValue>{Str("a"), Num(1)}; }, "tag_get_assets() - wrong number of arguments"},
            {"asset_get_tags", [] { return std::vector<RValue>{Str("a"), Num(1), Num(1)}; }, "asset_get_tags() - wrong number of arguments"},
            {"asset_add_tags", [] { return std::vector<RValue>{Str("a")}; }, "asset_add_tags() - wrong number of arguments"},
            {"asset_has_any_tag", [] { return std::vector<RValue>{Str("a")}; }, "asset_has_any_tag() - wrong number of arguments"},
            {"asset_get_tags", [] { return std::vector<RValue>{Num(0)}; },
             "asset_get_tags() - asset type argument is required for numeric asset indexes"},
            {"asset_remove_tags", [] { return std::vector<RValue>{Num(0), Str("a")}; },
             "asset_remove_tags() - asset type argument is required for numeric asset indexes"},
            {"asset_get_tags", [] { return std::vector<RValue>{Ref(kTagSpriteRef, 0), Num(0)}; },
             "asset_get_tags() - asset 'spr_hero' is a sprite, but optional asset type argument specified a object"},
            {"asset_has_tags", [] { return std::vector<RValue>{Str("obj_door"), Str("boss"), Num(10)}; },
             "asset_has_tags() - asset 'obj_door' is a object, but optional asset type argument specified a animation curve"},
            {"asset_clear_tags", [] { return std::vector<RValue>{Str("spr_bat"), Num(40)}; },
             "asset_clear_tags() - asset 'spr_bat' is a sprite, but optional asset type argument specified a unknown"},
        };
        // The rows cover wrong argument counts, a number without its type, and a type that
        // contradicts the asset. The "a" rows name no existing asset, so the count must be
        // reported whatever the arguments hold.
        for (const auto& e : errors) {
            calls.Call(e.function, e.args());
            // Each pass expects exactly one message, which relies on Errors() handing over just
            // what was raised since it was last read.
            EXPECT_EQ(calls.Errors(), std::vector<std::string>{e.error}) << e.function;
        }
        // Bad tag arguments are console lines with the preset result.
        EXPECT_EQ(calls.CallNumber("asset_add_tags", {Str("spr_bat"), Num(3)}), 0);
        // An empty array is a misuse that gets logged, unlike [7] in the previous test, which just
        // matches nothing.
        EXPECT_EQ(calls.CallNumber("asset_has_any_tag", {Str("spr_hero"), ArrayOf({})}), 0);
        EXPECT_EQ(TagTexts(calls.Call("tag_get_assets", {Num(3)})), std::vector<std::string>{});
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
        // Nothing changed.
        EXPECT_EQ(TagTexts(calls.Call("asset_get_tags", {Str("spr_bat")})), std::vector<std::string>{"enemy"});
    });
    EXPECT_TRUE(run.Contains("asset_add_tags: parameter 2 should be string or array of strings")) << run.log;
    // The expected text says asset_has_tag although the call was asset_has_any_tag. The match is
    // literal.
    EXPECT_TRUE(run.Contains("asset_has_tag: array parameter 2 invalid")) << run.log;
    EXPECT_TRUE(run.Contains("tag_get_assets: parameter 1 should be string or array of strings")) << run.log;
}

TEST(AssetTags, UnknownVersionLeavesNoTags)
{
    // The record would tag spr_hero if it were read, so the empty results show that the whole
    // chunk is skipped while the game still runs.
    const auto run = TagsInGame(kTagAssets + "tags { version 2; asset sprite 0 \"enemy\" }\n", [](BuiltinCaller& calls) {
        EXPECT_EQ(TagTexts(calls.Call("tag_get_assets", {Str("enemy")})), std::vector<std::string>{});
        EXPECT_EQ(calls.CallNumber("asset_has_any_tag", {Str("spr_hero"), Str("enemy")}), 0);
    });
    EXPECT_TRUE(run.Contains("unknown TAGS_VERSION:2 expected:1")) << run.log;
}

TEST(AssetTags, DamagedChunksFailTheLoadWithTheReason)
{
    // The cases follow the chunk's layout: version, tag count, tag offsets, asset count, record
    // offsets, then a record's own tag count and offsets. 0x7FFFFFF0 is the 2147483632 in the
    // messages. 0x40000000 four-byte offsets make 2^32 bytes, a size that wraps to 0 in 32 bits.
    const struct {
        const char* what;
        const char* body;
        const char* reason;
    } cases[] = {
        {"no version", "chunk TAGS { u16 1 }", "The tags chunk is too short to hold its version"},
        {"tag count beyond the chunk", "chunk TAGS { u32 1; u32 5; u32 0 }", "The tags chunk claims 5 tags beyond its end"},
        {"no asset count", "chunk TAGS { u32 1; u32 0 }", "The tags chunk is too short to hold its tagged assets count"},
        {"asset count beyond the chunk", "chunk TAGS { u32 1; u32 0; u32 0x40000000 }",
         "The tags chunk claims 1073741824 tagged assets beyond its end"},
        {"tag outside the file", "chunk TAGS { u32 1; u32 1; u32 0x7FFFFFF0; u32 0 }",
         "Tags: tag 0 names a string at offset 2147483632 outside the game file"},
        {"record outside the file", "chunk TAGS { u32 1; u32 0; u32 1; u32 0x7FFFFFF0 }",
         "Tags: the record of tagged asset 0 at offset 2147483632 runs past the end of the game file"},
        {"record's tags past the end", "chunk TAGS { u32 1; u32 0; u32 1; offset r; label r; u32 1; u32 1000000 }",
         "Tags: the record of tagged asset 0 at offset"},
        {"record's tag outside the file", "chunk TAGS { u32 1; u32 0; u32 1; offset r; label r; u32 1; u32 1; u32 0x7FFFFFF0 }",
         "Tags: tagged asset 0 names a string at offset 2147483632 outside the game file"},
    };
    for (const auto& c : cases) {
        solvane::harness::RunOptions options;
        options.frames = 1;
        const auto run = solvane::harness::RunDescription(std::string("header { version 17 }\n") + c.body, options);
        EXPECT_NE(run.exitStatus, 0) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains("Error on load")) << c.what << "\n" << run.log;
        // The row for a record's tags past the end stops its text at "at offset", since that
        // number depends on where the label r is placed.
        EXPECT_TRUE(run.Contains(c.reason)) << c.what << "\n" << run.log;
        // The load has to fail before any frame runs, not merely log the reason and carry on.
        EXPECT_FALSE(run.Contains("Entering main loop.")) << c.what;
    }
}

} // namespace
