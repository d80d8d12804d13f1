// Text drawn on the software GL: glyph boxes land where the layout, the
// glyph offsets, kerning, alignment, scaling and rotation put them. The
// page is white inside each glyph's image and transparent around it, so a
// glyph box is exactly its image's pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FontFixture.h"
#include "gfx/GfxFixture.h"
#include "gfx/Primitives.h"
#include "gfx/TexturePage.h"
#include "sprite/FontBuiltin.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/Text.h"

using fonttest::LoadedFonts;

namespace {

// A: image (1, 1) 4 x 6, advance 8, offset 1, y offset 2. B: image (8, 1)
// 6 x 6, advance 8, kerned -2 after A. Line height 10. The sprite's two
// frames are the same two images.
const char* kFont = R"(
texture_pages { page 0 0 0 32 16 label fp; page 0 1 1 4 6 label s0; page 0 8 1 6 6 label s1 }
sprites { sprite "spr_glyphs" { size 6 6; frame s0 s1 } }
fonts {
  font "fnt" {
    page fp; line_height 10
    glyph " " 0 0 0 0 4 0 0
    glyph "A" 1 1 4 6 8 1 2
    glyph "B" 8 1 6 6 8 0 0 kern "A" -2
  }
}
)";

struct Box {
    int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
};

class TextDraw : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        ASSERT_TRUE(fonts_.loaded) << fonts_.log;
        std::vector<uint8_t> pixels(32 * 16 * 4, 0);
        const Box images[] = {{1, 1, 5, 7}, {8, 1, 14, 7}};
        for (const Box& b : images)
            for (int y = b.y0; y < b.y1; ++y)
                for (int x = b.x0; x < b.x1; ++x) std::fill_n(&pixels[size_t(y * 32 + x) * 4], 4, uint8_t(255));
        const int id = GR_Texture_Create_And_Fill(32, 16, pixels.data(), uint32_t(pixels.size()),
                                                  eTextureFormat_A8R8G8B8, 0);
        ASSERT_GE(id, 0);
        Font_Data(0)->pageEntry->tp = int16_t(id);
        for (int i = 0; i < 2; ++i) Sprite_Data(0)->m_pageEntries[i]->tp = int16_t(id);
        GR_Text_Set_Font(0);
        QXQBL_draw_set_colour(0xFFFFFF);
        QXQBL_draw_set_alpha(1);
    }
    void TearDown() override
    {
        FINALIZE_Graphics_Text();
        GR_Texture_End();
        GfxTest::TearDown();
    }

    // Every pixel of the box lit white, and the ring of pixels around it dark.
    static void ExpectBox(const Box& b)
    {
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) ASSERT_EQ(Hex(Pixel(x, y)), Hex(Rgba(255, 255, 255))) << x << "," << y;
        for (int x = b.x0 - 1; x <= b.x1; ++x) {
            EXPECT_EQ(Hex(Pixel(x, b.y0 - 1)), Hex(Rgba(0, 0, 0))) << x << "," << b.y0 - 1;
            EXPECT_EQ(Hex(Pixel(x, b.y1)), Hex(Rgba(0, 0, 0))) << x << "," << b.y1;
        }
        for (int y = b.y0; y < b.y1; ++y) {
            EXPECT_EQ(Hex(Pixel(b.x0 - 1, y)), Hex(Rgba(0, 0, 0))) << b.x0 - 1 << "," << y;
            EXPECT_EQ(Hex(Pixel(b.x1, y)), Hex(Rgba(0, 0, 0))) << b.x1 << "," << y;
        }
    }

    LoadedFonts fonts_{kFont};
};

}  // namespace

