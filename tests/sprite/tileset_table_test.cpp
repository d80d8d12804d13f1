// Tilesets of a packed "BGND" chunk in the tileset table: the record's
// fields (version 2 with tiles, version 1 without), the table's lookups and
// slots, the bounded tile-id lookup, and damaged chunks refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TilesetFixture.h"
#include "harness/GameHarness.h"

using tilesettest::LoadedTilesets;

namespace {

const char* kTilesets = R"(
texture_pages { page 0 0 0 20 12 frame 24 16 label tp }
backgrounds {
  tileset "ts_ground" {
    page tp; transparent on; smooth on; preload off
    size 8 4; separator 1 2; border 3 4; columns 2; sprite 5; frame_length 250000
    tile 0 0 0
    tile 1 2 3
    tile 4 0 4
  }
  empty
  tileset "ts_old" { version 1; page tp; preload on; size 8 8; columns 3; tile 1 }
  tileset "TS_GROUND" { }
}
)";

TEST(TilesetTable, RecordsOfBothVersionsFillTheirTilesets)
{
    LoadedTilesets file(kTilesets);
    ASSERT_TRUE(file.loaded) << file.log;
    ASSERT_EQ(Tileset_Number(), 4);
    const CTileset* t = Tileset_Data(0);
    ASSERT_NE(t, nullptr);
    // The image size is the page entry's frame size; the texture is the entry's.
    EXPECT_EQ(t->GetWidth(), 24);
    EXPECT_EQ(t->GetHeight(), 16);
    EXPECT_EQ(t->texture, -1);
    EXPECT_EQ(t->GetTexture(), reinterpret_cast<intptr_t>(t->pageEntry));
    EXPECT_TRUE(t->transparent && t->smooth && !t->preload);
    const int32_t fields[] = {t->tileWidth, t->tileHeight, t->tileHorizontalSeparator, t->tileVerticalSeparator,
                              t->tileBorderX, t->tileBorderY, t->tileColumns, t->frameCount, t->tileCount,
                              t->spriteIndex};
    EXPECT_EQ(std::vector<int32_t>(std::begin(fields), std::end(fields)),
              (std::vector<int32_t>{8, 4, 1, 2, 3, 4, 2, 3, 3, 5}));
    EXPECT_EQ(t->frameLength, 250000);
    EXPECT_EQ(t->TileAt(1, 0), 1u);
    EXPECT_EQ(t->TileAt(1, 2), 3u);
    EXPECT_EQ(t->TileAt(2, 1), 0u);

    // Version 1: flags and entry only; no tiles, sprite -1.
    const CTileset* old = Tileset_Data(2);
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->preload);
    EXPECT_EQ(old->GetWidth(), 24);
    EXPECT_EQ(old->tileWidth + old->tileHeight + old->tileColumns + old->frameCount + old->tileCount, 0);
    EXPECT_EQ(old->spriteIndex, -1);
    EXPECT_EQ(old->frameLength, 0);
    EXPECT_EQ(old->TileAt(0, 0), 0u);

    // A version 2 record without page entry or tiles.
    const CTileset* bare = Tileset_Data(3);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->pageEntry, nullptr);
    EXPECT_EQ(bare->GetTexture(), -1);
    EXPECT_EQ(bare->GetWidth(), 0);
}

