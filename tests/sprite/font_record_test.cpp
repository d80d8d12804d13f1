// Fonts of the game data: both record layouts, glyph lookup with the U+25AF
// fall-back, kerning, measuring, sprite fonts, the table's operations and
// damaged chunks refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontFixture.h"
#include "core/PageEntry.h"

using fonttest::Codes;
using fonttest::LoadedFonts;

namespace {

// Font 0: A (shift 10), V (shift 9, kerned -2 after A, +1 after V), B (shift 8).
// Font 1: the same at x scale 1.5 with a U+25AF glyph of shift 6.
const char* kFonts = R"(
texture_pages {
  page 0 100 50 64 32 label fp
  page 0 0 0 16 16 offset 2 0 crop 10 16 label g0; page 0 16 0 16 16 offset 4 0 crop 6 16 label g1
}
fonts {
  font "fnt_plain" {
    typeface "Plain Sans"; size -14; bold on; first 32; last 127; charset 1; antialias 2; page fp
    glyph "A" 0 0 8 12 10 1 2
    glyph "B" 10 0 7 12 8 0 2
    glyph "V" 20 0 9 12 9 0 2 kern "A" -2 kern "V" 1
  }
  empty
  font "fnt_wide" {
    scale 1.5 2; line_height 30
    glyph "A" 0 0 8 12 10 1 2
    glyph "V" 20 0 9 12 9 0 2 kern "A" -2
    glyph 0x25AF 30 0 5 12 6 0 0
  }
}
)";

}  // namespace

TEST(FontRecord, NewerLayoutFields)
{
    LoadedFonts fonts(kFonts);
    ASSERT_TRUE(fonts.loaded) << fonts.log;
    CFontQB* f = Font_Data(0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetName(), "Plain Sans");
    EXPECT_EQ(f->GetSize(), 14.0f);  // the absolute value of the stored size
    EXPECT_TRUE(f->GetBold());
    EXPECT_FALSE(f->GetItalic());
    EXPECT_EQ(f->GetFirst(), 32);
    EXPECT_EQ(f->GetLast(), 127);
    EXPECT_EQ(f->charset, 1);
    EXPECT_EQ(f->antialias, 2);
    EXPECT_EQ(f->lineHeight, 12);  // 0 in the record: the tallest glyph
    ASSERT_NE(f->pageEntry, nullptr);
    EXPECT_EQ(f->pageEntry->x, 100);
    EXPECT_EQ(f->GetTexture(), reinterpret_cast<intptr_t>(f->pageEntry));
    EXPECT_FALSE(f->IsUsingFreetype());
    EXPECT_EQ(f->glyphCount, 3);

    CFontQB* wide = Font_Data(2);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->lineHeight, 30);
    EXPECT_EQ(wide->TextHeight(Codes("").data()), 60);  // scale y times the line height, whatever the text
    EXPECT_EQ(wide->GetTexture(), -1);
}

TEST(FontRecord, OlderLayoutTakesIntegerSizeAndTallestGlyph)
{
    LoadedFonts fonts(R"(
      fonts { layout old
        font "old" { size 9; first 65; scale 1 1; glyph "A" 0 0 8 14 10 1 2; glyph "B" 0 0 7 11 8 0 2 } }
    )", 16);
    ASSERT_TRUE(fonts.loaded) << fonts.log;
    CFontQB* f = Font_Data(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), 9.0f);
    EXPECT_EQ(f->GetFirst(), 65);
    EXPECT_EQ(f->lineHeight, 14);
    EXPECT_EQ(f->ascenderOffset, 0);
    EXPECT_EQ(f->GetName(), nullptr);  // no typeface
    EXPECT_STREQ(Font_Name(0), "old");
}

