// The sprite table: names and lookups (a name whose hash collides with
// another's is not taken for it), run-time sprites named "__newsprite%d",
// duplicates and assignment, and deletion leaving an empty slot.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SpriteFixture.h"
#include "core/MurmurHash.h"
#include "core/PageEntry.h"
#include "gfx/Bitmap32.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

const char* kTwoSprites = R"(
texture_pages { page 0 4 0 16 16 label p0 }
sprites {
  sprite "spr_64232" { size 16 16; bbox 0 0 15 15; origin 3 4; frame p0; mask ellipse }
  empty
  sprite "spr_player" { size 8 8; frames 2 }
}
)";

uint32_t Hash31(const char* text) { return murmurhash(text, uint32_t(std::strlen(text)), 0) & 0x7FFFFFFFu; }

}  // namespace

TEST(SpriteTable, FindComparesTheNameNotJustItsHash)
{
    // These two names share their 31-bit hash.
    ASSERT_EQ(Hash31("spr_64232"), Hash31("spr_73307"));
    auto file = spritetest::PackAndLoad(kTwoSprites);
    ASSERT_TRUE(file.loaded) << file.log;
    EXPECT_EQ(Sprite_Find("spr_64232"), 0);
    EXPECT_EQ(Sprite_Find("spr_73307"), -1);
    EXPECT_EQ(Sprite_Find("spr_player"), 2);
    EXPECT_EQ(Sprite_Find("spr_Player"), -1);
    EXPECT_EQ(Sprite_Find(nullptr), -1);

    // Once both exist each name finds its own sprite, whichever goes first.
    const int32_t other = Sprite_AddEmpty("spr_73307");
    EXPECT_EQ(Sprite_Find("spr_73307"), other);
    EXPECT_EQ(Sprite_Find("spr_64232"), 0);
    ASSERT_TRUE(Sprite_Delete(0));
    EXPECT_EQ(Sprite_Find("spr_64232"), -1);
    EXPECT_EQ(Sprite_Find("spr_73307"), other);
}