TEST_F(TextDraw, GlyphBoxesLandWhereTheLayoutPutsThem)
{
    struct Case {
        const char* what;
        int halign, valign;
        std::function<void()> draw;
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        // A at pen 10: x 10 + 1, y 5 + 2; B at 10 + 8 - 2.
        {"kerned pair", 0, 0, [] { GR_Text_Draw(10, 5, "AB", -1, -1); }, {{11, 7, 15, 13}, {16, 5, 22, 11}}},
        {"a missing character advances nothing", 0, 0, [] { GR_Text_Draw(10, 5, "A?A", -1, -1); },
         {{11, 7, 15, 13}, {19, 7, 23, 13}}},
        {"two lines, the font's height apart", 0, 0, [] { GR_Text_Draw(10, 5, "A\nA", -1, -1); },
         {{11, 7, 15, 13}, {11, 17, 15, 23}}},
        {"centred: x - 8 / 2", 1, 0, [] { GR_Text_Draw(30, 20, "A", -1, -1); }, {{27, 22, 31, 28}}},
        {"right: x - 8", 2, 0, [] { GR_Text_Draw(30, 20, "A", -1, -1); }, {{23, 22, 27, 28}}},
        {"middle: y - 10 / 2", 0, 1, [] { GR_Text_Draw(30, 20, "A", -1, -1); }, {{31, 17, 35, 23}}},
        {"bottom: y - 10", 0, 2, [] { GR_Text_Draw(30, 20, "A", -1, -1); }, {{31, 12, 35, 18}}},
        // Middle with a separation of 14: y - 10 / 2 - 14 / 2 here, y - 14 x 2 / 2 for the gradient form.
        {"middle, separated", 0, 1, [] { GR_Text_Draw(30, 20, "A\nA", 14, -1); }, {{31, 10, 35, 16}, {31, 24, 35, 30}}},
        {"middle, separated, gradient", 0, 1,
         [] { GR_Text_Draw_Color(30, 20, "A\nA", 14, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1); },
         {{31, 8, 35, 14}, {31, 22, 35, 28}}},
        {"wrapped at 12", 0, 0, [] { GR_Text_Draw(10, 5, "A A", -1, 12); }, {{11, 7, 15, 13}, {11, 17, 15, 23}}},
        {"scaled twice", 0, 0, [] { GR_Text_Draw_Transformed(30, 20, "A", -1, -1, 2, 2, 0); }, {{32, 24, 40, 36}}},
        {"turned a quarter", 0, 0, [] { GR_Text_Draw_Transformed(30, 20, "A", -1, -1, 2, 2, 90); }, {{34, 10, 46, 18}}},
        // Transformed alignment moves the start along the turned axes: bottom by one line
        // step up, centre by half the scaled width.
        {"transformed, bottom", 0, 2, [] { GR_Text_Draw_Transformed(30, 20, "A", -1, -1, 1, 1, 0); }, {{31, 12, 35, 18}}},
        {"transformed, centred", 1, 0, [] { GR_Text_Draw_Transformed(30, 20, "A", -1, -1, 2, 2, 0); }, {{24, 24, 32, 36}}},
        {"gradient, kerned", 0, 0,
         [] { GR_Text_Draw_Color(10, 5, "AB", -1, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1); },
         {{11, 7, 15, 13}, {16, 5, 22, 11}}},
        {"transformed gradient", 0, 0,
         [] { GR_Text_Draw_Transformed_Color(30, 20, "A", -1, -1, 2, 2, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1); },
         {{32, 24, 40, 36}}},
    };
    const int spriteFont = Font_AddSpriteExt(0, "AB", false, 2);  // advances of 6 + 2
    ASSERT_GE(spriteFont, 0);
    const Case more[] = {
        // Right-aligned in a 40-wide box: "A B" is 8 + 4 + 8 wide, so it starts at 10 + 20; the
        // editor form does not scale the y offset and does not kern against the space.
        {"editor layout", 0, 0,
         [] {
             static TStringList list;
             Split_TextBlock_IDEstyle("A B", &list, 40, 0, 2, true, 0, 0, 0, 0, nullptr, nullptr);
             GR_StringList_Draw_IDEstyle(10, 5, &list, 0, 0, 0, nullptr, false);
         },
         {{31, 7, 35, 13}, {42, 5, 48, 11}}},
        {"sprite font", 0, 0,
         [spriteFont] {
             GR_Text_Set_Font(spriteFont);
             GR_Text_Draw(10, 20, "AB", -1, -1);
             GR_Text_Set_Font(0);
         },
         {{10, 20, 14, 26}, {18, 20, 24, 26}}},
    };
    std::vector<const Case*> all;
    for (const Case& c : cases) all.push_back(&c);
    for (const Case& c : more) all.push_back(&c);
    for (const Case* p : all) {
        const Case& c = *p;
        SCOPED_TRACE(c.what);
        Graphics::Clear(Rgba(0, 0, 0, 255), 1.0f, 0, 7);
        GR_Text_Set_HAlign(c.halign);
        GR_Text_Set_VAlign(c.valign);
        c.draw();
        Graphics::Flush();
        for (const Box& b : c.boxes) ExpectBox(b);
    }
}

TEST_F(TextDraw, GradientRunsAcrossTheString)
{
    // Red on the left, blue on the right of the whole 14-pixel string. B's
    // advances run to 16, past the kerned width: its right edge stays blue.
    GR_Text_Draw_Color(10, 5, "AB", -1, -1, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1);
    Graphics::Flush();
    const uint32_t left = Pixel(11, 9), right = Pixel(21, 9);
    EXPECT_GT(left & 0xFF, 200u) << Hex(left);
    EXPECT_LT((left >> 16) & 0xFF, 60u) << Hex(left);
    EXPECT_GT((right >> 16) & 0xFF, 128u) << Hex(right);
    EXPECT_LT(right & 0xFF, 128u) << Hex(right);
}

TEST_F(TextDraw, BuiltInFontDrawsWhenNoFontIsChosen)
{
    GR_Text_Set_Font(-1);
    GR_Text_Draw(2, 2, "H", -1, -1);
    Graphics::Flush();
    const QXEmbeddedGlyph* h = nullptr;
    for (int i = 0; i < g_BuiltinFont.glyphCount; ++i)
        if (g_BuiltinFont.glyphs[i].ch == 'H') h = &g_BuiltinFont.glyphs[i];
    ASSERT_NE(h, nullptr);
    int lit = 0;
    for (int y = 2; y < 2 + h->h; ++y)
        for (int x = 2 + h->offset; x < 2 + h->offset + h->w; ++x) lit += (Pixel(x, y) & 0xFF) > 128;
    EXPECT_GT(lit, 15);  // two stems and a bar
    for (int y = 0; y < 30; ++y) {
        EXPECT_EQ(Hex(Pixel(2 + h->offset + h->w + 1, y)), Hex(Rgba(0, 0, 0))) << y;
        EXPECT_EQ(Hex(Pixel(2 + h->offset - 2, y)), Hex(Rgba(0, 0, 0))) << y;
    }
}