TEST(FontRecord, GlyphLookupKerningAndWidths)
{
    LoadedFonts fonts(kFonts);
    ASSERT_TRUE(fonts.loaded) << fonts.log;
    CFontQB* plain = Font_Data(0);
    CFontQB* wide = Font_Data(2);
    ASSERT_TRUE(plain && wide);

    EXPECT_EQ(plain->GetGlyph('?', false), nullptr);  // no U+25AF: nothing
    ASSERT_NE(wide->GetGlyph('?', false), nullptr);
    EXPECT_EQ(wide->GetGlyph('?', false)->ch, 0x25AF);
    EXPECT_EQ(plain->GetShiftWithKerning('A', 'V'), 7);
    EXPECT_EQ(plain->GetShiftWithKerning('V', 'V'), 10);
    EXPECT_EQ(plain->GetShiftWithKerning(-1, 'V'), 9);
    EXPECT_EQ(plain->GetShiftWithKerning('B', 'V'), 9);  // no pair for B
    EXPECT_EQ(plain->GetShift('?'), 0);

    struct Case {
        CFontQB* font;
        const char* text;
        float spacing;
        int width;
    };
    const Case cases[] = {
        {plain, "", 0, 0},
        {plain, "A", 0, 10},
        {plain, "AV", 0, 17},     // 10 + 9 - 2
        {plain, "VA", 0, 19},     // kerning is stored on the glyph placed second
        {plain, "A?B", 0, 18},    // the unknown character adds nothing
        {plain, "AV", 1.5f, 18},  // pen trunc(10 + 1.5) = 11, then 11 + 7
        {wide, "AV", 0, 25},      // trunc(15), then trunc(15 + 10.5)
        {wide, "A?", 0, 24},      // the U+25AF glyph's advance: 15 + 9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.font->TextWidth(Codes(c.text).data(), c.spacing), c.width);
    }
    // Not truncated; spacing after each measured character that text follows.
    EXPECT_FLOAT_EQ(plain->TextWidthN(Codes("AVA").data(), 2, 1), 19);
    EXPECT_FLOAT_EQ(plain->TextWidthN(Codes("AVA").data(), 3, 1), 29);
    EXPECT_FLOAT_EQ(wide->TextWidthN(Codes("AV").data(), 5, 0), 25.5f);
}

TEST(FontTable, NamesSlotsAndDeletion)
{
    LoadedFonts fonts(kFonts);
    ASSERT_TRUE(fonts.loaded) << fonts.log;
    EXPECT_EQ(Font_Number(), 3);
    EXPECT_EQ(Font_Original_Number(), 3);
    EXPECT_EQ(CountFonts(), 2);
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_EQ(Font_Data(1), nullptr);
    EXPECT_EQ(Font_Data(3), nullptr);
    EXPECT_STREQ(Font_Name(1), "<undefined>");
    EXPECT_STREQ(Font_Name(2), "fnt_wide");
    EXPECT_EQ(Font_Find("fnt_wide"), 2);
    EXPECT_EQ(Font_Find("FNT_WIDE"), -1);
    std::vector<int> list;
    Font_List(list);
    EXPECT_EQ(list, (std::vector<int>{0, 2}));

    EXPECT_TRUE(Font_Delete(2));
    EXPECT_FALSE(Font_Delete(2));
    EXPECT_FALSE(Font_Delete(-1));
    EXPECT_STREQ(Font_Name(2), "<undefined>");
    EXPECT_EQ(Font_Find("fnt_wide"), -1);
}

// A deleted font that is restored to its original is the loaded font, whole:
// reading its glyphs after the restore must not touch freed memory.
TEST(FontTable, ResetAfterDeleteRestoresTheLoadedFont)
{
    LoadedFonts fonts(kFonts);
    ASSERT_TRUE(fonts.loaded) << fonts.log;
    ASSERT_TRUE(Font_Delete(0));
    Font_Reset_to_Original(0);
    CFontQB* f = Font_Data(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->glyphCount, 3);
    EXPECT_STREQ(f->GetName(), "Plain Sans");
    EXPECT_EQ(f->TextWidth(Codes("AV").data(), 0), 17);
    Font_Reset_to_Original(7);  // outside the originals: nothing
    EXPECT_EQ(Font_Number(), 3);
}