TEST(SpriteTable, QueriesOutsideTheTable)
{
    auto file = spritetest::PackAndLoad(kTwoSprites);
    ASSERT_TRUE(file.loaded) << file.log;
    for (int32_t index : {-1, 1, 3, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(Sprite_Exists(index));
        EXPECT_EQ(Sprite_Data(index), nullptr);
        EXPECT_STREQ(Sprite_Name(index), "<undefined>");
        EXPECT_EQ(Sprite_Duplicate(index), -1);
        EXPECT_FALSE(Sprite_Delete(index));
    }
    EXPECT_EQ(CountSprites(), 2);
    std::vector<int32_t> listed;
    Sprite_List(listed);
    EXPECT_EQ(listed, (std::vector<int32_t>{0, 2}));
}

TEST(SpriteTable, RunTimeSpritesAreAppendedAndNamed)
{
    auto file = spritetest::PackAndLoad(kTwoSprites);
    ASSERT_TRUE(file.loaded) << file.log;
    const int32_t unnamed = Sprite_AddEmpty(nullptr);
    EXPECT_EQ(unnamed, 3);
    EXPECT_STREQ(Sprite_Name(3), "__newsprite3");
    EXPECT_EQ(Sprite_Find("__newsprite3"), 3);
    EXPECT_EQ(Sprite_Data(3)->m_index, 3);
    EXPECT_EQ(Sprite_Data(3)->m_numFrames, 0);

    // Deleting leaves the slot empty; the next sprite gets a new one.
    ASSERT_TRUE(Sprite_Delete(3));
    EXPECT_STREQ(Sprite_Name(3), "<undefined>");
    EXPECT_EQ(Sprite_Find("__newsprite3"), -1);
    EXPECT_FALSE(Sprite_Delete(3));
    EXPECT_EQ(Sprite_AddEmpty(nullptr), 4);
    EXPECT_EQ(g_NumberOfSprites, 5);

    // Many additions grow the table without losing earlier slots.
    for (int i = 0; i < 40; ++i) Sprite_AddEmpty(nullptr);
    EXPECT_EQ(Sprite_Find("__newsprite44"), 44);
    EXPECT_STREQ(Sprite_Name(2), "spr_player");
}

TEST(SpriteTable, DuplicateSharesGameDataEntriesAndSurvivesTheSource)
{
    auto file = spritetest::PackAndLoad(kTwoSprites);
    ASSERT_TRUE(file.loaded) << file.log;
    const CSprite* source = Sprite_Data(0);
    const uint8_t* sourceMask = source->GetMaskData(0);
    ASSERT_NE(sourceMask, nullptr);
    const QXTPageEntry* entry = source->m_pageEntries[0];

    const int32_t copyIndex = Sprite_Duplicate(0);
    ASSERT_EQ(copyIndex, 3);
    EXPECT_STREQ(Sprite_Name(copyIndex), "__newsprite3");
    const CSprite* copy = Sprite_Data(copyIndex);
    EXPECT_EQ(copy->m_index, copyIndex);
    EXPECT_STREQ(copy->m_name, "__newsprite3");
    EXPECT_EQ(copy->m_numFrames, 1);
    EXPECT_EQ(copy->m_xOrigin, 3);
    EXPECT_EQ(copy->m_yOrigin, 4);
    EXPECT_EQ(copy->m_bbox.right, 15.0f);
    ASSERT_NE(copy->m_pageEntries, nullptr);
    EXPECT_EQ(copy->m_pageEntries[0], entry);
    EXPECT_EQ(copy->GetMaskData(0), sourceMask);

    // Deleting the copy leaves the source whole, and the other way round.
    ASSERT_TRUE(Sprite_Delete(copyIndex));
    EXPECT_EQ(Sprite_Data(0)->m_pageEntries[0], entry);
    const int32_t second = Sprite_Duplicate(0);
    ASSERT_TRUE(Sprite_Delete(0));
    EXPECT_EQ(Sprite_Data(second)->m_pageEntries[0], entry);
    EXPECT_EQ(Sprite_Data(second)->GetTexture(0), reinterpret_cast<intptr_t>(entry));
}

TEST(SpriteTable, AssignIntoEmptyAndTakenSlots)
{
    auto file = spritetest::PackAndLoad(kTwoSprites);
    ASSERT_TRUE(file.loaded) << file.log;
    EXPECT_FALSE(Sprite_Assign(1, 7));   // no source
    EXPECT_FALSE(Sprite_Assign(9, 0));   // destination outside the table
    ASSERT_TRUE(Sprite_Assign(1, 0));    // the empty slot gets a sprite
    ASSERT_NE(Sprite_Data(1), nullptr);
    EXPECT_EQ(Sprite_Data(1)->m_index, 1);
    EXPECT_STREQ(Sprite_Data(1)->m_name, Sprite_Name(1));
    EXPECT_EQ(Sprite_Data(1)->m_width, 16);

    ASSERT_TRUE(Sprite_Assign(2, 0));
    EXPECT_STREQ(Sprite_Name(2), "spr_player");  // names stay with their slots
    EXPECT_EQ(Sprite_Find("spr_player"), 2);
    EXPECT_EQ(Sprite_Data(2)->m_width, 16);
    EXPECT_EQ(Sprite_Data(2)->m_numFrames, 1);
}

TEST(SpriteTable, AssignCopiesOnlyBitmapSprites)
{
    CSprite vector;
    vector.m_type = SPRITE_VECTOR;
    vector.m_width = 99;
    CSprite target;
    target.m_width = 5;
    target.Assign(&vector);
    EXPECT_EQ(target.m_width, 5);

    // A run-time sprite's bitmaps are copied, not shared.
    CSprite source;
    source.m_width = 4;
    source.m_height = 1;
    source.m_numFrames = 1;
    source.m_bitmaps = new CBitmap32*[1];
    source.m_bitmaps[0] = new CBitmap32(4, 1);
    source.m_bitmaps[0]->Pixels()[2] = 0xFF000000u;
    source.m_numBitmaps = 1;
    source.m_bbox = {0, 0, 3, 0};
    target.Assign(&source);
    ASSERT_EQ(target.m_numBitmaps, 1);
    EXPECT_NE(target.m_bitmaps[0], source.m_bitmaps[0]);
    ASSERT_NE(target.GetMaskData(0), nullptr);
    EXPECT_EQ(target.GetMaskData(0)[0], 0x20);  // the copy builds its own mask
}
