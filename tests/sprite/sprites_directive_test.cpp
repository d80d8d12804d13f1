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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        const auto packed = solvane::gamedata::PackDescription(std::string("sprites {\n\n") + c.sprite + "\n}\n");
        ASSERT_FALSE(packed.ok());
        EXPECT_NE(packed.error.find(c.message), std::string::npos) << packed.error;
    }
}