TEST(FontTable, SpriteFonts)
{
    LoadedFonts fonts(std::string(R"(
      sprites { sprite "spr_digits" { size 16 20; origin 0 0; frame g0 g1 } }
    )") + kFonts);
    ASSERT_TRUE(fonts.loaded) << fonts.log;
    struct Case {
        const char* mapping;
        bool proportional;
        int separation;
        std::vector<int> chars, shifts;  // by character, ascending
    };
    const Case cases[] = {
        // The space is appended with the widest other advance.
        {"01", false, 2, {32, '0', '1'}, {18, 18, 18}},
        {"01", true, 1, {32, '0', '1'}, {11, 11, 7}},
        // More characters than frames: the rest are dropped.
        {"abc", true, 0, {32, 'a', 'b'}, {10, 10, 6}},
        // With a space of its own, nothing is appended.
        {"a ", false, 0, {32, 'a'}, {16, 16}},
        // No other glyph to measure: the space keeps a whole frame's advance.
        {"", false, 3, {32}, {19}},
        {"", true, 0, {32}, {10}},  // the space is glyph 0, measured on frame 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapping);
        const int index = Font_AddSpriteExt(0, c.mapping, c.proportional, c.separation);
        ASSERT_GE(index, 3);
        EXPECT_EQ(Font_Name(index), "__newfont" + std::to_string(index));
        CFontQB* f = Font_Data(index);
        ASSERT_EQ(f->glyphCount, int(c.chars.size()));
        for (size_t i = 0; i < c.chars.size(); ++i) {
            EXPECT_EQ(f->glyphs[i]->ch, c.chars[i]);
            EXPECT_EQ(f->glyphs[i]->shift, c.shifts[i]) << "glyph " << c.chars[i];
        }
        EXPECT_EQ(f->lineHeight, 20);
        EXPECT_EQ(f->spriteIndex, 0);
        EXPECT_STREQ(f->GetName(), "spr_digits");
        EXPECT_EQ(f->GetLast(), f->GetFirst() + f->glyphCount);
    }
    // Characters from first, one per frame; offsets take the trimmed left edge.
    const int counted = Font_AddSprite(0, 'x', true, 0);
    ASSERT_GE(counted, 0);
    const FontGlyph* x = Font_Data(counted)->GetGlyph('x', false);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->offset, -2);
    EXPECT_NE(Font_Data(counted)->GetGlyph('y', false), nullptr);

    EXPECT_EQ(Font_AddSpriteExt(5, "a", false, 0), -1);  // no such sprite: no slot kept
    const int before = Font_Number();
    EXPECT_EQ(Font_AddSpriteExt(5, "a", false, 0), -1);
    EXPECT_EQ(Font_Number(), before);

    // A replaced original comes back on reset; the replacement is let go.
    EXPECT_TRUE(Font_ReplaceSpriteExt(0, 0, "01", false, 0));
    EXPECT_EQ(Font_Data(0)->spriteIndex, 0);
    EXPECT_FALSE(Font_ReplaceSpriteExt(0, 9, "01", false, 0));
    EXPECT_FALSE(Font_ReplaceSprite(99, 0, 'a', false, 0));
    Font_Reset_to_Original(0);
    EXPECT_EQ(Font_Data(0)->spriteIndex, -1);
    EXPECT_EQ(Font_Data(0)->TextWidth(Codes("AV").data(), 0), 17);
}

TEST(FontTable, DamagedChunksAreRefused)
{
    // A record's fixed fields, then what the case adds.
    const std::string head = R"(chunk "FONT" { u32 1; offset rec; label rec; string "f"; u32 0; f32 12; u32 0 0 32 127 0
                                 f32 1 1; s32 0 0 0 0; )";
    const std::string cases[] = {
        R"(chunk "FONT" { u32 1; u32 0x7FFFFFF0 })",           // the record past the end of the file
        R"(chunk "FONT" { u32 4; u32 0 })",                    // more slots than the chunk holds
        head + "u32 1000 }",                                  // glyph offsets past the end
        head + "u32 1; u32 0x7FFFFFF0 }",                     // a glyph past the end
        head + "u32 1; u32 0 }",                              // a glyph offset of 0
        head + "u32 1; offset g; label g; u16 65 0 0 1 1 1 0 0 500 }",  // kerning pairs past the end
        head + "u32 1; offset g; label g; u16 65 0 0 1 1 1 0 0 -1 }",   // a negative pair count
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        LoadedFonts fonts(c);
        EXPECT_FALSE(fonts.loaded);
        EXPECT_NE(fonts.log.find("Error on load"), std::string::npos) << fonts.log;
        EXPECT_EQ(Font_Number(), 0);
    }
    LoadedFonts sound(head + "u32 1; offset g; label g; u16 65 0 0 1 1 1 0 0 1; s16 66 -3 }");
    EXPECT_TRUE(sound.loaded) << sound.log;
    ASSERT_NE(Font_Data(0), nullptr);
    EXPECT_EQ(Font_Data(0)->GetShiftWithKerning('B', 'A'), -2);
}