TEST(TilesetTable, LookupsDeleteAndRestore)
{
    LoadedTilesets file(kTilesets);
    ASSERT_TRUE(file.loaded) << file.log;
    EXPECT_FALSE(Tileset_Exists(1));
    EXPECT_EQ(Tileset_Data(1), nullptr);
    EXPECT_EQ(Tileset_Data(4), nullptr);
    EXPECT_EQ(Tileset_Data(-1), nullptr);
    EXPECT_STREQ(Tileset_Name(0), "ts_ground");
    EXPECT_STREQ(Tileset_Name(1), "<undefined>");
    EXPECT_STREQ(Tileset_Name(9), "<undefined>");
    // Exact and case-sensitive; empty slots are skipped.
    EXPECT_EQ(Tileset_Find("TS_GROUND"), 3);
    EXPECT_EQ(Tileset_Find("ts_old"), 2);
    EXPECT_EQ(Tileset_Find("ts_none"), -1);
    std::vector<int> list;
    Tileset_List(list);
    EXPECT_EQ(list, (std::vector<int>{0, 2, 3}));

    CTileset* ground = Tileset_Data(0);
    EXPECT_TRUE(Tileset_Delete(0));
    EXPECT_FALSE(Tileset_Delete(0));
    EXPECT_FALSE(Tileset_Delete(1));
    EXPECT_EQ(Tileset_Find("ts_ground"), -1);
    // The original stays owned by the table: restoring finds it whole.
    Tileset_Reset_to_Original(0);
    EXPECT_EQ(Tileset_Data(0), ground);
    EXPECT_EQ(ground->TileAt(1, 1), 2u);
    EXPECT_EQ(Tileset_Original_Number(), 4);
}

TEST(TilesetTable, TileIdsOutsideTheTableReadAsEmpty)
{
    // Cells may carry any 19-bit index and a counter any frame: a lookup
    // outside the rows gives 0 (draw nothing), never a read past them.
    LoadedTilesets file(kTilesets);
    ASSERT_TRUE(file.loaded) << file.log;
    const CTileset* t = Tileset_Data(0);
    const struct {
        uint32_t index;
        int32_t frame;
        uint32_t id;
    } cases[] = {{2, 2, 4}, {3, 0, 0}, {0x7FFFF, 0, 0}, {1, 3, 0}, {1, -1, 0}, {0xFFFFFFFF, 1, 0}};
    for (const auto& c : cases) EXPECT_EQ(t->TileAt(c.index, c.frame), c.id) << c.index << " frame " << c.frame;
    EXPECT_TRUE(t->HasTile(2));
    EXPECT_FALSE(t->HasTile(3));
}

TEST(TilesetTable, DamagedChunksAreRefused)
{
    const struct {
        const char* what;
        std::string tileset;
        const char* reason;
    } cases[] = {
        {"tile ids past the end", "tile_count 100000; tile 1 2", "tile ids run past the end"},
        {"a negative frame count", "frame_count -1", "claims"},
        {"a negative tile count", "tile_count -3", "claims"},
        {"a page entry outside the file", "page 99999999", "texture-page entry"},
        {"a page entry at a negative offset", "page 4294967000", "texture-page entry"},
    };
    for (const auto& c : cases) {
        LoadedTilesets file("backgrounds { tileset \"a\" { }; tileset \"b\" { " + c.tileset + " } }");
        EXPECT_FALSE(file.loaded) << c.what;
        EXPECT_NE(file.log.find(c.reason), std::string::npos) << c.what << ": " << file.log;
        EXPECT_EQ(Tileset_Number(), 0) << c.what;
    }
}

TEST(TilesetTable, AGameWithADamagedTilesetChunkDoesNotStart)
{
    // Rooms name tilesets by index: a game whose tilesets cannot be read
    // is refused as a whole, as one with damaged rooms is.
    const std::string header = "header { version 17 }\nrooms { room \"r\" { } }\n";
    solvane::harness::RunOptions options;
    options.frames = 1;
    const auto good = solvane::harness::RunDescription(header + "backgrounds { tileset \"t\" { tile 0 } }", options);
    EXPECT_EQ(good.exitStatus, 0) << good.log;
    const auto bad =
        solvane::harness::RunDescription(header + "backgrounds { tileset \"t\" { tile_count 9999; tile 0 } }", options);
    EXPECT_EQ(bad.exitStatus, 1) << bad.log;
    EXPECT_TRUE(bad.Contains("tile ids run past the end")) << bad.log;
    EXPECT_TRUE(bad.Contains("Failed to load the game")) << bad.log;
}

}  // namespace
