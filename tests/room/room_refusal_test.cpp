// Damaged ROOM chunks fail the load with a message saying what is wrong,
// instead of reading outside the file; the old-style lists that must be
// empty raise their script errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RoomFixture.h"

namespace {

using roomtest::ChunkData;
using roomtest::Pack;
using roomtest::PutU32;
using roomtest::RunGame;
using roomtest::U32At;

const char* const kGame = R"(
header { version 17; room_order 0 }
rooms {
  room "rm" {
    view { visible on }
    instance { at 1 2; object 0; id 100001 }
    layer "assets" { id 1; depth 0; effect "fx"; property number "a" "1"; sprite { name "s"; sprite 0 } }
  }
}
)";

using Patch = std::function<void(std::vector<uint8_t>& bytes)>;

// The absolute offset of room 0's record.
size_t Record(const std::vector<uint8_t>& bytes) { return U32At(bytes, ChunkData(bytes, "ROOM") + 4); }
// The first entry of a list whose offset stands in a record field.
size_t FirstEntry(const std::vector<uint8_t>& bytes, size_t field) { return U32At(bytes, U32At(bytes, field) + 4); }

TEST(RoomRefusal, DamagedChunksFailTheLoadWithTheirReason)
{
    const uint32_t far = 0xFFFFFF00u;
    struct Case {
        const char* name;
        Patch patch;
        const char* message;
    } cases[] = {
        {"room count", [](auto& b) { PutU32(b, ChunkData(b, "ROOM"), 1000); }, "The room chunk claims 1000 rooms"},
        {"record offset", [&](auto& b) { PutU32(b, ChunkData(b, "ROOM") + 4, far); }, "its record at offset"},
        {"record cut off", [](auto& b) { PutU32(b, ChunkData(b, "ROOM") + 4, uint32_t(b.size() - 80)); },
         "runs past the end of the game file"},
        {"room name", [&](auto& b) { PutU32(b, Record(b), far); }, "has no name inside the game file"},
        {"view list", [](auto& b) { PutU32(b, U32At(b, Record(b) + 44), 0x40000000); },
         "its view list lies outside"},
        {"view record", [&](auto& b) { PutU32(b, U32At(b, Record(b) + 44) + 4, far); }, "view 0 lies outside"},
        {"instance record", [](auto& b) { PutU32(b, U32At(b, Record(b) + 48) + 4, uint32_t(b.size() - 8)); },
         "instance record 0 lies outside"},
        {"layer list", [](auto& b) { PutU32(b, U32At(b, Record(b) + 92), 0x10000000); },
         "layers beyond the end of the game file"},
        {"layer name", [&](auto& b) { PutU32(b, FirstEntry(b, Record(b) + 92), far); },
         "names a text outside the game file"},
        {"effect properties", [](auto& b) { PutU32(b, FirstEntry(b, Record(b) + 92) + 44, 0x20000000); },
         "effect properties run past the end"},
        {"element list", [](auto& b) {
             const size_t layer = FirstEntry(b, Record(b) + 92);
             PutU32(b, U32At(b, layer + 48 + 12 + 4), 0x30000000);   // the sprite list's count
         },
         "its sprite list claims"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = Pack(kGame);
        c.patch(bytes);
        const auto run = RunGame(bytes);
        EXPECT_EQ(run.exitStatus, 1) << c.name << "\n" << run.log;
        EXPECT_TRUE(run.Contains(c.message)) << c.name << "\n" << run.log;
        EXPECT_TRUE(run.Contains("Failed to load the game")) << c.name;
    }
}

TEST(RoomRefusal, TilemapsWhoseSizeOrCellsDoNotFitAreRefused)
{
    struct Case {
        const char* tilemap;
        const char* message;
    } cases[] = {
        {"tilemap 0 1000000 1000 { encoded \"FF 01000000\" }", "run past the end of the game file"},
        {"tilemap 0 -1 5 { encoded \"\" }", "impossible size -1 x 5"},
        {"tilemap 0 70000 70000 { encoded \"\" }", "impossible size 70000 x 70000"},
    };
    for (const Case& c : cases) {
        const std::string game = std::string("header { version 17 }\nrooms { room \"rm\" { layer \"t\" { id 1; ") +
                                 c.tilemap + " } } }";
        const auto run = RunGame(Pack(game));
        EXPECT_EQ(run.exitStatus, 1) << c.tilemap << "\n" << run.log;
        EXPECT_TRUE(run.Contains(c.message)) << c.tilemap << "\n" << run.log;
    }
}

// The games carry a variables chunk, as every real one does: with the
// variable tables set up the error ends the game where it is raised, as a
// game's errors do, instead of the load returning a failure (which a game
// without the chunk met only when no earlier test had left tables behind).
TEST(RoomRefusal, OldStyleBackgroundsAndTilesRaiseTheirErrors)
{
    const struct {
        const char* field;
        const char* message;
    } cases[] = {{"old_backgrounds 1", "Background found"}, {"old_tiles 2", "Room tiles found"}};
    for (const auto& c : cases) {
        const auto run = RunGame(Pack(std::string("header { version 17 }\nvariables { instance \"unused\" }\n"
                                                  "rooms { room \"rm\" { ") + c.field + " } }"));
        EXPECT_EQ(run.exitStatus, 1) << c.field << "\n" << run.log;
        EXPECT_TRUE(run.Contains(c.message)) << c.field << "\n" << run.log;
        EXPECT_TRUE(run.Contains("ERROR!!! :: ")) << c.field << "\n" << run.log;
    }
}

// A number property whose text is no number raises the reader's error
// while the layer's effect is read: the load fails with it, and what the
// reading had made so far is freed (the sanitizer's leak check at exit).
TEST(RoomRefusal, AnEffectNumberThatIsNoNumberFailsTheLoad)
{
    const auto run = RunGame(Pack(R"(
header { version 17; room_order 0 }
rooms { room "rm" { layer "fx" { id 1; depth 0; effect "fx"; property number "a" "1"; property number "b" "north" } } }
)"));
    EXPECT_EQ(run.exitStatus, 1) << run.log;
    EXPECT_TRUE(run.Contains("expecting a Number")) << run.log;
}

} // namespace
