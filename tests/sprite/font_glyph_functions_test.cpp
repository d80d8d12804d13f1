// The font glyph, SDF and effect script functions called by name as game
// code calls them, on fonts of the game data and a font added from a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontFixture.h"
#include "FreeTypeFixture.h"
#include "core/ObjectBase.h"
#include "core/PageEntry.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionRegistrars.h"
#include "vm/StructRuntime.h"

namespace {

using fonttest::LoadedFonts;
using testsupport::Bool;
using testsupport::Num;

// Font 0 has no U+25AF glyph, slot 1 is empty, font 2 has one.
const char* kFonts = R"(
texture_pages { page 0 100 50 64 32 label fp }
fonts {
  font "fnt_a" { size 12; first 32; last 127; page fp
    glyph "A" 0 0 8 12 10 1 2
    glyph "V" 20 0 9 12 9 0 2 kern "A" -2 }
  empty
  font "fnt_b" { size 12; page fp
    glyph "A" 0 0 8 12 10 1 2
    glyph 0x25AF 30 4 5 12 6 0 0 }
}
)";

// Joins the FreeType set-up with calls of script functions by name, so a test can compare what a
// call returns or raises with the state of the font object behind it.
class FontGlyphFunctionsTest : public fttest::FreeTypeTest, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        // The base fixture comes up first and the functions are registered on top of it; TearDown
        // undoes the two in the opposite order.
        FreeTypeTest::SetUp();
        InitGraphicFunctions();
    }
    void TearDown() override
    {
        FINALIZE_Code_Function();
        FreeTypeTest::TearDown();
    }

    // "x,y" of a struct result, "undefined" or the kind's name.
    std::string Position(std::vector<RValue> args)
    {
        // The result belongs to this method, which releases it before returning, so callers only
        // ever handle a string.
        RValue r = Call("font_cache_glyph", std::move(args));
        std::string out = KindName(&r);
        if (r.Kind() == VALUE_OBJECT) {
            const RValue* x = r.pObj->FindValue("x");
            const RValue* y = r.pObj->FindValue("y");
            // A struct lacking either key gives a text that matches no expected position, so the
            // test fails with a readable message instead of reading through null.
            out = x && y ? std::to_string(int(x->val)) + "," + std::to_string(int(y->val)) : "no x or y";
        }
        // Must stay below the reads above, because x and y point into the struct that r holds.
        RELEASE_RValue(&r);
        return out;
    }

    // A struct of number settings, and of flags.
    static RValue Settings(std::vector<std::pair<const char*, double>> numbers,
                           std::vector<std::pair<const char*, bool>> flags = {})
    {
        RValue v;
        // Makes v hold a new struct and returns the object, through which the keys are added.
        // Numbers and flags come in separate lists so that each value reaches Add as a double or
        // as a bool.
        QXObjectBase* object = JS_NewPlainStruct(&v);
        for (const auto& [key, value] : numbers) object->Add(key, value, 0);
        for (const auto& [key, value] : flags) object->Add(key, value, 0);
        return v;
    }
};

TEST_F(FontGlyphFunctionsTest, MissingFontsAndFontsNotAddedAtRunTimeRaise)
{
    LoadedFonts fonts(kFonts);
    ASSERT_TRUE(fonts.loaded) << fonts.log;
    // Slot 1 is empty, so its rows get the "not found" kind of error. Font 0 exists but comes from
    // the game data, so its rows pass that check and fail on the next one.
    const struct {
        const char* function;
        std::vector<double> args;
        const char* error;
    } cases[] = {
        {"font_cache_glyph", {1, 65}, "trying to get texture from non-existing font"},
        {"font_get_texture", {1}, "trying to get texture from non-existing font"},
        {"font_enable_sdf", {1, 1}, "font_enable_sdf() - font not found"},
        {"font_get_sdf_enabled", {1}, "font_get_sdf_enabled() - font not found"},
        {"font_sdf_spread", {1, 8}, "font_sdf_spread() - font not found"},
        {"font_get_sdf_spread", {1}, "font_get_sdf_spread() - font not found"},
        {"font_enable_effects", {1, 1}, "font_enable_effects() - font not found"},
        {"font_enable_sdf", {0, 1},
         "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype fonts added "
         "using font_add()"},
        // The font is checked before the spread's range.
        {"font_sdf_spread", {0, 40},
         "font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Num(a));
        RValue r = Call(c.function, std::move(args));
        RELEASE_RValue(&r);
        // The whole list is compared, so a call that raises a second error fails as well as one
        // that raises none.
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error}) << c.function;
    }
    // The refused font_enable_sdf call on font 0 must not have changed the setting before raising.
    EXPECT_FALSE(Font_Data(0)->IsSDFRenderingEnabled());
}

