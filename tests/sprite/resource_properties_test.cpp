// What game code reads of the sprites, tilesets and fonts of a packed game:
// every property the resource functions give, one table per kind, the
// expected values those the description wrote. Asset arguments outside the
// table, naming a deleted asset or of the wrong reference type are refused
// with the invalid-reference error (or answer the quiet value where the
// function reads them quietly), never read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontFixture.h"
#include "SpriteFixture.h"
#include "TilesetFixture.h"
#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/VariableSlots.h"
#include "draw/TilesetInfoFunctions.h"
#include "sprite/FontTable.h"
#include "sprite/SpriteTable.h"
#include "support/BuiltinCaller.h"
#include "vm/BuiltinVariables.h"
#include "vm/FunctionRegistrars.h"

using testsupport::Num;
using testsupport::Ref;
using testsupport::Shown;
using testsupport::Str;

namespace {

// Loads small packed games written as text, calls the resource functions by name and compares
// their printed answers. Check sends rows through Result and demands that a row leaves no error;
// Refused demands exactly one, so errors of one call must not carry over to the next. Functions
// are registered once for the suite, while the sprite table is freed after each test. Struct
// answers are read through Property, which needs a value already known to be an object.
constexpr uint32_t kRefSprite = 0x1000001, kRefFont = 0x1000006, kRefRoom = 0x1000003;

// One expected answer. The arguments go in as plain numbers, so a typed reference cannot be a row
// and goes through Refused instead.
struct Row {
    const char* function;
    std::vector<double> args;
    std::string shown;  // the result as game code prints it
};

class ResourceProperties : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    static void SetUpTestSuite()
    {
        InitResourceFunctions();
        AddTilesetInfoFunctions();
    }
    static void TearDownTestSuite() { FINALIZE_Code_Function(); }
    // Runs also when a test stopped at a failed ASSERT, so the next test does not start with this
    // one's sprites.
    void TearDown() override { SpriteTable_Free(); }

    std::string Result(const char* function, const std::vector<double>& args)
    {
        std::vector<RValue> values;
        for (double a : args) values.push_back(Num(a));
        RValue r = Call(function, values);
        // The text is taken before the value is released, since a string answer is held by the
        // value.
        std::string shown = Shown(r);
        RELEASE_RValue(&r);
        return shown;
    }
    void Check(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.function);
            EXPECT_EQ(Result(row.function, row.args), row.shown);
            // A right answer that came with an error still fails.
            EXPECT_TRUE(Errors().empty());
        }
    }
    // The call raises exactly one error containing text.
    void Refused(const char* function, std::vector<RValue> args, const std::string& text)
    {
        SCOPED_TRACE(function);
        RValue r = Call(function, std::move(args));
        RELEASE_RValue(&r);
        const std::vector<std::string> errors = Errors();
        // ASSERT returns from this helper alone, not from the test; it also keeps errors[0] from
        // being read when no error was raised.
        ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
        EXPECT_NE(errors[0].find(text), std::string::npos) << errors[0];
    }
    // A property of a struct read as game code reads it.
    static std::string Property(const RValue& object, const char* key, int32_t index = ARRAY_INDEX_NO_INDEX)
    {
        RValue v;
        // Starts as undefined so that printing and releasing have a valid value even if the read
        // stores nothing.
        SetUndefined(&v);
        // The name is first turned into a variable slot. With an index the read gives one array
        // element, as for tilemode; the default reads the whole property.
        Variable_GetValue_Direct(object.pObj, Code_Variable_FindAlloc_Slot_From_Name(nullptr, key), index, &v, false,
                                 false);
        std::string shown = Shown(v);
        RELEASE_RValue(&v);
        return shown;
    }
};

