// The header's second pass (ids, GUID, checksum words and the room order at
// its version's offset) and the texture pages: ids from texture creation
// written into the page entries, bad page numbers left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/GameFile.h"
#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "runner/CodeChunks.h"
#include "runner/HeaderChunk.h"

using namespace solvane;

namespace {

// Turns description text into the bytes of a game file. A description the packer rejects throws
// with the packer's message, so the calling test ends there instead of running on half-built
// bytes.
std::vector<uint8_t> Pack(const std::string& text)
{
    gamedata::PackResult packed = gamedata::PackDescription(text, "<test>");
    if (!packed.ok()) throw std::runtime_error(packed.error);
    return packed.bytes;
}

// Runs the game for one frame and calls inspect from the after-tick hook, where the loaded game's
// globals can be read. Tests copy what they need out of the globals there and check the copies
// once the run is over. The default inspect is an empty std::function, and calling one throws,
// hence the test before the call.
harness::RunResult RunAndInspect(const std::vector<uint8_t>& bytes, const std::function<void()>& inspect = {})
{
    harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        if (inspect) inspect();
    };
    return harness::RunGameBytes(bytes, options);
}

// Counts the lines that contain the text, not its occurrences: find's comparison adds 0 or 1 per
// line, so a line holding the text twice still counts once.
int CountLines(const harness::RunResult& r, const std::string& text)
{
    int n = 0;
    for (const auto& line : r.lines) n += line.find(text) != std::string::npos;
    return n;
}

TEST(HeaderChunk, SecondPassKeepsIdsChecksumsAndTheRoomOrder)
{
    struct Case {
        const char* version;
        std::vector<int32_t> rooms;
    } cases[] = {{"12", {3, 1, 2}}, {"17", {0}}, {"8", {}}, {"7", {9, 8, 7, 6, 5, 4, 3, 2}}};
    for (const Case& c : cases) {
        std::string rooms;
        // Each id brings its own leading space, so 3, 1, 2 becomes " 3 1 2" and an empty list
        // leaves a bare room_order in the description.
        for (int32_t room : c.rooms) rooms += " " + std::to_string(room);
        const std::string game = std::string("header { version ") + c.version +
                                 "; max_instance_id 123; max_tile_id 456; game_id 77; guid "
                                 "\"00112233445566778899aabbccddeeff\"; build_time 5; room_order" +
                                 rooms + " }";
        HeaderDetails seen;
        // The -1 values differ from every expected value, so a run that never reaches the inspect
        // callback fails the checks below.
        int version = -1, gameId = -1;
        auto r = RunAndInspect(Pack(game), [&] {
            seen = g_HeaderDetails;
            version = g_Header.version;
            gameId = g_Header.gameId;
        });
        EXPECT_EQ(r.exitStatus, 0) << c.version << "\n" << r.log;
        EXPECT_EQ(version, std::stoi(c.version));
        EXPECT_EQ(gameId, 77);
        EXPECT_EQ(seen.maxInstanceId, 123u);
        EXPECT_EQ(seen.maxTileId, 456u);
        // The guid text starts 00 11 22 33, so byte 1 being 0x11 shows the bytes are kept in text
        // order; a byte-swapped first word would put 0x22 here.
        EXPECT_EQ(seen.guid[1], 0x11);
        EXPECT_EQ(seen.guid[15], 0xFF);
        // Comparing whole vectors checks length and order together: 3, 1, 2 must not come back
        // sorted, and version 8 must yield an empty list.
        EXPECT_EQ(seen.roomOrder, c.rooms) << "version " << c.version;
        // Below 8, more than six rooms run over the checksum words.
        if (c.rooms.size() <= 6) {
            EXPECT_EQ(seen.buildTime, 5u) << c.version;
        }
    }
}

