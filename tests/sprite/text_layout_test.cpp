// Text layout: the script layout's line breaks, wrapping widths and the
// unable-to-fit line, measuring, and the editor layout with its spacing,
// wrapping and alignment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontFixture.h"
#include "gfx/TexturePage.h"
#include "sprite/Text.h"

using fonttest::LoadedFonts;

namespace {

// A = B = 10, W = 30, space = 5, line height 12; "K" is kerned -4 after A.
const char* kFont = R"(
fonts {
  font "fnt" {
    glyph " " 0 0 0 0 5 0 0
    glyph "A" 0 0 8 12 10 0 0
    glyph "B" 0 0 8 12 10 0 0
    glyph "K" 0 0 8 12 10 0 0 kern "A" -4
    glyph "W" 0 0 28 12 30 0 0
  }
}
)";

std::string Ascii(const uint32_t* text)
{
    std::string out;
    for (; *text; ++text) out += char(*text);
    return out;
}

std::vector<std::string> Lines(const TStringList& list)
{
    std::vector<std::string> out;
    for (const TStringListNode& node : list.lines) out.push_back(Ascii(node.text));
    return out;
}

class TextLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fonts_.loaded) << fonts_.log;
        GR_Text_Set_Font(0);
    }
    void TearDown() override
    {
        FINALIZE_Graphics_Text();
        GR_Texture_End();  // the built-in font's texture slot
    }
    LoadedFonts fonts_{kFont};
};

}  // namespace

TEST_F(TextLayout, ScriptLayoutBreaksAndWraps)
{
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"A\r\nB", -1, {"A", "B"}},
        {"A\n\rB", -1, {"A", "B"}},
        {"A\nB", -1, {"A", "B"}},
        {"A\r\n\nB", -1, {"A", "B"}},       // a run of the other character joins the break
        {"A\n\nB", -1, {"A", "", "B"}},
        {"A\r\rB", -1, {"A", "", "B"}},
        {"A\r\n\r\nB", -1, {"A", "", "B"}},
        {"A\n", -1, {"A"}},                 // no empty line after a final break
        {"", -1, {}},
        {"AA BB", 30, {"AA", "BB"}},        // B would reach 35: back to the space
        {"AA  BB", 30, {"AA", "BB"}},       // spaces before the break are cut
        {"AA B", 35, {"AA B"}},             // exactly the width fits
        {"AA\n  BB", 100, {"AA", "  BB"}},  // leading spaces stay
        {"AA  \nBB", 100, {"AA  ", "BB"}},  // a line ending at a break keeps its spaces
        {"AA  ", 100, {"AA"}},              // one ending the text does not
        {"WWWW B", 50, {"WWWW", "B"}},      // a long word overflows, never broken
        {"WWWW\r\nB", 50, {"WWWW", "B"}},  // ... up to a break, whose pair is skipped
        {"AB\r\nAB\r\nAB", 25, {"AB", "AB", "AB"}},
        {"AK AK", 37, {"AK AK"}},           // wrapping counts kerning: 16 + 5 + 16
        {"AK AK", 36, {"AK", "AK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " width " + std::to_string(c.width));
        TStringList list;
        Split_TextBlock(c.text, c.width, &list);
        EXPECT_EQ(Lines(list), c.lines);
    }
}

TEST_F(TextLayout, UnableToFitLogsAndKeepsTheLinesBefore)
{
    spritetest::CaptureConsole capture;
    TConsole* saved = g_pDebugConsole;
    g_pDebugConsole = &capture;
    TStringList list;
    Split_TextBlock("\n\nAB", 0, &list);
    TStringList narrow;
    Split_TextBlock("AB\nW", 20, &narrow);
    g_pDebugConsole = saved;
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"", ""}));
    EXPECT_NE(capture.text.find("string \"\n\nAB\" with width 0 - unable to fit\ncallstack - "), std::string::npos)
        << capture.text;
    // W alone is wider than 20: the split stops after AB.
    EXPECT_EQ(Lines(narrow), (std::vector<std::string>{"AB"}));
    EXPECT_NE(capture.text.find("string \"AB\nW\" with width 20 - unable to fit"), std::string::npos) << capture.text;
}

TEST_F(TextLayout, WidthAndHeight)
{
    struct Case {
        const char* text;
        int separation, width;
        float spacing;
        int w, h;
    };
    const Case cases[] = {
        {"", -1, -1, 0, 0, 0},          // no lines: no width, no height
        {"AB", -1, -1, 0, 20, 12},
        {"AK", -1, -1, 0, 16, 12},      // kerned
        {"AB", -1, -1, 2, 22, 12},      // spacing between characters
        {"AA\nWB", -1, -1, 0, 40, 24},  // the widest line; lines times the line height
        {"A\nB\nA", 20, -1, 0, 10, 52}, // 12 + 20 x 2
        {"AA BB", 5, 30, 0, 20, 17},    // wrapped into two lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(GR_Text_Width(c.text, c.separation, c.width, c.spacing), c.w);
        EXPECT_EQ(GR_Text_Height(c.text, c.separation, c.width), c.h);
    }
}

