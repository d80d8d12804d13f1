// The packer's objects directive: it writes what the chunk writer writes
// (names of parents and collision objects resolved to indices, code entries
// by name, the layout of the header's version), and mistakes are reported at
// their line.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/ChunkBuilder.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Gen8.h"
#include "gamedata/chunks/Objt.h"
#include "gamedata/description/Description.h"

namespace {

using namespace solvane::gamedata;

TEST(ObjectsDirective, PacksLikeTheChunkWriter)
{
    // Object "a" names "b" before it is described, so names must be resolved after the whole list
    // is known. The empty slot counts, which makes "b" index 2.
    const char* text = R"(header { version 8 }
objects {
  object "a" { sprite 1; depth -2; solid on; visible off; physics { shape 2; point 1 2; friction 0.5 }
               event collision "b" 3; event alarm 4 noaction; event draw 64 none }
  empty
  object "b" { parent "a"; managed on; persistent on; mask 7 }
}
)";
    PackResult packed = PackDescription(text, "objects.game");
    ASSERT_TRUE(packed.ok()) << packed.error;

    GameDataWriter writer;
    Gen8Header header;
    // The version set here and the one passed to PutObjt must agree with the description's, as it
    // decides the layout.
    header.version = 8;
    WriteGen8(writer, header, "GEN8");
    ObjectRecord a;
    a.name = "a";
    a.sprite = 1;
    a.depth = -2;
    a.solid = true;
    a.visible = false;
    a.physics.enabled = true;
    a.physics.shape = 2;
    a.physics.points = {{1.0f, 2.0f}};
    a.physics.friction = 0.5f;
    // Each entry is type, subtype, whether there is an action, and code index. Collision with "b"
    // becomes {4, 2, true, 3}; noaction gives false, while none keeps the action and has code -1.
    a.events = {{4, 2, true, 3}, {2, 4, false, -1}, {8, 64, true, -1}};
    ObjectRecord b;
    b.name = "b";
    b.parent = 0;
    b.managed = true;
    b.persistent = true;
    b.mask = 7;
    PutObjt(writer.add_chunk("OBJT"), {a, std::nullopt, b}, 8);
    // The whole packed output is compared, so chunk order matters too: GEN8 first, then OBJT.
    EXPECT_EQ(packed.bytes, writer.Finish());
}

TEST(ObjectsDirective, MistakesAreReportedAtTheirLine)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"objects {\n object \"a\" { parent \"zz\" }\n}", "<t>:2: no object named 'zz'"},
        {"objects {\n object \"a\" {\n event collision \"zz\" none }\n}", "<t>:3: no object named 'zz'"},
        {"objects {\n object \"a\" { event create 0 \"nowhere\" }\n}", "<t>:2: no code entry named 'nowhere'"},
        {"objects {\n object \"a\" { event bounce 0 none }\n}", "<t>:2: unknown event type 'bounce'"},
        {"objects {\n object \"a\" { depth 1\n depth 2 }\n}", "<t>:3: depth is already given on line 2"},
        {"objects {\n object \"a\" { colour 3 }\n}", "<t>:2: unknown statement 'colour' in object"},
        {"objects {\n object \"a\" { physics { bounciness 1 } }\n}", "<t>:2: unknown statement 'bounciness' in physics"},
        {"objects {\n thing\n}", "<t>:2: unknown statement 'thing' in objects"},
        {"objects { empty }\nobjects { empty }", "<t>:2:"},
    };
    for (const auto& c : cases) {
        PackResult packed = PackDescription(c.text, "<t>");
        ASSERT_FALSE(packed.ok()) << c.text;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The last row uses that to fix just the place, not the wording.
        EXPECT_EQ(packed.error.rfind(c.error, 0), 0u) << c.text << "\n" << packed.error;
    }
}

} // namespace
