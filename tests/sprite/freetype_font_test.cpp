// Fonts added from a font file: the character map and the kerning pairs of
// the file's own table against python3-fonttools' reading of the same file,
// the files that cannot be used, and the coverage of rendered pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "FreeTypeFixture.h"
#include "sprite/FontFreeType.h"

namespace {

using fttest::FreeTypeTest;

// The highest character below 0x10000, how many there are, and every
// kerning pair (right character, left character, pixels) at 12 points and
// 96 dpi (16 pixels to the em), as FreeType scales them: the value times
// the 16.16 scale rounded half away from zero, then 26.6 rounded to pixels.
constexpr const char* kFontTools = R"PY(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
cmap = {c: g for c, g in f.getBestCmap().items() if c < 0x10000}
print(max(cmap), len(cmap))
upem = f['head'].unitsPerEm
scale = (16 * 64 * 65536) // upem
by_glyph = {}
for c, g in sorted(cmap.items()):
    if c >= 32:
        by_glyph.setdefault(g, []).append(c)
def mulfix(a, b):
    s = -1 if (a < 0) != (b < 0) else 1
    return s * ((abs(a) * abs(b) + 0x8000) >> 16)
for table in f['kern'].kernTables:
    if table.format != 0 or (table.coverage & 3) != 1:
        continue
    for (left, right), value in table.kernTable.items():
        if left in by_glyph and right in by_glyph:
            px = (mulfix(value, scale) + 32) >> 6
            for r in by_glyph[right]:
                print(r, by_glyph[left][0], px)
)PY";

struct Reference {
    int last = -1, count = 0;
    std::set<std::tuple<int, int, int>> pairs;
};

Reference ReadReference()
{
    Reference ref;
    const std::string script = testing::TempDir() + "freetype_kern.py";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs(kFontTools, f);
        std::fclose(f);
    }
    FILE* pipe = popen(("/usr/bin/python3 '" + script + "' " + fttest::kDejaVu + " 2>&1").c_str(), "r");
    if (!pipe) return ref;
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    pclose(pipe);
    std::istringstream in(out);
    in >> ref.last >> ref.count;
    int r, l, a;
    while (in >> r >> l >> a) ref.pairs.insert({r, l, a});
    return ref;
}

TEST_F(FreeTypeTest, CharacterMapAndKerningMatchTheFontsOwnTables)
{
    const Reference ref = ReadReference();
    ASSERT_GT(ref.count, 0) << "python3-fonttools could not read " << fttest::kDejaVu;
    ASSERT_FALSE(ref.pairs.empty());

    CFontQB* font = AddDejaVu(12, 32, 128);
    ASSERT_NE(font, nullptr) << Log();
    EXPECT_TRUE(font->IsUsingFreetype());
    // The last argument gives way to the face's highest character; one more
    // glyph than characters: the space made up front.
    EXPECT_EQ(font->GetLast(), ref.last);
    EXPECT_EQ(font->glyphCount, ref.count + 1);
    EXPECT_EQ(font->GetName(), std::string(fttest::kDejaVu));
    EXPECT_EQ(font->antialias, 3);

    std::set<std::tuple<int, int, int>> got;
    for (int i = 0; i < font->glyphCount; ++i) {
        const FontGlyph* g = font->glyphs[i];
        for (int k = 0; k < g->kerningCount; ++k) {
            const FontKerningPair& p = g->Pairs()[k];
            got.insert({g->ch, static_cast<uint16_t>(p.previousChar), p.amount});
            // Pairs are stored sorted, as the lookup's binary search needs.
            if (k > 0) {
                EXPECT_LT(g->Pairs()[k - 1].previousChar, p.previousChar) << "glyph " << g->ch;
            }
        }
    }
    EXPECT_EQ(got, ref.pairs);
    // Through the lookup that measuring and drawing use.
    for (const auto& [right, left, amount] : ref.pairs) {
        if (right > 0x7FFF || left > 0x7FFF) continue;
        ASSERT_EQ(CFontQB::Kerning(font->GetGlyph(right, false), left), amount) << left << " then " << right;
    }
    EXPECT_EQ(CFontQB::Kerning(font->GetGlyph('o', false), 'o'), 0);
}

TEST_F(FreeTypeTest, FilesThatCannotBeUsedAddNoFont)
{
    const std::string notAFont = testing::TempDir() + "not_a_font.ttf";
    if (FILE* f = std::fopen(notAFont.c_str(), "wb")) {
        std::fputs("this is no font file at all", f);
        std::fclose(f);
    }
    const std::string missing = testing::TempDir() + "no_such_font.ttf";
    // FreeType's own error code stands in the second line, in hex and decimal.
    const struct {
        std::string file;
        std::string line;
    } cases[] = {
        {missing, "FreeType :: unable to find font file " + missing + "\n"},
        {notAFont, " :: Unable to open font file " + notAFont + "\n"},
    };
    for (const auto& c : cases) {
        const int before = Font_Number();
        EXPECT_EQ(Font_Add(c.file.c_str(), 12, false, false, 32, 128), -1) << c.file;
        EXPECT_EQ(Font_Number(), before) << "a failed add keeps no slot";
        EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
    }
    unsigned hex = 0;
    int decimal = -1;
    const size_t at = Log().find("FreeType :: error = ");
    ASSERT_NE(at, std::string::npos) << Log();
    ASSERT_EQ(std::sscanf(Log().c_str() + at, "FreeType :: error = %8x(%d) :: Unable", &hex, &decimal), 2) << Log();
    EXPECT_EQ(static_cast<int>(hex), decimal);
    EXPECT_NE(decimal, 0);
    // A good file after them takes the first slot.
    EXPECT_EQ(Font_Add(fttest::kDejaVu, 12, false, false, 32, 128), 0);
}

// Every pixel mode a FreeType bitmap can have, one row each: full coverage
// is opaque in all of them.
TEST(FreeTypeCoverage, FullCoverageIsOpaqueInEveryPixelMode)
{
    const struct {
        int mode;
        std::vector<uint8_t> row;
        std::vector<int> alpha;  // empty: the mode is not copied
    } cases[] = {
        {1, {0xA0}, {255, 0, 255, 0}},                 // monochrome, most significant bit first
        {2, {0, 128, 255}, {0, 128, 255}},             // gray
        {3, {0xE4}, {255, 170, 85, 0}},                // 2-bit gray: 3, 2, 1, 0
        {4, {0xF8, 0x10}, {255, 136, 17, 0}},          // 4-bit gray: 15, 8, 1, 0
        {5, {255, 7}, {255, 7}},                       // LCD
        {6, {255}, {255}},                             // vertical LCD
        {7, {1, 2, 3, 4}, {}},                         // colour: not a coverage
    };
    for (const auto& c : cases) {
        const int width = c.alpha.empty() ? 1 : static_cast<int>(c.alpha.size());
        std::vector<uint8_t> out(4 * width, 9);
        const bool copied = FreeType_CoverageRow(c.mode, c.row.data(), width, out.data());
        EXPECT_EQ(copied, !c.alpha.empty()) << "mode " << c.mode;
        for (int x = 0; x < static_cast<int>(c.alpha.size()); ++x) {
            EXPECT_EQ(out[4 * x + 3], c.alpha[x]) << "mode " << c.mode << " pixel " << x;
            EXPECT_EQ(out[4 * x], 255);
        }
        if (c.alpha.empty()) {
            EXPECT_EQ(out[3], 9) << "an unknown mode leaves the pixels";
        }
    }
}

} // namespace
