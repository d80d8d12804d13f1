// Loading the game data file: what a player sees when the file is missing,
// damaged or unknown, and that a sound file starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Gen8.h"
#include "harness/GameHarness.h"

using namespace solvane;
using gamedata::GameDataWriter;

namespace {

// extra runs after the string table and GEN8 are added and before Finish, so a chunk it adds comes
// after both. It is a plain function pointer, so lambdas passed here cannot capture.
std::vector<uint8_t> SoundGame(void (*extra)(GameDataWriter&) = nullptr)
{
    GameDataWriter w;
    w.add_string_table();
    gamedata::WriteGen8(w, gamedata::Gen8Header{});
    if (extra) extra(w);
    return w.Finish();
}

harness::RunResult RunFor5(const std::vector<uint8_t>& bytes)
{
    harness::RunOptions options;
    options.frames = 5;
    return harness::RunGameBytes(bytes, options);
}

// Overwrites four bytes in place, in the machine's byte order and with no range check: at + 4 must
// not exceed bytes.size().
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { memcpy(bytes.data() + at, &v, 4); }

} // namespace

TEST(GameFile, SoundGameStartsAndRunsItsFrames)
{
    auto r = RunFor5(SoundGame());
    EXPECT_EQ(r.exitStatus, 0) << r.log;
    EXPECT_TRUE(r.Contains("Entering main loop.")) << r.log;
    EXPECT_FALSE(r.Contains("ERROR")) << r.log;
}

TEST(GameFile, MissingGameEndsWithStatusOne)
{
    // No bytes at all means no game to find; a file of five bytes is instead reported as shorter
    // than its header, in DamagedFilesFailCleanly.
    auto r = RunFor5({});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_GE(r.LineOf("Solvane: Unable to find game!!: "), 0) << r.log;
    EXPECT_FALSE(r.Contains("Entering main loop."));
}

TEST(GameFile, LengthFieldMustMatchTheFileSize)
{
    auto bytes = SoundGame();
    // The length at offset 4 leaves out the eight bytes of tag and length, so size - 8 would be
    // right and size - 9 is one short.
    PutU32(bytes, 4, static_cast<uint32_t>(bytes.size() - 9));
    auto r = RunFor5(bytes);
    EXPECT_NE(r.exitStatus, 0);
    const std::string expected = "Error attempting to load wad file with unexpected size " +
                                 std::to_string(bytes.size()) + " szFORM " + std::to_string(bytes.size() - 9);
    // Reported once, as a load error: not as a script error of some event.
    int reports = 0;
    // Each line that contains the text adds 1, so a second report on another line would make the
    // count 2.
    for (const std::string& line : r.lines) reports += line.find(expected) != std::string::npos;
    EXPECT_EQ(reports, 1) << r.log;
    EXPECT_TRUE(r.Contains("Error on load\n" + expected)) << r.log;
    EXPECT_FALSE(r.Contains("ERROR in action")) << r.log;
    EXPECT_TRUE(r.Contains("Failed to load the game")) << r.log;
    EXPECT_FALSE(r.Contains("Entering main loop."));
}

TEST(GameFile, UnknownChunkFailsTheLoadAfterTheWalk)
{
    // The chunk needs contents to be refused, hence the number 7; the same tag without any is
    // skipped below.
    auto r = RunFor5(SoundGame([](GameDataWriter& w) { w.add_chunk("ZZZZ").put_u32(7); }));
    EXPECT_EQ(r.exitStatus, 1);
    int32_t asNumber;
    // The log gives the tag as a number too: its four bytes read as an int32, which for ZZZZ is
    // 0x5A5A5A5A, or 1515870810.
    memcpy(&asNumber, "ZZZZ", 4);
    EXPECT_TRUE(r.Contains("unknown Chunk ZZZZ:" + std::to_string(asNumber))) << r.log;
    EXPECT_TRUE(r.Contains("Failed to load the game")) << r.log;

    // An empty chunk is skipped whatever its tag; GEN7 is a header only in pass 1.
    auto empty = RunFor5(SoundGame([](GameDataWriter& w) { w.add_chunk("ZZZZ"); }));
    EXPECT_EQ(empty.exitStatus, 0) << empty.log;
    auto gen7 = RunFor5(SoundGame([](GameDataWriter& w) { gamedata::WriteGen8(w, gamedata::Gen8Header{}, "GEN7"); }));
    EXPECT_TRUE(gen7.Contains("unknown Chunk GEN7:")) << gen7.log;
}

TEST(GameFile, DamagedFilesFailCleanly)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> (*make)();
        // A part of the log that tells this failure from the others, since each case ends with the
        // same status 1.
        const char* expected;
    } cases[] = {
        {"file shorter than its header",
         [] { return std::vector<uint8_t>{'F', 'O', 'R', 'M', 0}; },
         "shorter than its 8-byte header"},
        {"truncated chunk header",
         [] {
             GameDataWriter w;
             w.add_string_table();
             gamedata::WriteGen8(w, gamedata::Gen8Header{});
             w.add_raw().put_u32(0x4E4E4E4E);  // a lone tag without its length
             return w.Finish();
         },
         "cut off by the end of the file"},
        {"chunk length runs past the end",
         [] {
             auto bytes = SoundGame([](GameDataWriter& w) { w.add_chunk("ROOM").put_u32(1); });
             // ROOM is the last chunk and holds 4 bytes, so its length field begins 8 bytes before
             // the end; 4000 then reaches far beyond the file.
             PutU32(bytes, bytes.size() - 8, 4000);
             return bytes;
         },
         "chunk ROOM at offset"},
        {"string table count beyond its chunk",
         [] {
             GameDataWriter w;
             gamedata::WriteGen8(w, gamedata::Gen8Header{});
             // The chunk holds the count alone, 4 bytes, with none of the 1000 entries it claims.
             w.add_chunk("STRG").put_u32(1000);
             return w.Finish();
         },
         "Chunk STRG claims 1000 entries"},
        {"header name offset outside the file",
         [] {
             GameDataWriter w;
             gamedata::Gen8Header h;
             h.config = std::nullopt;
             gamedata::WriteGen8(w, h);
             auto bytes = w.Finish();
             // The configuration name (header offset 8) points far past the end.
             const size_t gen8 = std::search(bytes.begin(), bytes.end(), "GEN8", "GEN8" + 4) - bytes.begin();
             // The first 8 steps over the chunk's tag and length, the second is the field's offset
             // within the header.
             PutU32(bytes, gen8 + 8 + 8, 0x7FFFFFF0);
             return bytes;
         },
         "configuration name offset"},
        {"header too short for its version",
         [] {
             GameDataWriter w;
             auto& c = w.add_chunk("GEN8");
             c.put_u8(1);
             // The second byte is the version; the whole chunk is four bytes, 1 + 1 + 2.
             c.put_u8(17);
             c.put_u16(0);
             return w.Finish();
         },
         "Header chunk too short for version 17"},
    };
    for (const Case& c : cases) {
        auto r = RunFor5(c.make());
        EXPECT_EQ(r.exitStatus, 1) << c.name << "\n" << r.log;
        EXPECT_TRUE(r.Contains(c.expected)) << c.name << "\n" << r.log;
        EXPECT_FALSE(r.Contains("Entering main loop.")) << c.name;
    }
}
