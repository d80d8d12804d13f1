// sprite_get_info: the struct a sprite from the game data yields, key by
// key, and what sprites without entries, without data or outside the table
// give.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SpriteFixture.h"
#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/VariableSlots.h"
#include "draw/SpriteInfoFunctions.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "support/BuiltinCaller.h"
#include "vm/BuiltinVariables.h"
#include "vm/FunctionTable.h"

using testsupport::Num;
using testsupport::Shown;

namespace {

// Calls sprite_get_info by name, as game code would, on sprites packed from a text description,
// and compares the struct it returns with expected text. The function table is filled once for the
// suite, while the sprite table is emptied after each test. Key and Item reach into the returned
// struct without copying it, so a test must finish with what they find before it releases the
// result.
class SpriteInfo : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    static void SetUpTestSuite() { AddSpriteInfoFunctions(); }
    // The table is the process's: left filled, a later suite or game would
    // register these names a second time.
    static void TearDownTestSuite() { FINALIZE_Code_Function(); }
    // The tests address their sprites from index 0 up, so sprites of an earlier test must be gone
    // before the next description is loaded.
    void TearDown() override { SpriteTable_Free(); }

    // The value of one key of a struct as a game would print it, or
    // "(none)" when the struct has no such key.
    static std::string Key(const RValue& info, const char* key)
    {
        // The kind is checked before pObj is used, because a refused call yields undefined and
        // then there is no object to search.
        if (info.Kind() != VALUE_OBJECT || !info.pObj) return "(not a struct)";
        RValue* v = info.pObj->FindValue(key);
        return v ? Shown(*v) : "(none)";
    }
    // Unlike Key, this does not check that info is a struct, so the caller must have done so. A
    // missing key or a value that is no array gives null. The entry belongs to the array inside
    // info and must not be used after info is released.
    static const RValue* Item(const RValue& info, const char* key, int index)
    {
        RValue* v = info.pObj->FindValue(key);
        return v && v->Kind() == VALUE_ARRAY ? Array_GetEntry(v->pRefArray, index) : nullptr;
    }
};

