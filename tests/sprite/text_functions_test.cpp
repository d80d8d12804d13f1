// The text script functions as game code calls them: measuring in a table
// against hand-computed widths and heights, the font and alignment state,
// font_get_uvs and font_get_info.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FontFixture.h"
#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/PageEntry.h"
#include "draw/FontInfoFunctions.h"
#include "draw/TextFunctions.h"
#include "draw/TextureCoordinateFunctions.h"
#include "gfx/GfxFixture.h"
#include "gfx/TexturePage.h"
#include "sprite/Text.h"
#include "support/BuiltinCaller.h"

using fonttest::LoadedFonts;
using testsupport::Num;
using testsupport::Ref;
using testsupport::Str;

namespace {

// The kind half of a reference value: it fills the upper 32 bits of v64, and the index fills the
// lower 32. The kinds here differ only in their low bits, 6 for a font and 1 for a sprite.
constexpr uint32_t kRefFont = 1u << 24 | 6;
constexpr uint32_t kRefSprite = 1u << 24 | 1;

// A = B = 10 (B kerned -3 after A), W = 30, space 5, line height 12; on a
// 256 x 128 page at (100, 50).
const char* kFont = R"(
texture_pages { page 0 100 50 64 32 label fp }
fonts {
  font "fnt" {
    typeface "Body"; size 11; italic on; page fp
    glyph " " 0 0 0 0 5 0 0
    glyph "A" 3 4 8 12 10 1 2
    glyph "B" 12 4 8 12 10 0 0 kern "A" -3 kern "B" 1
    glyph "W" 24 4 28 12 30 0 0
  }
  empty
}
)";

// Fixture that calls the script functions by name through BuiltinCaller, with font 0 selected and
// its page entry tied to a real texture. Tests read results as RValues and reported problems
// through Errors().
class TextFunctions : public GfxTest, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        // The functions are registered before the draw_set_font call at the end of SetUp, which
        // already goes through Call.
        AddTextFunctions();
        AddFontInfoFunctions();
        AddTextureCoordinateFunctions();
        ASSERT_TRUE(fonts_.loaded) << fonts_.log;
        // The texture's size is the divisor of the coordinates expected in FontUVs, so changing
        // 256 x 128 changes those numbers too.
        page_ = GR_Texture_Create_Empty(256, 128, false, false, eTextureFormat_A8R8G8B8);
        Font_Data(0)->pageEntry->tp = int16_t(page_);
        Call("draw_set_font", {Num(0)});
    }
    void TearDown() override
    {
        FINALIZE_Graphics_Text();
        GR_Texture_End();
        FINALIZE_Code_Function();  // a game run by another test registers them all again
        GfxTest::TearDown();
    }
    // Gives null when the value is not an object or the name is absent. The pointer refers into
    // the object, so it must not be used after that object is released.
    static const RValue* Member(const RValue& v, const char* name)
    {
        if (v.Kind() != VALUE_OBJECT || !v.pObj) return nullptr;
        return v.pObj->FindValue(name);
    }
    // A missing member becomes -999, which no test expects, so the comparison fails instead of
    // dereferencing null.
    static double NumberOf(const RValue* v) { return v ? v->val : -999; }

    // Loaded when the fixture is constructed, so SetUp can check the outcome. Slot 0 holds the
    // font and slot 1 is empty.
    LoadedFonts fonts_{kFont};
    int page_ = -1;
};

}  // namespace