TEST_F(ResourceProperties, Sprites)
{
    // Slot 1 is empty between two sprites, so the table has three slots and 3 is the first index
    // past it. The page pieces are all 16 by 8 while spr_plain is 5 by 7, which shows that its
    // size comes from the sprite and not from the piece. It names no box mode or speed, so its
    // mode and speed type read back as 0.
    auto file = spritetest::PackAndLoad(R"(
texture_pages { page 3 10 20 16 8 label a; page 4 30 40 16 8 label b; page 5 0 0 16 8 label c }
sprites {
  sprite "spr_hero" {
    size 16 8; origin 3 4; bbox 1 2 14 6; bbox_mode manual; speed 12.5 per_frame
    frame a b c; nine_slice 1 2 3 4 on repeat mirror single hide stretch
  }
  empty
  sprite "spr_plain" { size 5 7; origin 0 6; frame a }
})");
    ASSERT_TRUE(file.loaded) << file.log;
    // Whole numbers print without decimals, and 12.5 prints as 12.50. Index 1 is the empty slot;
    // 99 and -5 lie outside the table, where the quiet readers must answer without raising an
    // error.
    Check({
        {"sprite_exists", {0}, "number 1"},
        {"sprite_get_name", {0}, "string spr_hero"},
        {"sprite_get_number", {0}, "number 3"},
        {"sprite_get_width", {0}, "number 16"},
        {"sprite_get_height", {0}, "number 8"},
        {"sprite_get_xoffset", {0}, "number 3"},
        {"sprite_get_yoffset", {0}, "number 4"},
        {"sprite_get_bbox_mode", {0}, "number 2"},
        {"sprite_get_bbox_left", {0}, "number 1"},
        {"sprite_get_bbox_top", {0}, "number 2"},
        {"sprite_get_bbox_right", {0}, "number 14"},
        {"sprite_get_bbox_bottom", {0}, "number 6"},
        {"sprite_get_speed", {0}, "number 12.50"},
        {"sprite_get_speed_type", {0}, "number 1"},
        {"sprite_get_name", {2}, "string spr_plain"},
        {"sprite_get_width", {2}, "number 5"},
        {"sprite_get_height", {2}, "number 7"},
        {"sprite_get_yoffset", {2}, "number 6"},
        {"sprite_get_bbox_mode", {2}, "number 0"},
        {"sprite_get_speed_type", {2}, "number 0"},
        // The quiet and unchecked readers answer for what is not there.
        {"sprite_exists", {1}, "number 0"},
        {"sprite_exists", {99}, "number 0"},
        {"sprite_get_name", {1}, "string <undefined>"},
        {"sprite_get_number", {1}, "number -1"},
        {"sprite_get_width", {99}, "number -1"},
        {"sprite_get_width", {-5}, "number -1"},
        {"sprite_set_cache_size", {0, 10}, "number 0"},
        {"sprite_set_cache_size_ext", {0, 1, 10}, "number 0"},
        {"sprite_get_tpe", {0, 1}, "number 0"},
    });

    RValue nine = Call("sprite_get_nineslice", {Num(0)});
    // Property follows the object pointer without looking at the kind, so the test must stop here
    // if the answer is no struct.
    ASSERT_EQ(nine.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(Property(nine, "left"), "number 1");
    EXPECT_EQ(Property(nine, "top"), "number 2");
    EXPECT_EQ(Property(nine, "right"), "number 3");
    EXPECT_EQ(Property(nine, "bottom"), "number 4");
    EXPECT_EQ(Property(nine, "enabled"), "number 1");
    // The values of repeat, mirror, single, hide and stretch in the order the description lists
    // them: stretch, listed last, reads as 0.
    const int modes[] = {1, 2, 3, 4, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Property(nine, "tilemode", i), "number " + std::to_string(modes[i]));

    // The checked readers refuse an index outside the table, an empty slot
    // and a reference of another type, and change nothing.
    const std::string invalid = "invalid reference to (sprite)";
    for (const char* f : {"sprite_get_height", "sprite_get_xoffset", "sprite_get_bbox_right", "sprite_get_speed",
                          "sprite_duplicate", "sprite_delete", "sprite_get_nineslice"}) {
        Refused(f, {Num(1)}, invalid);
        Refused(f, {Num(3)}, invalid);
        Refused(f, {Num(-1)}, invalid);
        // Index 0 would be a good sprite; the reference's type alone makes the call fail, with an
        // error that names the argument.
        Refused(f, {Ref(kRefRoom, 0)}, "argument 1");
    }
    Refused("sprite_set_offset", {Num(7), Num(1), Num(1)}, invalid);
    // Sprite 0 exists, so the error comes from the second argument. sprite_assign and
    // sprite_set_alpha_from_sprite likewise put the bad index second, 40 and 1.
    Refused("sprite_merge", {Num(0), Num(1)}, invalid);
    Refused("sprite_assign", {Num(2), Num(40)}, invalid);
    Refused("sprite_set_alpha_from_sprite", {Num(0), Num(1)}, invalid);
    Refused("sprite_collision_mask", {Num(1), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)},
            invalid);
    EXPECT_EQ(Result("sprite_get_xoffset", {2}), "number 0");
    // The refused sprite_duplicate calls added no slot: the count is still the three the
    // description wrote.
    EXPECT_EQ(g_NumberOfSprites, 3);

    // Sprites of the game data stay when asked to go.
    EXPECT_EQ(Result("sprite_delete", {2}), "number -1");
    EXPECT_EQ(Result("sprite_exists", {2}), "number 1");
    // Changes read back.
    Call("sprite_set_offset", {Num(2), Num(2), Num(1)});
    // The mode becomes 2, the value spr_hero's manual mode reads as. The box then goes in as left,
    // top, right, bottom, so left reads back 1 and bottom 4.
    Call("sprite_set_bbox_mode", {Num(2), Num(2)});
    Call("sprite_set_bbox", {Num(2), Num(1), Num(2), Num(3), Num(4)});
    Call("sprite_set_speed", {Num(2), Num(8), Num(0)});
    Check({
        {"sprite_get_xoffset", {2}, "number 2"},
        {"sprite_get_yoffset", {2}, "number 1"},
        {"sprite_get_bbox_mode", {2}, "number 2"},
        {"sprite_get_bbox_left", {2}, "number 1"},
        {"sprite_get_bbox_bottom", {2}, "number 4"},
        {"sprite_get_speed", {2}, "number 8"},
    });
}