TEST_F(TextLayout, FontStateAndAlignments)
{
    GR_Text_Set_Font(7);  // names no font: the built-in font stands in
    EXPECT_EQ(GR_Text_Get_Font(), -1);
    EXPECT_EQ(GR_Text_Width("AB", -1, -1, 0), 18);  // two 9-pixel advances
    EXPECT_EQ(GR_Text_Height("AB", -1, -1), 21);
    GR_Text_Set_Font(0);
    EXPECT_EQ(GR_Text_Get_Font(), 0);
    const int values[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const auto& v : values) {
        GR_Text_Set_HAlign(v[0]);
        GR_Text_Set_VAlign(v[0]);
        EXPECT_EQ(GR_Text_Get_HAlign(), v[1]);
        EXPECT_EQ(GR_Text_Get_VAlign(), v[1]);
    }
}

TEST_F(TextLayout, EditorLayout)
{
    struct Node {
        std::string text;
        float x, y, width, extra;
        bool last;
    };
    struct Case {
        const char* name;
        const char* text;
        int boxWidth, boxHeight, alignment;
        bool wrap;
        int wrapMode;
        float charSpacing, lineSpacing, paragraphSpacing;
        std::vector<Node> nodes;
        float width, height;
    };
    const Case cases[] = {
        {"paragraphs without wrapping", "AB\r\n\nA", 0, 0, 0, false, 0, 0, 2, 7,
         {{"AB", 0, 0, 20, 0, false}, {"", 0, 14, 0, 0, false}, {"A", 0, 28, 10, 0, true}}, 20, 40},
        {"centred against the widest line", "AB\nA", 0, 0, 1, false, 0, 0, 0, 0,
         {{"AB", 0, 0, 20, 0, false}, {"A", 5, 12, 10, 0, true}}, 20, 24},
        {"spaces collapse; words wrap", "AA   BB AB", 50, 0, 0, true, 0, 0, 0, 0,
         {{"AA BB", 0, 0, 45, 0, false}, {"AB", 0, 12, 20, 0, true}}, 45, 24},
        {"justified but the paragraph's last line", "A B AB\nA B", 30, 0, 3, true, 0, 0, 0, 0,
         {{"A B", 0, 0, 25, 5, false}, {"AB", 0, 12, 20, 0, true}, {"A B", 0, 24, 25, 0, true}}, 25, 36},
        {"right and bottom in the box", "AB", 50, 100, 2 | 2 << 8, true, 0, 0, 0, 0,
         {{"AB", 30, 88, 20, 0, true}}, 20, 12},
        {"middle in the box", "A\nB", 50, 100, 1 << 8, true, 0, 0, 0, 0,
         {{"A", 0, 38, 10, 0, true}, {"B", 0, 50, 10, 0, true}}, 10, 24},
        {"an all-space paragraph adds height but no line", "A\n   \nB", 50, 0, 0, true, 0, 0, 0, 4,
         {{"A", 0, 0, 10, 0, true}, {"B", 0, 32, 10, 0, true}}, 10, 44},
        {"a long word is broken in mode 1", "WWW", 70, 0, 0, true, 1, 0, 0, 0,
         {{"WW", 0, 0, 60, 0, false}, {"W", 0, 12, 30, 0, true}}, 60, 24},
        {"a long word stays whole in mode 0", "WWW A", 70, 0, 0, true, 0, 0, 0, 0,
         {{"WWW", 0, 0, 90, 0, false}, {"A", 0, 12, 10, 0, true}}, 90, 24},
        {"empty text: no lines, no height", "", 50, 0, 0, true, 0, 0, 3, 4, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        float width = -1, height = -1;
        Split_TextBlock_IDEstyle(c.text, &list, c.boxWidth, c.boxHeight, c.alignment, c.wrap, c.wrapMode,
                                 c.charSpacing, c.lineSpacing, c.paragraphSpacing, &width, &height);
        ASSERT_EQ(list.Count(), c.nodes.size()) << testing::PrintToString(Lines(list));
        for (size_t i = 0; i < c.nodes.size(); ++i) {
            const Node& want = c.nodes[i];
            const TStringListNode& got = list.lines[i];
            EXPECT_EQ(Ascii(got.text), want.text) << "line " << i;
            EXPECT_FLOAT_EQ(got.x, want.x) << "line " << i;
            EXPECT_FLOAT_EQ(got.y, want.y) << "line " << i;
            EXPECT_FLOAT_EQ(got.width, want.width) << "line " << i;
            EXPECT_FLOAT_EQ(got.extraPerSpace, want.extra) << "line " << i;
            EXPECT_EQ(got.lastLine, want.last) << "line " << i;
        }
        EXPECT_FLOAT_EQ(width, c.width);
        EXPECT_FLOAT_EQ(height, c.height);
    }
    // Measuring with another font sets it for the call only.
    float w = 0, h = 0;
    GR_Text_Measure_IDEStyle("AB", -1, 0, 0, 0, &w, &h);
    EXPECT_FLOAT_EQ(w, 18);
    EXPECT_FLOAT_EQ(h, 21);
    EXPECT_EQ(GR_Text_Get_Font(), 0);
}