TEST_F(TextFunctions, MeasuringMatchesHandComputedValues)
{
    struct Case {
        const char* call;
        std::vector<double> extra;  // separation and width of the _ext forms
        const char* text;
        double value;
    };
    // A separation of -1 means the font's line height, 12, and a width of -1 means no wrapping.
    // Unwrapped, "AA AA" is 20 + 5 + 20 = 45, so a limit of 30 breaks it at the space.
    const Case cases[] = {
        {"string_width", {}, "AB", 17},                 // 10 + 10 - 3
        {"string_width", {}, "BB", 21},                 // kerned +1
        {"string_width", {}, "A?A", 20},                // no glyph: no advance
        {"string_width", {}, "AB\nW", 30},              // the widest line
        {"string_width", {}, "", 0},
        {"string_height", {}, "", 0},                   // no lines: no height
        {"string_height", {}, "AB", 12},
        {"string_height", {}, "A\r\nB\n\nW", 48},       // four lines, one of them empty
        {"string_width_ext", {-1, 30}, "AA AA", 20},    // wrapped: "AA", "AA"
        {"string_height_ext", {-1, 30}, "AA AA", 24},
        {"string_height_ext", {20, 30}, "AA AA", 32},   // 12 + 20
        {"string_height_ext", {20, -1}, "AA AA", 12},
        {"string_width_ext", {-1, 1e12}, "AA AA", 45},  // 1e12 is clamped, not wrapped to a negative width
        {"string_height_ext", {-1e12, -1}, "A\nB", 24},  // clamped, negative: the font's height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + testing::PrintToString(std::string(c.text)));
        // The text comes first, then separation and width; the plain forms have an empty extra and
        // pass the text alone.
        std::vector<RValue> args{Str(c.text)};
        for (double e : c.extra) args.push_back(Num(e));
        EXPECT_EQ(CallNumber(c.call, std::move(args)), c.value);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TextFunctions, FontAndAlignmentState)
{
    RValue font = Call("draw_get_font", {});
    EXPECT_EQ(font.Kind(), VALUE_REF);
    EXPECT_EQ(font.v64, int64_t(uint64_t(kRefFont) << 32));
    Call("draw_set_font", {Num(5)});  // names no font: no error, the built-in font draws
    font = Call("draw_get_font", {});
    // The index -1 fills the low half as 0xFFFFFFFF, so the halves are checked apart: the kind
    // must still say font.
    EXPECT_EQ(int32_t(font.v64 & 0xFFFFFFFF), -1);
    EXPECT_EQ(uint32_t(uint64_t(font.v64) >> 32), kRefFont);
    // Two 9-pixel advances of the built-in font; 17 would mean the loaded font was still selected.
    EXPECT_EQ(CallNumber("string_width", {Str("AB")}), 18);
    EXPECT_TRUE(Errors().empty());
    // Index 0 is a valid font, so only the kind can cause this error.
    Call("draw_set_font", {Ref(kRefSprite, 0)});  // a reference of another kind
    EXPECT_EQ(Errors().size(), 1u);
    Call("draw_set_font", {Ref(kRefFont, 0)});
    EXPECT_EQ(CallNumber("string_width", {Str("AB")}), 17);

    Call("draw_set_halign", {Num(2)});
    // 7 lies outside 0 to 2 and reads back as 0.
    Call("draw_set_valign", {Num(7)});
    EXPECT_EQ(CallNumber("draw_get_halign", {}), 2);
    EXPECT_EQ(CallNumber("draw_get_valign", {}), 0);
}

TEST_F(TextFunctions, FontUVs)
{
    RValue uvs = Call("font_get_uvs", {Num(0), Num(0)});
    ASSERT_EQ(uvs.Kind(), VALUE_ARRAY);
    // Left, top, right, bottom: the entry at (100, 50) measuring 64 x 32 ends at 164 and 82, each
    // divided by the texture's size.
    const double want[] = {100.0 / 256, 50.0 / 128, 164.0 / 256, 82.0 / 128};
    ASSERT_EQ(uvs.pRefArray->m_length, 4);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(uvs.pRefArray->m_pItems[i].val, want[i]) << i;
    RELEASE_RValue(&uvs);
    Call("font_get_uvs", {Num(1), Num(0)});  // an empty slot
    Call("font_get_uvs", {Num(9), Num(0)});  // past the table: the reader's message
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("trying to get texture from non-existing font"), std::string::npos) << errors[0];
}

TEST_F(TextFunctions, FontInfo)
{
    RValue info = Call("font_get_info", {Num(0)});
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    EXPECT_EQ(NumberOf(Member(info, "size")), 11);
    EXPECT_EQ(NumberOf(Member(info, "texture")), page_);
    // The name reported is the typeface, "Body", not the font's own "fnt".
    ASSERT_NE(Member(info, "name"), nullptr);
    EXPECT_EQ(Member(info, "name")->Kind(), VALUE_STRING);
    EXPECT_STREQ(Member(info, "name")->pRefString->m_thing, "Body");
    EXPECT_EQ(Member(info, "italic")->Kind(), VALUE_BOOL);
    EXPECT_EQ(Member(info, "italic")->val, 1);
    EXPECT_EQ(Member(info, "freetype")->val, 0);
    const RValue* sprite = Member(info, "spriteIndex");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->Kind(), VALUE_REF);
    // No sprite is index -1 under the sprite kind. The unsigned constant keeps the upper half
    // intact; a plain -1 would widen to 64 set bits and overwrite the kind.
    EXPECT_EQ(sprite->v64, int64_t(uint64_t(kRefSprite) << 32 | 0xFFFFFFFFu));
    // The font text sets no effects, so these are the values a font has without them.
    const RValue* effects = Member(info, "effectParams");
    ASSERT_NE(effects, nullptr);
    EXPECT_EQ(NumberOf(Member(*effects, "glowEnd")), 32);
    // The colour comes back as a positive number, 4278190080, not as a negative 32-bit integer.
    EXPECT_EQ(NumberOf(Member(*effects, "dropShadowColour")), double(0xFF000000u));
    EXPECT_EQ(Member(*effects, "outlineEnable")->Kind(), VALUE_BOOL);

    const RValue* glyphs = Member(info, "glyphs");
    ASSERT_NE(glyphs, nullptr);
    const RValue* a = Member(*glyphs, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(NumberOf(Member(*a, "char")), 'A');
    EXPECT_EQ(NumberOf(Member(*a, "x")), 103);  // the page entry's x plus the glyph's
    EXPECT_EQ(NumberOf(Member(*a, "y")), 54);
    EXPECT_EQ(NumberOf(Member(*a, "shift")), 10);
    EXPECT_EQ(NumberOf(Member(*a, "yoffset")), 2);
    EXPECT_EQ(Member(*a, "kerning"), nullptr);  // no pairs: no member
    const RValue* kerning = Member(*Member(*glyphs, "B"), "kerning");
    ASSERT_NE(kerning, nullptr);
    ASSERT_EQ(kerning->Kind(), VALUE_ARRAY);
    ASSERT_EQ(kerning->pRefArray->m_length, 4);
    // Pairs lie flat in one array: the preceding character's code, then the adjustment, so B's two
    // pairs make four items.
    const double pairs[] = {'A', -3, 'B', 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(kerning->pRefArray->m_pItems[i].val, pairs[i]) << i;
    EXPECT_NE(Member(*glyphs, " "), nullptr);
    // Released only after the last use of the member pointers taken from it.
    RELEASE_RValue(&info);

    // The same empty slot makes font_get_uvs report an error.
    RValue empty = Call("font_get_info", {Num(1)});  // an empty slot: undefined, no error
    EXPECT_EQ(empty.Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(Errors().empty());
}
