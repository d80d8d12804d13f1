// Reading the "SPRT" chunk: the three record layouts, the bounding box
// stored left, right, bottom, top, masks shared or one per frame with their
// stride and bit order, nine-slice records, skeleton records without
// readable skeleton data, and damaged chunks refused instead of read past their end.
#include <gtest/gtest.h>

#include <string>

#include "SpriteFixture.h"
#include "sprite/NineSlice.h"
#include "sprite/SkeletonSprite.h"
#include "core/PageEntry.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

using spritetest::PackAndLoad;

namespace {

// The two pages differ in x, 10 against 20, which is how a test tells which entry a frame was
// given.
const char* kPages = R"(
texture_pages {
  page 0 10 0 16 16 label p0
  page 0 20 0 16 16 label p1
}
)";

std::string Game(const std::string& sprites) { return kPages + std::string("sprites {\n") + sprites + "\n}\n"; }

}  // namespace

TEST(SpriteChunk, EachLayoutFindsFramesSpeedAndKind)
{
    struct Case {
        const char* layout;
        float speed;
        int speedType;
    };
    // Speed type 1 goes with per_frame and 0 with its absence. The version 2 row leaves it out, so
    // both types are seen in the versioned layout.
    const Case cases[] = {
        {"layout counted", 30.0f, 0},        // the first layouts keep the default speed
        {"layout zero_counted", 30.0f, 0},
        {"layout versioned; version 1; speed 12 per_frame", 12.0f, 1},
        {"layout versioned; version 2; speed 7.5", 7.5f, 0},
        {"layout versioned; version 3; speed 4 per_frame", 4.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // The layout words are spliced into an otherwise fixed sprite, so each pass must yield the
        // same frames and mask whatever the record looks like. The frame written as none is the
        // one that ends up with a null entry.
        auto file = PackAndLoad(Game(std::string(R"(sprite "s" { size 16 16; )") + c.layout +
                                     "; frame p0 p1 none; mask rect }"));
        ASSERT_TRUE(file.loaded) << file.log;
        const CSprite* s = Sprite_Data(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_type, SPRITE_BITMAP);
        EXPECT_TRUE(s->m_loadedFromData);
        // The count and the list are asserted before the entries are indexed; going on after a
        // failure here could read past the list or through null.
        ASSERT_EQ(s->m_numFrames, 3);
        ASSERT_NE(s->m_pageEntries, nullptr);
        ASSERT_NE(s->m_pageEntries[0], nullptr);
        ASSERT_NE(s->m_pageEntries[1], nullptr);
        EXPECT_EQ(s->m_pageEntries[0]->x, 10);
        EXPECT_EQ(s->m_pageEntries[1]->x, 20);
        EXPECT_EQ(s->m_pageEntries[2], nullptr);  // offset 0: a frame without texture
        // Exact comparison works because 30, 12, 7.5 and 4 all have exact float values.
        EXPECT_EQ(s->m_playbackSpeed, c.speed);
        EXPECT_EQ(s->m_playbackSpeedType, c.speedType);
        EXPECT_EQ(s->m_numDataMasks, 1);
        EXPECT_FALSE(s->m_separateMasks);  // one mask for three frames
    }
}

TEST(SpriteChunk, HeadFieldsBoxAndCullRadius)
{
    // All four box edges have different values, so an edge read from another's place cannot go
    // unnoticed. The second sprite has the same size and differs in its origin, which isolates the
    // origin's effect on the cull radius.
    auto file = PackAndLoad(Game(R"(
      sprite "wide" { size 80 60; bbox 3 5 70 50; origin 0 0; transparent off; smooth on; preload off
                      bbox_mode manual; collision rotated; frames 1 }
      sprite "centred" { size 80 60; origin 40 30; frames 1 })"));
    ASSERT_TRUE(file.loaded) << file.log;
    const CSprite* s = Sprite_Data(0);
    EXPECT_EQ(s->m_width, 80);
    EXPECT_EQ(s->m_height, 60);
    EXPECT_EQ(s->m_bbox.left, 3.0f);
    EXPECT_EQ(s->m_bbox.top, 5.0f);
    EXPECT_EQ(s->m_bbox.right, 70.0f);
    EXPECT_EQ(s->m_bbox.bottom, 50.0f);
    EXPECT_FALSE(s->m_transparent);
    EXPECT_TRUE(s->m_smooth);
    EXPECT_FALSE(s->m_preload);
    EXPECT_EQ(s->m_bboxMode, BBOX_MANUAL);
    EXPECT_EQ(s->m_collisionKind, COLLISION_ROTATED_BBOX);
    // The radius matches the distance from the origin to the farthest corner. From (0, 0) that is
    // the root of 80 * 80 + 60 * 60, or 100; from the centre (40, 30) it is the root of 40 * 40 +
    // 30 * 30, or 50.
    EXPECT_EQ(s->m_cullRadius, 100);
    EXPECT_EQ(Sprite_Data(1)->m_cullRadius, 50);
    EXPECT_EQ(Sprite_Data(1)->m_xOrigin, 40);
    EXPECT_EQ(Sprite_Data(1)->m_yOrigin, 30);
}

TEST(SpriteChunk, MaskStrideBitOrderAndSeparateMasks)
{
    // Box 4..11 square: one byte a row, pixel (4, 4) is bit 7 of byte 0,
    // (11, 11) bit 0 of byte 7. Box 10 wide: two bytes a row.
    auto file = PackAndLoad(Game(R"(
      sprite "corners" { size 32 32; bbox 4 4 11 11; frames 1
        mask { "#......."; "........"; "........"; "........"; "........"; "........"; "........"; ".......#" } }
      sprite "wide" { size 32 32; bbox 0 0 9 1; frames 1
        mask { "#........#"; ".#........" } }
      sprite "perframe" { size 8 8; bbox 0 0 7 0; frames 4
        mask { "#......." }; mask { ".#......" }; mask { "..#....." }; mask { "...#...." } })"));
    ASSERT_TRUE(file.loaded) << file.log;

    const CSprite* corners = Sprite_Data(0);
    // Masks cover the bounding box, not the whole sprite: 11 - 4 + 1 = 8 columns fit one byte and
    // 8 rows make 8 bytes, although the sprite is 32 x 32.
    EXPECT_EQ(corners->MaskStride(), 1u);
    EXPECT_EQ(corners->MaskSize(), 8u);
    const uint8_t* m = corners->GetMaskData(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[0], 0x80);
    EXPECT_EQ(m[7], 0x01);

    const CSprite* wide = Sprite_Data(1);
    // Columns 0 to 9 are 10 bits, rounded up to 2 whole bytes, so each row starts on a byte
    // boundary and row 1 begins at byte 2.
    EXPECT_EQ(wide->MaskStride(), 2u);
    const uint8_t* w = wide->GetMaskData(0);
    EXPECT_EQ(w[0], 0x80);
    EXPECT_EQ(w[1], 0x40);  // pixel 9: bit 6 of the row's second byte
    // Row 1 has its only pixel at column 1, which is bit 6 of that row's first byte; its second
    // byte stays empty.
    EXPECT_EQ(w[2], 0x40);
    EXPECT_EQ(w[3], 0x00);

    const CSprite* perFrame = Sprite_Data(2);
    // Four masks for four frames make them separate; a single mask would be shared.
    EXPECT_TRUE(perFrame->m_separateMasks);
    struct FrameCase {
        int frame;
        uint8_t expected;
    };
    // Frame numbers wrap around the 4 frames in both directions: 5 reads frame 1, -1 reads frame 3
    // and -4 reads frame 0. A plain remainder would leave -1 negative and index before the first
    // mask.
    for (FrameCase c : {FrameCase{0, 0x80}, FrameCase{1, 0x40}, FrameCase{3, 0x10}, FrameCase{-1, 0x10},
                        FrameCase{5, 0x40}, FrameCase{-4, 0x80}}) {
        const uint8_t* mask = perFrame->GetMaskData(c.frame);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask[0], c.expected) << "frame " << c.frame;
    }
}

TEST(SpriteChunk, EmptySlotsNineSliceAndNames)
{
    auto file = PackAndLoad(Game(R"(
      empty
      sprite "nine" { size 16 16; frames 1; nine_slice 1 2 3 4 on repeat mirror single hide stretch }
      sprite "plain" { size 16 16; version 2; frames 1 })"));
    ASSERT_TRUE(file.loaded) << file.log;
    // An empty slot still takes up an index, so the sprites after it stay at 1 and 2. Game data
    // refers to sprites by index, and closing the gap would shift them.
    EXPECT_FALSE(Sprite_Exists(0));
    EXPECT_STREQ(Sprite_Name(0), "<undefined>");
    EXPECT_STREQ(Sprite_Name(1), "nine");
    EXPECT_EQ(Sprite_Find("nine"), 1);
    EXPECT_EQ(Sprite_Find("plain"), 2);
    const CSprite* nine = Sprite_Data(1);
    EXPECT_EQ(nine->m_index, 1);
    EXPECT_STREQ(nine->m_name, "nine");
    ASSERT_NE(nine->m_nineSlice, nullptr);
    EXPECT_EQ(nine->m_nineSlice->m_left, 1);
    EXPECT_EQ(nine->m_nineSlice->m_top, 2);
    EXPECT_EQ(nine->m_nineSlice->m_right, 3);
    EXPECT_EQ(nine->m_nineSlice->m_bottom, 4);
    EXPECT_TRUE(nine->m_nineSlice->m_enabled);
    // The modes are compared in the order the record text lists them: repeat 1, mirror 2, single
    // 3, hide 4 and stretch 0.
    const int32_t modes[5] = {1, 2, 3, 4, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(nine->m_nineSlice->m_tileMode[i], modes[i]);
    // A sprite without a nine-slice record has a null pointer, not a disabled record, so code must
    // test the pointer before it looks at m_enabled.
    EXPECT_EQ(Sprite_Data(2)->m_nineSlice, nullptr);
}

TEST(SpriteChunk, SkeletonRecordsWithoutDataReportAndKeepTheirSlot)
{
    // Empty texts give a skeleton sprite without data; versions past the
    // known ones carry no readable skeleton: no skeleton sprite is made.
    struct Case {
        int version;
        const char* reason;
    };
    // Versions 0, 2 and 3 get as far as the atlas text, which is empty here; 4 and -1 are turned
    // down for the version itself.
    const Case cases[] = {
        {0, "the atlas text holds no page"}, {2, "the atlas text holds no page"},
        {3, "the atlas text holds no page"}, {4, "unknown skeleton version 4"},
        {-1, "unknown skeleton version -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("skeleton version " + std::to_string(c.version));
        // The second sprite is the same in every pass and fails after the first, so its message is
        // the one that remains as the last error.
        auto file = PackAndLoad(Game(R"(sprite "bones" { size 32 32; kind skeleton; frame p0; skeleton_version )" +
                                     std::to_string(c.version) + " }\n" +
                                     R"(sprite "more" { size 32 32; kind skeleton; frames 0 })"));
        ASSERT_TRUE(file.loaded) << file.log;
        const CSprite* s = Sprite_Data(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_type, SPRITE_SKELETON);
        EXPECT_EQ(s->m_numFrames, kSkeletonFrameCount);
        // Checks both directions at once: the object must be missing for versions outside 0 to 3
        // and present for the others. Users of a skeleton sprite have to test the pointer and then
        // HasData.
        EXPECT_EQ(s->m_skeleton == nullptr, c.version < 0 || c.version > 3);
        if (s->m_skeleton) {
            EXPECT_FALSE(s->m_skeleton->HasData());
        }
        ASSERT_NE(s->m_pageEntries, nullptr);
        EXPECT_NE(s->m_pageEntries[0], nullptr);
        // Each report is framed by two lines of 77 marks before and two after, so four such lines
        // stand between the two messages.
        const std::string bangs(77, '!');
        const std::string expected = bangs + "\n" + bangs + "\nSpine Error Detected: bones - " + c.reason + "\n" +
                                     bangs + "\n" + bangs + "\n" + bangs + "\n" + bangs +
                                     "\nSpine Error Detected: more - the atlas text holds no page\n" +
                                     bangs + "\n" + bangs + "\n";
        // The whole log is compared, so any additional line, or a load error beside the two
        // reports, fails the test. Unreadable skeleton data is reported but does not refuse the
        // game.
        EXPECT_EQ(file.log, expected);
        // The loop loads five games and expects 2 after each of them, so the count belongs to one
        // load and is not a running total.
        EXPECT_EQ(g_SpineErrorCount, 2);
        EXPECT_STREQ(g_SpineLastError, "Spine Error Detected: more - the atlas text holds no page\n");
    }
}

TEST(SpriteChunk, DamagedRecordsAreRefused)
{
    struct Case {
        const char* what;
        const char* sprite;
        const char* reason;
    };
    // The count and offset words override what is written for the sprite: the first case claims
    // 100000000 frames while holding one. Both ends are covered, since a negative count would slip
    // past a check that only compares with an upper limit.
    const Case cases[] = {
        {"frame count past the chunk", R"(sprite "s" { size 8 8; frames 1; frame_count 100000000 })",
         "page-entry list"},
        {"negative frame count", R"(sprite "s" { size 8 8; frames 1; frame_count -2 })", "frame count is negative"},
        {"more masks than written", R"(sprite "s" { size 8 8; frames 1; mask rect; mask_count 40 })", "mask data"},
        {"negative mask count", R"(sprite "s" { size 8 8; frames 1; mask_count -1 })", "mask count is negative"},
        {"page entry outside the file", R"(sprite "s" { size 8 8; frame 4000000000 })", "page entry of frame 0"},
        {"nine-slice outside the file", R"(sprite "s" { size 8 8; frames 1; nine_slice_offset 4000000000 })",
         "nine-slice record"},
        {"sequence outside the file", R"(sprite "s" { size 8 8; frames 1; sequence_offset 4000000000 })",
         "sequence"},
        {"no name", R"(sprite none { size 8 8; frames 1 })", "has no name"},
        {"skeleton pages past the chunk",
         R"(sprite "s" { size 8 8; kind skeleton; frames 1; frame_count 50000000 })", "page-entry list"},
        {"counted record cut short", R"(sprite "s" { size 8 8; layout counted; frames 1; frame_count 3000 })",
         "page-entry list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good sprite stands before the damaged one, so the refusal comes when slot 0 is already
        // readable. The checks at the end then show that the good sprite is dropped as well and no
        // partial table is left.
        auto file = PackAndLoad(Game(std::string(R"(sprite "fine" { size 8 8; frames 1 })") + "\n" + c.sprite));
        EXPECT_FALSE(file.loaded);
        EXPECT_NE(file.log.find("Error on load"), std::string::npos) << file.log;
        EXPECT_NE(file.log.find(c.reason), std::string::npos) << file.log;
        // Nothing half-loaded stays behind.
        EXPECT_EQ(g_NumberOfSprites, 0);
        EXPECT_EQ(Sprite_Data(0), nullptr);
    }
}

TEST(SpriteChunk, DamagedSlotTableIsRefused)
{
    // Packed but not loaded yet, so that the bytes can be changed in between.
    auto file = spritetest::Pack(Game(R"(sprite "a" { size 8 8; frames 1 })"));
    struct Patch {
        const char* what;
        uint64_t at;       // from the chunk's start
        uint32_t value;
    };
    // The chunk starts with the slot count, followed at byte 4 by the first slot's record offset.
    // The last value lies 16 below the 32-bit limit: adding 16 to it in 32 bits gives 0, so a
    // bounds check that adds before comparing would be fooled.
    const Patch patches[] = {
        {"slot count past the chunk", 0, 0x10000000u},
        {"record offset outside the chunk", 4, 3},
        {"record offset past the end", 4, 0xFFFFFFF0u},
    };
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.what);
        // Each patch goes into a fresh copy; otherwise the bad slot count of the first pass would
        // still be there and hide what the later patches do.
        auto damaged = file;
        std::memcpy(damaged.bytes.data() + damaged.sprtAt + p.at, &p.value, 4);
        spritetest::Load(damaged);
        EXPECT_FALSE(damaged.loaded);
        EXPECT_NE(damaged.log.find("Error on load"), std::string::npos);
    }
    // The unpatched file must load, which proves that the patches caused the refusals and that
    // three refused loads do not hinder a later good one.
    spritetest::Load(file);
    EXPECT_TRUE(file.loaded) << file.log;
}
