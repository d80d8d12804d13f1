// The "sprites" directive refuses descriptions it cannot write faithfully,
// at the line at fault.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/description/Description.h"

TEST(SpritesDirective, RefusesMistakesAtTheirLine)
{
    struct Case {
        const char* sprite;
        const char* message;
    };
    const Case cases[] = {
        {R"(sprite "s" { size 4 2; mask { "####" } })", ":3: the mask needs 2 rows"},
        {R"(sprite "s" { size 4 1; mask { "###" } })", "a mask row needs 4 pixels, found 3"},
        {R"(sprite "s" { size 4 1; mask { "#x##" } })", "mask pixels are '#' or '.'"},
        {R"(sprite "s" { size 4 1; mask circle })", "a mask shape is rect, ellipse or diamond"},
        {R"(sprite "s" { mask rect; size 4 4 })", "give size before the masks"},
        {R"(sprite "s" { size 4 4; size 2 2 })", "size is already given"},
        {R"(sprite "s" { collision round })", "unknown value 'round'"},
        {R"(sprite "s" { frame missing_label })", "missing_label"},
        {R"(sprite "s" { colour 3 })", "unknown statement 'colour' in sprite"},
        // Mask sizes are checked before anything is allocated: a box too
        // large to hold, one whose size overflows 32 bits, and a row form
        // whose box is one very long row.
        {R"(sprite "s" { size 100000 100000; mask rect })",
         ":3: a mask of 100000 x 100000 pixels needs 1250000000 bytes; a sprite's masks may hold 67108864 bytes"},
        {R"(sprite "s" { bbox -2147483648 0 2147483647 7; mask diamond })",
         ":3: a mask of 4294967296 x 8 pixels needs 4294967296 bytes"},
        {R"(sprite "s" { bbox 0 0 2147483646 0; mask { "#" } })", ":3: a mask of 2147483647 x 1 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        const auto packed = solvane::gamedata::PackDescription(std::string("sprites {\n\n") + c.sprite + "\n}\n");
        ASSERT_FALSE(packed.ok());
        EXPECT_NE(packed.error.find(c.message), std::string::npos) << packed.error;
    }
}

TEST(SpritesDirective, BoxAtTheLargestCoordinatePacks)
{
    const auto packed = solvane::gamedata::PackDescription(
        "sprites { sprite \"s\" { bbox 2147483640 -2147483648 2147483647 -2147483647; mask ellipse } }\n");
    EXPECT_TRUE(packed.ok()) << packed.error;
}
