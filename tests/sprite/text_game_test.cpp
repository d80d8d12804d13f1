// Fonts in a whole game: read from the game data with the record layout the
// header version chooses, their page entries among the file's, and measured
// by game code.
#include <gtest/gtest.h>

#include <string>

#include "harness/GameHarness.h"
#include "runner/LifeGame.h"

namespace {

using lifetest::Entry;
using lifetest::SayValue;

std::string Game(int version, const char* layout)
{
    const std::string setFont = "pushi 1; conv.i.v; call draw_set_font, 1; popnull.v\n";
    return "header { version " + std::to_string(version) + "; room_order 0 }\n" +
           "texture_pages { page 0 0 0 32 16 label fp }\n"
           "textures { texture { size 32 16 } }\n"
           "fonts { " + layout + " empty; font \"fnt\" { page fp; glyph \"A\" 1 1 4 6 8 1 2; glyph \"B\" 8 1 6 6 8 0 0 kern \"A\" -2 } }\n"
           "code {\n" +
           Entry("create", setFont + SayValue("width", "push.s \"AB\"; conv.s.v; call string_width, 1") +
                               SayValue("height", "push.s \"A\\nB\"; conv.s.v; call string_height, 1") +
                               SayValue("uvs", "pushi 0; conv.i.v; pushi 1; conv.i.v; call font_get_uvs, 2")) +
           "}\n"
           "objects { object \"o\" { event create 0 \"create\" } }\n"
           "rooms { room \"r\" { instance { at 0 0; object 0; id 100001 }; creation_order 100001 } }\n";
}

}  // namespace

TEST(TextGame, FontsLoadAndMeasureInBothLayouts)
{
    const struct {
        int version;
        const char* layout;
    } cases[] = {{17, "layout current;"}, {16, "layout old;"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const auto run = lifetest::Run(Game(c.version, c.layout), 1);
        ASSERT_EQ(run.exitStatus, 0) << run.log;
        // 8 + 8 - 2; two lines of the tallest glyph; the page entry is the whole page.
        EXPECT_EQ(lifetest::Transcript(run),
                  (lifetest::Lines{"100001 width14", "100001 height12", "100001 uvs[ 0,0,1,1 ]", "frame 1"}));
    }
}