// Packs a valid two-room header, then overwrites the room count inside the GEN8 chunk, so the
// count is the only thing wrong with the file.
TEST(HeaderChunk, ARoomOrderLongerThanItsChunkFailsTheLoad)
{
    auto bytes = Pack("header { version 12; room_order 1 2 }");
    // Starts past the eight bytes that open the file, at the first chunk. A chunk is a four-byte
    // name, a four-byte length and then its data, so each step is 8 + length. The walk has no end
    // check and relies on the packer having written a GEN8 chunk.
    size_t gen8 = 8;
    while (memcmp(bytes.data() + gen8, "GEN8", 4) != 0) {
        uint32_t length;
        memcpy(&length, bytes.data() + gen8 + 4, 4);
        gen8 += 8 + length;
    }
    const uint32_t many = 1000;
    // The 8 skips the chunk's name and length, and 120 is where a version 12 header keeps its room
    // count within the data. Another version in the description would need another offset.
    memcpy(bytes.data() + gen8 + 8 + 120, &many, 4);
    auto r = RunAndInspect(bytes);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(r.Contains("the room order claims 1000 rooms")) << r.log;
    EXPECT_TRUE(r.Contains("Failed to load the game")) << r.log;
}

TEST(Textures, PagesGetTextureIdsAndEntriesPointAtThem)
{
    // The first number of each page line is its texture page. With two textures only 0 and 1 are
    // valid, so 5 and -1 are the bad ones, and the last line repeats page 0 to show that entries
    // can share an id.
    const auto bytes = Pack(R"(
        header { }
        texture_pages {
          page 0 0 0 8 8
          page 1 8 0 8 8
          page 5 0 0 1 1
          page -1 0 0 1 1
          page 0 1 1 2 2
        }
        textures {
          texture { size 8 8; mips 1; hex "0102" }
          texture { size 4 4 }
        })");
    std::vector<int16_t> fields;
    std::vector<int32_t> ids;
    auto r = RunAndInspect(bytes, [&] {
        ids.assign(g_pTexturePageIds, g_pTexturePageIds + g_TexturePageCount);
        uint32_t count;
        // The chunk data starts with the entry count, followed by one four-byte offset per entry.
        memcpy(&count, g_pTPAGChunk, 4);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t at;
            memcpy(&at, g_pTPAGChunk + 4 + 4 * i, 4);
            int16_t field;
            // The offset read above counts from the start of the file, not of the chunk, so the
            // base address is added. The entry's 16-bit page field lies 20 bytes in.
            memcpy(&field, g_pWADBaseAddress + at + 20, 2);
            fields.push_back(field);
        }
    });
    EXPECT_EQ(r.exitStatus, 0) << r.log;
    // Has to be an ASSERT, because the lines below index ids[0] and ids[1].
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]) << "the page without image data still gets its own id";
    EXPECT_EQ(fields, (std::vector<int16_t>{int16_t(ids[0]), int16_t(ids[1]), 5, -1, int16_t(ids[0])}));
    EXPECT_EQ(CountLines(r, "what!!!!"), 2) << r.log;
}

TEST(Textures, RecordsImagesAndEntriesOutsideTheFileFailTheLoad)
{
    // Each text breaks one bound. 0x7FFFFFF0 is the 2147483632 of the messages, far past the end
    // of these small files. In the image case the record itself is in place, and only its image
    // offset, the last word, points outside.
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    } cases[] = {
        {"record outside", "header { }\nchunk TXTR { u32 1; u32 0x7FFFFFF0 }", "its record at offset 2147483632"},
        {"image outside", "header { }\nchunk TXTR { u32 1; offset r; label r; u32 0 0 100 1 1 0 0x7FFFFFF0 }",
         "its 100 bytes of image data"},
        {"count beyond the chunk", "header { }\nchunk TXTR { u32 9 }", "Texture chunk claims 9 pages"},
        {"page entry outside", "header { }\nchunk TPAG { u32 1; u32 0x7FFFFFF0 }\ntextures { texture { } }",
         "Texture-page entry 0 at offset 2147483632"},
    };
    for (const Case& c : cases) {
        auto r = RunAndInspect(Pack(c.text));
        EXPECT_EQ(r.exitStatus, 1) << c.name << "\n" << r.log;
        // Exit status 1 alone could come from any load failure; the message ties it to the bound
        // the case breaks.
        EXPECT_TRUE(r.Contains(c.message)) << c.name << "\n" << r.log;
        EXPECT_TRUE(r.Contains("Failed to load the game")) << c.name;
    }
}

} // namespace