TEST_F(ResourceProperties, Tilesets)
{
    // The two numbers of size, separator and border differ within each pair, so swapped axes would
    // show. Two tile lines of three entries give tile_count 2 and frame_count 3, and the frame
    // length of 250000 reads as 250 in frame_length_ms, a thousandth.
    tilesettest::LoadedTilesets tilesets(R"(
texture_pages { page 0 0 0 20 20 label tp }
backgrounds {
  tileset "ts_ground" {
    page tp; size 8 4; separator 1 2; border 3 4; columns 2; sprite 5; frame_length 250000
    tile 0 0 0
    tile 1 2 3
  }
  empty
})");
    ASSERT_TRUE(tilesets.loaded) << tilesets.log;
    Check({
        {"tileset_get_name", {0}, "string ts_ground"},
        {"tileset_get_name", {1}, "string <undefined>"},
        {"tileset_get_name", {7}, "string <undefined>"},
    });
    RValue info = Call("tileset_get_info", {Num(0)});
    ASSERT_EQ(info.Kind(), uint32_t(VALUE_OBJECT));
    const struct {
        const char* key;
        const char* shown;
    } keys[] = {
        {"tile_width", "number 8"},           {"tile_height", "number 4"},   {"tile_horizontal_separator", "number 1"},
        {"tile_vertical_separator", "number 2"}, {"tile_border_x", "number 3"}, {"tile_border_y", "number 4"},
        {"tile_columns", "number 2"},         {"tile_count", "number 2"},    {"frame_count", "number 3"},
        {"frame_length_ms", "number 250"},    {"sprite_index", "number 5"},
    };
    for (const auto& k : keys) EXPECT_EQ(Property(info, k.key), k.shown) << k.key;
    RELEASE_RValue(&info);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ResourceProperties, Fonts)
{
    // fnt_thin leaves out bold and italic, which read back as 0. Its range and size differ from
    // the first font's, so an answer taken from the wrong slot shows.
    fonttest::LoadedFonts fonts(R"(
texture_pages { page 0 100 50 64 32 label fp }
fonts {
  font "fnt_plain" {
    typeface "Plain Sans"; size 14; bold on; italic on; first 32; last 127; page fp
    glyph "A" 0 0 8 12 10 1 2
  }
  empty
  font "fnt_thin" { typeface "Thin"; size 9; first 65; last 90; page fp; glyph "A" 0 0 8 12 10 1 2 }
})");
    ASSERT_TRUE(fonts.loaded) << fonts.log;
    Check({
        {"font_exists", {0}, "number 1"},
        {"font_get_name", {0}, "string fnt_plain"},
        {"font_get_fontname", {0}, "string Plain Sans"},
        {"font_get_size", {0}, "number 14"},
        {"font_get_bold", {0}, "number 1"},
        {"font_get_italic", {0}, "number 1"},
        {"font_get_first", {0}, "number 32"},
        {"font_get_last", {0}, "number 127"},
        {"font_get_name", {2}, "string fnt_thin"},
        {"font_get_fontname", {2}, "string Thin"},
        {"font_get_size", {2}, "number 9"},
        {"font_get_bold", {2}, "number 0"},
        {"font_get_italic", {2}, "number 0"},
        {"font_get_first", {2}, "number 65"},
        {"font_get_last", {2}, "number 90"},
        {"font_exists", {1}, "number 0"},
        {"font_exists", {50}, "number 0"},
        {"font_set_cache_size", {0, 4}, "number 0"},
    });
    const std::string invalid = "invalid reference to (font)";
    for (const char* f : {"font_get_fontname", "font_get_size", "font_get_bold", "font_get_first", "font_delete"}) {
        Refused(f, {Num(3)}, invalid);   // past the table
        Refused(f, {Num(-1)}, invalid);
        Refused(f, {Ref(kRefSprite, 0)}, "argument 1");
    }
    // Inside the table only the range is checked: an empty slot, or a font
    // deleted at run time, reads as no font, and deleting or replacing it
    // says the font does not exist.
    const auto emptySlotReads = [&](int slot) {
        // The cast is needed because braces do not allow the narrowing conversion from int to
        // double. "string " with nothing after it is an empty name.
        Check({
            {"font_get_size", {double(slot)}, "number 0"},
            {"font_get_bold", {double(slot)}, "number 0"},
            {"font_get_first", {double(slot)}, "number -1"},
            {"font_get_last", {double(slot)}, "number -1"},
            {"font_get_fontname", {double(slot)}, "string "},
        });
        Refused("font_delete", {Num(slot)}, "Trying to delete non-existing font.");
        Refused("font_replace_sprite", {Num(slot), Num(0), Num(32), Num(1), Num(0)},
                "Trying to replace non-existing font.");
        Refused("font_replace_sprite_ext", {Num(slot), Num(0), Str("A"), Num(1), Num(0)},
                "Trying to replace non-existing font.");
    };
    // Slot 1 goes first, while font 2 is still loaded; font 2 must then read the same once it is
    // deleted.
    emptySlotReads(1);
    EXPECT_EQ(Result("font_delete", {2}), "number 1");
    emptySlotReads(2);
    // Deleting a font empties its slot but keeps it, so the count stays 3.
    EXPECT_EQ(Font_Number(), 3);
}

} // namespace