TEST_F(SpriteInfo, ABitmapSpriteWithFramesAndNineSlicesKeyByKey)
{
    // The three labels lie on pages 3, 4 and 5, so the "texture" value of a frame tells which
    // label it came from. Label b is trimmed: a 12 x 6 image at offset 2, 1 of a 16 x 8 frame,
    // which keeps the size, crop and original size apart in the results.
    auto file = spritetest::PackAndLoad(R"(
texture_pages {
  page 3 10 20 16 8 label a
  page 4 30 40 12 6 offset 2 1 crop 12 6 frame 16 8 label b
  page 5 0 0 16 8 label c
}
sprites {
  sprite "spr_info" {
    size 16 8; origin 3 4; bbox 1 2 14 6; bbox_mode manual; collision rotated
    transparent off; smooth on; preload off; speed 12.5 per_frame
    frame a b c; mask rect
    nine_slice 1 2 3 4 on repeat mirror single hide stretch
  }
})");
    ASSERT_TRUE(file.loaded) << file.log;
    RValue info = Call("sprite_get_info", {Num(0)});
    ASSERT_EQ(info.Kind(), uint32_t(VALUE_OBJECT));
    // The expected text is the value's kind followed by the value. Whole numbers print without
    // decimals and others with two, so a speed of 12.5 reads 12.50. "undefined undefined" means
    // the key exists but holds undefined, whereas "(none)" means the struct lacks the key.
    const struct {
        const char* key;
        std::string shown;
    } keys[] = {
        {"width", "number 16"},
        {"height", "number 8"},
        {"xoffset", "number 3"},
        {"yoffset", "number 4"},
        {"transparent", "bool 0"},
        {"smooth", "bool 1"},
        {"preload", "bool 0"},
        {"type", "number 0"},
        {"bbox_left", "number 1"},
        {"bbox_top", "number 2"},
        {"bbox_right", "number 14"},
        {"bbox_bottom", "number 6"},
        {"name", "string spr_info"},
        {"num_subimages", "number 3"},
        {"frame_speed", "number 12.50"},
        {"frame_type", "number 1"},
        {"use_mask", "bool 0"},
        {"rotated_bounds", "bool 1"},
        {"num_masks", "number 1"},
        {"messages", "undefined undefined"},
        {"frame_info", "undefined undefined"},
        {"num_atlas", "(none)"},
        {"bones", "(none)"},
    };
    for (const auto& k : keys) EXPECT_EQ(Key(info, k.key), k.shown) << k.key;

    // One struct per frame, the page entry's fields as numbers.
    const char* frameKeys[] = {"x", "y", "w", "h", "x_offset", "y_offset", "crop_width", "crop_height",
                               "original_width", "original_height", "texture"};
    // The columns follow frameKeys. The second row reads: position 30, 40, size 12 x 6, offset 2,
    // 1, crop 12 x 6, original size 16 x 8, page 4. Labels a and c state no offset, crop or frame,
    // so theirs come out as 0, 0 and the full 16 x 8.
    const std::vector<std::vector<int>> frames = {{10, 20, 16, 8, 0, 0, 16, 8, 16, 8, 3},
                                                  {30, 40, 12, 6, 2, 1, 12, 6, 16, 8, 4},
                                                  {0, 0, 16, 8, 0, 0, 16, 8, 16, 8, 5}};
    RValue* array = info.pObj->FindValue("frames");
    ASSERT_TRUE(array && array->Kind() == VALUE_ARRAY);
    EXPECT_EQ(Array_GetLength(array->pRefArray), 3);
    for (int f = 0; f < 3; ++f) {
        const RValue* frame = Item(info, "frames", f);
        ASSERT_TRUE(frame && frame->Kind() == VALUE_OBJECT) << f;
        // 11 is the length of frameKeys and of every row in frames, so a key added to one has to
        // be added to the other and to this bound.
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(Key(*frame, frameKeys[i]), "number " + std::to_string(frames[f][i])) << f << " " << frameKeys[i];
    }

    // The nine-slice settings, read as game code reads their struct.
    RValue* nine = info.pObj->FindValue("nineslice");
    ASSERT_TRUE(nine && nine->Kind() == VALUE_OBJECT);
    // Reads through the variable lookup by slot instead of FindValue, with an index for array
    // elements. The result starts as undefined, so a read that stores nothing shows up as
    // undefined and not as leftover memory.
    auto read = [&](const char* key, int32_t index) {
        RValue v;
        SetUndefined(&v);
        Variable_GetValue_Direct(nine->pObj, Code_Variable_FindAlloc_Slot_From_Name(nullptr, key), index, &v, false,
                                 false);
        return v;
    };
    // "enabled" comes back as the number 1 here, while the flags of the sprite itself, such as
    // "smooth", are bools.
    const struct {
        const char* key;
        std::string shown;
    } slices[] = {{"left", "number 1"}, {"top", "number 2"}, {"right", "number 3"}, {"bottom", "number 4"},
                  {"enabled", "number 1"}};
    for (const auto& k : slices) EXPECT_EQ(Shown(read(k.key, ARRAY_INDEX_NO_INDEX)), k.shown) << k.key;
    std::vector<double> modes;
    // The five modes come in the order the description lists them: repeat, mirror, single and hide
    // read as 1 to 4, and stretch as 0.
    for (int i = 0; i < 5; ++i) modes.push_back(read("tilemode", i).val);
    EXPECT_EQ(modes, (std::vector<double>{1, 2, 3, 4, 0}));
    // The frame and nine-slice pointers above lead into this struct, so the release has to come
    // after their last use.
    RELEASE_RValue(&info);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SpriteInfo, MissingPartsGiveZeroOrUndefined)
{
    // "no_entry" has a second frame with an entry, so a count of 0 shows that the first frame
    // alone decides.
    auto file = spritetest::PackAndLoad(R"(
texture_pages { page 0 0 0 8 8 label a }
sprites {
  sprite "no_entry" { size 8 8; frame none a }
  sprite "vector" { size 8 8; kind vector }
  sprite "bones" { size 8 8; kind skeleton; frame a }
  empty
})");
    ASSERT_TRUE(file.loaded) << file.log;
    // A bitmap sprite whose first frame has no entry lists no frames.
    RValue info = Call("sprite_get_info", {Num(0)});
    EXPECT_EQ(Key(info, "num_subimages"), "number 0");
    // Without frames the key holds the number 0, not an empty array, so a reader has to check the
    // kind before indexing.
    EXPECT_EQ(Key(info, "frames"), "number 0");
    EXPECT_EQ(Key(info, "nineslice"), "undefined undefined");
    RELEASE_RValue(&info);
    // Vector sprites get no keys of their kind.
    info = Call("sprite_get_info", {Num(1)});
    EXPECT_EQ(Key(info, "type"), "number 3");
    EXPECT_EQ(Key(info, "frames"), "(none)");
    EXPECT_EQ(Key(info, "num_atlas"), "(none)");
    RELEASE_RValue(&info);
    // A skeleton sprite holding a skeleton without loaded data: its atlas
    // keys only, and no atlas pages.
    delete Sprite_Data(2)->m_skeleton;
    // The previous skeleton is deleted first because overwriting the pointer would lose it. The
    // new object has had nothing loaded, which separates "has a skeleton" from "has skeleton
    // data".
    Sprite_Data(2)->m_skeleton = new CSkeletonSprite;
    info = Call("sprite_get_info", {Num(2)});
    EXPECT_EQ(Key(info, "type"), "number 2");
    EXPECT_EQ(Key(info, "num_atlas"), "number 0");
    EXPECT_EQ(Key(info, "atlas_textures"), "number 0");
    EXPECT_EQ(Key(info, "premultiplied"), "bool 0");
    EXPECT_EQ(Key(info, "bones"), "(none)");
    EXPECT_EQ(Key(info, "frames"), "(none)");
    RELEASE_RValue(&info);
    EXPECT_TRUE(Errors().empty());
    // An empty slot and indices outside the table are refused.
    for (double bad : {3.0, 4.0, -1.0}) {
        // Index 3 is the empty slot, 4 is one past the four entries and -1 lies before the table.
        info = Call("sprite_get_info", {Num(bad)});
        EXPECT_EQ(info.Kind(), uint32_t(VALUE_UNDEFINED)) << bad;
        // One error is expected in every round, so the list is not a running total over the three
        // calls.
        EXPECT_EQ(Errors().size(), 1u) << bad;
        RELEASE_RValue(&info);
    }
}