TEST_F(FontGlyphFunctionsTest, GlyphPositionsAndTextures)
{
    LoadedFonts fonts(kFonts);
    ASSERT_TRUE(fonts.loaded) << fonts.log;
    const int added = Font_Add(fttest::kDejaVu, 12, false, false, 32, 128);
    // The three slots of the game data, the empty one included, are 0 to 2, so the added font gets
    // 3.
    ASSERT_EQ(added, 3);
    CFontQB* ft = Font_Data(added);

    // Game-data fonts: the glyph's place on the page; a missing character
    // takes U+25AF's glyph where the font has one.
    EXPECT_EQ(Position({Num(0), Num('V')}), "120,50");
    EXPECT_EQ(Position({Num(0), Num('Q')}), "undefined");
    // The U+25AF glyph stands at 30, 4, which gives 100 + 30 and 50 + 4.
    EXPECT_EQ(Position({Num(2), Num('Q')}), "130,54");
    // A font added at run time: rendered on demand, its place in the cache.
    ASSERT_EQ(ft->GetGlyph('g', false)->x, -1);
    const std::string at = Position({Num(added), Num('g')});
    const FontGlyph* g = ft->GetGlyph('g', false);
    ASSERT_GE(g->x, 2);
    EXPECT_EQ(at, std::to_string(g->x) + "," + std::to_string(g->y));

    RValue texture = Call("font_get_texture", {Num(added)});
    EXPECT_EQ(texture.Kind(), VALUE_PTR);
    // For an added font the pointer value carries the texture's number and is not an address,
    // hence the cast back to an integer.
    EXPECT_EQ(reinterpret_cast<intptr_t>(texture.ptr), ft->texture);
    // Without this, the comparison above would also pass if both sides were -1, meaning no
    // texture.
    EXPECT_GE(ft->texture, 0);
    RValue page = Call("font_get_texture", {Num(0)});
    EXPECT_EQ(page.Kind(), VALUE_PTR);
    // A font of the game data hands out its page entry instead, here as a real pointer.
    EXPECT_EQ(page.ptr, static_cast<void*>(Font_Data(0)->pageEntry));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FontGlyphFunctionsTest, SdfSwitchAndSpreadRange)
{
    const int font = Font_Add(fttest::kDejaVu, 12, false, false, 32, 128);
    ASSERT_GE(font, 0);
    ConsoleLines console;
    RValue on = Call("font_get_sdf_enabled", {Num(font)});
    EXPECT_EQ(testsupport::Shown(on), "number 0");
    Call("font_enable_sdf", {Num(font), Bool(true)});
    on = Call("font_get_sdf_enabled", {Num(font)});
    EXPECT_EQ(testsupport::Shown(on), "number 1") << "a number, not a bool";

    // The rows run in order on one font, so a refused value keeps what the row before left. Spread
    // 1 stays at 32, which shows that it is ignored and not raised to the minimum of 2.
    const struct {
        int spread;
        int kept;
        bool reported;
    } cases[] = {{2, 2, false}, {32, 32, false}, {1, 32, true}, {33, 32, true}, {12, 12, false}};
    for (const auto& c : cases) {
        // Cleared for each row, so that only the lines of its own call are searched.
        ConsoleLines::Lines().clear();
        Call("font_sdf_spread", {Num(font), Num(c.spread)});
        EXPECT_EQ(CallNumber("font_get_sdf_spread", {Num(font)}), c.kept) << c.spread;
        const std::string line = "font_sdf_spread() - specified spread value " + std::to_string(c.spread) +
                                 " out of range (must be between 2 and 32)\n";
        EXPECT_EQ(console.Has(line), c.reported) << c.spread;
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FontGlyphFunctionsTest, EffectSettingsFromAStruct)
{
    const int font = Font_Add(fttest::kDejaVu, 12, false, false, 32, 128);
    ASSERT_GE(font, 0);
    // A reference into the font itself, so the checks below see each later call's changes without
    // fetching the settings again.
    FontEffectParams& p = Font_Data(font)->effects;

    // A struct sets what it holds, each clamped to its range.
    Call("font_enable_effects", {Num(font), Bool(true),
                                 Settings({{"thickness", 40}, {"coreAlpha", -1}, {"glowEnd", 70}, {"outlineDistance", 3},
                                           {"coreColour", 0x0000FF}, {"coreColor", 0x00FF00}, {"glowColor", 0xFF0000},
                                           {"dropShadowOffsetX", -250}},
                                          {{"outlineEnable", true}})});
    EXPECT_TRUE(p.effectsEnabled);
    // 40 is cut to the upper limit of 32; in the same way coreAlpha goes from -1 up to 0 and
    // glowEnd from 70 down to 64.
    EXPECT_EQ(p.thickness, 32);
    EXPECT_EQ(p.coreAlpha, 0);
    EXPECT_EQ(p.glowEnd, 64);
    EXPECT_EQ(p.outlineDistance, 3);
    // The struct holds both spellings with different values, 0x0000FF and 0x00FF00, so the result
    // tells which one was taken.
    EXPECT_EQ(p.coreColour, 0x0000FFu) << "the first spelling wins";
    EXPECT_EQ(p.glowColour, 0xFF0000u) << "the second spelling alone";
    EXPECT_EQ(p.dropShadowOffsetX, -250) << "offsets are not clamped";
    EXPECT_TRUE(p.outlineEnable);
    // Giving a glow colour and a glow end does not switch the glow on; only its own flag does.
    EXPECT_FALSE(p.glowEnable);

    // Two arguments switch effects and keep the settings; a struct holding
    // one key changes that one.
    Call("font_enable_effects", {Num(font), Bool(false)});
    EXPECT_FALSE(p.effectsEnabled);
    EXPECT_EQ(p.thickness, 32);
    // The number list is empty, so thickness and coreColour must still hold the values from the
    // first call.
    Call("font_enable_effects", {Num(font), Bool(true), Settings({}, {{"glowEnable", true}})});
    EXPECT_TRUE(p.effectsEnabled);
    EXPECT_TRUE(p.glowEnable);
    EXPECT_EQ(p.thickness, 32);
    EXPECT_EQ(p.coreColour, 0x0000FFu);
    EXPECT_TRUE(Errors().empty());

    // The settings read back as a struct of the first spellings.
    RValue out;
    Font_Data(font)->GetEffectParams(&out);
    ASSERT_EQ(out.Kind(), VALUE_OBJECT);
    EXPECT_EQ(out.pObj->FindValue("thickness")->val, 32);
    EXPECT_EQ(out.pObj->FindValue("coreColour")->val, 0x0000FF);
    // The second spelling is accepted when settings are passed in but is not written when they are
    // read back.
    EXPECT_EQ(out.pObj->FindValue("coreColor"), nullptr);
    // Flags come back as bools here, whereas font_get_sdf_enabled returns a number.
    EXPECT_EQ(out.pObj->FindValue("glowEnable")->Kind(), VALUE_BOOL);
    RELEASE_RValue(&out);
}

} // namespace