// A skeleton sprite with data lists its animations and skins in data order,
// each bone's setup values and each slot's setup state with the attachments
// every skin gives it: once each, in byte order (capitals first).
TEST_F(SpriteInfo, ASkeletonSpriteDescribesItsBonesSlotsAndNames)
{
    // The values are picked to tell cases apart. "wave" stands before "idle", so sorting the
    // animations would show. Both skins give the slot "hand" an attachment "x", which must appear
    // once, and "Y" tests the byte order against lower-case names.
    const std::string json = R"({ "skeleton": { "spine": "4.1.17" },
"bones": [ { "name": "root" },
  { "name": "arm", "parent": "root", "length": 12, "x": 3, "y": 4, "rotation": 30, "scaleX": 2, "scaleY": 0.5,
    "shearX": 7, "shearY": 5, "transform": "noScale" } ],
"slots": [ { "name": "hand", "bone": "arm", "attachment": "x", "color": "ff000080", "dark": "00ff00", "blend": "additive" },
  { "name": "base", "bone": "root" } ],
"skins": [ { "name": "default", "attachments": { "hand": { "z": { "type": "point" }, "x": { "type": "point" } } } },
  { "name": "alt", "attachments": { "hand": { "x": { "type": "point" }, "Y": { "type": "point" } } } } ],
"animations": { "wave": {}, "idle": {} } })";
    std::string quoted = "\"";
    // Turns the JSON into a quoted string of the description: quotes gain a backslash and newlines
    // become spaces. Other characters are copied unchanged, so the JSON must not contain
    // backslashes itself.
    for (char c : json) quoted += c == '"' ? std::string("\\\"") : c == '\n' ? std::string(" ") : std::string(1, c);
    quoted += "\"";
    auto file = spritetest::PackAndLoad("texture_pages { page 0 0 0 16 8 label a }\n"
                                        "sprites { sprite \"rig\" { size 16 8; kind skeleton; frame a; skeleton_version 2; "
                                        "skeleton_json " + quoted + "; skeleton_atlas \"p.png\\nsize: 16,8\\n\"; "
                                        "skeleton_textures 16 8 0 } }");
    ASSERT_TRUE(file.loaded) << file.log;
    // Checked before the call because a skeleton without data would lack the bones and slots read
    // below.
    ASSERT_TRUE(Sprite_Data(0)->m_skeleton && Sprite_Data(0)->m_skeleton->HasData()) << file.log;
    RValue info = Call("sprite_get_info", {Num(0)});
    // Joins an array's entries into one string, so that order and duplicates are compared too. An
    // empty array gives "", which stays distinct from "(not an array)" for a missing key.
    auto names = [&](const RValue& from, const char* key) {
        std::string out;
        const RValue* v = from.pObj->FindValue(key);
        if (!v || v->Kind() != VALUE_ARRAY) return std::string("(not an array)");
        for (int i = 0; i < Array_GetLength(v->pRefArray); ++i) out += Shown(*Array_GetEntry(v->pRefArray, i)) + ";";
        return out;
    };
    EXPECT_EQ(names(info, "animation_names"), "string wave;string idle;");
    EXPECT_EQ(names(info, "skin_names"), "string default;string alt;");

    const RValue* root = Item(info, "bones", 0);
    const RValue* arm = Item(info, "bones", 1);
    // -1 marks a missing key or a value of another kind, which an empty array's length of 0 would
    // not reveal.
    auto length = [&](const char* key) {
        const RValue* v = info.pObj->FindValue(key);
        return v && v->Kind() == VALUE_ARRAY ? Array_GetLength(v->pRefArray) : -1;
    };
    ASSERT_EQ(length("bones"), 2);
    ASSERT_TRUE(root && arm);
    // A bone without a parent still has the key, holding undefined.
    EXPECT_EQ(Key(*root, "parent"), "undefined undefined");
    EXPECT_EQ(Key(*root, "name"), "string root");
    const struct {
        const char* key;
        std::string shown;
    } bone[] = {{"parent", "string root"}, {"name", "string arm"}, {"index", "number 1"}, {"length", "number 12"},
                {"x", "number 3"},         {"y", "number 4"},      {"rotation", "number 30"}, {"scale_x", "number 2"},
                {"scale_y", "number 0.50"}, {"shear_x", "number 7"}, {"shear_y", "number 5"},
                {"transform_mode", "number 3"}};
    for (const auto& k : bone) EXPECT_EQ(Key(*arm, k.key), k.shown) << k.key;

    const RValue* hand = Item(info, "slots", 0);
    const RValue* base = Item(info, "slots", 1);
    ASSERT_EQ(length("slots"), 2);
    ASSERT_TRUE(hand && base);
    // Colour bytes are scaled to 0 to 1: the alpha 80 of "ff000080" is 128 / 255, about 0.502, and
    // prints as 0.50. The dark colour "00ff00" carries no alpha, and dark_alpha is then 1.
    const struct {
        const char* key;
        std::string shown;
    } slot[] = {{"name", "string hand"}, {"index", "number 0"},     {"bone", "string arm"},    {"attachment", "string x"},
                {"red", "number 1"},     {"green", "number 0"},     {"blue", "number 0"},      {"alpha", "number 0.50"},
                {"blend_mode", "number 1"}, {"dark_red", "number 0"}, {"dark_green", "number 1"},
                {"dark_blue", "number 0"}, {"dark_alpha", "number 1"}};
    for (const auto& k : slot) EXPECT_EQ(Key(*hand, k.key), k.shown) << k.key;
    // Y is byte 0x59 and sorts before x (0x78) and z (0x7A).
    EXPECT_EQ(names(*hand, "attachments"), "string Y;string x;string z;");
    // The other slot: no setup attachment, no dark colour, no attachments.
    EXPECT_EQ(Key(*base, "attachment"), "string ");
    EXPECT_EQ(Key(*base, "bone"), "string root");
    // Without a dark colour the key is left out altogether, neither zero nor undefined.
    EXPECT_EQ(Key(*base, "dark_red"), "(none)");
    EXPECT_EQ(names(*base, "attachments"), "");
    EXPECT_EQ(Sprite_Data(0)->m_skeleton->GetAttachmentsForSlot("nothing"), std::vector<std::string>());
    RELEASE_RValue(&info);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SpriteInfo, KeysKeepOneSlotEach)
{
    // Every key has its own slot, and the slot is the name's own.
    std::vector<int> slots;
    // Casting k to InfoKey relies on the enumerators running without gaps from 0 up to
    // INFO_KEY_COUNT.
    for (int k = 0; k < INFO_KEY_COUNT; ++k) {
        const int slot = InfoKey_Slot(InfoKey(k));
        EXPECT_EQ(slot, Code_Variable_Find_Slot_From_Name(nullptr, InfoKey_Name(InfoKey(k)))) << InfoKey_Name(InfoKey(k));
        slots.push_back(slot);
    }
    // Sorting brings equal slots next to each other, which is what adjacent_find needs to detect a
    // slot used twice.
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
    // The loop compares a slot with the name of the same key, so names listed in a different order
    // than the enumerators could still pass. These two fixed pairs tie enumerator and text
    // together.
    EXPECT_STREQ(InfoKey_Name(INFO_WIDTH), "width");
    EXPECT_STREQ(InfoKey_Name(INFO_FRAME_INFO), "frame_info");
}

} // namespace
